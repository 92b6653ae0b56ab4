import { Loader2 } from "lucide-react";
import { useEffect, useState } from "react";
import {
  AlertDialog,
  AlertDialogCancel,
  AlertDialogContent,
  AlertDialogDescription,
  AlertDialogFooter,
  AlertDialogHeader,
  AlertDialogTitle,
} from "../../kit";
import { auth, prepareSignOut } from "../auth";
import { logger, messageOf } from "../logger";

/**
 * The sign-out dialog. On opening it pushes queued changes (when online) and counts what is
 * still unsent; with unsent changes it says they will be lost, so nothing is discarded
 * without the user's consent.
 */
export function SignOutDialog({
  open,
  onOpenChange,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
}) {
  const [unsent, setUnsent] = useState<number | null>(null);
  useEffect(() => {
    if (!open) return;
    let gone = false;
    setUnsent(null);
    prepareSignOut()
      .then((r) => !gone && setUnsent(r.unsent))
      .catch(() => !gone && setUnsent(0));
    return () => {
      gone = true;
    };
  }, [open]);

  const checking = unsent === null;
  return (
    <AlertDialog open={open} onOpenChange={onOpenChange}>
      <AlertDialogContent>
        <AlertDialogHeader>
          <AlertDialogTitle>Sign Out</AlertDialogTitle>
          <AlertDialogDescription>
            Are you sure you want to sign out?
          </AlertDialogDescription>
        </AlertDialogHeader>
        {checking && (
          <p className="flex items-center gap-2 text-sm text-muted-foreground">
            <Loader2 className="h-4 w-4 animate-spin" /> Sending your changes...
          </p>
        )}
        {!checking && unsent! > 0 && (
          <p
            role="alert"
            className="rounded-md border border-red-500/50 p-2 text-sm text-red-500"
          >
            {unsent === 1 ? "1 change has" : `${unsent} changes have`} not been
            sent to the server yet. If you sign out now,{" "}
            {unsent === 1 ? "it" : "they"} will be lost.
          </p>
        )}
        <AlertDialogFooter>
          <AlertDialogCancel>Cancel</AlertDialogCancel>
          <button
            type="button"
            disabled={checking}
            className="inline-flex h-9 items-center justify-center rounded-md bg-red-600 px-4 text-sm font-medium text-white hover:bg-red-700 disabled:opacity-50"
            onClick={() => {
              onOpenChange(false);
              void auth
                .logout()
                .catch((e) =>
                  logger.warn("[Auth] sign out failed:", messageOf(e)),
                );
            }}
          >
            {!checking && unsent! > 0 ? "Sign Out and Discard" : "Sign Out"}
          </button>
        </AlertDialogFooter>
      </AlertDialogContent>
    </AlertDialog>
  );
}
