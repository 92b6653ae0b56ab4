import { log } from "./logger";
import {
  INTERNAL_KEY_COLUMNS,
  SCHEMA_VERSION_TABLE,
  isDataTable,
} from "./schema";
import type { SideFileStore } from "./SideFileStore";
import {
  RefusedName,
  bytesToText,
  jsonText,
  now,
  parseMaybeJson,
  toBytes,
  type Row,
} from "./sqlValues";
import { recordKeyOf } from "./StorageAdapter";
import type { RecordKey, StoredRecord, SyncQueueEntry } from "./types";

/** The write form of a data-table record; its values come from `dataRowValues`. */
export const dataRowWrite = (table: string) =>
  `INSERT OR REPLACE INTO ${table} (id, data, updated_at, _pending_sync, _last_synced_updated_at, _deleted) ` +
  "VALUES (?, ?, ?, ?, ?, 0)";

/** The write form of a queue entry; its values come from `queueInsertValues`. */
export const QUEUE_INSERT =
  "INSERT INTO _sync_queue (tableName, operation, recordId, data, timestamp, status, retryCount, " +
  "lastError, lastKnownServerUpdatedAt) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";

/** A queue entry's values for `QUEUE_INSERT`, with the defaults of the fields left out. */
export function queueInsertValues(r: Partial<SyncQueueEntry>): unknown[] {
  return [
    r.tableName,
    r.operation,
    r.recordId,
    r.data === undefined || r.data === null ? null : JSON.stringify(r.data),
    r.timestamp ?? now(),
    r.status ?? "pending",
    r.retryCount ?? 0,
    r.lastError ?? null,
    r.lastKnownServerUpdatedAt ?? null,
  ];
}

/** The statements a codec may run: the adapter's own, on its one connection. */
export interface SqlRunner {
  exec(
    query: string,
    values?: unknown[],
  ): Promise<{ rowsAffected: number; lastInsertId: number }>;
  select(query: string, values?: unknown[]): Promise<Row[]>;
}

/**
 * Records to rows and back for every table of the SQLite store: each table's write form,
 * its removal (soft on data tables) and the reading of its rows, including the bytes
 * kept in side files. Table names reach it only after the adapter checked them.
 */
export class SqliteRowCodec {
  private readonly sql: SqlRunner;
  private readonly files: SideFileStore;

  constructor(sql: SqlRunner, files: SideFileStore) {
    this.sql = sql;
    this.files = files;
  }

  /**
   * The JSON text of a data-table record, without the fields that are row columns instead
   * (id, _pendingSync, _lastSyncedUpdatedAt, _deleted, localId).
   */
  serialize(record: StoredRecord): string {
    // A rest copy, not a filtered walk of the entries: about three times faster, and a
    // full sync serialises every record it stores.
    const {
      id: _id,
      _pendingSync,
      _lastSyncedUpdatedAt,
      _deleted,
      localId: _localId,
      ...data
    } = record;
    return JSON.stringify(data);
  }

  /**
   * A row back into a record; null for a data row whose JSON cannot be read. Image bytes
   * are read only for a single record (`withBytes`): a list of the cache would otherwise
   * read every cached image from disk just to sum sizes or find old entries.
   */
  async toRecord(
    table: string,
    row: Row,
    withBytes = true,
  ): Promise<StoredRecord | null> {
    if (isDataTable(table)) {
      let data: StoredRecord;
      try {
        data = JSON.parse(String(row.data ?? "{}")) as StoredRecord;
      } catch {
        log.warn(
          `[SQLiteAdapter] unreadable row ${table}/${String(row.id)} skipped`,
        );
        return null;
      }
      return {
        ...data,
        id: row.id,
        updated_at: row.updated_at,
        _pendingSync: Number(row._pending_sync) === 1,
        _lastSyncedUpdatedAt: row._last_synced_updated_at ?? null,
      };
    }
    switch (table) {
      case "_sync_queue":
        return {
          ...row,
          data:
            row.data === null || row.data === undefined || row.data === ""
              ? null
              : parseMaybeJson(row.data),
        };
      case "_conflicts":
        return {
          ...row,
          localVersion: parseMaybeJson(row.localVersion),
          serverVersion: parseMaybeJson(row.serverVersion),
        };
      case "_image_cache": {
        const { filePath, ...rest } = row;
        return withBytes
          ? { ...rest, data: await this.files.read("image-cache", filePath) }
          : rest;
      }
      case "_file_upload_queue": {
        const { filePath, ...rest } = row;
        const bytes = await this.files.read("upload-queue", filePath);
        let extra: StoredRecord = {};
        if (bytes) {
          try {
            extra = JSON.parse(bytesToText(bytes)) as StoredRecord;
          } catch {
            extra = {};
          }
        }
        return { ...rest, ...extra };
      }
      default:
        return { ...row };
    }
  }

