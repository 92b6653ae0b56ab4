import { useMemo } from "react";
import { cn } from "../ui/cn";
import { toSafeDisplayHtml } from "./linkify";

/** Stored rich text, sanitised, with addresses made into links. */
export function RichTextDisplay({
  content,
  className,
}: {
  content?: string | null;
  className?: string;
}) {
  const html = useMemo(() => toSafeDisplayHtml(content), [content]);
  return (
    <div
      className={cn("rich-text-display", className)}
      // Safe: toSafeDisplayHtml sanitised it with DOMPurify after inert parsing.
      dangerouslySetInnerHTML={{ __html: html }}
    />
  );
}
