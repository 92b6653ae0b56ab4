import { HostDatabase } from "./host";
import { log, messageOf } from "./logger";
import {
  INTERNAL_KEY_COLUMNS,
  SCHEMA_VERSION,
  SCHEMA_VERSION_TABLE,
  buildSchemaStatements,
  indexedFieldsOf,
  internalColumns,
  isDataTable,
  isInternalTable,
  orderedIndexFor,
  type FirstInOrder,
} from "./schema";
import { SideFileStore } from "./SideFileStore";
import {
  QUEUE_INSERT,
  SqliteRowCodec,
  dataRowWrite,
  queueInsertValues,
} from "./SqliteRowCodec";
import { RefusedName, bindable, type Row } from "./sqlValues";
import { StorageAdapter, recordKeyOf } from "./StorageAdapter";
import type {
  Criteria,
  RecordKey,
  StoredRecord,
  SyncQueueEntry,
  TransactionMode,
} from "./types";

/**
 * The local store in the desktop host: SQLite through the host's SQL service.
 *
 * Invariants:
 *  A1. Writers run one at a time in arrival order (`_acquireWriteLock`); a bulk write holds
 *      the lock for its whole list. Reads and raw `execute`/`select` never take it.
 *  A2. A table name reaches SQL text only after `isDataTable`/`isInternalTable` accepted it;
 *      a column name only when it is in the schema's lists; every value is bound.
 *  A3. Every write of a data-table record makes its row live (`_deleted` = 0); `remove` on a
 *      data table only sets `_deleted` and leaves data, time and flags as they were.
 *  A4. The queue is read by `timestamp`, then `localId`, so entries made in the same
 *      millisecond keep the order they were made in.
 */

export const DATABASE_URL = "sqlite:quelvarsuite.db";

const PRAGMAS = [
  "PRAGMA journal_mode=WAL",
  "PRAGMA busy_timeout=30000",
  "PRAGMA synchronous=NORMAL",
  "PRAGMA cache_size=-64000",
  "PRAGMA temp_store=MEMORY",
  "PRAGMA mmap_size=268435456",
];

/**
 * Rows per host call of a long `bulkPut`: its parts are made and carried while the host
 * writes the ones before, all in one transaction.
 */
const BULK_PUT_PART_ROWS = 1000;
/** Delay before the one retry of a record that met a busy database, in ms. */
const BUSY_RETRY_DELAY_MS = 100;
/** Field names that may be turned into a bound JSON path (A2). */
const PLAIN_FIELD = /^[A-Za-z_][A-Za-z0-9_]*$/;

/** Internal tables whose key the database assigns. */
const AUTO_KEY_TABLES = ["_sync_queue", "_file_upload_queue", "_conflicts"];

const isBusy = (message: string) =>
  message.includes("database is locked") || message.includes("SQLITE_BUSY");
const sleep = (ms: number) =>
  new Promise<void>((resolve) => setTimeout(resolve, ms));

export class SQLiteAdapter extends StorageAdapter {
  /** The open connection's key from `HostDatabase.load`, or null. Set only by open/close. */
  db: string | null = null;
  /** The open in progress, shared by concurrent callers; cleared when it settles. */
  private _openPromise: Promise<this> | null = null;
  /** Waiting writers, first in first out (A1). */
  private _writeLockQueue: Array<() => void> = [];
  /** True while a writer holds the lock. */
  private _writeLockActive = false;
  /** Files for bytes that have no column (image cache, upload queue). */
  private readonly files = new SideFileStore();
  /** Row forms of every table, running statements on this connection. */
  private readonly rows = new SqliteRowCodec(
    { exec: (q, v) => this._exec(q, v), select: (q, v) => this._select(q, v) },
    this.files,
  );

  // ---- lifecycle -------------------------------------------------------------------

  async open(): Promise<this> {
    if (this.db && this._isOpen) return this;
    if (!this._openPromise) {
      this._openPromise = this._doOpen().finally(() => {
        this._openPromise = null;
      });
    }
    return this._openPromise;
  }

