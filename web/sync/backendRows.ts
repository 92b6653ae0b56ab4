/**
 * The one way backend rows enter the local store. Every path that stores what the backend
 * answered (repository refreshes and reads, pulls, hydrations, the full per-user sync,
 * realtime) calls `storeBackendRows`, which enforces [I1], [I7] and [I8].
 *
 * [I8] needs to know when a record last changed on this device. A local write, and the
 * backend's confirmation of a push, note the record on a page-wide clock (`noteLocalChange`);
 * a read takes the clock's time when it starts (`beginRead`). A row read before the record's
 * last note is older than what the device holds, whatever its `updated_at` says. The clock
 * lives in memory: a read cannot outlive the page that started it.
 */
import { isPendingRecord } from "./queueRules";
import { localCopyWins } from "./recordQuery";
import { queuedDeleteIds } from "./syncQueue";
import type { EntityRecord, LocalDb } from "./types";

let clock = 0;
/**
 * Last change of each record changed on this page. Kept for the page's life: a read may
 * take long (a full sync), and one number per record changed here is a small price.
 */
const lastChange = new Map<string, number>();
const deleting = new Map<string, number>();

/** A time on the page's change clock: when a backend read, or a push, began. */
export interface ReadTicket {
  readonly startedAt: number;
}

function key(table: string, id: string): string {
  return `${table}\u0000${id}`;
}

/**
 * Notes that a record changed on this device (a local write or a confirmed push) [I8]. Gives
 * the clock's time of the note, after which `changedSince` tells a later change.
 */
export function noteLocalChange(table: string, id: string): ReadTicket {
  lastChange.set(key(table, id), ++clock);
  return { startedAt: clock };
}

/** Whether the record changed on this device after the read began. */
export function changedSince(
  table: string,
  id: string,
  read: ReadTicket,
): boolean {
  return (lastChange.get(key(table, id)) ?? 0) > read.startedAt;
}

/** Takes the ticket of a backend read: call it before the request is sent. */
export function beginRead(): ReadTicket {
  return { startedAt: clock };
}

/** Reads begun and not yet stored: many are started and not awaited (a list's refresh). */
const readsRunning = new Set<Promise<unknown>>();

/** Runs a backend read and whatever stores its answer, with the ticket of its start. */
export function withRead<T>(
  work: (read: ReadTicket) => Promise<T>,
): Promise<T> {
  const running = work(beginRead());
  readsRunning.add(running);
  const done = () => readsRunning.delete(running);
  running.then(done, done);
  return running;
}

/**
 * Resolves once every backend read begun so far, and any begun while waiting, has stored its
 * answer or failed: what a page about to close waits for, since its reads' clock dies with it.
 */
export async function readsSettled(): Promise<void> {
  while (readsRunning.size) await Promise.allSettled([...readsRunning]);
}

/**
 * Runs an immediate delete of a record on the backend: until it is confirmed no backend row
 * brings the record back (it is not queued, so the queue cannot tell) [I7].
 */
export async function whileDeleting<T>(
  table: string,
  id: string,
  work: () => Promise<T>,
): Promise<T> {
  const k = key(table, id);
  deleting.set(k, (deleting.get(k) ?? 0) + 1);
  try {
    return await work();
  } finally {
    const n = (deleting.get(k) ?? 1) - 1;
    if (n > 0) deleting.set(k, n);
    else deleting.delete(k);
  }
}

export interface StoreOptions {
  /** When the answer was read; rows of records changed since are not stored [I8]. */
  read: ReadTicket;
  /**
   * Keep a local copy edited after its last sync (`updated_at` later than
   * `_lastSyncedUpdatedAt`) even when it is no longer pending: the venue-day merge.
   */
  keepEditedLocal?: boolean;
  /** The rows hold some columns only: lay them over the stored record instead of replacing it. */
  mergeColumns?: boolean;
}

