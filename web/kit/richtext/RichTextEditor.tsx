import { lazy, Suspense } from "react";
import { cn } from "../ui/cn";
import type { RichTextEditorProps } from "./editorProps";

// Quill is large and only pages with notes need it: it loads on first use, in its own chunk.
const QuillEditor = lazy(() => import("./QuillEditor"));

export function RichTextEditor(props: RichTextEditorProps) {
  const fallback = (
    <div
      aria-busy="true"
      className={cn(
        "rich-text-editor min-h-[138px] rounded-md border",
        props.lightMode
          ? "border-slate-300 bg-white"
          : "border-slate-700 bg-slate-900",
        props.className,
      )}
    />
  );
  return (
    <Suspense fallback={fallback}>
      <QuillEditor {...props} />
    </Suspense>
  );
}
