/**
 * Shapes shared by the backend client, the entity layer and the sync engine.
 *
 * Invariants that guard the user's data (cited in the code as [I1]…[I11]):
 *  [I1] A backend row never replaces a local record whose `_pendingSync` flag is set
 *       (pulls, hydrations, background refreshes, realtime, full-sync tour/date steps).
 *  [I2] A queue entry is removed only after the backend confirmed it, or when the backend
 *       can never accept it (and then only if nothing queued before it was left unsent).
 *  [I3] Entries drain in (`timestamp`, `localId`) order, one at a time, one drain at a time.
 *  [I4] A network failure never changes an entry, and stops the drain: later entries of the
 *       same record must not overtake an earlier one that is still waiting.
 *  [I5] Local rows are deleted by a reconcile only on the strength of a complete read.
 *  [I6] Access and refresh tokens never reach the local store's tables or plain storage.
 *  [I7] A queued delete hides its record from every writer: while a delete of the record waits
 *       in the queue (whatever its status) or is being sent, no backend row brings it back.
 *  [I8] A read that started before a local change of a record never overwrites it: a backend
 *       row read before the record was last written here, or before the backend confirmed a
 *       push of it, is not stored (nor does it revive a record deleted here).
 *  [I9] An entry is sent exactly once as seen from the backend: a backend row carrying exactly
 *       the `updated_at` and values this device sent for an entry is this device's own write;
 *       the entry counts as sent and later entries of the record are rebased on it.
 *  [I10] A checked write lands only on the backend version its check read: the queue's updates
 *       (and a create resent as an update) and conflict resolutions are conditioned on that
 *       version's `updated_at`; a write that changed nothing is checked again, never counted
 *       as sent, and a row gone meanwhile ends the change (the local copy goes with it).
 *  [I11] A write that is not checked (an update pushed at once) sends only the fields the user
 *       changed, and the local copy then takes the backend's whole row.
 *  [I1], [I7] and [I8] hold because every path that stores backend rows (repository reads
 *  and refreshes, pulls, hydrations, the full per-user sync, realtime) calls one function,
 *  `storeBackendRows` (backendRows.ts).
 */

import type { FirstInOrder } from "../data/schema";

/** A record of any entity: snake_case fields plus the local-only `_` flags. */
export type EntityRecord = Record<string, unknown> & { id?: string };

export type {
  SyncEntryStatus,
  SyncOperation,
  SyncQueueEntry,
} from "../data/types";

/** One row of `_conflicts`. */
export interface ConflictRecord {
  id?: number | string;
  tableName: string;
  recordId: string;
  localVersion: EntityRecord | string | null;
  serverVersion: EntityRecord | string | null;
  detectedAt: string;
}

/** In-memory status of the queue, one per page. Listeners receive copies. */
export interface SyncStatus {
  syncing: boolean;
  pending: number;
  conflicts: number;
  failed: number;
  lastError: string | null;
}

export interface DrainSummary {
  at: string;
  total: number;
  synced: number;
  conflictsReal: number;
  conflictsSpurious: number;
  networkAborts: number;
  permanentFailures: number;
  retries: number;
}

export interface FullSyncProgress {
  total: number;
  completed: number;
  current: string;
  inProgress: boolean;
}

/** A query over one local table (the `db` facade's `where`). */
export interface LocalQuery<T = EntityRecord> {
  equals(value: unknown): LocalQuery<T>;
  toArray(): Promise<T[]>;
  count(): Promise<number>;
  first(): Promise<T | null | undefined>;
  delete(): Promise<number>;
  modify(changes: Record<string, unknown>): Promise<number>;
  sortBy(field: string): Promise<T[]>;
}

/** One table of the `db` facade. */
export interface LocalTable<T = EntityRecord> {
  get(key: unknown): Promise<T | null | undefined>;
  /** The records of these keys in the order asked, null (or undefined) where none is stored. */
  bulkGet?(keys: unknown[]): Promise<Array<T | null | undefined>>;
  put(record: T): Promise<unknown>;
  add(record: T): Promise<unknown>;
  /** Adds the records in one write: the queue takes all of them or none. */
  bulkAdd?(records: T[]): Promise<unknown>;
  delete(key: unknown): Promise<unknown>;
  /** Changes in place, or a function that changes a copy of the record; read and written in one step. */
  update(
    key: unknown,
    changes: Record<string, unknown> | ((record: T) => void),
  ): Promise<number>;
  /** `update` with a function for each of these records, in one write where the store can. */
  bulkUpdate?(keys: unknown[], change: (record: T) => void): Promise<number>;
  bulkPut(records: T[]): Promise<unknown>;
  bulkDelete(keys: unknown[]): Promise<unknown>;
  toArray(): Promise<T[]>;
  /** Like `toArray`, but a store that cannot be read fails instead of giving nothing. */
  readAllOrFail?(): Promise<T[]>;
  /** Live records equal to the criteria, read by index where it can; failures reach the caller. */
  readWhereOrFail?(criteria: Record<string, unknown>): Promise<T[]>;
  /**
   * The first live matches in an order with every record tied with the last, read by an
   * ordered index; null when the store must read every match instead. Failures reach the caller.
   */
  readFirstInOrderOrFail?(
    criteria: Record<string, unknown>,
    order: FirstInOrder,
  ): Promise<T[] | null>;
  count(): Promise<number>;
  clear(): Promise<unknown>;
  where(fieldOrCriteria: string | Record<string, unknown>): LocalQuery<T>;
  filter(predicate: (record: T) => boolean): {
    toArray(): Promise<T[]>;
    count(): Promise<number>;
  };
}

/** The part of the local store's facade that this layer uses. */
export interface LocalDb {
  isOpen(): boolean;
  open(): Promise<unknown>;
  table<T = EntityRecord>(name: string): LocalTable<T>;
  /** Every table of the store (data and internal), by name. */
  readonly tables: ReadonlyArray<{ name: string }>;
}
