/**
 * The sync queue and its drain.
 *
 * Entry lifecycle (see `SyncQueueEntry`):
 *
 *   enqueueSyncItem ─▶ pending ──pushed──────────────▶ (removed)
 *                        │ ├──network abort──────────▶ pending, unchanged; drain stops [I4]
 *                        │ ├──other failure, < 5─────▶ pending, retryCount+1
 *                        │ ├──other failure, 5th─────▶ failed
 *                        │ ├──permanent──────────────▶ (removed) (+ local create removed)
 *                        │ ├──real conflict──────────▶ conflicted
 *                        │ └──spurious conflict──────▶ (removed)
 *   failed/conflicted ──retryFailedItems──▶ pending
 *
 * | transition                       | function              |
 * |----------------------------------|-----------------------|
 * | add                              | `enqueueSyncItem`     |
 * | push outcome                     | `processQueue` → `handleFailure` |
 * | reset                            | `retryFailedItems`    |
 * | clean-ups                        | `clearSyncQueue`, `deleteFailedItems`, `clearOrphanedItems` |
 */
import {
  ConflictError,
  failureOf,
  RefusedUpdateError,
  type BackendFailure,
} from "./backendErrors";
import { logger, errorText } from "./logger";
import { noteLocalChange } from "./backendRows";
import { hasTable, localStore, readyDb } from "./localStore";
import {
  classifyFailure,
  compareQueueOrder,
  drainSummaryLine,
  extractUnknownColumn,
  failureMessage,
  isDuplicateRefusal,
  isForeignKeyRefusal,
  isOrphanedEntry,
  isPendingRecord,
  isUniqueKeyRefusal,
  ownVersionOnBackend,
  prepareForServer,
  semanticallyEqual,
  serverChangedSince,
} from "./queueRules";
import {
  backendClient,
  canReachNetwork,
  ensureValidSession,
} from "./supabaseClient";
import { entriesOfRecord, queueTable } from "./syncQueue";
import { syncStatus } from "./syncStatus";
import type {
  DrainSummary,
  EntityRecord,
  LocalDb,
  SyncOperation,
  SyncQueueEntry,
} from "./types";
import { browserOnline } from "./forcedOffline";

export const MAX_ATTEMPTS = 5;
export const MAX_COLUMN_STRIPS = 5;
const CONFLICTS = "_conflicts";

/** The gate of every drain: the same test as `canReachNetwork`. */
export const canSync = canReachNetwork;

/** The drain in progress, if any: one at a time [I3]. */
let draining: Promise<void> | null = null;

const queue = queueTable;

export async function refreshSyncStatus() {
  try {
    const db = await readyDb();
    try {
      const pending = await queue(db).where("status").equals("pending").count();
      const failed = await queue(db).where("status").equals("failed").count();
      syncStatus.set({ pending, failed });
    } catch (e) {
      logger.warn("[SyncEngine] Failed to count sync queue:", errorText(e));
    }
    let conflicts = 0;
    try {
      conflicts = await db.table(CONFLICTS).count();
    } catch {
      conflicts = 0;
    }
    syncStatus.set({ conflicts });
  } catch (e) {
    logger.warn("[SyncEngine] Failed to count sync queue:", errorText(e));
  }
  return syncStatus.get();
}

export function getSyncStatus() {
  return syncStatus.get();
}

export const subscribeSyncStatus = syncStatus.subscribe.bind(syncStatus);

/** Adds a pending entry holding a deep copy of the record, then starts a drain when online. */
export async function enqueueSyncItem(
  tableName: string,
  operation: SyncOperation,
  recordId: string,
  record: EntityRecord | null,
): Promise<void> {
  const db = await readyDb();
  const data = record
    ? (JSON.parse(JSON.stringify(record)) as EntityRecord)
    : null;
  const entry: SyncQueueEntry = {
    tableName,
    operation,
    recordId,
    data,
    timestamp: new Date().toISOString(),
    status: "pending",
    retryCount: 0,
    lastError: null,
    lastKnownServerUpdatedAt:
      typeof record?._lastSyncedUpdatedAt === "string"
        ? record._lastSyncedUpdatedAt
        : null,
  };
  await queue(db).add(entry);
  await refreshSyncStatus();
  if (browserOnline()) void processQueue();
}

