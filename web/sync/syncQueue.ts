/**
 * The sync queue's entries as this layer reads and writes them (`_sync_queue` through the
 * store's facade). Everything that looks into the queue goes through here.
 */
import type { LocalDb, SyncQueueEntry } from "./types";

export const QUEUE_TABLE = "_sync_queue";

export function queueTable(db: LocalDb) {
  return db.table<SyncQueueEntry>(QUEUE_TABLE);
}

/** Every entry of one record, whatever its status. */
export async function entriesOfRecord(
  db: LocalDb,
  table: string,
  id: string,
): Promise<SyncQueueEntry[]> {
  return (await queueTable(db)
    .where({ tableName: table, recordId: id })
    .toArray()) as SyncQueueEntry[];
}

/** Whether changes of this record still wait in the queue: a new push must not overtake them. */
export async function hasQueuedChanges(
  db: LocalDb,
  table: string,
  id: string,
): Promise<boolean> {
  return (await entriesOfRecord(db, table, id)).length > 0;
}

/** Ids of the table's records with a delete in the queue, whatever its status [I7]. */
export async function queuedDeleteIds(
  db: LocalDb,
  table: string,
): Promise<Set<string>> {
  const entries = (await queueTable(db)
    .where({ tableName: table, operation: "delete" })
    .toArray()) as SyncQueueEntry[];
  return new Set(entries.map((e) => e.recordId));
}

/** Removes the record's entries of one status (e.g. its "conflicted" ones once resolved). */
export async function removeEntriesOfRecord(
  db: LocalDb,
  table: string,
  id: string,
  status: SyncQueueEntry["status"],
): Promise<void> {
  await queueTable(db)
    .where({ tableName: table, recordId: id, status })
    .delete();
}

/** Every entry of a status becomes pending again with a fresh attempt count; gives how many. */
export async function resetToPending(
  db: LocalDb,
  status: SyncQueueEntry["status"],
): Promise<number> {
  const q = queueTable(db);
  const entries = await q.where("status").equals(status).toArray();
  for (const e of entries)
    await q.update(e.localId, {
      status: "pending",
      retryCount: 0,
      lastError: null,
    });
  return entries.length;
}
