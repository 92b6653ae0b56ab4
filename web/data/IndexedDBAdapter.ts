import type Dexie from "dexie";
import type { Table } from "dexie";
import { log, messageOf } from "./logger";
import { firstInOrderByIndex } from "./orderedIndex";
import type { FirstInOrder } from "./schema";
import { StorageAdapter, compareQueueEntries } from "./StorageAdapter";
import type {
  Criteria,
  RecordKey,
  StoredRecord,
  SyncQueueEntry,
  TransactionMode,
} from "./types";

/** A queue entry as stored, with the defaults of the fields left out. */
function queueRow(entry: Partial<SyncQueueEntry>) {
  return {
    tableName: entry.tableName,
    operation: entry.operation,
    recordId: entry.recordId,
    data: entry.data ?? null,
    timestamp: entry.timestamp ?? new Date().toISOString(),
    status: entry.status ?? "pending",
    retryCount: entry.retryCount ?? 0,
    lastError: entry.lastError ?? null,
    lastKnownServerUpdatedAt: entry.lastKnownServerUpdatedAt ?? null,
  };
}

/**
 * The local store in an ordinary browser: the browser-side store (IndexedDB through Dexie).
 * Records are stored whole, flags included; deletes are physical. A table the store does
 * not declare gives a warning and the neutral result.
 */
export class IndexedDBAdapter extends StorageAdapter {
  /** The browser-side store. Immutable. */
  private readonly dexieDb: Dexie;
  /** Waits until the browser-side store can serve; run before every operation. */
  private readonly ready: () => Promise<unknown>;

  constructor(
    dbName: string,
    dexieDb: Dexie,
    ready: () => Promise<unknown> = () => dexieDb.open(),
  ) {
    super(dbName);
    this.dexieDb = dexieDb;
    this.ready = ready;
  }

  async open(): Promise<this> {
    await this.dexieDb.open();
    await this.ready();
    this._isOpen = this.dexieDb.isOpen();
    return this;
  }

  async close(): Promise<void> {
    this.dexieDb.close();
    this._isOpen = false;
  }

  async delete(): Promise<void> {
    await this.dexieDb.delete();
    this._isOpen = false;
  }

  /** The store's table object, or null when it has none of that name. */
  table(name: string): Table | null {
    return this.dexieDb.tables.find((t) => t.name === name) ?? null;
  }

  /** The browser-side store itself. */
  get rawDb(): Dexie {
    return this.dexieDb;
  }

  /** Runs `work` on the table, or gives `neutral` with a warning when there is none or it fails. */
  private async on<R>(
    table: string,
    what: string,
    neutral: R,
    work: (t: Table) => Promise<R>,
  ): Promise<R> {
    try {
      await this.ready();
      const t = this.table(table);
      if (!t) {
        log.warn(`[IndexedDBAdapter] Table ${table} not found`);
        return neutral;
      }
      return await work(t);
    } catch (error) {
      log.warn(`[IndexedDBAdapter] ${what} failed:`, messageOf(error));
      return neutral;
    }
  }

  get(table: string, key: RecordKey): Promise<StoredRecord | null> {
    return this.on(
      table,
      `get(${table}, ${key})`,
      null,
      async (t) => ((await t.get(key)) as StoredRecord) ?? null,
    );
  }

  override bulkGet(
    table: string,
    keys: RecordKey[],
  ): Promise<Array<StoredRecord | null>> {
    if (!keys || keys.length === 0) return Promise.resolve([]);
    return this.on(
      table,
      `bulkGet(${table})`,
      keys.map(() => null),
      async (t) =>
        ((await t.bulkGet(keys)) as Array<StoredRecord | undefined>).map(
          (r) => r ?? null,
        ),
    );
  }

  put<T extends StoredRecord>(table: string, record: T): Promise<T> {
    return this.on(table, `put(${table})`, record, async (t) => {
      await t.put(record);
      return record;
    });
  }

