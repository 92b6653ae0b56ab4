import * as Dialog from "@radix-ui/react-dialog";
import { X } from "lucide-react";
import type { ReactNode } from "react";

/**
 * The sync layer's list dialogs (conflicts, records not sent): a round button in the page's
 * corner opens a panel with a title and a list the user settles entry by entry.
 */
export function SyncListDialog({
  open,
  onOpenChange,
  trigger,
  title,
  children,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  /** The corner button; none while there is nothing to open. */
  trigger: { text: string; className: string } | null;
  title: string;
  children: ReactNode;
}) {
  return (
    <Dialog.Root open={open} onOpenChange={onOpenChange}>
      {trigger && (
        <Dialog.Trigger asChild>
          <button
            type="button"
            className={`fixed right-4 z-40 rounded-full px-4 py-3 text-sm font-semibold shadow-lg ${trigger.className}`}
          >
            {trigger.text}
          </button>
        </Dialog.Trigger>
      )}
      <Dialog.Portal>
        {/* The dialog layer of the app's stacking order (kit/ui/layers.ts). */}
        <Dialog.Overlay className="fixed inset-0 z-[1100] bg-black/50" />
        <Dialog.Content className="fixed left-1/2 top-1/2 z-[1100] max-h-[80vh] w-[40rem] -translate-x-1/2 -translate-y-1/2 overflow-y-auto rounded-md bg-popover p-4 text-popover-foreground shadow-xl">
          <div className="mb-2 flex items-center justify-between">
            <Dialog.Title className="font-semibold">{title}</Dialog.Title>
            <Dialog.Close aria-label="Close">
              <X className="h-4 w-4" />
            </Dialog.Close>
          </div>
          {children}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
