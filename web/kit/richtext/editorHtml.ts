import createDOMPurify, { type DOMPurify as Purifier } from "dompurify";

/**
 * What the rich-text editor lets in and out. Both directions go through the same filter:
 *
 *  1. Only the markup the editor itself can produce survives (paragraphs, breaks, bold,
 *     italic, underline, links, lists, spans/divs for size, alignment and background).
 *  2. A link address is http, https or mailto; anything else loses its address.
 *  3. A class is one of the editor's own size/alignment/indent classes; a style is only a
 *     background colour. Stored notes therefore cannot restyle the page around them.
 */
export const EDITOR_PURIFY = {
  ALLOWED_TAGS: [
    "p",
    "br",
    "strong",
    "b",
    "em",
    "i",
    "u",
    "a",
    "ul",
    "ol",
    "li",
    "span",
    "div",
  ],
  ALLOWED_ATTR: ["href", "target", "rel", "class", "style"],
  ALLOW_DATA_ATTR: false,
  ALLOWED_URI_REGEXP: /^(?:https?:|mailto:)/i,
  // DOMPurify checks every attribute outside its "URI-safe" list against the URI rule above;
  // these two hold no address and would otherwise be dropped.
  ADD_URI_SAFE_ATTR: ["target", "rel"],
};

const EDITOR_CLASS =
  /^ql-(?:size-(?:small|large|huge)|align-(?:center|right|justify)|indent-[1-8])$/;
const BACKGROUND =
  /^\s*background-color\s*:\s*(#[0-9a-f]{3,8}|rgba?\([\d\s.,%]+\)|[a-z]+)\s*;?\s*$/i;

let purifier: Purifier | null = null;

/** A private sanitiser, so the attribute rules below never leak into other users of DOMPurify. */
function editorPurifier(): Purifier {
  if (purifier) return purifier;
  const p = createDOMPurify(window);
  p.addHook("uponSanitizeAttribute", (_node, data) => {
    if (data.attrName === "class") {
      data.attrValue = data.attrValue
        .split(/\s+/)
        .filter((c) => EDITOR_CLASS.test(c))
        .join(" ");
      if (!data.attrValue) data.keepAttr = false;
    } else if (data.attrName === "style") {
      const m = BACKGROUND.exec(data.attrValue);
      if (m) data.attrValue = `background-color: ${m[1]};`;
      else data.keepAttr = false;
    }
  });
  purifier = p;
  return p;
}

/** The HTML with everything outside the editor's own markup removed (rules 1–3). */
export function sanitizeEditorHtml(html: string | null | undefined): string {
  if (!html) return "";
  return editorPurifier().sanitize(html, EDITOR_PURIFY) as unknown as string;
}

/**
 * The editor's document as stored HTML. Quill keeps every list as one `<ol>` whose items say
 * their kind in `data-list`, plus an interface span per item; stored notes want real lists.
 * Runs of items of one kind become an `<ol>` (numbered) or `<ul>` (bulleted) and keep their
 * own attributes (alignment), which Quill's own HTML export drops.
 */
export function storedHtml(root: HTMLElement): string {
  const doc = root.cloneNode(true) as HTMLElement;
  doc.querySelectorAll(".ql-ui").forEach((ui) => ui.remove());
  doc
    .querySelectorAll(".ql-cursor")
    .forEach((cursor) => cursor.replaceWith(...Array.from(cursor.childNodes)));
  for (const list of Array.from(doc.querySelectorAll("ol"))) {
    const runs: HTMLElement[] = [];
    let kind: string | null = null;
    for (const item of Array.from(list.children)) {
      const itemKind =
        item.getAttribute("data-list") === "ordered" ? "ol" : "ul";
      if (itemKind !== kind) {
        runs.push(list.ownerDocument.createElement(itemKind));
        kind = itemKind;
      }
      item.removeAttribute("data-list");
      runs[runs.length - 1].appendChild(item);
    }
    list.replaceWith(...runs);
  }
  // The editor shows spaces as typed; stored HTML would fold a run of them into one, so every
  // space after the first in a run becomes non-breaking (single spaces still wrap).
  const walker = doc.ownerDocument.createTreeWalker(doc, NodeFilter.SHOW_TEXT);
  for (
    let t = walker.nextNode() as Text | null;
    t;
    t = walker.nextNode() as Text | null
  ) {
    // The caret's placeholder character is not text.
    t.data = t.data
      .replace(/\uFEFF/g, "")
      .replace(/ {2,}/g, (run) => " " + "\u00a0".repeat(run.length - 1));
  }
  return doc.innerHTML;
}

/** The value the editor reports: "" for an empty editor, otherwise sanitised HTML. */
export function emittedHtml(root: HTMLElement, plainText: string): string {
  if (plainText.trim() === "") return "";
  return sanitizeEditorHtml(storedHtml(root));
}

const SCHEME = /^[a-z][a-z0-9+.-]*:/i;
const EMAIL = /^[^\s@/:]+@[^\s@/]+\.[^\s@/]+$/;

/**
 * The address a link typed into the editor points at: http(s) and mailto as given, a bare
 * e-mail address as mailto, a bare host or path as https; any other scheme (javascript:,
 * data:, file:, …) is refused with null.
 */
export function safeLinkTarget(input: string): string | null {
  const url = input.trim();
  if (!url) return null;
  if (/^(?:https?:\/\/|mailto:)/i.test(url)) return url;
  if (SCHEME.test(url) && !/^[^:]+:\d/.test(url)) return null;
  if (EMAIL.test(url)) return "mailto:" + url;
  return "https://" + url.replace(/^\/+/, "");
}
