// The frame of the budget's dialogs that stand beside the page (sharing, version history): the
// title over the body at a given width, and how they tell the user that a step failed.
import type { ReactNode } from "react";
import {
  Dialog,
  DialogContent,
  DialogHeader,
  DialogTitle,
  toast,
} from "../../kit";
import { messageOf } from "../functionCall";

export function DialogFrame({
  open,
  onOpenChange,
  title,
  width,
  children,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  title: string;
  /** The content's width class, e.g. "max-w-2xl". */
  width: string;
  children: ReactNode;
}) {
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className={width}>
        <DialogHeader>
          <DialogTitle>{title}</DialogTitle>
        </DialogHeader>
        {children}
      </DialogContent>
    </Dialog>
  );
}

/** Tells the user that `title` failed, and why. */
export function toastFailure(title: string, e: unknown) {
  toast({ title, description: messageOf(e), variant: "destructive" });
}