  async toRecords(table: string, rows: Row[]): Promise<StoredRecord[]> {
    const records = await Promise.all(
      rows.map((row) => this.toRecord(table, row, false)),
    );
    return records.filter((r): r is StoredRecord => r !== null);
  }

  /** The `filePath` a side-file table row already has, when it is one of ours. */
  async existingFilePath(
    table: string,
    keyColumn: string,
    key: unknown,
  ): Promise<string | null> {
    if (key === undefined || key === null) return null;
    const rows = await this.sql.select(
      `SELECT filePath FROM ${table} WHERE ${keyColumn} = ?`,
      [key],
    );
    const path = rows[0]?.filePath;
    const kind = table === "_image_cache" ? "image-cache" : "upload-queue";
    return (await this.files.owns(kind, path)) ? (path as string) : null;
  }

  /** Writes one record with its table's write form; throws on failure. Caller holds the lock. */
  async write<T extends StoredRecord>(table: string, record: T): Promise<T> {
    const r = record as StoredRecord;
    switch (table) {
      case "_sync_queue": {
        const res = await this.sql.exec(
          QUEUE_INSERT,
          queueInsertValues(r as Partial<SyncQueueEntry>),
        );
        return { ...record, localId: res.lastInsertId };
      }
      case "_file_upload_queue": {
        const keep = r.localId !== undefined && r.localId !== null;
        const filePath =
          (keep
            ? await this.existingFilePath(table, "localId", r.localId)
            : null) ?? (await this.files.newPath("upload-queue", ".json"));
        const extra = JSON.stringify({
          base64Data: r.base64Data ?? null,
          fileSize: r.fileSize ?? null,
          retryCount: r.retryCount,
        });
        await this.files.write(
          "upload-queue",
          filePath,
          new TextEncoder().encode(extra),
        );
        const columns = [
          "fileName",
          "fileType",
          "filePath",
          "targetTable",
          "targetId",
          "fieldName",
          "status",
          "created_at",
          "error",
        ];
        const values = [
          r.fileName,
          r.fileType,
          filePath,
          r.targetTable,
          r.targetId,
          r.fieldName,
          r.status ?? "pending",
          r.created_at ?? now(),
          r.error,
        ];
        if (keep) {
          columns.unshift("localId");
          values.unshift(r.localId);
        }
        const res = await this.sql.exec(
          `INSERT OR REPLACE INTO _file_upload_queue (${columns.join(", ")}) VALUES (${columns.map(() => "?").join(", ")})`,
          values,
        );
        return { ...record, localId: keep ? r.localId : res.lastInsertId };
      }
      case "_sync_meta":
        await this.sql.exec(
          "INSERT OR REPLACE INTO _sync_meta (tableName, lastSyncedAt, syncVersion) VALUES (?, ?, ?)",
          [r.tableName, r.lastSyncedAt ?? null, r.syncVersion ?? 0],
        );
        return record;
      case "_auth_cache":
        await this.sql.exec(
          "INSERT OR REPLACE INTO _auth_cache (key, data, expires_at, created_at) VALUES (?, ?, ?, ?)",
          [
            r.key,
            jsonText(r.data),
            r.expires_at ?? null,
            r.created_at ?? now(),
          ],
        );
        return record;
      case "_permission_cache":
        await this.sql.exec(
          "INSERT OR REPLACE INTO _permission_cache (key, data, expires_at) VALUES (?, ?, ?)",
          [r.key, jsonText(r.data), r.expires_at ?? null],
        );
        return record;
      case "_offline_credentials":
        await this.sql.exec(
          "INSERT OR REPLACE INTO _offline_credentials (email, passwordHash, salt, userId, createdAt, lastUsedAt) " +
            "VALUES (?, ?, ?, ?, ?, ?)",
          [
            r.email,
            r.passwordHash,
            r.salt,
            r.userId ?? null,
            r.createdAt ?? null,
            r.lastUsedAt ?? null,
          ],
        );
        return record;
      case "_image_cache": {
        const bytes = toBytes(r.data);
        const filePath =
          (await this.existingFilePath(table, "url", r.url)) ??
          (await this.files.newPath("image-cache", ".bin"));
        if (bytes) await this.files.write("image-cache", filePath, bytes);
        else await this.files.remove("image-cache", filePath); // an entry without bytes keeps no file
        await this.sql.exec(
          "INSERT OR REPLACE INTO _image_cache (url, filePath, mimeType, size, cachedAt, expiresAt) VALUES (?, ?, ?, ?, ?, ?)",
          [
            r.url,
            bytes ? filePath : null,
            r.mimeType ?? null,
            r.size ?? bytes?.length ?? null,
            r.cachedAt ?? now(),
            r.expiresAt ?? null,
          ],
        );
        return record;
      }
      case "_conflicts": {
        const version = (v: unknown) =>
          v === undefined || v === null
            ? ""
            : typeof v === "object"
              ? JSON.stringify(v)
              : v;
        const withId =
          typeof r.id === "number" ||
          (typeof r.id === "string" && /^\d+$/.test(r.id));
        const columns = [
          "tableName",
          "recordId",
          "localVersion",
          "serverVersion",
          "detectedAt",
        ];
        const values = [
          r.tableName ?? "",
          r.recordId ?? "",
          version(r.localVersion),
          version(r.serverVersion),
          r.detectedAt ?? now(),
        ];
        if (withId) {
          columns.unshift("id");
          values.unshift(Number(r.id));
        }
        const verb = withId ? "INSERT OR REPLACE" : "INSERT";
        const res = await this.sql.exec(
          `${verb} INTO _conflicts (${columns.join(", ")}) VALUES (${columns.map(() => "?").join(", ")})`,
          values,
        );
        return withId ? record : { ...record, id: res.lastInsertId };
      }
      case SCHEMA_VERSION_TABLE:
        throw new RefusedName("the schema version is read only");
      default: {
        const key = recordKeyOf(r);
        if (key === undefined) throw new Error("no id field");
        await this.sql.exec(dataRowWrite(table), this.dataRowValues(r));
        return record;
      }
    }
  }

