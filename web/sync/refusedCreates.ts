/**
 * New records the backend refused because another record holds the same unique key (an
 * artist's name taken by another artist). They are not dropped: the record stays on this
 * device, its create waits in the queue as "failed" with the backend's reason, and the user
 * renames it (then it is sent again) or discards it.
 */
import { noteLocalChange } from "./backendRows";
import { readyDb } from "./localStore";
import { isUniqueKeyRefusal, REPLACED_VERSIONS } from "./queueRules";
import { entriesOfRecord, queueTable } from "./syncQueue";
import { processQueue, refreshSyncStatus } from "./syncEngine";
import type { EntityRecord, SyncQueueEntry } from "./types";

/** The field a rename changes: the one unique keys of user-made records are built on. */
export const RENAMED_FIELD = "name";

/** A queue entry holding such a refused create. */
export function isRefusedCreate(e: SyncQueueEntry): boolean {
  return (
    e.operation === "create" &&
    e.status === "failed" &&
    isUniqueKeyRefusal(e.lastError ?? "")
  );
}

export interface RefusedCreate {
  entry: SyncQueueEntry;
  /** The record as stored on this device (the queued copy when the store has none). */
  record: EntityRecord;
}

export async function readRefusedCreates(): Promise<RefusedCreate[]> {
  const db = await readyDb();
  const failed = await queueTable(db)
    .where("status")
    .equals("failed")
    .toArray();
  const out: RefusedCreate[] = [];
  for (const entry of failed.filter(isRefusedCreate)) {
    const local = (await db
      .table(entry.tableName)
      .get(entry.recordId)
      .catch(() => null)) as EntityRecord | null;
    out.push({ entry, record: local ?? entry.data ?? { id: entry.recordId } });
  }
  return out;
}

/** Renames the record and sends its create again, with every later local change in it. */
export async function renameRefusedRecord(
  localId: number,
  name: string,
): Promise<void> {
  const db = await readyDb();
  const entry = await queueTable(db).get(localId);
  if (!entry) return;
  const local = (await db
    .table(entry.tableName)
    .get(entry.recordId)) as EntityRecord | null;
  const record: EntityRecord = {
    ...(entry.data ?? {}),
    ...(local ?? {}),
    [RENAMED_FIELD]: name,
    updated_at: new Date().toISOString(),
    _pendingSync: true,
  };
  delete record[REPLACED_VERSIONS];
  noteLocalChange(entry.tableName, entry.recordId);
  await db.table(entry.tableName).put(record);
  // Edits queued after the refused create carry the whole record, old name included: sent
  // as they are, they would be refused for the same key and dropped after the create lands.
  // They take the new name before the create is pending again, so that no drain can read the
  // create ready to send beside an edit still holding the old name.
  for (const e of await entriesOfRecord(db, entry.tableName, entry.recordId)) {
    if (e.localId === localId || !e.data || !(RENAMED_FIELD in e.data))
      continue;
    await queueTable(db).update(e.localId, {
      data: { ...e.data, [RENAMED_FIELD]: name },
    });
  }
  await queueTable(db).update(localId, {
    data: record,
    status: "pending",
    retryCount: 0,
    lastError: null,
  });
  await refreshSyncStatus();
  void processQueue();
}

/** Gives the record up: its entries leave the queue and the record leaves this device. */
export async function discardRefusedRecord(localId: number): Promise<void> {
  const db = await readyDb();
  const entry = await queueTable(db).get(localId);
  if (!entry) return;
  for (const e of await entriesOfRecord(db, entry.tableName, entry.recordId)) {
    await queueTable(db).delete(e.localId);
  }
  noteLocalChange(entry.tableName, entry.recordId);
  await db.table(entry.tableName).delete(entry.recordId);
  await refreshSyncStatus();
}
