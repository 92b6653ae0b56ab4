import { createLogger } from "../../data/logger";
import {
  Suspense,
  createContext,
  lazy,
  useCallback,
  useContext,
  useEffect,
  useRef,
  useState,
  type ReactNode,
} from "react";
import { HostDialog, isDesktopHost } from "../../data/host";
import {
  resolveConfirmRequest,
  type ConfirmRequest,
  type ResolvedConfirm,
} from "./confirmRequest";

const logger = createLogger("Confirm");

// The in-page dialog and its dialog library load on the first in-page question, not with the
// main script (the desktop program asks natively).
const ConfirmDialog = lazy(() => import("./ConfirmDialog"));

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

  return (
    <ConfirmContext.Provider value={confirm}>
      {children}
      {pending && (
        <Suspense fallback={null}>
          <ConfirmDialog request={pending.request} settle={pending.settle} />
        </Suspense>
      )}
    </ConfirmContext.Provider>
  );
}

export function useConfirm(): ConfirmFn {
  const confirm = useContext(ConfirmContext);
  if (!confirm)
    throw new Error("useConfirm must be used within a ConfirmProvider");
  return confirm;
}
