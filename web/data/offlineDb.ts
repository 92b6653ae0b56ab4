import type Dexie from "dexie";
import { AdapterTable } from "./AdapterTable";
import { BROWSER_STORE_NAME, BROWSER_TABLE_NAMES } from "./browserSchema";
import { loadBrowserStore, loadedBrowserStore } from "./browserSide";
import { isDesktopHost } from "./host";
import { IndexedDBAdapter } from "./IndexedDBAdapter";
import { log, messageOf } from "./logger";
import { isMigrationComplete, migrateIndexedDBToSQLite } from "./migration";
import {
  SCHEMA_VERSION_TABLE,
  getDataTableNames,
  getInternalTableNames,
} from "./schema";
import type { SQLiteAdapter } from "./SQLiteAdapter";
import type { StorageAdapter } from "./StorageAdapter";
import { getAdapterType, getStorageAdapter } from "./storage";
import { checkStorageQuota, requestPersistentStorage } from "./storageManager";

export { requestPersistentStorage, checkStorageQuota, loadBrowserStore };

/**
 * Settles (true when open) once the browser-side store has opened, in a browser. The desktop
 * page does not open that store at start: it serves SQLite, and loads the browser-side store
 * only to fall back to it or to migrate it.
 */
export const dbReady: Promise<boolean> = isDesktopHost()
  ? Promise.resolve(true)
  : loadBrowserStore().then(
      (store) => store.dbReady,
      (error: unknown) => {
        log.error("[OfflineDB] Failed to load IndexedDB:", messageOf(error));
        return false;
      },
    );

/** The browser-side store's database, loading it first (tests and diagnostics). */
export async function browserStoreDb(): Promise<Dexie> {
  return (await loadBrowserStore()).dexieDb;
}
export {
  isDesktopHost,
  isNativePlatform,
  isMobile,
  isAndroid,
} from "./platform";

/**
 * The `db` facade: one object through which the front end reaches every local table.
 *
 * State machine of the facade (desktop host):
 *
 *     browser ──initializeSQLiteIfNeeded ok──▶ sqlite      (for the page's life)
 *        │
 *        └──init gave false / not open within SWITCH_TIMEOUT_MS──▶ settled-on-browser
 *
 * | from    | to                 | performed by                                   |
 * |---------|--------------------|------------------------------------------------|
 * | browser | sqlite             | `initializeSQLiteIfNeeded` (sets `sqlite`)     |
 * | browser | settled-on-browser | `switchGate` (init false, or open time-out)     |
 *
 * Invariant R1 (readiness): in the desktop host, while the state is "browser", nothing is
 * written to the browser-side store: table objects wait in `switchGate` for the switch
 * (or its time-out) and then serve from the store that won. So no record is left behind
 * in a store that is about to be abandoned. Outside the desktop host the facade is the
 * browser-side store itself.
 */

/**
 * Longest wait for the SQLite store to open before the page settles on the browser-side
 * store, in ms. Once it is open, the one-time migration is waited for however long it takes.
 */
export const SWITCH_TIMEOUT_MS = 30_000;

/** Resolves when `getStorageAdapter` has answered inside `initializeSQLiteIfNeeded`. */
let markStoreOpened: () => void = () => undefined;
const storeOpened = new Promise<"opened">((resolve) => {
  markStoreOpened = () => resolve("opened");
});

/** The SQLite adapter once the switch happened; null before. */
let sqlite: SQLiteAdapter | null = null;
/** True once the desktop page decided to stay on the browser-side store (R1). */
let settledOnBrowser = false;
/** The one run of `initializeSQLiteIfNeeded`. */
let initializing: Promise<boolean> | null = null;
/** The one wait of `switchGate`. */
let gate: Promise<StorageAdapter> | null = null;
/** Adapter over the browser-side store, for tables served before or without the switch. */
let browserAdapter: IndexedDBAdapter | null = null;

async function browserSide(): Promise<IndexedDBAdapter> {
  const { dexieDb, ensureBrowserStoreReady } = await loadBrowserStore();
  browserAdapter ??= new IndexedDBAdapter(
    BROWSER_STORE_NAME,
    dexieDb,
    ensureBrowserStoreReady,
  );
  return browserAdapter;
}