/** Runs a write, dropping one unknown column at a time (at most 5) when the backend lacks it. */
export async function withColumnStripping(
  table: string,
  row: EntityRecord,
  send: (
    row: EntityRecord,
  ) => PromiseLike<{ error: BackendFailure | null; status?: number }>,
): Promise<BackendFailure | null> {
  let current = { ...row };
  for (let strips = 0; ; strips++) {
    const res = await send(current);
    const failure = failureOf(res);
    if (!failure) return null;
    const column = extractUnknownColumn(failure.message);
    if (!column || strips >= MAX_COLUMN_STRIPS || !(column in current))
      return failure;
    logger.log(
      `[SyncEngine] Stripped unknown column "${column}" and will retry`,
    );
    const { [column]: _dropped, ...rest } = current;
    current = rest;
  }
}

/**
 * Updates one row by id (unknown columns stripped); gives the failure and how many rows the
 * update changed. Row rules refuse an update by leaving the row out of it, with no error: only
 * that count tells a refusal from a write.
 */
export async function updateRowById(
  table: string,
  id: string,
  row: EntityRecord,
): Promise<{ failure: BackendFailure | null; written: number }> {
  const supabase = await backendClient();
  let written = 0;
  const failure = await withColumnStripping(table, row, async (r) => {
    const res = await supabase.from(table).update(r).eq("id", id).select("id");
    written = Array.isArray(res.data) ? res.data.length : 0;
    return res;
  });
  return { failure, written };
}

/**
 * The backend holds this entry's change: later entries of the record are rebased on it, and
 * the local pending flag is cleared unless they still wait [I9].
 */
async function markRecordSynced(
  db: LocalDb,
  entry: SyncQueueEntry,
  lastSynced: string | undefined,
): Promise<void> {
  noteLocalChange(entry.tableName, entry.recordId);
  const others = await entriesOfRecord(db, entry.tableName, entry.recordId);
  const rest = others.filter((o) => o.localId !== entry.localId);
  const later = rest.filter((o) => o.status === "pending");
  // Any entry left (also a failed or conflicted one) means the backend lacks a change.
  const stillQueued = rest.length > 0;
  // Later edits of this record were made on top of the version just pushed: that version,
  // not the older one they saw when queued, is their basis for conflict detection.
  if (lastSynced) {
    for (const o of later)
      await queue(db).update(o.localId, {
        lastKnownServerUpdatedAt: lastSynced,
      });
  }
  const changes: Record<string, unknown> = {};
  if (lastSynced) changes._lastSyncedUpdatedAt = lastSynced;
  if (!stillQueued) changes._pendingSync = false;
  if (Object.keys(changes).length && hasTable(db, entry.tableName)) {
    await db.table(entry.tableName).update(entry.recordId, changes);
  }
}

/** Pushes one entry to its backend table; throws its failure (a `ConflictError` for conflicts). */
export async function pushSyncItem(entry: SyncQueueEntry): Promise<void> {
  const supabase = await backendClient();
  const db = await readyDb();
  const table = entry.tableName;
  const id = entry.recordId;
  if (entry.operation === "create") {
    const row = prepareForServer(table, entry.data ?? { id });
    logger.log(`[SyncEngine] Creating ${table}/${id}:`, Object.keys(row));
    let failure = await withColumnStripping(table, row, (r) =>
      supabase.from(table).insert(r),
    );
    if (failure && (isDuplicateRefusal(failure) || failure.status === 409)) {
      const refusal = failure;
      logger.log(
        `[SyncEngine] Duplicate/conflict (${failure.code || failure.status}), trying update instead for ${table}/${id}`,
      );
      const update = await updateRowById(table, id, row);
      failure = update.failure;
      // The key was held by another row (an artist's name taken by another artist): the update
      // wrote nothing, so the refusal stands rather than the create counting as sent.
      if (!failure && update.written === 0) failure = refusal;
    }
    if (failure) throw failure;
    await markRecordSynced(db, entry, row.updated_at as string | undefined);
    return;
  }
  if (entry.operation === "update") {
    const read = await supabase
      .from(table)
      .select("*")
      .eq("id", id)
      .maybeSingle();
    const readFailure = failureOf(read);
    if (readFailure) throw readFailure;
    const server = read.data as EntityRecord | null;
    // The basis may have moved since the drain read the queue (an earlier push of this record).
    // The local copy counts too: an earlier entry recorded as sent after this one was queued
    // could not rebase it, yet this change was built on that version (a pending record takes
    // no backend row, so its last synced time is this device's own) [I9].
    const queuedBasis = ((await queue(db).get(entry.localId)) ?? entry)
      .lastKnownServerUpdatedAt;
    const local = hasTable(db, table)
      ? ((await db.table(table).get(id)) as EntityRecord | null)
      : null;
    const localBasis =
      isPendingRecord(local) && typeof local?._lastSyncedUpdatedAt === "string"
        ? local._lastSyncedUpdatedAt
        : null;
    const basis =
      localBasis &&
      (!queuedBasis || serverChangedSince(localBasis, queuedBasis))
        ? localBasis
        : queuedBasis;
    if (server && serverChangedSince(server.updated_at, basis)) {
      // The backend's newer row may be this device's own write whose answer was lost [I9].
      const own = ownVersionOnBackend(table, entry.data, server);
      if (own === "this") {
        logger.log(
          `[SyncEngine] Already on the backend: ${table}/${id} — counted as sent`,
        );
        await markRecordSynced(db, entry, server.updated_at as string);
        return;
      }
      if (own !== "earlier") throw new ConflictError(server);
    }
    const row = prepareForServer(table, entry.data ?? { id });
    logger.log(`[SyncEngine] Updating ${table}/${id}:`, Object.keys(row));
    const { failure, written } = await updateRowById(table, id, row);
    if (failure) throw failure;
    if (written === 0) throw new RefusedUpdateError(server);
    await markRecordSynced(db, entry, row.updated_at as string | undefined);
    return;
  }
  logger.log(`[SyncEngine] Deleting ${table}/${id}`);
  const res = await supabase.from(table).delete().eq("id", id);
  const failure = failureOf(res);
  if (failure && failure.code !== "PGRST116") throw failure;
  noteLocalChange(table, id);
}

