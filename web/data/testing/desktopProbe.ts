/**
 * Test support for the desktop end-to-end suite: bundled on its own and injected into the
 * real program's page, it exposes the real `SQLiteAdapter` (over the real host bridge) as
 * `window.__dataStoreProbe`, plus the schema's lists the test checks the file against.
 */
import { HostDatabase, type SqlValue } from "../host";
import { SQLiteAdapter } from "../SQLiteAdapter";
import {
  SCHEMA_VERSION,
  getDataTableNames,
  getInternalTableNames,
  indexedFieldsOf,
} from "../schema";
import type { StoredRecord } from "../types";

const adapter = new SQLiteAdapter();
const lines: string[] = [];

const probe = {
  open: async () => {
    await adapter.open();
    return adapter.isOpen();
  },
  put: (table: string, record: StoredRecord) => adapter.put(table, record),
  get: (table: string, key: string) => adapter.get(table, key),
  remove: (table: string, key: string) => adapter.remove(table, key),
  ids: async (table: string) =>
    (await adapter.toArray(table)).map((r) => String(r.id)).sort(),
  where: async (table: string, field: string, value: unknown) =>
    (await adapter.where(table, field, value)).map((r) => String(r.id)).sort(),
  count: (table: string) => adapter.count(table),
  /** The ids `readFirstInOrderOrFail` gives, sorted, or null when it leaves the read to the caller. */
  firstInOrder: async (
    table: string,
    criteria: Record<string, unknown>,
    field: string,
    descending: boolean,
    limit: number,
  ) =>
    (
      await adapter.readFirstInOrderOrFail(table, criteria, {
        field,
        descending,
        limit,
      })
    )
      ?.map((r) => String(r.id))
      .sort() ?? null,
  /** One statement straight to the host, outside the adapter's tables. */
  execute: (query: string) => HostDatabase.execute(adapter.db!, query),
  select: (query: string) => HostDatabase.select(adapter.db!, query),
  /** A batch write; "bytes:a,b" values become byte arrays (WebDriver carries no bytes). */
  batch: (query: string, rows: SqlValue[][]) =>
    HostDatabase.executeBatch(
      adapter.db!,
      query,
      rows.map((row) =>
        row.map((v) =>
          typeof v === "string" && v.startsWith("bytes:")
            ? Uint8Array.from(v.slice(6).split(",").filter(Boolean).map(Number))
            : v,
        ),
      ),
    ),
  /** A batch sent as `parts.length` parts; part `unmadePart` throws instead of giving rows. */
  batchInParts: (query: string, parts: SqlValue[][][], unmadePart = -1) =>
    HostDatabase.executeBatchInParts(adapter.db!, query, parts.length, (i) => {
      if (i === unmadePart) throw new Error(`part ${i} could not be made`);
      return parts[i];
    }),
  bulkPut: async (table: string, records: StoredRecord[]) => {
    await adapter.bulkPut(table, records);
  },
  close: () => adapter.close(),
  /** Caches `size` bytes (0, 1, 2, … mod 256) for the url. */
  putImage: (url: string, size: number) =>
    adapter.put("_image_cache", {
      url,
      data: Uint8Array.from({ length: size }, (_, i) => i % 256),
      mimeType: "image/png",
      size,
      cachedAt: new Date().toISOString(),
    }),
  /** The cached bytes as a plain list of numbers, or null. */
  imageBytes: async (url: string) => {
    const entry = await adapter.get("_image_cache", url);
    return entry?.data ? Array.from(entry.data as Uint8Array) : null;
  },
  removeImage: (url: string) => adapter.remove("_image_cache", url),
  queueUpload: async (fileName: string, base64Data: string) =>
    (
      await adapter.add("_file_upload_queue", {
        fileName,
        base64Data,
        fileSize: base64Data.length,
        status: "pending",
      })
    ).localId,
  upload: (localId: number) => adapter.get("_file_upload_queue", localId),
  expected: () => ({
    version: SCHEMA_VERSION,
    tables: [
      ...getDataTableNames(),
      ...getInternalTableNames(),
      "_schema_version",
    ],
    jsonIndexes: getDataTableNames().flatMap((t) =>
      indexedFieldsOf(t).map((f) => `idx_${t}_${f}`),
    ),
    plainIndexes: getDataTableNames().flatMap((t) => [
      `idx_${t}_updated_at`,
      `idx_${t}_pending_sync`,
    ]),
  }),
  lines,
};

(window as unknown as { __dataStoreProbe: typeof probe }).__dataStoreProbe =
  probe;
