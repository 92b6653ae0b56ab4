import { INTERNAL_KEY_COLUMNS, isDataTable, type FirstInOrder } from "./schema";
import type { StorageAdapter } from "./StorageAdapter";
import type {
  Criteria,
  RecordKey,
  StoredRecord,
  SyncQueueEntry,
} from "./types";

type Changes = Record<string, unknown> | ((record: StoredRecord) => void);

function applyChanges(record: StoredRecord, changes: Changes): StoredRecord {
  if (typeof changes === "function") {
    const copy = { ...record };
    changes(copy);
    return copy;
  }
  return { ...record, ...changes };
}

/**
 * One table of the `db` facade served by a storage adapter. The adapter is looked up at
 * each call, so a table object taken before the store is ready waits for it.
 */
export class AdapterTable {
  /** The table's name. Immutable. */
  readonly name: string;
  private readonly adapter: () => Promise<StorageAdapter>;

  constructor(name: string, adapter: () => Promise<StorageAdapter>) {
    this.name = name;
    this.adapter = adapter;
  }

  private get isQueue(): boolean {
    return this.name === "_sync_queue";
  }

  /** The key a record of this table is found by. */
  keyOf(record: StoredRecord): RecordKey {
    const column = isDataTable(this.name)
      ? "id"
      : (INTERNAL_KEY_COLUMNS[this.name] ?? "id");
    return record[column] as RecordKey;
  }

  async get(key: RecordKey) {
    return (await this.adapter()).get(this.name, key);
  }

  /** The records of these keys in the order asked, null where none is stored. */
  async bulkGet(keys: RecordKey[]) {
    return (await this.adapter()).bulkGet(this.name, keys);
  }

  async put<T extends StoredRecord>(record: T) {
    return (await this.adapter()).put(this.name, record);
  }

  /** The record with its key (queue and upload entries get their new `localId`). */
  async add<T extends StoredRecord>(record: T): Promise<T & StoredRecord> {
    const a = await this.adapter();
    if (this.isQueue)
      return {
        ...record,
        localId: await a.addToSyncQueue(record as Partial<SyncQueueEntry>),
      };
    return a.add(this.name, record);
  }

  async delete(key: RecordKey): Promise<void> {
    const a = await this.adapter();
    if (this.isQueue) return a.removeSyncQueueItem(Number(key));
    return a.remove(this.name, key);
  }

  /**
   * 1 when the record was found and changed, else 0. Queue entries change in place; a record
   * is read and written back in one step (see `StorageAdapter.update`).
   */
  async update(key: RecordKey, changes: Changes): Promise<number> {
    const a = await this.adapter();
    if (this.isQueue) {
      const record = await a.get(this.name, key);
      if (!record) return 0;
      const fields =
        typeof changes === "function" ? applyChanges(record, changes) : changes;
      const { localId: _omit, ...rest } = fields;
      await a.updateSyncQueueItem(Number(key), rest as Partial<SyncQueueEntry>);
      return 1;
    }
    return a.update(this.name, key, (record) =>
      typeof changes === "function"
        ? changes(record)
        : Object.assign(record, changes),
    );
  }

  /** `update` with a function for each of these records, in one write where the store can. */
  async bulkUpdate(
    keys: RecordKey[],
    change: (record: StoredRecord) => void,
  ): Promise<number> {
    if (this.isQueue) {
      const found = await Promise.all(keys.map((k) => this.update(k, change)));
      return found.reduce((a, b) => a + b, 0);
    }
    return (await this.adapter()).bulkUpdate(this.name, keys, change);
  }