function emptySummary(): DrainSummary {
  return {
    at: new Date().toISOString(),
    total: 0,
    synced: 0,
    conflictsReal: 0,
    conflictsSpurious: 0,
    networkAborts: 0,
    permanentFailures: 0,
    retries: 0,
  };
}

async function removeLocalCreate(
  db: LocalDb,
  entry: SyncQueueEntry,
): Promise<void> {
  if (entry.operation !== "create") return;
  try {
    await db.table(entry.tableName).delete(entry.recordId);
    logger.log(
      `[SyncEngine] Cleaned up orphaned local record: ${entry.tableName}/${entry.recordId}`,
    );
  } catch (e) {
    logger.warn("[SyncEngine] Could not clean up local record:", errorText(e));
  }
}

type Outcome =
  | "synced"
  | "conflict"
  | "spurious"
  | "network"
  | "permanent"
  | "retry"
  | "failed";

async function handleConflict(
  db: LocalDb,
  entry: SyncQueueEntry,
  server: EntityRecord,
): Promise<Outcome> {
  const key = entry.localId;
  if (semanticallyEqual(entry.data, server)) {
    logger.log(
      `[SyncEngine] Spurious conflict swallowed: ${entry.tableName}/${entry.recordId} — versions are semantically equal`,
    );
    await queue(db).delete(key);
    try {
      // Later entries of the record build on the backend's version from now on [I9].
      await markRecordSynced(
        db,
        entry,
        server.updated_at as string | undefined,
      );
    } catch (e) {
      logger.warn(
        "[SyncEngine] Could not advance _lastSyncedUpdatedAt after spurious conflict:",
        errorText(e),
      );
    }
    return "spurious";
  }
  await queue(db).update(key, { status: "conflicted" });
  try {
    await db.table(CONFLICTS).add({
      tableName: entry.tableName,
      recordId: entry.recordId,
      localVersion: entry.data,
      serverVersion: server,
      detectedAt: new Date().toISOString(),
    });
  } catch (e) {
    logger.warn("[SyncEngine] Could not store conflict record:", errorText(e));
  }
  logger.log(
    `[SyncEngine] Conflict detected: ${entry.tableName}/${entry.recordId}`,
  );
  return "conflict";
}

/**
 * An update the backend refused without an error. The device must not keep a change the
 * backend will never hold: with the backend's row readable, the local copy goes back to it and
 * the entry is dropped; with no row to read (not sent yet, removed, or hidden from this user)
 * the change is kept as not sent, with the reason, like any other failed entry.
 */
