import { BROWSER_STORE_NAME } from "./browserSchema";
import { loadBrowserStore } from "./browserSide";
import { isDesktopHost } from "./host";
import { IndexedDBAdapter } from "./IndexedDBAdapter";
import { log, messageOf } from "./logger";
import { SQLiteAdapter } from "./SQLiteAdapter";
import type { StorageAdapter } from "./StorageAdapter";

export {
  SCHEMA_VERSION,
  TABLE_SCHEMAS,
  INTERNAL_TABLE_SCHEMAS,
  getDataTableNames,
  getInternalTableNames,
} from "./schema";
export { StorageAdapter } from "./StorageAdapter";
export { IndexedDBAdapter } from "./IndexedDBAdapter";
export { SQLiteAdapter } from "./SQLiteAdapter";

/** The page's single adapter once created. */
let adapter: StorageAdapter | null = null;
/** The creation in progress, shared by concurrent callers; cleared on failure. */
let creating: Promise<StorageAdapter> | null = null;

async function create(): Promise<StorageAdapter> {
  if (isDesktopHost()) {
    try {
      log.info("[Storage] Initializing SQLite adapter for the desktop host");
      const sqlite = new SQLiteAdapter("quelvarsuite");
      await sqlite.open();
      adapter = sqlite;
      log.info("[Storage] SQLite adapter ready");
      return sqlite;
    } catch (error) {
      log.warn(
        "[Storage] SQLite failed, falling back to IndexedDB:",
        messageOf(error),
      );
    }
  }
  try {
    log.info("[Storage] Initializing IndexedDB adapter");
    const { dexieDb, ensureBrowserStoreReady } = await loadBrowserStore();
    const idb = new IndexedDBAdapter(
      BROWSER_STORE_NAME,
      dexieDb,
      ensureBrowserStoreReady,
    );
    await idb.open();
    adapter = idb;
    log.info("[Storage] IndexedDB adapter ready");
    return idb;
  } catch (error) {
    log.error("[Storage] Failed to initialize adapter:", messageOf(error));
    creating = null;
    throw error;
  }
}

/** The page's local-store adapter: SQLite in the desktop host, else (or on failure) IndexedDB. */
export function getStorageAdapter(): Promise<StorageAdapter> {
  if (adapter && adapter.isOpen()) return Promise.resolve(adapter);
  if (!creating) creating = create();
  return creating;
}

/** "sqlite", "indexeddb", or null before an adapter exists. */
export function getAdapterType(): "sqlite" | "indexeddb" | null {
  if (adapter instanceof SQLiteAdapter) return "sqlite";
  if (adapter instanceof IndexedDBAdapter) return "indexeddb";
  return null;
}