  private async _doOpen(): Promise<this> {
    try {
      log.info("[SQLiteAdapter] Opening database...");
      log.info("[SQLiteAdapter] Database module loaded");
      this.db = await HostDatabase.load(DATABASE_URL);
      this._isOpen = true;
      log.info("[SQLiteAdapter] Database connection established");
      // The settings go in one call, beside the schema's: every page's first read waits for
      // this open, and a round trip per statement made it slow. The connection's settings
      // and the schema's transaction do not depend on each other's order.
      const settings = this._exec(PRAGMAS.join(";\n")).then(
        () =>
          log.info(
            "[SQLiteAdapter] SQLite PRAGMA settings applied (WAL mode, 30s busy timeout)",
          ),
        (error: unknown) =>
          log.warn(
            "[SQLiteAdapter] Failed to apply PRAGMA settings:",
            messageOf(error),
          ),
      );
      await Promise.all([settings, this._runMigrations()]);
      log.info("[SQLiteAdapter] Database opened successfully");
      return this;
    } catch (error) {
      log.error("[SQLiteAdapter] Failed to open database:", messageOf(error));
      this.db = null;
      this._isOpen = false;
      throw error;
    }
  }

  /** Brings the schema up to date; safe to run at every open (schema invariant S2). */
  private async _runMigrations(): Promise<void> {
    // The stored version is asked beside the schema's statements, which do not depend on it;
    // read before or after them it is the same (a store without the version table, or
    // with the table but no row yet, reads as version 0).
    const version = this._select(
      `SELECT value FROM ${SCHEMA_VERSION_TABLE} WHERE key = 'version'`,
    ).then(
      (rows) => Number(rows[0]?.value ?? 0) || 0,
      () => 0,
    );
    const reconciled = this._applySchema();
    const stored = await version;
    if (stored < SCHEMA_VERSION) {
      log.info(
        `[SQLiteAdapter] Migrating schema from v${stored} to v${SCHEMA_VERSION}`,
      );
    } else {
      log.info(
        `[SQLiteAdapter] Reconciling schema (version ${stored}) — ensuring all tables exist`,
      );
    }
    await reconciled;
    if (stored < SCHEMA_VERSION) {
      await this._exec(
        `INSERT OR REPLACE INTO ${SCHEMA_VERSION_TABLE} (key, value) VALUES ('version', ?)`,
        [SCHEMA_VERSION],
      );
    }
    log.info("[SQLiteAdapter] Schema migration complete");
  }

  /** Every table and index of the schema, made where missing (schema invariant S2). */
  private async _applySchema(): Promise<void> {
    const statements = buildSchemaStatements().map((statement) =>
      statement.trim(),
    );
    // One host call in one transaction: a fresh database otherwise pays a bridge round trip
    // and a commit per statement, which delays the first page by seconds. Should any
    // statement fail, the transaction is rolled back and every statement runs on its own,
    // so one bad statement cannot keep the others from being applied.
    try {
      await this._exec(
        ["BEGIN", ...statements, "COMMIT"]
          .map((q) => q.replace(/;$/, ""))
          .join(";\n"),
      );
    } catch {
      await this._exec("ROLLBACK").catch(() => undefined);
      for (const statement of statements) {
        try {
          await this._exec(statement);
        } catch (error) {
          const message = messageOf(error);
          if (!message.includes("already exists")) {
            log.warn("[SQLiteAdapter] Migration statement failed:", message);
          }
        }
      }
    }
  }

  async close(): Promise<void> {
    const db = this.db;
    this.db = null;
    this._isOpen = false;
    if (db) await HostDatabase.close(db);
  }

  async delete(): Promise<void> {
    log.warn("[SQLiteAdapter] Database deletion not implemented");
  }

  private async _ensureOpen(): Promise<void> {
    if (!this.db || !this._isOpen) await this.open();
  }

  private _exec(query: string, values: unknown[] = []) {
    return HostDatabase.execute(this.db!, query, values.map(bindable));
  }

  private _select(query: string, values: unknown[] = []): Promise<Row[]> {
    return HostDatabase.select<Row>(this.db!, query, values.map(bindable));
  }

  /** Raw statement, passed straight to the host without the write lock; failures reach the caller. */
  async execute(query: string, values: unknown[] = []) {
    await this._ensureOpen();
    return this._exec(query, values);
  }

  /** Raw query, passed straight to the host; failures reach the caller. */
  async select<T = Row>(query: string, values: unknown[] = []): Promise<T[]> {
    await this._ensureOpen();
    return (await this._select(query, values)) as T[];
  }