async function handleRefusedUpdate(
  db: LocalDb,
  entry: SyncQueueEntry,
  error: RefusedUpdateError,
  earlierLeftUnsent: boolean,
): Promise<Outcome> {
  const where = `${entry.tableName}/${entry.recordId}`;
  const server = error.serverRow;
  if (!server) {
    // The record's create is still queued (waiting, or kept as not sent to rename): the edit
    // waits for it, unchanged.
    const others = await entriesOfRecord(db, entry.tableName, entry.recordId);
    if (
      others.some(
        (o) => o.localId !== entry.localId && o.operation === "create",
      )
    )
      return "retry";
    syncStatus.set({ lastError: error.message });
    // An earlier entry of this drain may still bring the row (a parent's create).
    if (earlierLeftUnsent) {
      await queue(db).update(entry.localId, {
        retryCount: entry.retryCount + 1,
        lastError: error.message,
      });
      return "retry";
    }
    await queue(db).update(entry.localId, {
      status: "failed",
      retryCount: entry.retryCount + 1,
      lastError: error.message,
    });
    logger.warn(
      `[SyncEngine] Update refused, no backend row to read; kept as not sent: ${where}`,
    );
    return "failed";
  }
  syncStatus.set({ lastError: error.message });
  logger.warn(
    `[SyncEngine] Update refused by the backend's row rules: ${where} — local copy restored from the backend`,
  );
  await queue(db).delete(entry.localId);
  if (hasTable(db, entry.tableName)) {
    const later = (
      await entriesOfRecord(db, entry.tableName, entry.recordId)
    ).filter((o) => o.localId !== entry.localId);
    noteLocalChange(entry.tableName, entry.recordId);
    await db.table(entry.tableName).put({
      ...server,
      // Later edits still queued keep the record pending until they are sent or refused.
      _pendingSync: later.length > 0,
      _lastSyncedUpdatedAt: server.updated_at,
    });
  }
  return "permanent";
}

async function handleFailure(
  db: LocalDb,
  entry: SyncQueueEntry,
  error: unknown,
  earlierLeftUnsent: boolean,
): Promise<Outcome> {
  if (error instanceof ConflictError)
    return handleConflict(db, entry, error.serverRow);
  if (error instanceof RefusedUpdateError)
    return handleRefusedUpdate(db, entry, error, earlierLeftUnsent);
  const attempt = entry.retryCount + 1;
  const message = failureMessage(error);
  const where = `${entry.tableName}/${entry.recordId}`;
  let kind = classifyFailure(error);
  if (kind === "network") {
    logger.log(`[SyncEngine] Network abort for ${where} — keeping as pending`);
    return "network";
  }
  logger.warn(
    `[SyncEngine] Failed to sync ${entry.tableName}/${entry.operation}/${entry.recordId} (attempt ${attempt}):`,
    message,
  );
  // A child refused because its parent is still waiting in this drain is not orphaned.
  if (kind === "permanent" && earlierLeftUnsent && isForeignKeyRefusal(error))
    kind = "other";
  syncStatus.set({ lastError: message });
  if (entry.operation === "create" && isUniqueKeyRefusal(error)) {
    // The user's new record is kept, marked not sent with the reason, to rename or discard.
    await queue(db).update(entry.localId, {
      status: "failed",
      retryCount: attempt,
      lastError: message,
    });
    logger.warn(
      `[SyncEngine] Create refused for a unique key, kept as not sent: ${where}: ${message}`,
    );
    return "failed";
  }
  if (kind === "permanent") {
    logger.warn(`[SyncEngine] Permanent failure for ${where}: ${message}`);
    logger.warn("[SyncEngine] Removing orphaned entry from sync queue");
    await queue(db).delete(entry.localId);
    await removeLocalCreate(db, entry);
    return "permanent";
  }
  if (attempt >= MAX_ATTEMPTS) {
    await queue(db).update(entry.localId, {
      status: "failed",
      retryCount: attempt,
      lastError: message,
    });
    logger.warn(
      `[SyncEngine] Entry marked as FAILED after ${attempt} attempts:`,
      entry.tableName,
      entry.recordId,
      message,
    );
    return "failed";
  }
  await queue(db).update(entry.localId, {
    retryCount: attempt,
    lastError: message,
  });
  return "retry";
}

