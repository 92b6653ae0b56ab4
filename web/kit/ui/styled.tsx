import { X } from "lucide-react";
import {
  forwardRef,
  type ComponentPropsWithoutRef,
  type ElementRef,
  type ElementType,
  type HTMLAttributes,
} from "react";
import { cn } from "./cn";
import { LAYER } from "./layers";

/** `Component` with `base` classes first; the caller's `className` adds to or overrides them. */
export function withClasses<C extends ElementType>(
  Component: C,
  base: string,
  displayName: string,
) {
  const Inner = Component as ElementType;
  const Styled = forwardRef<ElementRef<C>, ComponentPropsWithoutRef<C>>(
    ({ className, ...props }, ref) => (
      <Inner ref={ref} className={cn(base, className)} {...props} />
    ),
  );
  Styled.displayName = displayName;
  return Styled;
}

/** A plain `div` with `base` classes (headers and footers of dialogs and sheets). */
export function divWithClasses(base: string) {
  return ({ className, ...props }: HTMLAttributes<HTMLDivElement>) => (
    <div className={cn(base, className)} {...props} />
  );
}

/** The dimmed page behind a dialog, alert dialog or sheet. */
export const OVERLAY_CLASSES = `fixed inset-0 ${LAYER.dialog} bg-black/80`;
/** The centred panel of a dialog and an alert dialog, in the theme's colours. */
export const CENTRED_PANEL_CLASSES = `fixed left-[50%] top-[50%] ${LAYER.dialog} grid w-full max-w-lg translate-x-[-50%] translate-y-[-50%] gap-4 border bg-background p-6 text-foreground shadow-lg duration-200 sm:rounded-lg`;
export const TITLE_CLASSES = "text-lg font-semibold";
export const DESCRIPTION_CLASSES = "text-sm text-muted-foreground";
export const FOOTER_CLASSES =
  "flex flex-col-reverse sm:flex-row sm:justify-end sm:space-x-2";

/** The "Close" cross in a panel's corner; `Close` is the primitive's close part. */
export function CornerClose({
  Close,
  className,
}: {
  Close: ElementType;
  className?: string;
}) {
  return (
    <Close
      className={cn(
        "absolute right-4 top-4 rounded-sm opacity-70 transition-opacity hover:opacity-100 focus:outline-none",
        className,
      )}
    >
      <X className="h-4 w-4" />
      <span className="sr-only">Close</span>
    </Close>
  );
}