/** Opens SQLite (and migrates once) in the desktop host; true when it now serves the facade. */
export function initializeSQLiteIfNeeded(): Promise<boolean> {
  initializing ??= (async () => {
    if (!isDesktopHost()) {
      log.info("[OfflineDB] Running in browser, using IndexedDB");
      return false;
    }
    try {
      log.info(
        "[OfflineDB] Desktop host detected, initializing SQLite storage...",
      );
      const adapter = await getStorageAdapter();
      markStoreOpened();
      if (settledOnBrowser) {
        // The page gave up waiting and writes to the browser-side store now; migrating it
        // would mark the migration done and strand those writes, so leave both for the next start.
        log.warn(
          "[OfflineDB] SQLite opened after the page settled on IndexedDB; staying on IndexedDB",
        );
        return false;
      }
      if (getAdapterType() !== "sqlite") {
        log.info("[OfflineDB] Desktop host is using IndexedDB storage");
        return false;
      }
      if (!isMigrationComplete()) {
        try {
          log.info("[OfflineDB] Running migration from IndexedDB to SQLite...");
          const result = await migrateIndexedDBToSQLite(adapter);
          log.info("[OfflineDB] Migration result:", result);
        } catch (error) {
          log.warn(
            "[OfflineDB] Migration failed (non-critical):",
            messageOf(error),
          );
        }
      }
      if (settledOnBrowser) {
        log.warn(
          "[OfflineDB] SQLite became ready after the page settled on IndexedDB; staying on IndexedDB",
        );
        return false;
      }
      sqlite = adapter as SQLiteAdapter;
      log.info("[OfflineDB] SQLite initialized successfully");
      return true;
    } catch (error) {
      log.error("[OfflineDB] Failed to initialize storage:", messageOf(error));
      return false;
    }
  })();
  return initializing;
}

/** The adapter the facade serves from once the desktop switch is decided (R1). */
function switchGate(): Promise<StorageAdapter> {
  if (sqlite) return Promise.resolve(sqlite);
  if (settledOnBrowser || !isDesktopHost()) return browserSide();
  gate ??= (async () => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const timedOut = new Promise<"timeout">((resolve) => {
      timer = setTimeout(() => resolve("timeout"), SWITCH_TIMEOUT_MS);
    });
    const init = initializeSQLiteIfNeeded();
    const outcome = await Promise.race([storeOpened, init, timedOut]).finally(
      () => clearTimeout(timer),
    );
    if (outcome === "timeout") {
      log.warn(
        `[OfflineDB] SQLite not ready after ${SWITCH_TIMEOUT_MS} ms, using IndexedDB`,
      );
      settledOnBrowser = true;
      return browserSide();
    }
    await init;
    if (sqlite) return sqlite;
    settledOnBrowser = true;
    return browserSide();
  })();
  return gate;
}

/** True while the desktop page has not yet decided its store. */
function switching(): boolean {
  return isDesktopHost() && !sqlite && !settledOnBrowser;
}

/** Waits for the store the facade serves and reopens it when it was closed; gives the facade. */
export async function ensureDbReady(): Promise<typeof db> {
  await dbReady;
  if (switching()) await switchGate();
  if (sqlite) {
    if (!sqlite.isOpen()) {
      log.info("[OfflineDB] SQLite was closed, reopening...");
      try {
        await sqlite.open();
        log.info("[OfflineDB] SQLite reopened successfully");
      } catch (error) {
        log.error("[OfflineDB] Failed to reopen SQLite:", messageOf(error));
        throw error;
      }
    }
  } else {
    await (await loadBrowserStore()).ensureBrowserStoreReady();
  }
  return db;
}

/** True when `_offline_credentials` exists and can be counted. */
export async function verifyOfflineCredentialsTable(): Promise<boolean> {
  try {
    await ensureDbReady();
    if (!("_offline_credentials" in db)) {
      log.warn("[OfflineDB] _offline_credentials table not found in schema");
      return false;
    }
    const count = await (
      db as unknown as Record<string, AdapterTable>
    )._offline_credentials!.count();
    log.info(
      "[OfflineDB] _offline_credentials table verified, record count:",
      count,
    );
    return true;
  } catch (error) {
    log.warn(
      "[OfflineDB] Failed to verify _offline_credentials table:",
      messageOf(error),
    );
    return false;
  }
}