  // ---- write lock (A1) ---------------------------------------------------------------

  /** Resolves to the release function once this caller holds the lock. */
  protected _acquireWriteLock(): Promise<() => void> {
    return new Promise((resolve) => {
      const grant = () => {
        this._writeLockActive = true;
        let released = false;
        resolve(() => {
          if (released) return;
          released = true;
          const next = this._writeLockQueue.shift();
          if (next) next();
          else this._writeLockActive = false;
        });
      };
      if (this._writeLockActive) this._writeLockQueue.push(grant);
      else grant();
    });
  }

  private async _locked<R>(work: () => Promise<R>): Promise<R> {
    await this._ensureOpen();
    const release = await this._acquireWriteLock();
    try {
      return await work();
    } finally {
      release();
    }
  }

  // ---- names (A2) ---------------------------------------------------------------------

  private _table(table: string): string {
    if (!isDataTable(table) && !isInternalTable(table))
      throw new RefusedName(`unknown table ${String(table)}`);
    return table;
  }

  private _keyColumn(table: string): string {
    return isDataTable(table) ? "id" : INTERNAL_KEY_COLUMNS[table]!;
  }

  /** SQL text and bound values comparing one field, for `where` and `whereMultiple`. */
  private _fieldCondition(
    table: string,
    field: string,
    value: unknown,
  ): { sql: string; values: unknown[] } {
    const isNull = value === null || value === undefined;
    let expr: string;
    const values: unknown[] = [];
    if (isInternalTable(table)) {
      if (!internalColumns(table).includes(field))
        throw new RefusedName(`unknown column ${String(field)}`);
      expr = field;
    } else if (field === "id") {
      expr = "id";
    } else if (indexedFieldsOf(table).includes(field)) {
      // Exactly the indexed expression, so SQLite can use the index (schema invariant S3).
      expr = `json_extract(data, '$.${field}')`;
    } else if (typeof field === "string" && PLAIN_FIELD.test(field)) {
      expr = "json_extract(data, ?)";
      values.push(`$.${field}`);
    } else {
      throw new RefusedName(`unknown field ${String(field)}`);
    }
    if (isNull) return { sql: `${expr} IS NULL`, values };
    values.push(value);
    return { sql: `${expr} = ?`, values };
  }

  // ---- rows and records (SqliteRowCodec) --------------------------------------------------

  /** The JSON text of a data-table record (the row-only fields left out). */
  _serializeRecord(record: StoredRecord): string {
    return this.rows.serialize(record);
  }

  /** A row back into a record; null for a data row whose JSON cannot be read. */
  _deserializeRecord(table: string, row: Row): Promise<StoredRecord | null> {
    return this.rows.toRecord(table, row);
  }

  // ---- guarded operations ------------------------------------------------------------------

  async get(table: string, key: RecordKey): Promise<StoredRecord | null> {
    try {
      await this._ensureOpen();
      const t = this._table(table);
      const live = isDataTable(t) ? " AND _deleted = 0" : "";
      const rows = await this._select(
        `SELECT * FROM ${t} WHERE ${this._keyColumn(t)} = ?${live}`,
        [key],
      );
      return rows[0] ? await this.rows.toRecord(t, rows[0]) : null;
    } catch (error) {
      log.warn(
        `[SQLiteAdapter] get(${table}, ${key}) failed:`,
        messageOf(error),
      );
      return null;
    }
  }

  override async bulkGet(
    table: string,
    keys: RecordKey[],
  ): Promise<Array<StoredRecord | null>> {
    if (!keys || keys.length === 0) return [];
    try {
      await this._ensureOpen();
      const t = this._table(table);
      const column = this._keyColumn(t);
      const live = isDataTable(t) ? " AND _deleted = 0" : "";
      // The keys travel as one bound JSON list, so any number of them is one statement.
      const rows = await this._select(
        `SELECT * FROM ${t} WHERE ${column} IN (SELECT value FROM json_each(?))${live}`,
        [JSON.stringify(keys)],
      );
      const byKey = new Map<string, StoredRecord | null>();
      await Promise.all(
        rows.map(async (row) =>
          byKey.set(String(row[column]), await this.rows.toRecord(t, row)),
        ),
      );
      return keys.map((key) => byKey.get(String(key)) ?? null);
    } catch (error) {
      log.warn(`[SQLiteAdapter] bulkGet(${table}) failed:`, messageOf(error));
      return keys.map(() => null);
    }
  }

