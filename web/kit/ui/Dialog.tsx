import * as DialogPrimitive from "@radix-ui/react-dialog";
import {
  forwardRef,
  type ComponentPropsWithoutRef,
  type ElementRef,
} from "react";
import { cn } from "./cn";
import {
  CENTRED_PANEL_CLASSES,
  CornerClose,
  DESCRIPTION_CLASSES,
  FOOTER_CLASSES,
  OVERLAY_CLASSES,
  TITLE_CLASSES,
  divWithClasses,
  withClasses,
} from "./styled";

export const Dialog = DialogPrimitive.Root;
export const DialogTrigger = DialogPrimitive.Trigger;
export const DialogPortal = DialogPrimitive.Portal;
export const DialogClose = DialogPrimitive.Close;

export const DialogOverlay = withClasses(
  DialogPrimitive.Overlay,
  cn(
    OVERLAY_CLASSES,
    "data-[state=open]:animate-in data-[state=closed]:animate-out data-[state=closed]:fade-out-0 data-[state=open]:fade-in-0",
  ),
  "DialogOverlay",
);

export const DialogContent = forwardRef<
  ElementRef<typeof DialogPrimitive.Content>,
  ComponentPropsWithoutRef<typeof DialogPrimitive.Content>
>(({ className, children, ...props }, ref) => (
  <DialogPortal>
    <DialogOverlay />
    <DialogPrimitive.Content
      ref={ref}
      className={cn(
        CENTRED_PANEL_CLASSES,
        "data-[state=open]:animate-in data-[state=closed]:animate-out",
        className,
      )}
      {...props}
    >
      {children}
      <CornerClose
        Close={DialogPrimitive.Close}
        className="focus:ring-2 focus:ring-ring disabled:pointer-events-none"
      />
    </DialogPrimitive.Content>
  </DialogPortal>
));
DialogContent.displayName = "DialogContent";

export const DialogHeader = divWithClasses(
  "flex flex-col space-y-1.5 text-center sm:text-left",
);
export const DialogFooter = divWithClasses(FOOTER_CLASSES);

export const DialogTitle = withClasses(
  DialogPrimitive.Title,
  cn(TITLE_CLASSES, "leading-none tracking-tight"),
  "DialogTitle",
);

export const DialogDescription = withClasses(
  DialogPrimitive.Description,
  DESCRIPTION_CLASSES,
  "DialogDescription",
);
