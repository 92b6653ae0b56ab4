import { createLogger } from "../../../data/logger";
import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useRef,
  useState,
  type ReactNode,
} from "react";
import { HostDialog, isDesktopHost } from "../../../data/host";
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
import {
  resolveConfirmRequest,
  type ConfirmRequest,
  type ResolvedConfirm,
} from "./confirmRequest";

const logger = createLogger("Confirm");

export type ConfirmFn = (request?: ConfirmRequest) => Promise<boolean>;

const ConfirmContext = createContext<ConfirmFn | null>(null);

/** The native confirm; null when it could not be asked (the page asks instead). */
async function askHost(r: ResolvedConfirm): Promise<boolean | null> {
  try {
    const answer = await HostDialog.confirm(r.message, {
      title: r.title,
      okLabel: r.confirmText,
      cancelLabel: r.cancelText,
      kind: r.destructive ? "warning" : "info",
    });
    return Boolean(answer);
  } catch (e) {
    logger.error("[Confirm] native confirm failed, asking in the page:", e);
    return null;
  }
}

interface Pending {
  request: ResolvedConfirm;
  settle: (answer: boolean) => void;
}

/**
 * Provides `useConfirm`. One in-page confirmation is open at a time: a second request
 * replaces the first on the screen and settles the first with false, so no caller waits
 * for ever.
 */
export function ConfirmProvider({ children }: { children: ReactNode }) {
  const [pending, setPending] = useState<Pending | null>(null);
  const pendingRef = useRef<Pending | null>(null);

  const show = useCallback((request: ResolvedConfirm) => {
    return new Promise<boolean>((resolve) => {
      pendingRef.current?.settle(false);
      const entry: Pending = {
        request,
        settle: (answer) => {
          if (pendingRef.current === entry) {
            pendingRef.current = null;
            setPending(null);
          }
          resolve(answer);
        },
      };
      pendingRef.current = entry;
      setPending(entry);
    });
  }, []);

  const confirm = useCallback<ConfirmFn>(
    async (request) => {
      const r = resolveConfirmRequest(request);
      if (isDesktopHost()) {
        const answer = await askHost(r);
        if (answer !== null) return answer;
      }
      return show(r);
    },
    [show],
  );

  // Nobody may wait on a dialog that left with its provider.
  useEffect(() => () => pendingRef.current?.settle(false), []);

  const r = pending?.request;
  return (
    <ConfirmContext.Provider value={confirm}>
      {children}
      <AlertDialog
        open={pending !== null}
        onOpenChange={(open) => !open && pending?.settle(false)}
      >
        {r && (
          <AlertDialogContent data-testid="confirm-dialog">
            <AlertDialogHeader>
              <AlertDialogTitle>{r.title}</AlertDialogTitle>
              <AlertDialogDescription>{r.message}</AlertDialogDescription>
            </AlertDialogHeader>
            <AlertDialogFooter>
              <AlertDialogCancel onClick={() => pending?.settle(false)}>
                {r.cancelText}
              </AlertDialogCancel>
              <button
                type="button"
                data-testid="confirm-ok"
                onClick={() => pending?.settle(true)}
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
        )}
      </AlertDialog>
    </ConfirmContext.Provider>
  );
}

export function useConfirm(): ConfirmFn {
  const confirm = useContext(ConfirmContext);
  if (!confirm)
    throw new Error("useConfirm must be used within a ConfirmProvider");
  return confirm;
}