  async put<T extends StoredRecord>(table: string, record: T): Promise<T> {
    if (this._lacksKey(table, record)) {
      log.warn(`[SQLiteAdapter] put(${table}) failed: no id field`);
      return record;
    }
    try {
      this._table(table);
      return await this._locked(() => this.rows.write(table, record));
    } catch (error) {
      log.warn(`[SQLiteAdapter] put(${table}) failed:`, messageOf(error));
      return record;
    }
  }

  override update(
    table: string,
    key: RecordKey,
    change: (record: StoredRecord) => void,
  ): Promise<number> {
    return this.transaction([table], "rw", async (t) => {
      const record = await t.get(table, key);
      if (!record) return 0;
      change(record);
      await t.put(table, record);
      return 1;
    });
  }

  /** True when the record has no key for a table whose rows are found by one. */
  private _lacksKey(table: string, record: StoredRecord): boolean {
    if (isDataTable(table)) return recordKeyOf(record) === undefined;
    if (!isInternalTable(table) || AUTO_KEY_TABLES.includes(table))
      return false;
    const key = record?.[INTERNAL_KEY_COLUMNS[table]!];
    return key === undefined || key === null || key === "";
  }

  add<T extends StoredRecord>(
    table: string,
    record: T,
  ): Promise<T & StoredRecord> {
    return this.put(table, record);
  }

  async remove(table: string, key: RecordKey): Promise<void> {
    try {
      this._table(table);
      await this._locked(() => this.rows.remove(table, key));
    } catch (error) {
      log.warn(
        `[SQLiteAdapter] remove(${table}, ${key}) failed:`,
        messageOf(error),
      );
    }
  }

  async bulkPut<T extends StoredRecord>(
    table: string,
    records: T[],
  ): Promise<T[]> {
    if (!records || records.length === 0) return records;
    try {
      this._table(table);
    } catch (error) {
      log.warn(
        `[SQLiteAdapter] bulkPut(${table}) record error:`,
        messageOf(error),
      );
      return records;
    }
    await this._locked(async () => {
      if (await this._bulkPutBatch(table, records)) return;
      for (const record of records) {
        try {
          await this.rows.write(table, record);
        } catch (error) {
          const message = messageOf(error);
          if (!isBusy(message)) {
            log.warn(
              `[SQLiteAdapter] bulkPut(${table}) record error:`,
              message,
            );
            continue;
          }
          await sleep(BUSY_RETRY_DELAY_MS);
          try {
            await this.rows.write(table, record);
          } catch {
            log.warn(
              `[SQLiteAdapter] bulkPut(${table}) record failed after retry:`,
              recordKeyOf(record),
            );
          }
        }
      }
    }).catch((error) =>
      log.warn(
        `[SQLiteAdapter] bulkPut(${table}) record error:`,
        messageOf(error),
      ),
    );
    return records;
  }

  /**
   * The fast path of `bulkPut` for a data table: every record in one host call and one
   * transaction. True when all were written. On failure nothing was written; after a busy
   * database it waits once, and the caller then writes record by record, so each record
   * gets its own retry and its own warning.
   */
  private async _bulkPutBatch(
    table: string,
    records: StoredRecord[],
  ): Promise<boolean> {
    if (!isDataTable(table)) return false;
    const keyed = records.filter((record) => recordKeyOf(record) !== undefined);
    if (keyed.length < records.length) return false; // the record-by-record path warns for them
    const values = (list: StoredRecord[]) =>
      list.map((record) => this.rows.dataRowValues(record).map(bindable));
    try {
      // Parts may reach the host in any order, so a list that puts one key twice (the later
      // record must win) goes in one call.
      const parts = Math.ceil(keyed.length / BULK_PUT_PART_ROWS);
      if (
        parts > 1 &&
        new Set(keyed.map((r) => String(recordKeyOf(r)))).size === keyed.length
      ) {
        await HostDatabase.executeBatchInParts(
          this.db!,
          dataRowWrite(table),
          parts,
          (part) =>
            values(
              keyed.slice(
                part * BULK_PUT_PART_ROWS,
                (part + 1) * BULK_PUT_PART_ROWS,
              ),
            ),
        );
      } else {
        await HostDatabase.executeBatch(
          this.db!,
          dataRowWrite(table),
          values(keyed),
        );
      }
      return true;
    } catch (error) {
      if (isBusy(messageOf(error))) await sleep(BUSY_RETRY_DELAY_MS);
      return false;
    }
  }

