/** What the sync banner's buttons do; they report through the given notice/question. */
import { errorText, logger } from "./logger";
import { readyDb } from "./localStore";
import { plural } from "./queueRules";
import {
  clearOrphanedItems,
  clearSyncQueue,
  getSyncQueueItems,
  refreshSyncStatus,
  retryFailedItems,
} from "./syncEngine";
import { resetToPending } from "./syncQueue";
import type { SyncQueueEntry } from "./types";

export interface Dialogs {
  ask(question: string): Promise<boolean>;
  tell(message: string): void;
  copy(text: string): Promise<void>;
  supportEmail: string;
}

export const CLEAR_ALL_STATE_QUESTION =
  "If the counter keeps growing after this, tap OK to clear ALL sync state (queue + conflicts). " +
  "Changes from this device that have not reached the server yet will be lost; local records are untouched.";

export function openConflictResolver(): void {
  window.dispatchEvent(new Event("open-conflict-resolver"));
}

async function conflictCount(): Promise<number> {
  const db = await readyDb();
  return db.table("_conflicts").count();
}

/** Details: log the queue, copy a diagnostic report, show the status message. */
export async function showDetails(d: Dialogs): Promise<void> {
  const items = await getSyncQueueItems();
  logger.log("[SyncQueue] Current items:");
  // eslint-disable-next-line no-console -- the queue's table is read in the developer console
  console.table(
    items.map((e) => ({
      table: e.tableName,
      operation: e.operation,
      status: e.status,
      retries: e.retryCount,
      error: e.lastError ? e.lastError.slice(0, 50) : "-",
    })),
  );
  const by = (s: string) => items.filter((e) => e.status === s);
  let conflicts: Array<Record<string, unknown>> = [];
  let copied = false;
  try {
    const db = await readyDb();
    conflicts = (await db.table("_conflicts").toArray()) as Array<
      Record<string, unknown>
    >;
    const report = {
      capturedAt: new Date().toISOString(),
      userAgent: typeof navigator !== "undefined" ? navigator.userAgent : "",
      online: typeof navigator !== "undefined" ? navigator.onLine : true,
      counts: {
        queuePending: by("pending").length,
        queueFailed: by("failed").length,
        queueConflicted: by("conflicted").length,
        resolverConflicts: conflicts.length,
      },
      lastDrain: globalThis.__lastSyncDrain ?? null,
      queue: items.map((e: SyncQueueEntry) => ({
        table: e.tableName,
        operation: e.operation,
        recordId: e.recordId,
        status: e.status,
        retryCount: e.retryCount,
        lastError: e.lastError,
        timestamp: e.timestamp,
      })),
      conflicts: conflicts.map((c) => ({
        id: c.id,
        table: c.tableName,
        recordId: c.recordId,
        detectedAt: c.detectedAt,
        localVersion: c.localVersion,
        serverVersion: c.serverVersion,
      })),
    };
    await d.copy(JSON.stringify(report, null, 2));
    copied = true;
  } catch (e) {
    logger.warn("[SyncQueue] Could not build/copy diagnostic:", errorText(e));
  }
  const failed = by("failed");
  const lines = [
    "Sync Queue Status:",
    "",
    `✓ Pending: ${by("pending").length}`,
    `✗ Failed: ${failed.length}`,
    `⚠ Conflicts: ${by("conflicted").length}`,
    "",
    ...(failed.length
      ? [
          "Failed items:",
          ...failed.map(
            (e) =>
              `• ${e.tableName} (${e.operation}): ${e.lastError || "Unknown error"}`,
          ),
        ]
      : ["No failures"]),
    "",
    copied
      ? `📋 Full diagnostic COPIED to clipboard — paste it to ${d.supportEmail}.`
      : "(Could not copy diagnostic — full details are logged to browser console.)",
  ];
  const message = lines.join("\n");
  if (conflicts.length > 0) {
    const n = conflicts.length;
    if (
      await d.ask(
        `${message}\n\nResolve ${n} ${plural(n, "conflict", "conflicts")} now?`,
      )
    )
      openConflictResolver();
  } else d.tell(message);
}

/** Resolve conflicts: open the resolver, or repair a stale counter. */
export async function resolveConflictsAction(d: Dialogs): Promise<void> {
  let records = 0;
  try {
    records = await conflictCount();
  } catch (e) {
    logger.warn("[SyncQueue] Could not count db._conflicts:", errorText(e));
  }
  let reset = 0;
  if (records === 0) {
    try {
      const db = await readyDb();
      reset = await resetToPending(db, "conflicted");
    } catch (e) {
      logger.warn("[SyncQueue] Orphan sweep failed:", errorText(e));
    }
  }
  if (records > 0) {
    openConflictResolver();
    return;
  }
  let stillCounted = 0;
  try {
    stillCounted = (await refreshSyncStatus()).conflicts;
  } catch (e) {
    logger.warn("[SyncQueue] Could not refresh sync status:", errorText(e));
  }
  const text =
    reset > 0
      ? `Cleared ${reset} stuck queue ${plural(reset, "entry", "entries")} — they'll re-sync automatically. Counter refreshed.`
      : "No conflicts left to resolve — the counter was out of date and has been refreshed.";
  if (stillCounted > 0 && reset === 0) {
    if (await d.ask(`${text}\n\n${CLEAR_ALL_STATE_QUESTION}`)) {
      try {
        await clearSyncQueue();
        d.tell(
          "Sync state cleared. The counter will stay at 0 until the next edit.",
        );
      } catch (e) {
        logger.warn("[SyncQueue] clearSyncQueue failed:", errorText(e));
        d.tell(
          "Could not clear sync state — see console. Restart the app if the counter keeps climbing.",
        );
      }
    }
    return;
  }
  d.tell(text);
}

export async function retryAction(): Promise<void> {
  await retryFailedItems();
}

export async function clearOrphansAction(d: Dialogs): Promise<void> {
  const n = await clearOrphanedItems();
  d.tell(
    n > 0
      ? `Cleared ${n} orphaned items (references to deleted records).`
      : "No orphaned items found.",
  );
}

export async function clearAllAction(d: Dialogs): Promise<void> {
  if (await d.ask("This will discard all pending changes. Are you sure?"))
    await clearSyncQueue();
}
