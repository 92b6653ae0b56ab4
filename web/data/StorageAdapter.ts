import type { FirstInOrder } from "./schema";
import type {
  Criteria,
  RecordKey,
  StoredRecord,
  SyncMeta,
  SyncQueueEntry,
  TransactionMode,
} from "./types";

function notImplemented(): never {
  throw new Error("Not implemented");
}

/**
 * The one interface of the local store. Implementations: `SQLiteAdapter` (desktop host)
 * and `IndexedDBAdapter` (browser).
 *
 * Contract for callers: reads and guarded writes never throw for data reasons; on failure
 * they log a warning and give a neutral result (null, [], 0, or the record passed in).
 * The sync-queue operations and `open` pass their failures on, so the sync engine can
 * tell a lost entry from an empty queue.
 */
export abstract class StorageAdapter {
  /** Name of the store; "quelvarsuite" for both implementations. Immutable. */
  readonly dbName: string;
  /** True between a successful `open` and `close` (or a failed open). */
  protected _isOpen = false;

  constructor(dbName = "quelvarsuite") {
    this.dbName = dbName;
  }

  open(): Promise<this> {
    return notImplemented();
  }
  close(): Promise<void> {
    return notImplemented();
  }
  isOpen(): boolean {
    return this._isOpen;
  }
  delete(): Promise<void> {
    return notImplemented();
  }
  get(_table: string, _key: RecordKey): Promise<StoredRecord | null> {
    return notImplemented();
  }
  /**
   * The records of these keys, in the order asked, null where none is stored: one read for
   * many keys instead of one per key.
   */
  async bulkGet(
    table: string,
    keys: RecordKey[],
  ): Promise<Array<StoredRecord | null>> {
    return Promise.all(keys.map((key) => this.get(table, key)));
  }
  put<T extends StoredRecord>(_table: string, _record: T): Promise<T> {
    return notImplemented();
  }
  add<T extends StoredRecord>(
    _table: string,
    _record: T,
  ): Promise<T & StoredRecord> {
    return notImplemented();
  }
  /**
   * Changes one record, read and written back in one step: a delete or a newer copy written
   * in between would otherwise be undone. 1 when the record was found, else 0.
   */
  update(
    _table: string,
    _key: RecordKey,
    _change: (record: StoredRecord) => void,
  ): Promise<number> {
    return notImplemented();
  }
  /**
   * `update` of each of these records, each read and written back in one step; a store that
   * can does them all in one write. How many were found.
   */
  async bulkUpdate(
    table: string,
    keys: RecordKey[],
    change: (record: StoredRecord) => void,
  ): Promise<number> {
    const found = await Promise.all(
      keys.map((key) => this.update(table, key, change)),
    );
    return found.reduce((a, b) => a + b, 0);
  }
  remove(_table: string, _key: RecordKey): Promise<void> {
    return notImplemented();
  }
  bulkPut<T extends StoredRecord>(_table: string, _records: T[]): Promise<T[]> {
    return notImplemented();
  }
  bulkDelete(_table: string, _keys: RecordKey[]): Promise<void> {
    return notImplemented();
  }
  /**
   * The table's live records like `toArray`, but a failure reaches the caller instead of
   * becoming an empty list: for readers that must tell "nothing stored" from "unreadable".
   */
  readAllOrFail(table: string): Promise<StoredRecord[]> {
    return this.toArray(table);
  }
  /**
   * The table's live records whose fields equal the criteria (a null criterion matches a
   * missing or null field), like `whereMultiple`, but a failure reaches the caller. Stores
   * answer it from their indexes where they can, without reading the whole table.
   */
  async readWhereOrFail(
    table: string,
    criteria: Criteria,
  ): Promise<StoredRecord[]> {
    const pairs = Object.entries(criteria ?? {});
    return (await this.readAllOrFail(table)).filter((record) =>
      pairs.every(([field, value]) =>
        value === null || value === undefined
          ? record[field] === null || record[field] === undefined
          : record[field] === value,
      ),
    );
  }
  /**
   * The live records equal to the criteria that come first in the order: at least the first
   * `order.limit` of them, with every record tied with the last, so that the caller's stable
   * sort of them gives the first `order.limit` as a sort of every match would. Null when the
   * store has no index to answer it with, and the caller reads every match; failures reach
   * the caller.
   */
  readFirstInOrderOrFail(
    _table: string,
    _criteria: Criteria,
    _order: FirstInOrder,
  ): Promise<StoredRecord[] | null> {
    return Promise.resolve(null);
  }
  toArray(_table: string): Promise<StoredRecord[]> {
    return notImplemented();
  }
  where(
    _table: string,
    _field: string,
    _value: unknown,
  ): Promise<StoredRecord[]> {
    return notImplemented();
  }
  whereMultiple(_table: string, _criteria: Criteria): Promise<StoredRecord[]> {
    return notImplemented();
  }
  filter(
    _table: string,
    _predicate: (record: StoredRecord) => boolean,
  ): Promise<StoredRecord[]> {
    return notImplemented();
  }
  count(_table: string): Promise<number> {
    return notImplemented();
  }
  clear(_table: string): Promise<void> {
    return notImplemented();
  }
  transaction<R>(
    _tables: string[],
    _mode: TransactionMode,
    _callback: (adapter: this) => Promise<R> | R,
  ): Promise<R> {
    return notImplemented();
  }
  getVersion(): Promise<number> {
    return notImplemented();
  }
  tableExists(_table: string): Promise<boolean> {
    return notImplemented();
  }
  getTableNames(): Promise<string[]> {
    return notImplemented();
  }
  async getSyncMeta(tableName: string): Promise<SyncMeta | null> {
    return (await this.get("_sync_meta", tableName)) as SyncMeta | null;
  }
  async setSyncMeta(tableName: string, meta: Partial<SyncMeta>): Promise<void> {
    await this.put("_sync_meta", { ...meta, tableName });
  }
  addToSyncQueue(_entry: Partial<SyncQueueEntry>): Promise<number> {
    return notImplemented();
  }
  getPendingSyncItems(): Promise<SyncQueueEntry[]> {
    return notImplemented();
  }
  getSyncQueueItemsByStatus(_status: string): Promise<SyncQueueEntry[]> {
    return notImplemented();
  }
  getAllSyncQueueItems(): Promise<SyncQueueEntry[]> {
    return notImplemented();
  }
  updateSyncQueueItem(
    _localId: number,
    _changes: Partial<SyncQueueEntry>,
  ): Promise<void> {
    return notImplemented();
  }
  removeSyncQueueItem(_localId: number): Promise<void> {
    return notImplemented();
  }
  /** Adds entries in one write: a drain reading the queue meanwhile finds all of them or none. */
  addManySyncQueueItems(_entries: Partial<SyncQueueEntry>[]): Promise<void> {
    return notImplemented();
  }
  /** Removes entries in one write; failures reach the caller. */
  removeSyncQueueItems(_localIds: number[]): Promise<void> {
    return notImplemented();
  }
}

/** The key of a record given to `put`: the first present of these fields. */
export const RECORD_KEY_FIELDS = [
  "id",
  "tableName",
  "key",
  "email",
  "url",
] as const;

export function recordKeyOf(record: StoredRecord): RecordKey | undefined {
  for (const field of RECORD_KEY_FIELDS) {
    const value = record[field];
    if (value !== undefined && value !== null && value !== "")
      return value as RecordKey;
  }
  return undefined;
}

/** Queue entries in the order they must be pushed: by `timestamp`, then by `localId`. */
export function compareQueueEntries(
  a: SyncQueueEntry,
  b: SyncQueueEntry,
): number {
  if (a.timestamp < b.timestamp) return -1;
  if (a.timestamp > b.timestamp) return 1;
  return (a.localId ?? 0) - (b.localId ?? 0);
}