  /** The values of `dataRowWrite` for a data-table record that has a key. */
  dataRowValues(r: StoredRecord): unknown[] {
    return [
      String(recordKeyOf(r)),
      this.serialize(r),
      r.updated_at ?? now(),
      r._pendingSync === true ? 1 : 0,
      r._lastSyncedUpdatedAt ?? null,
    ];
  }

  /** Removes one row (soft on data tables, A3). Caller holds the lock. */
  async remove(table: string, key: RecordKey): Promise<void> {
    if (isDataTable(table)) {
      await this.sql.exec(`UPDATE ${table} SET _deleted = 1 WHERE id = ?`, [
        key,
      ]);
      return;
    }
    if (table === SCHEMA_VERSION_TABLE)
      throw new RefusedName("the schema version is read only");
    const keyColumn = INTERNAL_KEY_COLUMNS[table]!;
    const sideKind =
      table === "_image_cache"
        ? "image-cache"
        : table === "_file_upload_queue"
          ? "upload-queue"
          : null;
    const filePath = sideKind
      ? await this.existingFilePath(table, keyColumn, key)
      : null;
    await this.sql.exec(`DELETE FROM ${table} WHERE ${keyColumn} = ?`, [key]);
    if (sideKind && filePath) await this.files.remove(sideKind, filePath);
  }
}
