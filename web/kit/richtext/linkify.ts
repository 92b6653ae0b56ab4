import DOMPurify from "dompurify";

const TLDS =
  "com|co\\.uk|org|net|io|app|dev|info|gov|edu|uk|de|fr|es|it|nl|se|no|dk|fi|pl|ie|be|ca|us|au|nz|jp|cn|in|mx|br|ar|ch|at|cz|gr|pt|ro|hu|sk|lv|lt|ee|is";

/** Addresses in plain text: "http(s)://…" or "www.…", or a bare host with a known ending. */
export const ADDRESS = new RegExp(
  `(https?:\\/\\/[^\\s<>"')]+|www\\.[^\\s<>"')]+|\\b[a-zA-Z0-9][a-zA-Z0-9.-]*\\.(?:${TLDS})\\b(?:\\/[^\\s<>"')]*)?)`,
  "g",
);

const SKIP = new Set(["A", "CODE", "PRE"]);

export const DISPLAY_PURIFY = {
  ALLOWED_TAGS: [
    "p",
    "br",
    "strong",
    "em",
    "u",
    "a",
    "ul",
    "ol",
    "li",
    "h1",
    "h2",
    "h3",
    "span",
    "div",
  ],
  ALLOWED_ATTR: ["href", "target", "rel", "class"],
  ALLOW_DATA_ATTR: false,
};

function linkTarget(match: string): string {
  return match.toLowerCase().startsWith("http") ? match : "https://" + match;
}

/** Turns addresses in every text outside links, code and preformatted blocks into links. */
function linkifyTree(root: Node, doc: Document): void {
  const texts: Text[] = [];
  const walk = (node: Node) => {
    for (const child of Array.from(node.childNodes)) {
      if (child.nodeType === Node.TEXT_NODE) texts.push(child as Text);
      else if (
        child.nodeType === Node.ELEMENT_NODE &&
        !SKIP.has((child as Element).tagName)
      )
        walk(child);
    }
  };
  walk(root);
  for (const text of texts) {
    const value = text.data;
    ADDRESS.lastIndex = 0;
    if (!ADDRESS.test(value)) continue;
    ADDRESS.lastIndex = 0;
    const frag = doc.createDocumentFragment();
    let last = 0;
    for (const m of value.matchAll(ADDRESS)) {
      const at = m.index ?? 0;
      if (at > last)
        frag.appendChild(doc.createTextNode(value.slice(last, at)));
      const a = doc.createElement("a");
      a.setAttribute("href", linkTarget(m[0]));
      a.setAttribute("target", "_blank");
      a.setAttribute("rel", "noopener noreferrer");
      a.textContent = m[0];
      frag.appendChild(a);
      last = at + m[0].length;
    }
    if (last < value.length)
      frag.appendChild(doc.createTextNode(value.slice(last)));
    text.replaceWith(frag);
  }
}

/**
 * Stored rich text made safe to show. The HTML is parsed only in an inert document
 * (DOMParser runs no script and loads nothing), sanitised, linkified, and sanitised again so
 * that the made links obey the same URI rules as stored ones.
 */
export function toSafeDisplayHtml(content: string | null | undefined): string {
  if (!content) return "";
  // Code and preformatted blocks survive the first pass only so that their text is not
  // linked; the final pass removes the tags themselves.
  const clean = DOMPurify.sanitize(content, {
    ...DISPLAY_PURIFY,
    ALLOWED_TAGS: [...DISPLAY_PURIFY.ALLOWED_TAGS, "code", "pre"],
  }) as unknown as string;
  ADDRESS.lastIndex = 0;
  if (!ADDRESS.test(clean))
    return DOMPurify.sanitize(clean, DISPLAY_PURIFY) as unknown as string;
  const doc = new DOMParser().parseFromString(
    `<body>${clean}</body>`,
    "text/html",
  );
  linkifyTree(doc.body, doc);
  return DOMPurify.sanitize(
    doc.body.innerHTML,
    DISPLAY_PURIFY,
  ) as unknown as string;
}