  add<T extends StoredRecord>(
    table: string,
    record: T,
  ): Promise<T & StoredRecord> {
    return this.on(table, `add(${table})`, record, async (t) => {
      const key = await t.add(record);
      return { ...record, localId: key };
    });
  }

  override update(
    table: string,
    key: RecordKey,
    change: (record: StoredRecord) => void,
  ): Promise<number> {
    return this.on(table, `update(${table}, ${key})`, 0, (t) =>
      t.update(key, (record) => change(record as StoredRecord)),
    );
  }

  override bulkUpdate(
    table: string,
    keys: RecordKey[],
    change: (record: StoredRecord) => void,
  ): Promise<number> {
    if (keys.length === 0) return Promise.resolve(0);
    // One transaction instead of one per record: each still reads and writes back its record.
    return this.on(table, `bulkUpdate(${table})`, 0, (t) =>
      this.dexieDb.transaction("rw", t, async () => {
        const found = await Promise.all(
          keys.map((key) =>
            t.update(key, (record) => change(record as StoredRecord)),
          ),
        );
        return found.reduce((a, b) => a + b, 0);
      }),
    );
  }

  remove(table: string, key: RecordKey): Promise<void> {
    return this.on(table, `remove(${table}, ${key})`, undefined, (t) =>
      t.delete(key),
    );
  }

  bulkPut<T extends StoredRecord>(table: string, records: T[]): Promise<T[]> {
    if (!records || records.length === 0) return Promise.resolve(records);
    return this.on(table, `bulkPut(${table})`, records, async (t) => {
      await t.bulkPut(records);
      return records;
    });
  }

  bulkDelete(table: string, keys: RecordKey[]): Promise<void> {
    return this.on(table, `bulkDelete(${table})`, undefined, (t) =>
      t.bulkDelete(keys),
    );
  }

  toArray(table: string): Promise<StoredRecord[]> {
    return this.on(table, `toArray(${table})`, [] as StoredRecord[], (t) =>
      t.toArray(),
    );
  }

  /**
   * Uses the store's index on the field; a field without one, or a value an index cannot
   * hold (true/false, null), is compared record by record.
   */
  where(table: string, field: string, value: unknown): Promise<StoredRecord[]> {
    return this.on(
      table,
      `where(${table}, ${field})`,
      [] as StoredRecord[],
      async (t) => {
        if (isIndexed(t, field) && isIndexKey(value)) {
          return t
            .where(field)
            .equals(value as RecordKey)
            .toArray();
        }
        return t
          .filter((r: StoredRecord) => matches(r[field], value))
          .toArray();
      },
    );
  }

  whereMultiple(table: string, criteria: Criteria): Promise<StoredRecord[]> {
    return this.on(
      table,
      `whereMultiple(${table})`,
      [] as StoredRecord[],
      (t) => matching(t, criteria),
    );
  }

  override async readWhereOrFail(
    table: string,
    criteria: Criteria,
  ): Promise<StoredRecord[]> {
    await this.ready();
    const t = this.table(table);
    if (!t) throw new Error(`[IndexedDBAdapter] Table ${table} not found`);
    return matching(t, criteria);
  }

  override async readFirstInOrderOrFail(
    table: string,
    criteria: Criteria,
    order: FirstInOrder,
  ): Promise<StoredRecord[] | null> {
    await this.ready();
    const t = this.table(table);
    if (!t) throw new Error(`[IndexedDBAdapter] Table ${table} not found`);
    return firstInOrderByIndex(t, criteria, order);
  }

  filter(
    table: string,
    predicate: (record: StoredRecord) => boolean,
  ): Promise<StoredRecord[]> {
    return this.on(table, `filter(${table})`, [] as StoredRecord[], (t) =>
      t.filter(predicate).toArray(),
    );
  }

  count(table: string): Promise<number> {
    return this.on(table, `count(${table})`, 0, (t) => t.count());
  }

  clear(table: string): Promise<void> {
    return this.on(table, `clear(${table})`, undefined, (t) => t.clear());
  }

