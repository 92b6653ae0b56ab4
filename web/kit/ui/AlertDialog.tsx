import * as AlertDialogPrimitive from "@radix-ui/react-alert-dialog";
import {
  forwardRef,
  type ComponentPropsWithoutRef,
  type ElementRef,
} from "react";
import { buttonVariants } from "./Button";
import { cn } from "./cn";
import {
  CENTRED_PANEL_CLASSES,
  DESCRIPTION_CLASSES,
  FOOTER_CLASSES,
  OVERLAY_CLASSES,
  TITLE_CLASSES,
  divWithClasses,
  withClasses,
} from "./styled";

export const AlertDialog = AlertDialogPrimitive.Root;
export const AlertDialogTrigger = AlertDialogPrimitive.Trigger;
export const AlertDialogPortal = AlertDialogPrimitive.Portal;

export const AlertDialogOverlay = withClasses(
  AlertDialogPrimitive.Overlay,
  OVERLAY_CLASSES,
  "AlertDialogOverlay",
);

export const AlertDialogContent = forwardRef<
  ElementRef<typeof AlertDialogPrimitive.Content>,
  ComponentPropsWithoutRef<typeof AlertDialogPrimitive.Content>
>(({ className, ...props }, ref) => (
  <AlertDialogPortal>
    <AlertDialogOverlay />
    <AlertDialogPrimitive.Content
      ref={ref}
      className={cn(CENTRED_PANEL_CLASSES, className)}
      {...props}
    />
  </AlertDialogPortal>
));
AlertDialogContent.displayName = "AlertDialogContent";

export const AlertDialogHeader = divWithClasses(
  "flex flex-col space-y-2 text-center sm:text-left",
);
export const AlertDialogFooter = divWithClasses(FOOTER_CLASSES);

export const AlertDialogTitle = withClasses(
  AlertDialogPrimitive.Title,
  TITLE_CLASSES,
  "AlertDialogTitle",
);

export const AlertDialogDescription = withClasses(
  AlertDialogPrimitive.Description,
  DESCRIPTION_CLASSES,
  "AlertDialogDescription",
);

export const AlertDialogAction = withClasses(
  AlertDialogPrimitive.Action,
  buttonVariants(),
  "AlertDialogAction",
);

export const AlertDialogCancel = withClasses(
  AlertDialogPrimitive.Cancel,
  cn(buttonVariants({ variant: "outline" }), "mt-2 sm:mt-0"),
  "AlertDialogCancel",
);
