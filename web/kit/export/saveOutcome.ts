import { toast } from "../ui/toastStore";

/**
 * What became of one save: written (at a path in the desktop host, or handed to the browser
 * under a name), cancelled by the user in the save dialog, or failed with a reason a person
 * can read. Callers show success only for "saved", stay quiet on "cancelled" and show the
 * reason for "failed".
 */
export type SaveOutcome =
  | { status: "saved"; path: string }
  | { status: "cancelled" }
  | { status: "failed"; reason: string };

/** Whether a save shows the kit's own "Exported:" notice (default) when the file is written. */
export interface SaveNotice {
  notice?: boolean;
}

export const saved = (path: string): SaveOutcome => ({ status: "saved", path });
export const cancelled: SaveOutcome = { status: "cancelled" };

export function failed(
  e: unknown,
  fallback = "The file could not be saved",
): SaveOutcome {
  const reason =
    e instanceof Error ? e.message : typeof e === "string" ? e : "";
  return { status: "failed", reason: reason.trim() || fallback };
}

/** A save that failed, thrown by `savedOrThrow` so a caller's own failure message shows it. */
export class SaveFailedError extends Error {
  constructor(reason: string) {
    super(reason);
    this.name = "SaveFailedError";
  }
}

/**
 * For callers that report failures from one catch: true when the file was saved, false when
 * the user cancelled, and a thrown `SaveFailedError` carrying the reason when it failed.
 */
export async function savedOrThrow(
  outcome: SaveOutcome | Promise<SaveOutcome>,
): Promise<boolean> {
  const o = await outcome;
  if (o.status === "failed") throw new SaveFailedError(o.reason);
  return o.status === "saved";
}

/**
 * For callers with no failure message of their own: a failed save shows the reason in an
 * error toast under `title`; a cancelled one stays quiet. Resolves to whether it was saved.
 */
export async function reportSave(
  outcome: SaveOutcome | Promise<SaveOutcome>,
  title = "Could not save the file",
): Promise<boolean> {
  const o = await outcome;
  if (o.status === "failed")
    toast({ title, description: o.reason, variant: "destructive" });
  return o.status === "saved";
}
