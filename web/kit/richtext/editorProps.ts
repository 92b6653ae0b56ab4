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