  async transaction<R>(
    tables: string[],
    mode: TransactionMode,
    callback: (adapter: this) => Promise<R> | R,
  ): Promise<R> {
    await this.ready();
    const m = mode === "r" || mode === "readonly" ? "r" : "rw";
    return this.dexieDb.transaction(m, tables, () => callback(this));
  }

  async getVersion(): Promise<number> {
    await this.ready();
    return this.dexieDb.verno;
  }

  async tableExists(table: string): Promise<boolean> {
    await this.ready();
    return this.table(table) !== null;
  }

  async getTableNames(): Promise<string[]> {
    await this.ready();
    return this.dexieDb.tables.map((t) => t.name);
  }

  // ---- sync queue (failures reach the caller) ---------------------------------------------

  private async queue(): Promise<Table> {
    await this.ready();
    const t = this.table("_sync_queue");
    if (!t) throw new Error("[IndexedDBAdapter] Table _sync_queue not found");
    return t;
  }

  async addToSyncQueue(entry: Partial<SyncQueueEntry>): Promise<number> {
    const t = await this.queue();
    return Number(await t.add(queueRow(entry)));
  }

  override async addManySyncQueueItems(
    entries: Partial<SyncQueueEntry>[],
  ): Promise<void> {
    if (entries.length === 0) return;
    const t = await this.queue();
    // In a transaction of its own, a refused entry undoes the others (bulkAdd alone keeps them).
    await this.dexieDb.transaction("rw", t, () =>
      t.bulkAdd(entries.map(queueRow)),
    );
  }

  override async removeSyncQueueItems(localIds: number[]): Promise<void> {
    if (localIds.length === 0) return;
    const t = await this.queue();
    await t.bulkDelete(localIds);
  }

  async getSyncQueueItemsByStatus(status: string): Promise<SyncQueueEntry[]> {
    const t = await this.queue();
    const rows = (await t
      .where("status")
      .equals(status)
      .toArray()) as SyncQueueEntry[];
    return rows.sort(compareQueueEntries);
  }

  getPendingSyncItems(): Promise<SyncQueueEntry[]> {
    return this.getSyncQueueItemsByStatus("pending");
  }

  async getAllSyncQueueItems(): Promise<SyncQueueEntry[]> {
    const t = await this.queue();
    return ((await t.toArray()) as SyncQueueEntry[]).sort(compareQueueEntries);
  }

  async updateSyncQueueItem(
    localId: number,
    changes: Partial<SyncQueueEntry>,
  ): Promise<void> {
    const t = await this.queue();
    await t.update(localId, changes as Record<string, unknown>);
  }

  async removeSyncQueueItem(localId: number): Promise<void> {
    const t = await this.queue();
    await t.delete(localId);
  }
}

/**
 * Records whose fields equal the criteria: narrowed by the first criterion the store has an
 * index for, then compared record by record, so one tour's rows do not read the whole table.
 */
function matching(t: Table, criteria: Criteria): Promise<StoredRecord[]> {
  const pairs = Object.entries(criteria ?? {});
  const byIndex = pairs.find(([f, v]) => isIndexed(t, f) && isIndexKey(v));
  const candidates = byIndex
    ? t.where(byIndex[0]).equals(byIndex[1] as RecordKey)
    : t.toCollection();
  return candidates
    .filter((r: StoredRecord) => pairs.every(([f, v]) => matches(r[f], v)))
    .toArray();
}

/** Whether the store keeps an index (or the key) on this field. */
function isIndexed(t: Table, field: string): boolean {
  return (
    t.schema.primKey.name === field ||
    t.schema.indexes.some((i) => i.name === field)
  );
}

/** Values IndexedDB can look up in an index (booleans, null and objects cannot). */
function isIndexKey(value: unknown): boolean {
  return (
    typeof value === "string" ||
    (typeof value === "number" && !Number.isNaN(value)) ||
    value instanceof Date
  );
}

/** A criterion's match: null or undefined matches a missing or null field, else strict equality. */
function matches(actual: unknown, expected: unknown): boolean {
  if (expected === null || expected === undefined)
    return actual === null || actual === undefined;
  return actual === expected;
}
