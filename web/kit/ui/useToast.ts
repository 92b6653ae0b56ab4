import { useSyncExternalStore } from "react";
import {
  dismiss,
  getToasts,
  subscribeToasts,
  toast,
  type ToastItem,
} from "./toastStore";

export { toast };

export function useToast(): {
  toasts: ToastItem[];
  toast: typeof toast;
  dismiss: typeof dismiss;
} {
  const toasts = useSyncExternalStore(subscribeToasts, getToasts, getToasts);
  return { toasts, toast, dismiss };
}