async function drain(): Promise<void> {
  let db: LocalDb;
  try {
    db = await readyDb();
  } catch {
    logger.log("[SyncEngine] Database not ready, skipping queue processing");
    return;
  }
  const session = await ensureValidSession().catch(() => null);
  if (!session) {
    logger.log("[SyncEngine] No valid session — deferring queue flush");
    return;
  }
  syncStatus.set({ syncing: true });
  const summary = emptySummary();
  try {
    const entries = (
      await queue(db).where("status").equals("pending").toArray()
    ).sort(compareQueueOrder);
    logger.log(`[SyncEngine] Processing ${entries.length} pending items`);
    summary.total = entries.length;
    let earlierLeftUnsent = false;
    for (const entry of entries) {
      let outcome: Outcome;
      try {
        await pushSyncItem(entry);
        await queue(db).delete(entry.localId);
        logger.log(
          `[SyncEngine] Synced: ${entry.tableName}/${entry.operation}/${entry.recordId}`,
        );
        outcome = "synced";
      } catch (e) {
        try {
          outcome = await handleFailure(db, entry, e, earlierLeftUnsent);
        } catch (bookkeeping) {
          logger.warn(
            "[SyncEngine] Queue processing error:",
            errorText(bookkeeping),
          );
          outcome = "retry";
        }
      }
      if (outcome === "synced") summary.synced++;
      else if (outcome === "spurious") summary.conflictsSpurious++;
      else if (outcome === "conflict") summary.conflictsReal++;
      else if (outcome === "permanent") summary.permanentFailures++;
      else if (outcome === "retry" || outcome === "failed") summary.retries++;
      if (
        outcome === "conflict" ||
        outcome === "retry" ||
        outcome === "failed"
      ) {
        earlierLeftUnsent = true;
      }
      if (outcome === "network") {
        // Everything after this entry waits too, unchanged and in order [I4].
        summary.networkAborts++;
        break;
      }
    }
    if (summary.total > 0) {
      logger.log(drainSummaryLine(summary));
      globalThis.__lastSyncDrain = summary;
    }
  } catch (e) {
    logger.error("[SyncEngine] Queue processing error:", errorText(e));
    syncStatus.set({ lastError: errorText(e) });
  } finally {
    await refreshSyncStatus();
    syncStatus.set({ syncing: false });
  }
}

/** Drains the queue once; returns at once when a drain runs or the network is out of reach. */
export async function processQueue(): Promise<void> {
  if (draining || !canSync()) return;
  const run = drain();
  draining = run;
  try {
    await run;
  } finally {
    if (draining === run) draining = null;
  }
}

/** Resolves when the drain in progress (if any) has ended. */
export async function waitForDrain(): Promise<void> {
  while (draining) await draining.catch(() => undefined);
}

export async function getSyncQueueItems(): Promise<SyncQueueEntry[]> {
  const db = await readyDb();
  return (await queue(db).toArray()).sort(compareQueueOrder);
}

export async function getFailedItems(): Promise<SyncQueueEntry[]> {
  const db = await readyDb();
  return queue(db).where("status").equals("failed").toArray();
}

export async function clearSyncQueue(): Promise<void> {
  const db = await readyDb();
  await queue(db).clear();
  await db.table(CONFLICTS).clear();
  syncStatus.set({ pending: 0, failed: 0, conflicts: 0 });
  logger.log("[SyncEngine] Queue and conflicts cleared");
}

export async function retryFailedItems(): Promise<void> {
  const db = await readyDb();
  const stuck = (await queue(db).toArray()).filter(
    (e) => e.status === "failed" || e.status === "conflicted",
  );
  for (const e of stuck)
    await queue(db).update(e.localId, { status: "pending", retryCount: 0 });
  await refreshSyncStatus();
  logger.log("[SyncEngine] Failed/conflicted items reset to pending");
  void processQueue();
}

export async function deleteFailedItems(): Promise<void> {
  const db = await readyDb();
  await queue(db).where("status").equals("failed").delete();
  await refreshSyncStatus();
  logger.log("[SyncEngine] Failed items deleted");
}

export async function clearOrphanedItems(): Promise<number> {
  const db = await readyDb();
  const orphans = (await queue(db).toArray()).filter(isOrphanedEntry);
  for (const e of orphans) {
    await queue(db).delete(e.localId);
    if (e.operation === "create" && hasTable(db, e.tableName)) {
      await db
        .table(e.tableName)
        .delete(e.recordId)
        .catch(() => undefined);
    }
    logger.log(`[SyncEngine] Cleared orphaned: ${e.tableName}/${e.recordId}`);
  }
  await refreshSyncStatus();
  logger.log(`[SyncEngine] Cleared ${orphans.length} orphaned items`);
  return orphans.length;
}

/** Used by the start-up clean-up and the status display. */
export function localStoreHasTable(name: string): boolean {
  try {
    return hasTable(localStore().db, name);
  } catch {
    return false;
  }
}
