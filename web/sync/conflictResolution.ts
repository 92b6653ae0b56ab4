/** Resolving recorded conflicts: keep this device's version or the backend's. */
import { failureOf } from "./backendErrors";
import { errorText, logger } from "./logger";
import { hasTable, readyDb } from "./localStore";
import {
  differingFields,
  isPendingRecord,
  LOCAL_ONLY_COLUMNS,
  plural,
  prepareForServer,
  semanticallyEqual,
} from "./queueRules";
import { backendClient, canReachNetwork } from "./supabaseClient";
import { noteLocalChange } from "./backendRows";
import { removeEntriesOfRecord } from "./syncQueue";
import {
  enqueueSyncItem,
  refreshSyncStatus,
  updateRowById,
} from "./syncEngine";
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

const CONFLICTS = "_conflicts";

async function dropConflict(db: LocalDb, c: ConflictRecord): Promise<void> {
  await db.table(CONFLICTS).delete(c.id);
  await removeEntriesOfRecord(db, c.tableName, c.recordId, "conflicted");
}

export async function readConflicts(): Promise<ConflictRecord[]> {
  const db = await readyDb();
  return (await db
    .table<ConflictRecord>(CONFLICTS)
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

/** Most times a kept version is written again when the row changed between read and write. */
const MAX_RESOLVE_WRITES = 3;

/**
 * Keeps one version of a conflicted record. Only the settled fields (those the two versions
 * disagree on) are written, and only over the backend row as just read, so an edit another
 * device made since the conflict was found, to any other field, stays [I10]. "server" needs
 * nothing written: the backend holds it, or something newer. Online, a refused write fails the
 * call (the conflict stays for another try), and a settled field changed on the backend since
 * detection makes the conflict found again instead. Offline, "local" is queued based on the
 * backend's `updated_at` at detection, so a change made there since is found by the queue's check.
 */
export async function resolveConflict(
  id: number | string,
  choice: "local" | "server",
): Promise<void> {
  const supabase = await backendClient();
  const db = await readyDb();
  const c = (await db
    .table<ConflictRecord>(CONFLICTS)
    .get(id)) as ConflictRecord | null;
  if (!c) return;
  const server = versionOf(c.serverVersion);
  const shown = versionOf(c.localVersion);
  const serverUpdatedAt =
    typeof server.updated_at === "string" ? server.updated_at : null;
  const table = c.tableName;
  // This device's version is its local copy while that still waits to be sent: the version
  // the conflict was found with plus every edit made here since. Keeping the older version
  // would go over the user's own later edit of a settled field.
  const local = hasTable(db, table)
    ? ((await db.table(table).get(c.recordId)) as EntityRecord | null)
    : null;
  const mine = isPendingRecord(local) ? local! : shown;
  const store = async (record: EntityRecord | null) => {
    noteLocalChange(table, c.recordId);
    if (!hasTable(db, table)) return;
    if (!record) await db.table(table).delete(c.recordId);
    else
      await db.table(table).put({
        ...record,
        _pendingSync: false,
        _lastSyncedUpdatedAt: record.updated_at,
      });
  };

  noteLocalChange(table, c.recordId);
  if (canReachNetwork()) {
    const sent = prepareForServer(table, mine);
    const localOnly = LOCAL_ONLY_COLUMNS[table] ?? [];
    const settled: EntityRecord = Object.fromEntries(
      conflictFields(shown, server)
        .filter((f) => !localOnly.includes(f))
        .map((f) => [f, sent[f] ?? null]),
    );
    for (let write = 0; ; write++) {
      const read = await supabase
        .from(table)
        .select("*")
        .eq("id", c.recordId)
        .maybeSingle();
      const readFailure = failureOf(read);
      if (readFailure) throw new Error(readFailure.message || "Read failed");
      const current = read.data as EntityRecord | null;
      // Deleted elsewhere since: there is nothing left to keep a version of.
      if (!current) {
        await store(null);
        break;
      }
      if (choice === "server" || Object.keys(settled).length === 0) {
        await store(current);
        break;
      }
      // A settled field changed on the backend since the conflict was found holds a value
      // the user was never shown: keeping this device's version would go over it unasked. The
      // conflict is found again, against the row as it is now, for the user to decide anew.
      const differs = (a: EntityRecord, b: EntityRecord, f: string) =>
        differingFields(a, b, (other) => other !== f).length > 0;
      if (
        Object.keys(settled).some(
          (f) => differs(current, server, f) && differs(current, settled, f),
        )
      ) {
        await db.table(CONFLICTS).delete(c.id);
        await db.table(CONFLICTS).add({
          tableName: table,
          recordId: c.recordId,
          localVersion: mine,
          serverVersion: current,
          detectedAt: new Date().toISOString(),
        });
        await refreshSyncStatus();
        return;
      }
      // A kept local version is a new change: a fresh time lets other devices' pulls see it.
      const patch = { ...settled, updated_at: new Date().toISOString() };
      const { failure, written } = await updateRowById(
        table,
        c.recordId,
        patch,
        current.updated_at ?? null,
      );
      if (failure) throw new Error(failure.message || "Update failed");
      if (written > 0) {
        await store({ ...current, ...patch });
        break;
      }
      if (write + 1 >= MAX_RESOLVE_WRITES)
        throw new Error("Update failed: no row was updated");
    }
  } else if (choice === "local") {
    const chosen = prepareForServer(table, mine);
    chosen.updated_at = new Date().toISOString();
    const queued = {
      ...chosen,
      _pendingSync: true,
      _lastSyncedUpdatedAt: serverUpdatedAt,
    };
    if (hasTable(db, table)) await db.table(table).put(queued);
    await enqueueSyncItem(table, "update", c.recordId, queued);
  } else {
    await store(prepareForServer(table, server));
  }
  await dropConflict(db, c);
  await refreshSyncStatus();
}
