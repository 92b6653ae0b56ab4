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
 * A run of queued creates of one table goes in one insert; a run the backend refuses as a
 * whole is sent again entry by entry, each to its own outcome above. Runs of other tables that
 * follow it, none naming a record another of them creates, are sent at the same time and
 * settled in queue order.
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
import {
  beginRead,
  changedSince,
  noteLocalChange,
  type ReadTicket,
} from "./backendRows";
import { hasTable, localStore, readyDb } from "./localStore";
import {
  classifyFailure,
  compareQueueOrder,
  drainSummaryLine,
  extractUnknownColumn,
  failureMessage,
  isDeletedRecordRefusal,
  isDuplicateRefusal,
  isForeignKeyRefusal,
  isOrphanedEntry,
  isPendingRecord,
  isRowRuleRefusal,
  isUniqueKeyRefusal,
  ownVersionOnBackend,
  parentsOf,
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
/** Entries were queued while a drain ran: a drain follows at once, not at the next timer. */
let queuedDuringDrain = false;

/** The batches of entries being added, one after the other. */
let batchesAdded: Promise<void> = Promise.resolve();

/** Most rows sent in one insert of a batch of queued creates. */
const MAX_BATCH_ROWS = 500;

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

/** A pending entry holding a deep copy of the record. */
function newEntry(
  tableName: string,
  operation: SyncOperation,
  recordId: string,
  record: EntityRecord | null,
): SyncQueueEntry {
  const data = record
    ? (JSON.parse(JSON.stringify(record)) as EntityRecord)
    : null;
  return {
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
}

/** After entries were added: recount, and drain when online (or once the running drain ends). */
async function queued(): Promise<void> {
  await refreshSyncStatus();
  if (draining) queuedDuringDrain = true;
  if (browserOnline()) void processQueue();
}

/** Adds a pending entry holding a deep copy of the record, then starts a drain when online. */
export async function enqueueSyncItem(
  tableName: string,
  operation: SyncOperation,
  recordId: string,
  record: EntityRecord | null,
): Promise<void> {
  const db = await readyDb();
  await queue(db).add(newEntry(tableName, operation, recordId, record));
  await queued();
}

/**
 * Adds one entry per record, in list order, before the drain starts: a batch made at once
 * reaches the drain whole, which sends a table's run of creates in one request.
 */
export async function enqueueSyncItems(
  tableName: string,
  operation: SyncOperation,
  records: EntityRecord[],
): Promise<void> {
  if (records.length === 0) return;
  const db = await readyDb();
  const entries = records.map((r) =>
    newEntry(tableName, operation, r.id as string, r),
  );
  // Batches made at the same time (a template's tables) are added one after the other, not
  // interleaved, so each stays one run of the queue.
  const adding = batchesAdded.then(async () => {
    // One time for the whole batch, taken when it is added: the drain's order is the order
    // in which batches were added.
    const timestamp = new Date().toISOString();
    const stamped = entries.map((e) => ({ ...e, timestamp }));
    const q = queue(db);
    // One write: a drain started meanwhile, by whatever started it, finds the whole batch or
    // none of it, so the batch is not split between two inserts.
    if (q.bulkAdd) await q.bulkAdd(stamped);
    else for (const e of stamped) await q.add(e);
  });
  batchesAdded = adding.catch(() => undefined);
  await adding;
  await queued();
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
  onlyIfUpdatedAt?: unknown,
): Promise<{
  failure: BackendFailure | null;
  written: number;
  /** The row as the update left it, when it changed one. */
  updated: EntityRecord | null;
}> {
  const supabase = await backendClient();
  let written = 0;
  let updated: EntityRecord | null = null;
  const failure = await withColumnStripping(table, row, async (r) => {
    let q = supabase.from(table).update(r).eq("id", id);
    // Conditioned on the version a check saw: a write landing in between makes this one
    // change nothing, instead of going over it unseen.
    if (onlyIfUpdatedAt !== undefined)
      q =
        typeof onlyIfUpdatedAt === "string"
          ? q.eq("updated_at", onlyIfUpdatedAt)
          : q.is("updated_at", null);
    const res = await q.select("*");
    const rows = Array.isArray(res.data) ? (res.data as EntityRecord[]) : [];
    written = rows.length;
    updated = rows[0] ?? null;
    return res;
  });
  return { failure, written, updated };
}

/**
 * The backend holds this entry's change: later entries of the record are rebased on it, and
 * the local pending flag is cleared unless they still wait [I9].
 */
async function markRecordSynced(
  db: LocalDb,
  entry: SyncQueueEntry,
  lastSynced: string | undefined,
  pushBegan?: ReadTicket,
): Promise<void> {
  const { tableName, recordId } = entry;
  await recordConfirmed(db, tableName, recordId, {
    lastSynced,
    pushBegan,
    laterChanges: async () => {
      const others = await entriesOfRecord(db, tableName, recordId);
      const rest = others.filter((o) => o.localId !== entry.localId);
      // Later edits of this record were made on top of the version just pushed: that
      // version, not the older one they saw when queued, is their basis for conflict
      // detection.
      if (lastSynced) {
        for (const o of rest.filter((o) => o.status === "pending"))
          await queue(db).update(o.localId, {
            lastKnownServerUpdatedAt: lastSynced,
          });
      }
      // Any entry left (also a failed or conflicted one) means the backend lacks a change.
      return () => rest.length > 0;
    },
  });
}

/**
 * Marks the local copy of a record whose push the backend confirmed: its last synced time,
 * and not pending unless a change is left to send. A change left is one `laterChanges` knows
 * of, or an edit made since the push began, whose own push or queue entry may not have
 * started yet. The decision is taken inside the write of the local copy, so an edit landing
 * meanwhile is either seen or written after it.
 */
export async function recordConfirmed(
  db: LocalDb,
  table: string,
  id: string,
  confirmed: {
    lastSynced: unknown;
    pushBegan?: ReadTicket;
    laterChanges: () => Promise<() => boolean>;
    /** The backend's whole row after the push: the local copy becomes it when nothing is left. */
    serverRow?: EntityRecord | null;
  },
): Promise<void> {
  const { lastSynced, pushBegan, serverRow } = confirmed;
  const editedDuringPush =
    pushBegan !== undefined && changedSince(table, id, pushBegan);
  const noted = noteLocalChange(table, id);
  const laterWaits = await confirmed.laterChanges();
  // A table the browser's store does not keep lives on the backend only: nothing to mark.
  if (!hasTable(db, table)) return;
  await db.table(table).update(id, (record) => {
    if (lastSynced) record._lastSyncedUpdatedAt = lastSynced;
    const changeLeft =
      laterWaits() || editedDuringPush || changedSince(table, id, noted);
    if (changeLeft) return;
    // A push of some fields only: the rest of the row may be newer on the backend.
    if (serverRow) Object.assign(record, serverRow);
    record._pendingSync = false;
  });
}

/**
 * `recordConfirmed` for several records of one table whose later entries are already known,
 * their local copies marked in one write where the store can.
 */
async function recordsConfirmed(
  db: LocalDb,
  table: string,
  confirmed: { id: string; lastSynced: unknown; laterWaits: boolean }[],
  pushBegan: ReadTicket,
): Promise<void> {
  const marks = new Map(
    confirmed.map((c) => [
      c.id,
      {
        ...c,
        editedDuringPush: changedSince(table, c.id, pushBegan),
        noted: noteLocalChange(table, c.id),
      },
    ]),
  );
  if (!hasTable(db, table)) return;
  const change = (record: EntityRecord) => {
    const m = marks.get(String(record.id));
    if (!m) return;
    if (m.lastSynced) record._lastSyncedUpdatedAt = m.lastSynced;
    const changeLeft =
      m.laterWaits || m.editedDuringPush || changedSince(table, m.id, m.noted);
    if (!changeLeft) record._pendingSync = false;
  };
  const t = db.table(table);
  const ids = [...marks.keys()];
  if (t.bulkUpdate) await t.bulkUpdate(ids, change);
  else await Promise.all(ids.map((id) => t.update(id, change)));
}

/**
 * New records of one table, made online, sent at once as one insert as a single create is.
 * Only when the backend can be reached with a valid session, no change waits in the queue (a
 * queued record these rows may name must land first) and every row sends the same columns (an
 * insert of several rows gives a left-out column null, not its default). True once the backend
 * holds every row and the local copies are marked; false when they are to be queued, which
 * also settles a refused insert row by row and a lost answer without duplicates. `stored` is
 * the local write of the records, which may still run: the insert leaves beside it, and the
 * copies are marked once both are done.
 */
export async function insertCreatesNow(
  db: LocalDb,
  table: string,
  records: EntityRecord[],
  stored: Promise<unknown> = Promise.resolve(),
): Promise<boolean> {
  if (!canReachNetwork() || records.length > MAX_BATCH_ROWS) return false;
  const rows = records.map((r) => prepareForServer(table, r));
  const columns = (row: EntityRecord) => Object.keys(row).sort().join(",");
  const first = columns(rows[0]!);
  if (rows.some((row) => columns(row) !== first)) return false;
  const [waiting, session] = await Promise.all([
    queue(db).where("status").equals("pending").count(),
    ensureValidSession().catch(() => null),
  ]);
  if (waiting > 0 || !session) return false;
  const began = beginRead();
  let failure: BackendFailure | null;
  try {
    const supabase = await backendClient();
    failure = failureOf(await supabase.from(table).insert(rows));
  } catch (e) {
    failure = e as BackendFailure;
  }
  if (failure) {
    logger.warn(
      `[SyncEngine] Insert of ${rows.length} ${table} creates failed, queuing:`,
      failure.message,
    );
    return false;
  }
  await stored;
  await recordsConfirmed(
    db,
    table,
    records.map((r) => ({
      id: String(r.id),
      lastSynced: r.updated_at,
      laterWaits: false,
    })),
    began,
  );
  logger.log(`[SyncEngine] Sent ${rows.length} ${table} creates at once`);
  return true;
}

/** Most times an update is checked again when its row changed between the check and the write. */
const MAX_RECHECKS = 3;

/**
 * Sends an entry's record as an update of its backend row, checked against `basis` (the
 * backend version the change was built on): a row changed since is a conflict, unless it is
 * this device's own write [I9]. The write is conditioned on the version the check read, so
 * check and write are one step [I10]; a write that changed nothing reads the row again. A row
 * that is not there throws `missing`.
 */
async function pushCheckedUpdate(
  db: LocalDb,
  entry: SyncQueueEntry,
  basis: string | null,
  began: ReadTicket,
  missing: () => Error | BackendFailure,
): Promise<void> {
  const supabase = await backendClient();
  const table = entry.tableName;
  const id = entry.recordId;
  let unchangedBy: unknown = undefined;
  for (let check = 0; ; check++) {
    const read = await supabase
      .from(table)
      .select("*")
      .eq("id", id)
      .maybeSingle();
    const readFailure = failureOf(read);
    if (readFailure) throw readFailure;
    const server = read.data as EntityRecord | null;
    if (!server) throw missing();
    // The row is as it was when the write changed nothing: the row rules refused the write.
    if (check > 0 && server.updated_at === unchangedBy)
      throw new RefusedUpdateError(server);
    if (serverChangedSince(server.updated_at, basis)) {
      const own = ownVersionOnBackend(table, entry.data, server);
      if (own === "this") {
        logger.log(
          `[SyncEngine] Already on the backend: ${table}/${id} — counted as sent`,
        );
        await markRecordSynced(db, entry, server.updated_at as string, began);
        return;
      }
      if (own !== "earlier") throw new ConflictError(server);
    }
    if (check >= MAX_RECHECKS)
      throw new Error(
        "The record kept changing on the backend; sent again later",
      );
    const row = prepareForServer(table, entry.data ?? { id });
    logger.log(`[SyncEngine] Updating ${table}/${id}:`, Object.keys(row));
    const { failure, written } = await updateRowById(
      table,
      id,
      row,
      server.updated_at ?? null,
    );
    if (failure) throw failure;
    if (written > 0) {
      await markRecordSynced(
        db,
        entry,
        row.updated_at as string | undefined,
        began,
      );
      return;
    }
    unchangedBy = server.updated_at;
  }
}

/** Pushes one entry to its backend table; throws its failure (a `ConflictError` for conflicts). */
export async function pushSyncItem(entry: SyncQueueEntry): Promise<void> {
  const supabase = await backendClient();
  const db = await readyDb();
  const table = entry.tableName;
  const id = entry.recordId;
  const began = beginRead();
  if (entry.operation === "create") {
    const row = prepareForServer(table, entry.data ?? { id });
    logger.log(`[SyncEngine] Creating ${table}/${id}:`, Object.keys(row));
    const failure = await withColumnStripping(table, row, (r) =>
      supabase.from(table).insert(r),
    );
    if (failure && (isDuplicateRefusal(failure) || failure.status === 409)) {
      logger.log(
        `[SyncEngine] Duplicate/conflict (${failure.code || failure.status}), trying update instead for ${table}/${id}`,
      );
      // The row may be this create sent before with its answer lost, and changed since on
      // another device: checked like any update, built on the create's own version. No row
      // of this id means the key is held by another row: the refusal stands.
      const own = typeof row.updated_at === "string" ? row.updated_at : null;
      await pushCheckedUpdate(db, entry, own, began, () => failure);
      return;
    }
    if (failure) throw failure;
    await markRecordSynced(
      db,
      entry,
      row.updated_at as string | undefined,
      began,
    );
    return;
  }
  if (entry.operation === "update") {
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
    await pushCheckedUpdate(
      db,
      entry,
      basis ?? null,
      began,
      () => new RefusedUpdateError(null),
    );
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
  | "failed"
  | "ended";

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
 * the entry is dropped; with no row to read and no create of it waiting here, the record was
 * deleted elsewhere (or hidden from this user): the entry ends and the local copy goes too.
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
    // Nothing queued here can bring the row back: it was deleted elsewhere (or is no longer
    // this user's to see). The edit has nothing left to change, so it ends and the local copy
    // goes with the record.
    await dropChangeOfGoneRecord(
      db,
      entry,
      `[SyncEngine] Edited record was deleted elsewhere: ${where} — local copy removed`,
      "Your change was not saved: the record was deleted on another device.",
    );
    return "permanent";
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

/** A change the backend can never hold is given up: told to the page, for the user to see. */
export const DROPPED_CHANGE_EVENT = "syncChangeDropped";

/**
 * Ends the entries of a record whose backend row (or parent's) is gone, none of which the
 * backend can take any more, and removes the local copy; then tells the user why, once.
 */
async function dropChangeOfGoneRecord(
  db: LocalDb,
  entry: SyncQueueEntry,
  log: string,
  message: string,
): Promise<void> {
  logger.warn(log);
  const entries = await entriesOfRecord(db, entry.tableName, entry.recordId);
  await queue(db).bulkDelete([
    ...new Set([entry.localId, ...entries.map((e) => e.localId)]),
  ]);
  if (hasTable(db, entry.tableName)) {
    noteLocalChange(entry.tableName, entry.recordId);
    await db
      .table(entry.tableName)
      .delete(entry.recordId)
      .catch(() => undefined);
  }
  syncStatus.set({ lastError: message });
  globalThis.dispatchEvent?.(
    new CustomEvent(DROPPED_CHANGE_EVENT, {
      detail: {
        tableName: entry.tableName,
        recordId: entry.recordId,
        message,
      },
    }),
  );
}

/**
 * The parent a create names that the backend no longer has: [table, id], or null when every
 * parent is there, still waits in this device's queue, or cannot be read now.
 */
async function goneParent(
  db: LocalDb,
  entry: SyncQueueEntry,
): Promise<[string, string] | null> {
  const supabase = await backendClient();
  for (const [, table, id] of parentsOf(entry.data)) {
    if (
      (await entriesOfRecord(db, table, id)).some(
        (e) => e.operation === "create",
      )
    )
      continue;
    const read = await supabase
      .from(table)
      .select("id")
      .eq("id", id)
      .maybeSingle();
    if (failureOf(read)) return null;
    if (!read.data) return [table, id];
  }
  return null;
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
  if (entry.operation === "create" && isDeletedRecordRefusal(error)) {
    // Sent before with its answer lost, and deleted elsewhere since: it does not come back.
    await dropChangeOfGoneRecord(
      db,
      entry,
      `[SyncEngine] Created record was deleted elsewhere: ${where} — local copy removed`,
      "Your change was not saved: the record was deleted on another device.",
    );
    return "permanent";
  }
  if (entry.operation === "create" && isRowRuleRefusal(error)) {
    // The rules refuse a child whose parent they cannot find: a parent deleted elsewhere
    // never comes back, so the create ends instead of being tried again and again.
    const gone = await goneParent(db, entry).catch(() => null);
    if (gone) {
      await dropChangeOfGoneRecord(
        db,
        entry,
        `[SyncEngine] Parent ${gone[0]}/${gone[1]} was deleted elsewhere: ${where} not created — local record removed`,
        "A new record was not saved: what it belongs to was deleted on another device.",
      );
      return "permanent";
    }
  }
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

/** Pushes one entry and settles its outcome; failures of the bookkeeping count as a retry. */
async function pushOne(
  db: LocalDb,
  entry: SyncQueueEntry,
  earlierLeftUnsent: boolean,
): Promise<Outcome> {
  // Ended with an earlier entry of its record during this drain: nothing is left to send.
  const stillQueued = await queue(db)
    .get(entry.localId)
    .catch(() => entry);
  if (!stillQueued) return "ended";
  try {
    await pushSyncItem(entry);
    await queue(db).delete(entry.localId);
    logger.log(
      `[SyncEngine] Synced: ${entry.tableName}/${entry.operation}/${entry.recordId}`,
    );
    return "synced";
  } catch (e) {
    try {
      return await handleFailure(db, entry, e, earlierLeftUnsent);
    } catch (bookkeeping) {
      logger.warn(
        "[SyncEngine] Queue processing error:",
        errorText(bookkeeping),
      );
      return "retry";
    }
  }
}

/** The columns a create sends, as one text: rows of one insert must all send the same ones. */
function columnsOf(entry: SyncQueueEntry): string {
  return Object.keys(prepareForServer(entry.tableName, createRow(entry)))
    .sort()
    .join(",");
}

function createRow(entry: SyncQueueEntry): EntityRecord {
  return entry.data ?? { id: entry.recordId };
}

/**
 * The run of queued creates starting at `i` that can go as one insert: consecutive in drain
 * order (so no other entry is overtaken [I3]), of one table, of distinct records, sending the
 * same columns (a column left out of one row must take its default, not the null an insert of
 * several rows would give it). Fewer than two: no batch.
 */
function createBatchAt(entries: SyncQueueEntry[], i: number): SyncQueueEntry[] {
  const first = entries[i]!;
  if (first.operation !== "create") return [];
  const columns = columnsOf(first);
  const ids = new Set([first.recordId]);
  const batch = [first];
  for (
    let j = i + 1;
    j < entries.length && batch.length < MAX_BATCH_ROWS;
    j++
  ) {
    const e = entries[j]!;
    if (
      e.operation !== "create" ||
      e.tableName !== first.tableName ||
      ids.has(e.recordId) ||
      columnsOf(e) !== columns
    )
      break;
    ids.add(e.recordId);
    batch.push(e);
  }
  return batch.length > 1 ? batch : [];
}

/**
 * Inserts a batch of queued creates in one request: all rows or none. Gives the failure, or
 * null when the backend holds every row. A refusal is settled entry by entry by the caller,
 * where a row the backend already holds (a batch whose answer was lost) becomes an update
 * of that row [I9].
 */
async function pushCreateBatch(
  batch: SyncQueueEntry[],
): Promise<BackendFailure | null> {
  const table = batch[0]!.tableName;
  const rows = batch.map((e) => {
    const row = prepareForServer(table, createRow(e));
    logger.log(
      `[SyncEngine] Creating ${table}/${e.recordId}:`,
      Object.keys(row),
    );
    return row;
  });
  logger.log(
    `[SyncEngine] Sending ${rows.length} ${table} creates in one insert`,
  );
  try {
    const supabase = await backendClient();
    return failureOf(await supabase.from(table).insert(rows));
  } catch (e) {
    return e as BackendFailure;
  }
}

/**
 * Bookkeeping of a batch of creates the backend confirmed: each record marked as the backend
 * holds it, then the batch's entries taken out of the queue in one write. The queue is read
 * once for the later entries of all the batch's records, not once per record.
 */
async function recordBatchSent(
  db: LocalDb,
  batch: SyncQueueEntry[],
  pushBegan: ReadTicket,
): Promise<Outcome[]> {
  const table = batch[0]!.tableName;
  try {
    const sent = new Set(batch.map((e) => e.localId));
    const records = new Set(batch.map((e) => e.recordId));
    const later = new Map<string, SyncQueueEntry[]>();
    for (const o of await queue(db)
      .where("tableName")
      .equals(table)
      .toArray()) {
      if (sent.has(o.localId) || !records.has(o.recordId)) continue;
      later.set(o.recordId, [...(later.get(o.recordId) ?? []), o]);
    }
    // Later edits were made on top of the version just sent: it is their basis [I9].
    for (const entry of batch) {
      const lastSynced = createRow(entry).updated_at;
      if (typeof lastSynced !== "string") continue;
      for (const o of later.get(entry.recordId) ?? [])
        if (o.status === "pending")
          await queue(db).update(o.localId, {
            lastKnownServerUpdatedAt: lastSynced,
          });
    }
    await recordsConfirmed(
      db,
      table,
      batch.map((entry) => ({
        id: entry.recordId,
        lastSynced: createRow(entry).updated_at,
        // Any entry left (also a failed or conflicted one) means the backend lacks a change.
        laterWaits: later.has(entry.recordId),
      })),
      pushBegan,
    );
    await queue(db).bulkDelete([...sent]);
  } catch (e) {
    // The backend holds the rows: the next drain's insert finds them and counts them as sent.
    logger.warn("[SyncEngine] Queue processing error:", errorText(e));
    return batch.map(() => "retry");
  }
  for (const entry of batch)
    logger.log(`[SyncEngine] Synced: ${table}/create/${entry.recordId}`);
  return batch.map(() => "synced");
}

function count(summary: DrainSummary, outcome: Outcome): void {
  if (outcome === "synced") summary.synced++;
  else if (outcome === "spurious") summary.conflictsSpurious++;
  else if (outcome === "conflict") summary.conflictsReal++;
  else if (outcome === "permanent") summary.permanentFailures++;
  else if (outcome === "retry" || outcome === "failed") summary.retries++;
  else if (outcome === "network") summary.networkAborts++;
}

/** A batch of creates sent: the backend's refusal, or the outcomes of its bookkeeping. */
interface SentBatch {
  batch: SyncQueueEntry[];
  failure: BackendFailure | null;
  outcomes: Outcome[];
}

/** Sends one batch and, once the backend holds it, does its bookkeeping. */
async function sendBatch(
  db: LocalDb,
  batch: SyncQueueEntry[],
): Promise<SentBatch> {
  const began = beginRead();
  const failure = await pushCreateBatch(batch);
  if (failure) return { batch, failure, outcomes: [] };
  return { batch, failure, outcomes: await recordBatchSent(db, batch, began) };
}

/** Most batches of creates sent side by side. */
const MAX_BATCHES_AT_ONCE = 4;

/** The ids a create's row names in its own fields (the records it points to). */
function namedIds(batch: SyncQueueEntry[]): Set<unknown> {
  const named = new Set<unknown>();
  for (const e of batch)
    for (const [field, value] of Object.entries(createRow(e)))
      if (field !== "id" && typeof value === "string") named.add(value);
  return named;
}

/**
 * The batches of creates from `i` on that can go side by side: consecutive in drain order, each
 * of another table, and none naming a record another of them creates (a row pointing to its
 * parent must wait until the parent's insert is done). Creates of records that neither point
 * to each other have no order between them; everything else keeps the queue's order [I3].
 * Empty when no batch starts at `i`.
 */
function independentBatchesAt(
  entries: SyncQueueEntry[],
  i: number,
): { start: number; batch: SyncQueueEntry[] }[] {
  const out: { start: number; batch: SyncQueueEntry[] }[] = [];
  const tables = new Set<string>();
  const created = new Set<unknown>();
  const named = new Set<unknown>();
  for (let j = i; j < entries.length && out.length < MAX_BATCHES_AT_ONCE;) {
    const batch = createBatchAt(entries, j);
    if (batch.length === 0) break;
    const ids = batch.map((e) => e.recordId);
    const names = namedIds(batch);
    if (
      out.length > 0 &&
      (tables.has(batch[0]!.tableName) ||
        ids.some((id) => named.has(id) || created.has(id)) ||
        [...names].some((id) => created.has(id)))
    )
      break;
    out.push({ start: j, batch });
    tables.add(batch[0]!.tableName);
    for (const id of ids) created.add(id);
    for (const id of names) named.add(id);
    j += batch.length;
  }
  return out;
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
    // Entries of a batch the backend refused as a whole go one by one, each to its own outcome.
    let oneByOneUntil = 0;
    // Batches sent side by side with an earlier one, by the index of their first entry: each is
    // settled when the walk in queue order reaches it.
    const sentAhead = new Map<number, SentBatch>();
    for (let i = 0; i < entries.length;) {
      let sent = sentAhead.get(i);
      sentAhead.delete(i);
      if (!sent && i >= oneByOneUntil) {
        const batches = independentBatchesAt(entries, i);
        if (batches.length > 0) {
          const results = await Promise.all(
            batches.map((b) => sendBatch(db, b.batch)),
          );
          batches.forEach((b, k) => sentAhead.set(b.start, results[k]!));
          sent = sentAhead.get(i);
          sentAhead.delete(i);
        }
      }
      let outcomes: Outcome[];
      if (sent) {
        const { batch, failure } = sent;
        if (failure && classifyFailure(failure) !== "network") {
          logger.warn(
            `[SyncEngine] Batch of ${batch.length} ${batch[0]!.tableName} creates refused, sending one by one:`,
            failureMessage(failure),
          );
          oneByOneUntil = i + batch.length;
          continue;
        }
        if (failure) {
          for (const entry of batch)
            logger.log(
              `[SyncEngine] Network abort for ${entry.tableName}/${entry.recordId} — keeping as pending`,
            );
          outcomes = batch.map(() => "network");
        } else {
          outcomes = sent.outcomes;
        }
      } else {
        outcomes = [await pushOne(db, entries[i]!, earlierLeftUnsent)];
      }
      i += outcomes.length;
      for (const outcome of outcomes) {
        count(summary, outcome);
        if (
          outcome === "conflict" ||
          outcome === "retry" ||
          outcome === "failed"
        ) {
          earlierLeftUnsent = true;
        }
      }
      // Everything after a network abort waits too, unchanged and in order [I4].
      if (outcomes.includes("network")) break;
    }
    // Batches sent beside one whose answer was lost are settled all the same.
    for (const { failure, outcomes } of sentAhead.values())
      if (!failure) for (const outcome of outcomes) count(summary, outcome);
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

/**
 * Drains the queue; returns at once when a drain runs or the network is out of reach. Entries
 * queued while it drains are sent by another drain right after it.
 */
export async function processQueue(): Promise<void> {
  if (draining || !canSync()) return;
  const run = (async () => {
    do {
      queuedDuringDrain = false;
      await drain();
    } while (queuedDuringDrain && canSync());
  })();
  draining = run;
  try {
    await run;
  } finally {
    if (draining === run) draining = null;
  }
  // Queued after the last look at the mark, while the drain was still marked as running.
  if (queuedDuringDrain) void processQueue();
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