  async bulkDelete(table: string, keys: RecordKey[]): Promise<void> {
    if (!keys || keys.length === 0) return;
    try {
      this._table(table);
      await this._locked(async () => {
        for (const key of keys) {
          try {
            await this.rows.remove(table, key);
          } catch (error) {
            log.warn(
              `[SQLiteAdapter] bulkDelete(${table}) item error:`,
              key,
              messageOf(error),
            );
          }
        }
      });
    } catch (error) {
      log.warn(
        `[SQLiteAdapter] bulkDelete(${table}) item error:`,
        messageOf(error),
      );
    }
  }

  override async readAllOrFail(table: string): Promise<StoredRecord[]> {
    await this._ensureOpen();
    const t = this._table(table);
    const rows = await this._select(
      `SELECT * FROM ${t}${isDataTable(t) ? " WHERE _deleted = 0" : ""}`,
    );
    return await this.rows.toRecords(t, rows);
  }

  async toArray(table: string): Promise<StoredRecord[]> {
    try {
      return await this.readAllOrFail(table);
    } catch (error) {
      log.warn(`[SQLiteAdapter] toArray(${table}) failed:`, messageOf(error));
      return [];
    }
  }

  /** The statement `where` runs, exposed so a test can ask SQLite for its query plan. */
  _whereStatement(
    table: string,
    field: string,
    value: unknown,
  ): { sql: string; values: unknown[] } {
    const t = this._table(table);
    const cond = this._fieldCondition(t, field, value);
    const live = isDataTable(t) ? " AND _deleted = 0" : "";
    return {
      sql: `SELECT * FROM ${t} WHERE ${cond.sql}${live}`,
      values: cond.values,
    };
  }

  async where(
    table: string,
    field: string,
    value: unknown,
  ): Promise<StoredRecord[]> {
    try {
      await this._ensureOpen();
      const { sql, values } = this._whereStatement(table, field, value);
      return await this.rows.toRecords(table, await this._select(sql, values));
    } catch (error) {
      log.warn(
        `[SQLiteAdapter] where(${table}, ${field}) failed:`,
        messageOf(error),
      );
      return [];
    }
  }

  /** The statement `readWhereOrFail` runs, exposed so a test can ask SQLite for its plan. */
  _whereMultipleStatement(
    table: string,
    criteria: Criteria,
  ): { sql: string; values: unknown[] } {
    const t = this._table(table);
    const parts: string[] = [];
    const values: unknown[] = [];
    for (const [field, value] of Object.entries(criteria ?? {})) {
      const cond = this._fieldCondition(t, field, value);
      parts.push(cond.sql);
      values.push(...cond.values);
    }
    if (isDataTable(t)) parts.push("_deleted = 0");
    const whereSql = parts.length ? ` WHERE ${parts.join(" AND ")}` : "";
    return { sql: `SELECT * FROM ${t}${whereSql}`, values };
  }

  override async readWhereOrFail(
    table: string,
    criteria: Criteria,
  ): Promise<StoredRecord[]> {
    await this._ensureOpen();
    const { sql, values } = this._whereMultipleStatement(table, criteria);
    return await this.rows.toRecords(table, await this._select(sql, values));
  }

