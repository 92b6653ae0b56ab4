import {
  AlertDialog,
  AlertDialogCancel,
  AlertDialogContent,
  AlertDialogDescription,
  AlertDialogFooter,
  AlertDialogHeader,
  AlertDialogTitle,
} from "../ui/AlertDialog";
import { cn } from "../ui/cn";
import type { ResolvedConfirm } from "./confirmRequest";

/** The in-page confirmation of one open request; closing it any other way answers false. */
export default function ConfirmDialog({
  request: r,
  settle,
}: {
  request: ResolvedConfirm;
  settle: (answer: boolean) => void;
}) {
  return (
    <AlertDialog open onOpenChange={(open) => !open && settle(false)}>
      <AlertDialogContent data-testid="confirm-dialog">
        <AlertDialogHeader>
          <AlertDialogTitle>{r.title}</AlertDialogTitle>
          {/* Messages are composed with line breaks (lists, blank lines between parts). */}
          <AlertDialogDescription className="whitespace-pre-line">
            {r.message}
          </AlertDialogDescription>
        </AlertDialogHeader>
        <AlertDialogFooter>
          <AlertDialogCancel onClick={() => settle(false)}>
            {r.cancelText}
          </AlertDialogCancel>
          <button
            type="button"
            data-testid="confirm-ok"
            // The second click of a double click is an answer to the question before this one
            // (a confirmation that asks a second time opens where the first was pressed).
            onClick={(e) => {
              if (e.detail < 2) settle(true);
            }}
            className={cn(
              "inline-flex h-9 items-center justify-center rounded-md px-4 text-sm font-medium text-white",
              r.destructive
                ? "bg-red-600 hover:bg-red-700"
                : "bg-purple-600 hover:bg-purple-700",
            )}
          >
            {r.confirmText}
          </button>
        </AlertDialogFooter>
      </AlertDialogContent>
    </AlertDialog>
  );
}