  async bulkPut<T extends StoredRecord>(records: T[]) {
    return (await this.adapter()).bulkPut(this.name, records);
  }
  /** Adds the records in one write (queue entries: all or none, failures reach the caller). */
  async bulkAdd<T extends StoredRecord>(records: T[]): Promise<void> {
    const a = await this.adapter();
    if (this.isQueue)
      return a.addManySyncQueueItems(records as Partial<SyncQueueEntry>[]);
    for (const record of records) await a.add(this.name, record);
  }
  async bulkDelete(keys: RecordKey[]) {
    const a = await this.adapter();
    if (this.isQueue) return a.removeSyncQueueItems(keys.map(Number));
    return a.bulkDelete(this.name, keys);
  }
  async toArray() {
    return (await this.adapter()).toArray(this.name);
  }
  /** Like `toArray`, failing instead of giving an empty list when the store cannot be read. */
  async readAllOrFail() {
    return (await this.adapter()).readAllOrFail(this.name);
  }
  /** Live records equal to the criteria, read by index where the store can; failures reach the caller. */
  async readWhereOrFail(criteria: Criteria) {
    return (await this.adapter()).readWhereOrFail(this.name, criteria);
  }
  /** The first live matches in an order, or null when the store must read every match. */
  async readFirstInOrderOrFail(criteria: Criteria, order: FirstInOrder) {
    return (await this.adapter()).readFirstInOrderOrFail(
      this.name,
      criteria,
      order,
    );
  }
  async count() {
    return (await this.adapter()).count(this.name);
  }
  async clear() {
    return (await this.adapter()).clear(this.name);
  }

  /** `where(field).equals(value)`, or `where({ field: value, … })` for several at once. */
  where(field: string): { equals(value: unknown): AdapterQuery };
  where(criteria: Criteria): AdapterQuery;
  where(
    fieldOrCriteria: string | Criteria,
  ): AdapterQuery | { equals(value: unknown): AdapterQuery } {
    if (typeof fieldOrCriteria === "string") {
      return {
        equals: (value: unknown) =>
          new AdapterQuery(this, this.adapter, { [fieldOrCriteria]: value }),
      };
    }
    return new AdapterQuery(this, this.adapter, { ...fieldOrCriteria });
  }

  filter(predicate: (record: StoredRecord) => boolean) {
    const run = async () => (await this.adapter()).filter(this.name, predicate);
    return {
      toArray: run,
      count: async () => (await run()).length,
      first: async () => (await run())[0] ?? null,
    };
  }
}

/** A query on one table: equality criteria joined by AND. */
export class AdapterQuery {
  private readonly table: AdapterTable;
  private readonly adapter: () => Promise<StorageAdapter>;
  private readonly criteria: Criteria;

  constructor(
    table: AdapterTable,
    adapter: () => Promise<StorageAdapter>,
    criteria: Criteria,
  ) {
    this.table = table;
    this.adapter = adapter;
    this.criteria = criteria;
  }

  /** Adds a criterion; `where("a").equals(1).where("b").equals(2)` reads both. */
  where(field: string) {
    return {
      equals: (value: unknown) =>
        new AdapterQuery(this.table, this.adapter, {
          ...this.criteria,
          [field]: value,
        }),
    };
  }

  async toArray(): Promise<StoredRecord[]> {
    const a = await this.adapter();
    const entries = Object.entries(this.criteria);
    if (entries.length === 1)
      return a.where(this.table.name, entries[0]![0], entries[0]![1]);
    return a.whereMultiple(this.table.name, this.criteria);
  }

  async count(): Promise<number> {
    return (await this.toArray()).length;
  }

  async first(): Promise<StoredRecord | null> {
    return (await this.toArray())[0] ?? null;
  }

  async sortBy(field: string): Promise<StoredRecord[]> {
    const rows = await this.toArray();
    return rows.sort((x, y) => {
      const a = x[field] as string | number;
      const b = y[field] as string | number;
      return a === b
        ? 0
        : a === undefined || a === null
          ? -1
          : b === undefined || b === null
            ? 1
            : a < b
              ? -1
              : 1;
    });
  }

  /** Removes every match, one by one; gives their number. */
  async delete(): Promise<number> {
    const matches = await this.toArray();
    for (const record of matches)
      await this.table.delete(this.table.keyOf(record));
    return matches.length;
  }

  /** Changes every match, one by one (queue entries in place); gives their number. */
  async modify(changes: Changes): Promise<number> {
    const matches = await this.toArray();
    for (const record of matches)
      await this.table.update(this.table.keyOf(record), changes);
    return matches.length;
  }
}