  /**
   * The statement `readFirstInOrderOrFail` runs, exposed so a test can ask SQLite for its
   * plan; null when no ordered index answers the read. One statement, so the edge it finds and
   * the rows it gives come from the same state of the table.
   */
  _firstInOrderStatement(
    table: string,
    criteria: Criteria,
    order: FirstInOrder,
  ): { sql: string; values: unknown[] } | null {
    const t = this._table(table);
    const found = orderedIndexFor(t, criteria, order);
    if (!found) return null;
    // Exactly the ordered index's expressions and condition, so SQLite reads it (S3). Every
    // text sorts at or after ''; a row without text there (none, null, a number) is counted
    // apart, and any such row leaves the read to the caller.
    const of = (r: string, f: string) => `json_extract(${r}data, '$.${f}')`;
    const live = `${of("", found.group)} = ? AND _deleted = 0`;
    const by = of("", found.field);
    const dir = order.descending ? "DESC" : "ASC";
    const rowBy = of("r.", found.field);
    const sql =
      `SELECT c.untyped AS _untyped, r.* FROM (SELECT ` +
      `(SELECT COUNT(*) FROM ${t} WHERE ${live} AND ${by} IS NULL) + ` +
      `(SELECT COUNT(*) FROM ${t} WHERE ${live} AND ${by} < '') AS untyped, ` +
      `(SELECT ${by} FROM ${t} WHERE ${live} AND ${by} >= '' ORDER BY ${by} ${dir} ` +
      `LIMIT 1 OFFSET ?) AS edge) AS c ` +
      `LEFT JOIN ${t} AS r ON ${of("r.", found.group)} = ? AND r._deleted = 0 ` +
      `AND ${rowBy} >= '' AND (c.edge IS NULL OR ${rowBy} ${order.descending ? ">=" : "<="} c.edge) ` +
      // The order the group's one-field index gives, which ties keep in the caller's sort.
      `ORDER BY r.rowid`;
    const v = found.value;
    return { sql, values: [v, v, v, order.limit - 1, v] };
  }

  override async readFirstInOrderOrFail(
    table: string,
    criteria: Criteria,
    order: FirstInOrder,
  ): Promise<StoredRecord[] | null> {
    const statement = this._firstInOrderStatement(table, criteria, order);
    if (!statement) return null;
    await this._ensureOpen();
    const rows = await this._select(statement.sql, statement.values);
    if (Number(rows[0]?._untyped ?? 0) > 0) return null;
    return this.rows.toRecords(
      table,
      rows.filter((r) => r.id !== null && r.id !== undefined),
    );
  }

  async whereMultiple(
    table: string,
    criteria: Criteria,
  ): Promise<StoredRecord[]> {
    try {
      return await this.readWhereOrFail(table, criteria);
    } catch (error) {
      log.warn(
        `[SQLiteAdapter] whereMultiple(${table}) failed:`,
        messageOf(error),
      );
      return [];
    }
  }

  async filter(
    table: string,
    predicate: (record: StoredRecord) => boolean,
  ): Promise<StoredRecord[]> {
    return (await this.toArray(table)).filter(predicate);
  }

  async count(table: string): Promise<number> {
    try {
      await this._ensureOpen();
      const t = this._table(table);
      const rows = await this._select(
        `SELECT COUNT(*) AS n FROM ${t}${isDataTable(t) ? " WHERE _deleted = 0" : ""}`,
      );
      return Number(rows[0]?.n ?? 0);
    } catch (error) {
      log.warn(`[SQLiteAdapter] count(${table}) failed:`, messageOf(error));
      return 0;
    }
  }

  async clear(table: string): Promise<void> {
    try {
      const t = this._table(table);
      if (t === SCHEMA_VERSION_TABLE)
        throw new RefusedName("the schema version is read only");
      await this._locked(async () => {
        const kind =
          t === "_image_cache"
            ? "image-cache"
            : t === "_file_upload_queue"
              ? "upload-queue"
              : null;
        const paths = kind
          ? (await this._select(`SELECT filePath FROM ${t}`)).map(
              (r) => r.filePath,
            )
          : [];
        await this._exec(`DELETE FROM ${t}`);
        if (kind) for (const path of paths) await this.files.remove(kind, path);
      });
    } catch (error) {
      log.warn(`[SQLiteAdapter] clear(${table}) failed:`, messageOf(error));
    }
  }

  /**
   * Runs the callback while holding the write lock. The callback gets a view of this
   * adapter whose writes do not wait for the lock (it is already held), so writing
   * from inside a transaction cannot deadlock. Failures are logged and passed on.
   */
  async transaction<R>(
    _tables: string[],
    _mode: TransactionMode,
    callback: (adapter: this) => Promise<R> | R,
  ): Promise<R> {
    return this._locked(async () => {
      const view = Object.create(this) as this;
      (
        view as unknown as { _acquireWriteLock: () => Promise<() => void> }
      )._acquireWriteLock = () => Promise.resolve(() => undefined);
      try {
        return await callback(view);
      } catch (error) {
        log.error("[SQLiteAdapter] transaction failed:", messageOf(error));
        throw error;
      }
    });
  }

