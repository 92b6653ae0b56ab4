import { useEffect, useRef, type FocusEvent, type KeyboardEvent } from "react";
import Quill from "quill";
import "quill/dist/quill.snow.css";
import "./richTextEditor.css";
import { useLightMode } from "../theme";
import { cn } from "../ui/cn";
import { emittedHtml, safeLinkTarget, sanitizeEditorHtml } from "./editorHtml";
import type { RichTextEditorProps } from "./editorProps";
import { formatsFor, toolsFor } from "./toolbar";

const BaseLink = Quill.import("formats/link") as unknown as {
  new (...args: never[]): object;
  SANITIZED_URL: string;
};

/** Quill's link format, narrowed to http(s) and mailto (see `safeLinkTarget`). */
class SafeLink extends BaseLink {
  static sanitize(url: string): string {
    return safeLinkTarget(url) ?? BaseLink.SANITIZED_URL;
  }
}
Quill.register("formats/link", SafeLink, true);

/** Builds the toolbar Quill attaches to: one button per tool, in the mode's order. */
function buildToolbar(advanced: boolean): HTMLDivElement {
  const bar = document.createElement("div");
  bar.setAttribute("role", "toolbar");
  for (const tool of toolsFor(advanced)) {
    const button = document.createElement("button");
    button.type = "button";
    button.className = `ql-${tool.format}`;
    if (tool.value !== undefined) button.value = tool.value;
    button.title = tool.title;
    button.setAttribute("aria-label", tool.title);
    if (tool.label) button.textContent = tool.label;
    bar.appendChild(button);
  }
  // A toolbar press must not take the focus out of the text (it would report a blur and,
  // in WebKit, lose the selection the tool applies to).
  bar.addEventListener("mousedown", (e) => e.preventDefault());
  return bar;
}

/** Puts HTML into the editor without reporting it back as an edit. */
function load(quill: Quill, html: string | undefined): void {
  const safe = sanitizeEditorHtml(html);
  quill.setContents(
    quill.clipboard.convert({ html: safe, text: "\n" }),
    "silent",
  );
}

/**
 * The Quill editor behind `RichTextEditor`. Quill owns its DOM (toolbar and text); React
 * owns only the frame around it, so the two never fight over the same nodes.
 */
export default function QuillEditor({
  value = "",
  onChange,
  onBlur,
  placeholder,
  lightMode,
  className,
  advanced = false,
}: RichTextEditorProps) {
  // Without a mode of its own the editor follows the app's.
  const appLight = useLightMode();
  const light = lightMode ?? appLight;
  const frame = useRef<HTMLDivElement>(null);
  const quillRef = useRef<Quill | null>(null);
  // The last HTML reported or loaded: a value prop equal to it is our own echo and is not
  // loaded again, which would move the caret while typing.
  const current = useRef<string | null>(null);
  const handlers = useRef({ onChange, onBlur });
  handlers.current = { onChange, onBlur };
  const valueRef = useRef(value);
  valueRef.current = value;

  useEffect(() => {
    const host = frame.current;
    if (!host) return;
    const toolbar = buildToolbar(advanced);
    const text = document.createElement("div");
    host.append(toolbar, text);
    const quill = new Quill(text, {
      theme: "snow",
      placeholder,
      formats: formatsFor(advanced),
      modules: { toolbar: { container: toolbar } },
    });
    quill.root.setAttribute("role", "textbox");
    quill.root.setAttribute("aria-multiline", "true");
    load(quill, valueRef.current);
    current.current = valueRef.current;
    quill.on("text-change", (_delta, _old, source) => {
      if (source === "silent") return;
      const html = emittedHtml(quill.root, quill.getText());
      if (html === current.current) return;
      current.current = html;
      handlers.current.onChange?.(html);
    });
    quillRef.current = quill;
    return () => {
      quillRef.current = null;
      host.replaceChildren();
    };
    // Only a new toolbar needs a new editor; value and placeholder are updated below.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [advanced]);

  useEffect(() => {
    const quill = quillRef.current;
    if (!quill || value === current.current) return;
    current.current = value;
    load(quill, value);
  }, [value]);

  useEffect(() => {
    quillRef.current?.root.setAttribute("data-placeholder", placeholder ?? "");
  }, [placeholder]);

  const blur = (e: FocusEvent<HTMLDivElement>) => {
    const next = e.relatedTarget as Node | null;
    if (!next || !e.currentTarget.contains(next)) handlers.current.onBlur?.();
  };

  return (
    <div
      ref={frame}
      className={cn(
        "rich-text-editor rounded-md border",
        light
          ? "rich-text-editor--light border-slate-300 bg-white text-slate-900"
          : "rich-text-editor--dark border-slate-700 bg-slate-900 text-slate-100",
        className,
      )}
      onBlur={blur}
      // Typing in the editor must not trigger the page's keyboard shortcuts.
      onKeyDown={(e: KeyboardEvent) => e.stopPropagation()}
    />
  );
}