export interface StoreOutcome {
  /** The rows as stored, in answer order. */
  stored: EntityRecord[];
  /** How many of them were written: a row equal to its local copy is left as it is. */
  written: number;
  /** Local copies that stay over the backend's row, by id. */
  keptLocal: Map<string, EntityRecord>;
  /** Ids hidden by a queued delete or a deletion made after the read began. */
  hidden: Set<string>;
}

/**
 * Stores backend rows of one table in one bulk write, with `_lastSyncedUpdatedAt` set to
 * each row's `updated_at`, except:
 *  - rows whose record has a queued delete, or was deleted on this device (hidden) [I7];
 *  - rows whose local copy is pending [I1] or changed after the read began [I8] (kept).
 */
export async function storeBackendRows(
  db: LocalDb,
  table: string,
  rows: EntityRecord[],
  options: StoreOptions,
): Promise<StoreOutcome> {
  const outcome: StoreOutcome = {
    stored: [],
    written: 0,
    keptLocal: new Map(),
    hidden: new Set(),
  };
  if (rows.length === 0) return outcome;
  const t = db.table(table);
  const deletes = await queuedDeleteIds(db, table);
  // The answer's local copies in one read of just those keys, not a read per row nor of
  // the whole table.
  const copies = t.bulkGet
    ? await t.bulkGet(rows.map((r) => r.id))
    : await Promise.all(rows.map((r) => t.get(r.id)));
  const mineById = new Map<string, EntityRecord>();
  copies.forEach((copy) => {
    if (copy) mineById.set(String(copy.id), copy);
  });
  const localCopy = async (id: string) => mineById.get(id);
  const unchanged = new Set<EntityRecord>();
  const candidates: EntityRecord[] = [];
  for (const row of rows) {
    const id = String(row.id);
    const mine = await localCopy(id);
    const changed = changedSince(table, id, options.read);
    // The store shows live records only: one that changed here since the read and is no
    // longer live was deleted here.
    if (deletes.has(id) || deleting.has(key(table, id)) || (!mine && changed)) {
      outcome.hidden.add(id);
    } else if (
      mine &&
      (changed ||
        isPendingRecord(mine) ||
        (options.keepEditedLocal && localCopyWins(mine)))
    ) {
      outcome.keptLocal.set(id, mine);
    } else {
      const base = options.mergeColumns && mine ? mine : {};
      const synced =
        row.updated_at ??
        (options.mergeColumns ? mine?._lastSyncedUpdatedAt : undefined);
      const next = {
        ...base,
        ...row,
        _pendingSync: false,
        _lastSyncedUpdatedAt: synced,
      };
      if (mine && sameRecord(mine, next)) unchanged.add(next);
      candidates.push(next);
    }
  }
  // Checked again with no wait before the write: a local change made while the checks above
  // awaited the store was noted before its own write was issued, which then lands first.
  const raced: string[] = [];
  const toPut = candidates.filter((r) => {
    const changed = changedSince(table, String(r.id), options.read);
    if (changed) raced.push(String(r.id));
    return !changed;
  });
  const toWrite = toPut.filter((r) => !unchanged.has(r));
  if (toWrite.length) await t.bulkPut(toWrite);
  outcome.written = toWrite.length;
  for (const id of raced) {
    const mine = await t.get(id);
    if (mine) outcome.keptLocal.set(id, mine);
    else outcome.hidden.add(id);
  }
  outcome.stored = toPut;
  return outcome;
}

/** Whether the stored copy already holds every field of the record about to be written. */
function sameRecord(mine: EntityRecord, next: EntityRecord): boolean {
  if (mine._deleted === true) return false;
  const fields = new Set([...Object.keys(mine), ...Object.keys(next)]);
  for (const field of fields) {
    if (field === "_deleted") continue;
    const a = mine[field];
    const b = next[field];
    if (a === b) continue;
    if ((a ?? null) === null && (b ?? null) === null) continue;
    if (
      typeof a !== "object" ||
      typeof b !== "object" ||
      JSON.stringify(a) !== JSON.stringify(b)
    )
      return false;
  }
  return true;
}
