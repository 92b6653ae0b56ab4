import { lazy, Suspense } from "react";
import { useLightMode } from "../theme";
import { cn } from "../ui/cn";
import type { RichTextEditorProps } from "./editorProps";

// Quill is large and only pages with notes need it: it loads on first use, in its own chunk.
const QuillEditor = lazy(() => import("./QuillEditor"));

export function RichTextEditor(props: RichTextEditorProps) {
  const appLight = useLightMode();
  const light = props.lightMode ?? appLight;
  const fallback = (
    <div
      aria-busy="true"
      className={cn(
        "rich-text-editor min-h-[138px] rounded-md border",
        light ? "border-slate-300 bg-white" : "border-slate-700 bg-slate-900",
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
