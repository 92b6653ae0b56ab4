/** The engine's background work: start-up clean-up, the periodic drain and its triggers. */
import { browserOnline, readForcedOffline } from "./forcedOffline";
import { reconnectionRefresh } from "./fullSync";
import { errorText, logger } from "./logger";
import { hasTable, readyDb } from "./localStore";
import {
  failedByNetwork,
  foldDuplicates,
  isSchemaCacheMiss,
  plural,
} from "./queueRules";
import { canSync, processQueue, refreshSyncStatus } from "./syncEngine";
import { queueTable } from "./syncQueue";

export const DEFAULT_INTERVAL_MS = 30_000;
export const FIRST_DRAIN_DELAY_MS = 2_000;
export const RECONNECT_DELAY_MS = 2_000;
export const FOCUS_DELAY_MS = 500;

/** The upload queue's drain, plugged in by the api module to keep layers apart. */
let processUploads: () => Promise<void> = async () => undefined;
export function setUploadQueueProcessor(fn: () => Promise<void>): void {
  processUploads = fn;
}

/** Start-up clean-up of entries left by an earlier run. */
export async function startupCleanup(): Promise<void> {
  const db = await readyDb();
  const q = queueTable(db);
  let changed = false;

  const failed = await q.where("status").equals("failed").toArray();
  const netFailed = failed.filter((e) => failedByNetwork(e.lastError));
  for (const e of netFailed) {
    await q.update(e.localId, {
      status: "pending",
      retryCount: 0,
      lastError: null,
    });
  }
  if (netFailed.length) {
    changed = true;
    logger.log(
      `[SyncEngine] Reset ${netFailed.length} network-abort ${plural(netFailed.length, "failure", "failures")} back to pending`,
    );
  }

  try {
    const all = await q.toArray();
    const purge = all.filter(
      (e) =>
        (e.status === "failed" || e.status === "pending") &&
        isSchemaCacheMiss(e.lastError) &&
        hasTable(db, e.tableName),
    );
    for (const e of purge) await q.delete(e.localId);
    if (purge.length) {
      changed = true;
      const tables = [...new Set(purge.map((e) => e.tableName))].join(", ");
      logger.log(
        `[SyncEngine] Purged ${purge.length} schema-cache-miss queue entries across tables: ${tables}`,
      );
    }
  } catch (e) {
    logger.warn("[SyncEngine] Schema-cache cleanup failed:", errorText(e));
  }

  try {
    const all = (await q.toArray()).sort(
      (a, b) => (a.localId ?? 0) - (b.localId ?? 0),
    );
    const { dropped, replaced } = foldDuplicates(all);
    for (const [localId, data] of replaced) await q.update(localId, { data });
    for (const e of dropped) await q.delete(e.localId);
    if (dropped.length) {
      changed = true;
      logger.log(
        `[SyncEngine] Deduped sync queue: kept ${all.length - dropped.length}, dropped ${dropped.length} duplicate entries`,
      );
    }
  } catch (e) {
    logger.warn("[SyncEngine] Queue dedupe failed:", errorText(e));
  }
  if (changed) await refreshSyncStatus();
}

interface Running {
  timers: Array<ReturnType<typeof setTimeout>>;
  interval: ReturnType<typeof setInterval>;
  listeners: Array<[EventTarget, string, EventListener]>;
}
let running: Running | null = null;

/** Starts the background work once; a second call does nothing. */
export function startBackgroundSync(intervalMs = DEFAULT_INTERVAL_MS): void {
  if (running) return;
  const timers: Running["timers"] = [];
  const listeners: Running["listeners"] = [];
  const on = (
    target: EventTarget | undefined,
    name: string,
    fn: EventListener,
  ) => {
    if (!target) return;
    target.addEventListener(name, fn);
    listeners.push([target, name, fn]);
  };

  void startupCleanup().catch((e) =>
    logger.warn("[SyncEngine] Could not run startup cleanup:", errorText(e)),
  );

  const interval = setInterval(() => {
    if (canSync())
      void readyDb()
        .then(processQueue)
        .catch(() => undefined);
  }, intervalMs);

  const win = typeof window !== "undefined" ? window : undefined;
  const doc = typeof document !== "undefined" ? document : undefined;
  on(win, "online", () => {
    logger.log("[SyncEngine] Network online - triggering full resync");
    timers.push(
      setTimeout(() => {
        if (browserOnline())
          void reconnectionRefresh({ processQueue, processUploads });
      }, RECONNECT_DELAY_MS),
    );
  });
  on(doc, "visibilitychange", () => {
    if (doc?.visibilityState === "visible" && browserOnline()) {
      logger.log("[SyncEngine] App visible - checking sync queue");
      void processQueue();
    }
  });
  on(win, "focus", () => {
    if (browserOnline())
      timers.push(setTimeout(() => void processQueue(), FOCUS_DELAY_MS));
  });
  if (browserOnline()) {
    timers.push(
      setTimeout(() => {
        readyDb()
          .then(async () => {
            await processQueue();
            // Files queued offline in an earlier run go too: no "online" event will come for them.
            await processUploads().catch((e) =>
              logger.warn(
                "[SyncEngine] File upload queue processing failed:",
                errorText(e),
              ),
            );
          })
          .catch(() =>
            logger.log("[SyncEngine] DB not ready yet for initial sync"),
          );
      }, FIRST_DRAIN_DELAY_MS),
    );
  }
  running = { timers, interval, listeners };
  logger.log(
    "[SyncEngine] Background sync started with",
    intervalMs,
    "ms interval",
  );
}

/** Stops the background work (page tear-down and tests). */
export function stopBackgroundSync(): void {
  if (!running) return;
  clearInterval(running.interval);
  for (const t of running.timers) clearTimeout(t);
  for (const [target, name, fn] of running.listeners)
    target.removeEventListener(name, fn);
  running = null;
}

/**
 * With the switch at "1" when the page loads, the page behaves as a browser without a
 * network for its whole life: the online flag reads false and one "offline" event is sent.
 */
export function applyForcedOfflineAtStart(): void {
  if (readForcedOffline() !== "offline" || typeof navigator === "undefined")
    return;
  try {
    Object.defineProperty(navigator, "onLine", {
      configurable: true,
      get: () => false,
    });
  } catch {
    /* a browser that refuses keeps its own flag; every request still fails at once */
  }
  if (typeof window !== "undefined")
    setTimeout(() => window.dispatchEvent(new Event("offline")), 0);
}
