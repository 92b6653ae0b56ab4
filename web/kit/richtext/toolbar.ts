/**
 * The editor's two toolbars. Each tool is a Quill toolbar button: `format` becomes its
 * "ql-<format>" class and `value` the value it applies (no value: toggles the format).
 * Size and alignment have an empty value for "back to normal".
 */
export interface Tool {
  title: string;
  format: string;
  value?: string;
  /** Text shown where Quill has no icon for the tool (the sizes). */
  label?: string;
}

/** Background colour applied by the highlight tool. */
export const HIGHLIGHT = "#fde68a";

const BASIC: Tool[] = [
  { title: "Bold", format: "bold" },
  { title: "Italic", format: "italic" },
  { title: "Underline", format: "underline" },
];

const ADVANCED: Tool[] = [
  { title: "Small", format: "size", value: "small", label: "A-" },
  { title: "Normal", format: "size", value: "", label: "A" },
  { title: "Large", format: "size", value: "large", label: "A+" },
  { title: "Huge", format: "size", value: "huge", label: "A++" },
  ...BASIC,
  { title: "Align left", format: "align", value: "" },
  { title: "Align centre", format: "align", value: "center" },
  { title: "Align right", format: "align", value: "right" },
  { title: "Numbered list", format: "list", value: "ordered" },
  { title: "Bulleted list", format: "list", value: "bullet" },
  { title: "Background colour", format: "background", value: HIGHLIGHT },
  { title: "Link", format: "link" },
  { title: "Remove formatting", format: "clean" },
];

export function toolsFor(advanced: boolean): Tool[] {
  return advanced ? ADVANCED : BASIC;
}

/**
 * Formats the editor keeps; anything else (pasted headings, colours, images, …) is dropped on
 * the way in. Bulleted and numbered lists are both the one "list" format here.
 */
export function formatsFor(advanced: boolean): string[] {
  return advanced
    ? [
        "size",
        "bold",
        "italic",
        "underline",
        "align",
        "list",
        "background",
        "link",
      ]
    : ["bold", "italic", "underline"];
}
