import { readyDb } from "./localStore";
import { isPendingRecord } from "./queueRules";
import type { EntityRecord } from "./types";

/**
 * Keeps backend rows in the local copy. A record with unsent changes stays as it is [I1];
 * otherwise the row's columns are laid over the stored record, so a read of a few columns
 * does not drop the others. Failures are ignored: the local copy is a cache here.
 */
export async function storeBackendRows(table: string, rows: EntityRecord[]): Promise<void> {
  let db;
  try {
    db = await readyDb();
  } catch {
    return;
  }
  for (const row of rows) {
    if (row.id === undefined || row.id === null) continue;
    try {
      const stored = (await db.table(table).get(row.id)) ?? null;
      if (isPendingRecord(stored)) continue;
      const synced = row.updated_at !== undefined ? { _lastSyncedUpdatedAt: row.updated_at } : {};
      await db.table(table).put({ ...(stored ?? {}), ...row, _pendingSync: false, ...synced });
    } catch {
      /* the next pull brings the row */
    }
  }
}
