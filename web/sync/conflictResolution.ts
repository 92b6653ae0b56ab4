/** Resolving recorded conflicts: keep this device's version or the backend's. */
import { failureOf } from "./backendErrors";
import { errorText, logger } from "./logger";
import { hasTable, readyDb } from "./localStore";
import {
  differingFields,
  plural,
  prepareForServer,
  semanticallyEqual,
} from "./queueRules";
import { backendClient, canReachNetwork } from "./supabaseClient";
import { noteLocalChange } from "./backendRows";
import { removeEntriesOfRecord } from "./syncQueue";
import { enqueueSyncItem, refreshSyncStatus } from "./syncEngine";
import type { ConflictRecord, EntityRecord, LocalDb } from "./types";

/** A stored version as a record; text that does not parse becomes `{ _raw }`. */
export function versionOf(v: ConflictRecord["localVersion"]): EntityRecord {
  if (v && typeof v === "object") return v;
  if (typeof v === "string") {
    try {
      const parsed = JSON.parse(v) as unknown;
      if (parsed && typeof parsed === "object") return parsed as EntityRecord;
    } catch {
      /* fall through */
    }
    return { _raw: v };
  }
  return {};
}

/** Fields shown in a conflict card: those whose normalised values differ, alphabetically. */
export function conflictFields(
  local: EntityRecord,
  server: EntityRecord,
): string[] {
  return differingFields(local, server, (f) => /^\d+$/.test(f));
}

async function dropConflict(db: LocalDb, c: ConflictRecord): Promise<void> {
  await db.table("_conflicts").delete(c.id);
  await removeEntriesOfRecord(db, c.tableName, c.recordId, "conflicted");
}

export async function readConflicts(): Promise<ConflictRecord[]> {
  const db = await readyDb();
  return (await db
    .table<ConflictRecord>("_conflicts")
    .toArray()) as ConflictRecord[];
}

/** Removes conflicts whose two versions say the same thing; gives how many went. */
export async function autoCleanSpurious(
  conflicts: ConflictRecord[],
): Promise<number> {
  const db = await readyDb();
  let cleaned = 0;
  for (const c of conflicts) {
    const local = versionOf(c.localVersion);
    const server = versionOf(c.serverVersion);
    if (!semanticallyEqual(local, server)) continue;
    try {
      await dropConflict(db, c);
      if (typeof server.updated_at === "string" && hasTable(db, c.tableName)) {
        await db.table(c.tableName).update(c.recordId, {
          _pendingSync: false,
          _lastSyncedUpdatedAt: server.updated_at,
        });
      }
      cleaned++;
    } catch (e) {
      logger.warn(
        "[ConflictResolver] Could not auto-clean spurious conflict:",
        errorText(e),
      );
    }
  }
  if (cleaned) {
    await refreshSyncStatus();
    logger.log(
      `[ConflictResolver] Auto-cleaned ${cleaned} spurious ${plural(cleaned, "conflict", "conflicts")}`,
    );
  }
  return cleaned;
}

/**
 * Keeps one version of a conflicted record. Online, the version is pushed at once and a
 * refused push fails the call (the conflict stays for another try). Offline, "local" is
 * queued based on the backend's current `updated_at`, so it is not taken for the same
 * conflict again; "server" needs nothing sent.
 */
export async function resolveConflict(
  id: number | string,
  choice: "local" | "server",
): Promise<void> {
  const supabase = await backendClient();
  const db = await readyDb();
  const c = (await db
    .table<ConflictRecord>("_conflicts")
    .get(id)) as ConflictRecord | null;
  if (!c) return;
  const server = versionOf(c.serverVersion);
  const chosen = prepareForServer(
    c.tableName,
    choice === "local" ? versionOf(c.localVersion) : server,
  );
  // A kept local version is a new change: a fresh time lets other devices' pulls see it.
  if (choice === "local") chosen.updated_at = new Date().toISOString();
  const serverUpdatedAt =
    typeof server.updated_at === "string" ? server.updated_at : null;

  noteLocalChange(c.tableName, c.recordId);
  if (canReachNetwork()) {
    const res = await supabase
      .from(c.tableName)
      .update(chosen)
      .eq("id", c.recordId);
    const failure = failureOf(res);
    if (failure) throw new Error(failure.message || "Update failed");
    noteLocalChange(c.tableName, c.recordId);
    await db.table(c.tableName).put({
      ...chosen,
      _pendingSync: false,
      _lastSyncedUpdatedAt: chosen.updated_at,
    });
  } else if (choice === "local") {
    const queued = {
      ...chosen,
      _pendingSync: true,
      _lastSyncedUpdatedAt: serverUpdatedAt,
    };
    await db.table(c.tableName).put(queued);
    await enqueueSyncItem(c.tableName, "update", c.recordId, queued);
  } else {
    await db.table(c.tableName).put({
      ...chosen,
      _pendingSync: false,
      _lastSyncedUpdatedAt: chosen.updated_at,
    });
  }
  await dropConflict(db, c);
  await refreshSyncStatus();
}