// ---- the facade ---------------------------------------------------------------------------

const sqliteTables = new Map<string, AdapterTable>();
const gatedTables = new Map<string, AdapterTable>();

function sqliteTable(name: string): AdapterTable {
  let t = sqliteTables.get(name);
  if (!t) {
    t = new AdapterTable(name, () => Promise.resolve(sqlite!));
    sqliteTables.set(name, t);
  }
  return t;
}

function gatedTable(name: string): AdapterTable {
  let t = gatedTables.get(name);
  if (!t) {
    t = new AdapterTable(name, switchGate);
    gatedTables.set(name, t);
  }
  return t;
}

function browserHasTable(name: string): boolean {
  return BROWSER_TABLE_NAMES.includes(name);
}

/**
 * A store-level member asked for before the store it belongs to is loaded: the store is
 * "not open", opening it is `ensureDbReady`, and anything else is called once that has
 * loaded it.
 */
function memberBeforeLoad(prop: string): unknown {
  if (prop === "isOpen") return () => false;
  if (prop === "open") return () => ensureDbReady();
  return async (...args: unknown[]) => {
    const ready = await ensureDbReady();
    const member = (ready as unknown as Record<string, unknown>)[prop];
    return typeof member === "function"
      ? (member as (...a: unknown[]) => unknown)(...args)
      : member;
  };
}

function sqliteMember(prop: string): unknown {
  const adapter = sqlite!;
  switch (prop) {
    case "isOpen":
      return () => adapter.isOpen();
    case "open":
      return () => adapter.open();
    case "close":
      return () => adapter.close();
    case "table":
      return (name: string) => sqliteTable(name);
    case "transaction":
      return adapter.transaction.bind(adapter);
    case "delete":
      // Empties every table; the version row stays so the file keeps saying what it holds.
      return async () => {
        for (const name of await adapter.getTableNames()) {
          if (name !== SCHEMA_VERSION_TABLE) await adapter.clear(name);
        }
      };
    case "tables":
      return [...getDataTableNames(), ...getInternalTableNames()].map(
        sqliteTable,
      );
    case "version": {
      const browser = loadedBrowserStore()?.dexieDb;
      return browser?.version.bind(browser);
    }
    default:
      return sqliteTable(prop);
  }
}

/** The facade's members: tables by name plus the store-level operations. */
export type LocalDb = Dexie &
  Record<string, AdapterTable & Record<string, unknown>>;

export const db = new Proxy({} as LocalDb, {
  get(_target, prop) {
    if (typeof prop === "symbol" || prop === "then") return undefined;
    if (sqlite) return sqliteMember(prop);
    const dexieDb = loadedBrowserStore()?.dexieDb;
    if (switching() || !dexieDb) {
      // R1: every way to a table waits for the switch (or for the browser-side store to load).
      if (browserHasTable(prop) || getDataTableNames().includes(prop))
        return gatedTable(prop);
      if (prop === "table") return (name: string) => gatedTable(name);
      if (prop === "tables") return BROWSER_TABLE_NAMES.map(gatedTable);
      if (!dexieDb) return memberBeforeLoad(prop);
    }
    const value = (dexieDb as unknown as Record<string, unknown>)[prop];
    return typeof value === "function"
      ? (value as (...a: unknown[]) => unknown).bind(dexieDb)
      : value;
  },
  has(_target, prop) {
    if (typeof prop === "symbol") return false;
    const dexieDb = loadedBrowserStore()?.dexieDb;
    if (sqlite) return browserHasTable(prop);
    if (!dexieDb) return browserHasTable(prop);
    return prop in dexieDb;
  },
});

export default db;

// Once the browser-side store has settled, say whether offline sign-in can work.
void dbReady
  .then(() => verifyOfflineCredentialsTable())
  .then((ready) => {
    if (ready) log.info("[Auth] Offline credentials system ready");
    else log.warn("[Auth] Offline credentials system may not be available");
  });
