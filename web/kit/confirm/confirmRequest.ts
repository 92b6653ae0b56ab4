export interface ConfirmOptions {
  title?: string;
  message?: string;
  confirmText?: string;
  cancelText?: string;
  destructive?: boolean;
}

export type ConfirmRequest = string | ConfirmOptions | undefined;

export type ResolvedConfirm = Required<ConfirmOptions>;

/** Fills the defaults; a request is destructive by its words unless it says otherwise. */
export function resolveConfirmRequest(
  request: ConfirmRequest,
): ResolvedConfirm {
  const r: ConfirmOptions =
    typeof request === "string" ? { message: request } : (request ?? {});
  const message = r.message || "Are you sure?";
  const lower = message.toLowerCase();
  return {
    title: r.title || "Confirm",
    message,
    confirmText: r.confirmText || "OK",
    cancelText: r.cancelText || "Cancel",
    destructive:
      r.destructive ?? (lower.includes("delete") || lower.includes("remove")),
  };
}