  async getVersion(): Promise<number> {
    try {
      await this._ensureOpen();
      const rows = await this._select(
        `SELECT value FROM ${SCHEMA_VERSION_TABLE} WHERE key = 'version'`,
      );
      return Number(rows[0]?.value ?? 0) || 0;
    } catch {
      return 0;
    }
  }

  async tableExists(table: string): Promise<boolean> {
    try {
      await this._ensureOpen();
      const rows = await this._select(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?",
        [table],
      );
      return rows.length > 0;
    } catch {
      return false;
    }
  }

  async getTableNames(): Promise<string[]> {
    try {
      await this._ensureOpen();
      const rows = await this._select(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND substr(name, 1, 7) <> 'sqlite_' ORDER BY name",
      );
      return rows.map((r) => String(r.name));
    } catch {
      return [];
    }
  }

  // ---- sync queue (failures reach the caller) ---------------------------------------------

  async addToSyncQueue(entry: Partial<SyncQueueEntry>): Promise<number> {
    const stored = await this._locked(() =>
      this.rows.write("_sync_queue", entry as StoredRecord),
    );
    return Number(stored.localId);
  }

  private async _queueRead(
    where: string,
    values: unknown[],
  ): Promise<SyncQueueEntry[]> {
    await this._ensureOpen();
    // A4: timestamp, then localId.
    const rows = await this._select(
      `SELECT * FROM _sync_queue${where} ORDER BY timestamp ASC, localId ASC`,
      values,
    );
    return (await this.rows.toRecords(
      "_sync_queue",
      rows,
    )) as unknown as SyncQueueEntry[];
  }

  getPendingSyncItems(): Promise<SyncQueueEntry[]> {
    return this._queueRead(" WHERE status = ?", ["pending"]);
  }

  getSyncQueueItemsByStatus(status: string): Promise<SyncQueueEntry[]> {
    return this._queueRead(" WHERE status = ?", [status]);
  }

  getAllSyncQueueItems(): Promise<SyncQueueEntry[]> {
    return this._queueRead("", []);
  }

  async updateSyncQueueItem(
    localId: number,
    changes: Partial<SyncQueueEntry>,
  ): Promise<void> {
    const allowed = internalColumns("_sync_queue").filter(
      (c) => c !== "localId",
    );
    const fields = Object.keys(changes ?? {}).filter((f) => f !== "localId");
    for (const f of fields)
      if (!allowed.includes(f)) throw new RefusedName(`unknown column ${f}`);
    if (fields.length === 0) return;
    const values = fields.map((f) => {
      const v = (changes as Record<string, unknown>)[f];
      return f === "data"
        ? v === undefined || v === null
          ? null
          : JSON.stringify(v)
        : v;
    });
    await this._locked(() =>
      this._exec(
        `UPDATE _sync_queue SET ${fields.map((f) => `${f} = ?`).join(", ")} WHERE localId = ?`,
        [...values, localId],
      ),
    );
  }

  async removeSyncQueueItem(localId: number): Promise<void> {
    await this._locked(() =>
      this._exec("DELETE FROM _sync_queue WHERE localId = ?", [localId]),
    );
  }

  override async addManySyncQueueItems(
    entries: Partial<SyncQueueEntry>[],
  ): Promise<void> {
    if (entries.length === 0) return;
    // One host call and one transaction: every entry is added or none.
    await this._locked(() =>
      HostDatabase.executeBatch(
        this.db!,
        QUEUE_INSERT,
        entries.map((e) => queueInsertValues(e).map(bindable)),
      ),
    );
  }

  override async removeSyncQueueItems(localIds: number[]): Promise<void> {
    if (localIds.length === 0) return;
    await this._locked(() =>
      HostDatabase.executeBatch(
        this.db!,
        "DELETE FROM _sync_queue WHERE localId = ?",
        localIds.map((id) => [id]),
      ),
    );
  }
}
