import { log, messageOf } from "./logger";
import { db, ensureDbReady } from "./offlineDb";
import { mobileShell } from "./platform";
import type { StoredRecord } from "./types";

/**
 * A small snapshot of the tables the app needs to start (who the user is, their artists
 * and tours), kept in the mobile shell's preferences so a phone that lost its store can
 * start offline. In the desktop host there is no preferences service: backing up does
 * nothing, loading gives null and restoring finds no backup. Never fails its callers.
 */

export const BOOTSTRAP_BACKUP_KEY = "quelvar_bootstrap_backup_v1";

export const BOOTSTRAP_TABLES: Readonly<Record<string, readonly string[]>> =
  Object.freeze({
    profiles: [
      "id",
      "email",
      "full_name",
      "role",
      "profile_image_url",
      "current_timezone",
    ],
    artists: [
      "id",
      "name",
      "owner_email",
      "logo_url",
      "is_deleted",
      "deleted_at",
    ],
    artist_members: [
      "id",
      "artist_id",
      "user_id",
      "role",
      "permission_level",
      "email",
    ],
    artist_permissions: ["id", "artist_id", "user_id", "module", "permission"],
    tours: [
      "id",
      "name",
      "artist_id",
      "artist_name",
      "start_date",
      "end_date",
      "is_archived",
      "is_deleted",
    ],
    tour_dates: [
      "id",
      "tour_id",
      "name",
      "city",
      "country",
      "date",
      "day_type",
      "venue_type",
    ],
  });

export interface BootstrapSnapshot {
  savedAt: number;
  version: 1;
  tables: Record<string, StoredRecord[]>;
}

interface Preferences {
  get(options: { key: string }): Promise<{ value: string | null }>;
  set(options: { key: string; value: string }): Promise<void>;
}

function preferences(): Preferences | null {
  const p = mobileShell()?.Plugins?.Preferences as Preferences | undefined;
  return p && typeof p.get === "function" && typeof p.set === "function"
    ? p
    : null;
}

type Table = {
  toArray(): Promise<StoredRecord[]>;
  count(): Promise<number>;
  bulkPut(rows: StoredRecord[]): Promise<unknown>;
};

function table(name: string): Table | null {
  return name in db ? (db as unknown as Record<string, Table>)[name]! : null;
}

function keep(
  record: StoredRecord,
  fields: readonly string[] | undefined,
): StoredRecord {
  if (!fields) return { ...record };
  const out: StoredRecord = {};
  for (const f of fields) if (f in record) out[f] = record[f];
  return out;
}

export async function backupBootstrap(): Promise<void> {
  const prefs = preferences();
  if (!prefs) return;
  try {
    await ensureDbReady();
    const tables: Record<string, StoredRecord[]> = {};
    let rows = 0;
    for (const [name, fields] of Object.entries(BOOTSTRAP_TABLES)) {
      const t = table(name);
      if (!t) continue;
      try {
        tables[name] = (await t.toArray())
          .filter((r) => !r._deleted)
          .map((r) => keep(r, fields));
      } catch {
        tables[name] = [];
      }
      rows += tables[name]!.length;
    }
    if (rows === 0) return;
    const snapshot: BootstrapSnapshot = {
      savedAt: Date.now(),
      version: 1,
      tables,
    };
    await prefs.set({
      key: BOOTSTRAP_BACKUP_KEY,
      value: JSON.stringify(snapshot),
    });
    log.info(`[BootstrapBackup] Snapshot saved: ${rows} rows across 6 tables`);
  } catch (error) {
    log.warn("[BootstrapBackup] Backup failed:", messageOf(error));
  }
}

export async function loadBootstrapBackup(): Promise<BootstrapSnapshot | null> {
  const prefs = preferences();
  if (!prefs) return null;
  try {
    const { value } = await prefs.get({ key: BOOTSTRAP_BACKUP_KEY });
    if (!value) return null;
    const parsed = JSON.parse(value) as BootstrapSnapshot;
    return parsed && typeof parsed === "object" && parsed.tables
      ? parsed
      : null;
  } catch (error) {
    log.warn("[BootstrapBackup] Load failed:", messageOf(error));
    return null;
  }
}

async function countTables(): Promise<Record<string, number>> {
  const counts: Record<string, number> = {};
  for (const name of Object.keys(BOOTSTRAP_TABLES)) {
    try {
      counts[name] = (await table(name)?.count()) ?? 0;
    } catch {
      counts[name] = 0;
    }
  }
  return counts;
}

export type RestoreOutcome =
  | {
      restored: true;
      counts: Record<string, number>;
      restoredCounts: Record<string, number>;
      savedAt: number;
    }
  | {
      restored: false;
      reason: "critical_tables_populated" | "no_backup";
      counts: Record<string, number>;
    }
  | { restored: false; reason: "error"; error: string };

export async function restoreBootstrapIfMissing(): Promise<RestoreOutcome> {
  try {
    await ensureDbReady();
    const counts = await countTables();
    if ((counts.artists ?? 0) > 0 && (counts.tours ?? 0) > 0) {
      return { restored: false, reason: "critical_tables_populated", counts };
    }
    const snapshot = await loadBootstrapBackup();
    if (!snapshot) return { restored: false, reason: "no_backup", counts };
    const restoredCounts: Record<string, number> = {};
    let total = 0;
    for (const [name, rows] of Object.entries(snapshot.tables)) {
      const t = table(name);
      if (!t || !Array.isArray(rows) || !(name in BOOTSTRAP_TABLES)) continue;
      try {
        await t.bulkPut(rows);
        restoredCounts[name] = rows.length;
        total += rows.length;
      } catch (error) {
        log.warn(`[BootstrapBackup] Restore ${name} failed:`, messageOf(error));
      }
    }
    log.info(
      `[BootstrapBackup] Restored ${total} rows from Preferences backup (saved ${new Date(snapshot.savedAt).toISOString()})`,
    );
    return {
      restored: true,
      counts,
      restoredCounts,
      savedAt: snapshot.savedAt,
    };
  } catch (error) {
    log.warn("[BootstrapBackup] Restore failed:", messageOf(error));
    return { restored: false, reason: "error", error: messageOf(error) };
  }
}

export async function logCacheDiagnostic(): Promise<Record<
  string,
  number | string
> | null> {
  try {
    await ensureDbReady();
    const counts: Record<string, number | string> = {};
    for (const name of Object.keys(BOOTSTRAP_TABLES)) {
      const t = table(name);
      if (!t) {
        counts[name] = "no-table";
        continue;
      }
      try {
        counts[name] = await t.count();
      } catch (error) {
        counts[name] = `err: ${messageOf(error)}`;
      }
    }
    log.info("[CacheDiagnostic]", JSON.stringify(counts));
    return counts;
  } catch (error) {
    log.warn("[CacheDiagnostic] Failed:", messageOf(error));
    return null;
  }
}

/** Asks the browser to keep this page's storage; null when it cannot be asked. No time limit. */
export async function requestPersistentStorage(): Promise<boolean | null> {
  const storage =
    typeof navigator !== "undefined" ? navigator.storage : undefined;
  if (!storage || typeof storage.persist !== "function") return null;
  try {
    if (
      typeof storage.persisted === "function" &&
      (await storage.persisted())
    ) {
      log.info("[BootstrapBackup] Storage already marked persistent");
      return true;
    }
    const answer = await storage.persist();
    log.info(`[BootstrapBackup] navigator.storage.persist() -> ${answer}`);
    return answer;
  } catch (error) {
    log.warn("[BootstrapBackup] persist() failed:", messageOf(error));
    return null;
  }
}
