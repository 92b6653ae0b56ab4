/**
 * The browser-side store's declarations, kept apart from its library so the desktop page
 * can name its tables without loading it.
 */
import { ORDERED_INDEXES, TABLE_SCHEMAS } from "./schema";

/** Name of the browser-side store, shared with the SQLite store's `dbName`. */
export const BROWSER_STORE_NAME = "quelvarsuite";

/** Data tables that have no browser-side store. */
const NOT_IN_BROWSER = ["quelvar_day_sheet_templates", "routing_cache"];
/** Added by the second declared version. */
export const ADDED_LATER = "funding_sources";

const INTERNAL_STORES: Record<string, string> = {
  _file_upload_queue:
    "++localId, fileName, fileType, targetTable, targetId, status, created_at",
  _sync_queue: "++localId, tableName, operation, recordId, timestamp, status",
  _sync_meta: "tableName",
  _conflicts: "++id, tableName, recordId, detectedAt",
  _permission_cache: "key, data, expires_at",
  _auth_cache: "key, data, expires_at, created_at",
  _offline_credentials:
    "email, passwordHash, salt, userId, createdAt, lastUsedAt",
  _image_cache: "url, mimeType, size, cachedAt",
};

export function dataStoreSpec(table: string): string {
  const fields = [...TABLE_SCHEMAS[table]!, "updated_at"];
  return [...new Set(fields)].join(", ");
}

/**
 * The stores version 22 declares again with their two-field index (`[tour_id+expense_date]`);
 * the upgrade builds the index over the records already stored.
 */
export function orderedStoreSpecs(): Record<string, string> {
  return Object.fromEntries(
    Object.entries(ORDERED_INDEXES).map(([table, [group, order]]) => [
      table,
      `${dataStoreSpec(table)}, [${group}+${order}]`,
    ]),
  );
}

/** The store declarations of version 20 (every table but `funding_sources`). */
export function browserStoresV20(): Record<string, string> {
  const stores: Record<string, string> = {};
  for (const table of Object.keys(TABLE_SCHEMAS)) {
    if (NOT_IN_BROWSER.includes(table) || table === ADDED_LATER) continue;
    stores[table] = dataStoreSpec(table);
  }
  return { ...stores, ...INTERNAL_STORES };
}

/** Every table the browser-side store declares (all versions). */
export const BROWSER_TABLE_NAMES: readonly string[] = [
  ...Object.keys(browserStoresV20()),
  ADDED_LATER,
];
