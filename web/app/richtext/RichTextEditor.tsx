import { useEffect, useRef, type KeyboardEvent } from "react";
import DOMPurify from "dompurify";
import { cn } from "../ui/cn";

/**
 * A rich-text field whose value is HTML. The toolbar is the basic one (bold, italic,
 * underline) or, with `advanced`, adds size, alignment, lists, background colour, link and
 * remove formatting. Key presses stay inside the editor so page shortcuts do not fire.
 */
export interface RichTextEditorProps {
  value?: string;
  onChange?: (html: string) => void;
  onBlur?: () => void;
  placeholder?: string;
  lightMode?: boolean;
  className?: string;
  advanced?: boolean;
}

const EDITOR_PURIFY = {
  ALLOWED_TAGS: ["p", "br", "strong", "b", "em", "i", "u", "a", "ul", "ol", "li", "span", "div", "font"],
  ALLOWED_ATTR: ["href", "target", "rel", "class", "style", "size"],
};

type Tool = { label: string; title: string; run: () => void };

function exec(command: string, value?: string) {
  document.execCommand(command, false, value);
}

export function RichTextEditor({
  value = "",
  onChange,
  onBlur,
  placeholder,
  lightMode = false,
  className,
  advanced = false,
}: RichTextEditorProps) {
  const ref = useRef<HTMLDivElement>(null);

  // Only push the value in when it differs, so typing keeps its caret.
  useEffect(() => {
    const el = ref.current;
    if (el && el.innerHTML !== value) el.innerHTML = DOMPurify.sanitize(value, EDITOR_PURIFY) as unknown as string;
  }, [value]);

  const emit = () => ref.current && onChange?.(ref.current.innerHTML);
  const tool = (label: string, title: string, command: string, arg?: string): Tool => ({
    label,
    title,
    run: () => {
      exec(command, arg);
      emit();
    },
  });
  const tools: Tool[] = [tool("B", "Bold", "bold"), tool("I", "Italic", "italic"), tool("U", "Underline", "underline")];
  if (advanced) {
    tools.unshift(tool("A-", "Small", "fontSize", "2"), tool("A", "Normal", "fontSize", "3"), tool("A+", "Large", "fontSize", "5"), tool("A++", "Huge", "fontSize", "7"));
    tools.push(
      tool("⇤", "Align left", "justifyLeft"),
      tool("↔", "Align centre", "justifyCenter"),
      tool("⇥", "Align right", "justifyRight"),
      tool("1.", "Numbered list", "insertOrderedList"),
      tool("•", "Bulleted list", "insertUnorderedList"),
      tool("▮", "Background colour", "hiliteColor", "#fde68a"),
      {
        label: "🔗",
        title: "Link",
        run: () => {
          const url = window.prompt("Link address");
          if (url && /^(https?:|mailto:)/i.test(url.trim())) {
            exec("createLink", url.trim());
            emit();
          }
        },
      },
      tool("⌫", "Remove formatting", "removeFormat"),
    );
  }

  return (
    <div
      className={cn(
        "rich-text-editor rounded-md border",
        lightMode ? "border-slate-300 bg-white text-slate-900" : "border-slate-700 bg-slate-900 text-slate-100",
        className,
      )}
    >
      <div role="toolbar" className={cn("flex flex-wrap gap-1 border-b p-1", lightMode ? "border-slate-200" : "border-slate-700")}>
        {tools.map((t) => (
          <button
            key={t.title}
            type="button"
            title={t.title}
            aria-label={t.title}
            onMouseDown={(e) => e.preventDefault()}
            onClick={t.run}
            className="min-w-7 rounded px-1.5 py-0.5 text-xs font-semibold hover:bg-slate-500/20"
          >
            {t.label}
          </button>
        ))}
      </div>
      <div
        ref={ref}
        role="textbox"
        aria-multiline="true"
        contentEditable
        suppressContentEditableWarning
        data-placeholder={placeholder}
        className="min-h-[96px] p-2 text-sm outline-none empty:before:text-slate-400 empty:before:content-[attr(data-placeholder)]"
        onInput={emit}
        onBlur={onBlur}
        onKeyDown={(e: KeyboardEvent) => e.stopPropagation()}
      />
    </div>
  );
}
