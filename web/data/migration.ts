import type Dexie from "dexie";
import { BROWSER_STORE_NAME } from "./browserSchema";
import { isDesktopHost } from "./host";
import { log, messageOf } from "./logger";
import { getDataTableNames, getInternalTableNames } from "./schema";
import type { StorageAdapter } from "./StorageAdapter";
import type { StoredRecord } from "./types";

/**
 * One-time copy of an older browser-side store into the SQLite store.
 *
 * Invariants:
 *  M1. The migration is marked complete only after it ran to its end (or found nothing
 *      to copy); a failure to open or count leaves it unmarked, so the next start retries.
 *  M2. Rows are written in slices of `MIGRATION_SLICE`, each one `bulkPut` (one lock hold),
 *      and the progress record is stored after every slice.
 *  M3. A run that was cut off resumes: tables before the one the progress record names
 *      were finished and are skipped; that table is copied again, which rewrites keyed
 *      rows in place and skips sync-queue entries the SQLite store already holds.
 */

export const MIGRATION_VERSION = 1;
export const MIGRATION_SLICE = 100;
const KEY_COMPLETE = "sqlite_migration_complete";
const KEY_VERSION = "sqlite_migration_version";
const KEY_PROGRESS = "sqlite_migration_progress";

export interface MigrationProgress {
  total: number;
  current: number;
  phase: "migrating" | "complete" | "failed";
  tableName?: string;
  error?: string;
}

export interface MigrationProgressReport {
  current: number;
  total: number;
  tableName: string;
  tableIndex: number;
  tableCount: number;
}

export interface MigrationResult {
  success: boolean;
  recordsMigrated: number;
  errors: string[];
}

function pageStorage(): Storage | null {
  try {
    return typeof localStorage !== "undefined" ? localStorage : null;
  } catch {
    return null;
  }
}

export function isMigrationComplete(): boolean {
  const s = pageStorage();
  if (!s) return false;
  return (
    s.getItem(KEY_COMPLETE) === "true" &&
    (parseInt(s.getItem(KEY_VERSION) ?? "0", 10) || 0) >= MIGRATION_VERSION
  );
}

export function markMigrationComplete(): void {
  const s = pageStorage();
  s?.setItem(KEY_COMPLETE, "true");
  s?.setItem(KEY_VERSION, String(MIGRATION_VERSION));
}

export function readMigrationProgress(): MigrationProgress | null {
  try {
    const text = pageStorage()?.getItem(KEY_PROGRESS);
    return text ? (JSON.parse(text) as MigrationProgress) : null;
  } catch {
    return null;
  }
}

function storeProgress(progress: MigrationProgress): void {
  try {
    pageStorage()?.setItem(KEY_PROGRESS, JSON.stringify(progress));
  } catch {
    // Progress is informative; a full page storage must not stop the copy.
  }
}

const done = (recordsMigrated = 0, errors: string[] = []): MigrationResult => ({
  success: true,
  recordsMigrated,
  errors,
});

/** Sync-queue entries the store already holds, by their natural key (M3). */
async function queueKeys(adapter: StorageAdapter): Promise<Set<string>> {
  const entries = await adapter.getAllSyncQueueItems().catch(() => []);
  return new Set(entries.map(queueKey));
}

function queueKey(
  e:
    | StoredRecord
    | {
        tableName: unknown;
        recordId: unknown;
        operation: unknown;
        timestamp: unknown;
      },
) {
  return JSON.stringify([e.tableName, e.recordId, e.operation, e.timestamp]);
}

export async function migrateIndexedDBToSQLite(
  adapter: StorageAdapter,
  onProgress?: (report: MigrationProgressReport) => void,
): Promise<MigrationResult> {
  if (!isDesktopHost()) {
    log.info("[Migration] Not running in the desktop host, skipping migration");
    return done();
  }
  if (isMigrationComplete()) {
    log.info("[Migration] Already completed");
    return done();
  }
  log.info("[Migration] Starting IndexedDB to SQLite migration...");
  let migrated = 0;
  let store: Dexie | null = null;
  try {
    // The browser-side store's library is fetched only here, when there may be one to copy.
    const { default: Dexie } = await import("dexie");
    if (!(await Dexie.exists(BROWSER_STORE_NAME))) {
      log.info("[Migration] No IndexedDB database found, skipping migration");
      markMigrationComplete();
      return done();
    }
    // Opened without declaring tables, so whatever tables it holds are visible.
    store = new Dexie(BROWSER_STORE_NAME);
    await store.open();
    const present = new Set(store.tables.map((t) => t.name));
    const tables = [...getDataTableNames(), ...getInternalTableNames()].filter(
      (t) => present.has(t),
    );
    const counts = new Map<string, number>();
    for (const table of tables)
      counts.set(
        table,
        await store
          .table(table)
          .count()
          .catch(() => 0),
      );
    const total = [...counts.values()].reduce((a, b) => a + b, 0);
    if (total === 0) {
      log.info("[Migration] No data to migrate");
      store.close();
      markMigrationComplete();
      return done();
    }
    log.info(`[Migration] Found ${total} records to migrate`);

    // M3: resume after the tables an interrupted run finished.
    const previous = readMigrationProgress();
    const resumeAt =
      previous?.phase === "migrating" && previous.tableName
        ? tables.indexOf(previous.tableName)
        : -1;
    for (let i = 0; i < resumeAt; i++) migrated += counts.get(tables[i]!) ?? 0;
    storeProgress({
      total,
      current: migrated,
      phase: "migrating",
      ...(resumeAt >= 0 ? { tableName: tables[resumeAt] } : {}),
    });

    const errors: string[] = [];
    for (let index = Math.max(resumeAt, 0); index < tables.length; index++) {
      const tableName = tables[index]!;
      const report = () =>
        onProgress?.({
          current: migrated,
          total,
          tableName,
          tableIndex: index,
          tableCount: tables.length,
        });
      try {
        report();
        let rows = (await store.table(tableName).toArray()) as StoredRecord[];
        if (rows.length === 0) continue;
        if (tableName === "_sync_queue" && previous) {
          const held = await queueKeys(adapter);
          rows = rows.filter((r) => !held.has(queueKey(r)));
        }
        log.info(
          `[Migration] Migrating ${rows.length} records from ${tableName}`,
        );
        for (let start = 0; start < rows.length; start += MIGRATION_SLICE) {
          const slice = rows.slice(start, start + MIGRATION_SLICE);
          await adapter.bulkPut(tableName, slice);
          migrated += slice.length;
          report();
          storeProgress({
            total,
            current: migrated,
            phase: "migrating",
            tableName,
          });
        }
      } catch (error) {
        const message = messageOf(error);
        log.warn(`[Migration] Failed to migrate ${tableName}:`, message);
        errors.push(`${tableName}: ${message}`);
      }
    }
    store.close();
    markMigrationComplete();
    log.info(`[Migration] Complete! Migrated ${migrated} records`);
    storeProgress({ total, current: migrated, phase: "complete" });
    return done(migrated, errors);
  } catch (error) {
    const message = messageOf(error);
    log.error("[Migration] Migration failed:", message);
    store?.close();
    const prior = readMigrationProgress();
    storeProgress({
      total: prior?.total ?? 0,
      current: migrated,
      phase: "failed",
      error: message,
    });
    return { success: false, recordsMigrated: migrated, errors: [message] };
  }
}
