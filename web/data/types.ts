/** A record as the local store gives it back: the entity's fields plus the local flags. */
export type StoredRecord = Record<string, unknown>;

/** Key of a record in any table (text id, autoincrement number, e-mail, url…). */
export type RecordKey = string | number;

export type SyncOperation = "create" | "update" | "delete";
export type SyncEntryStatus = "pending" | "conflicted" | "failed";

/**
 * One entry of the sync queue (`_sync_queue`), the one type for it in the whole page (the
 * sync layer re-exports it). `localId` is assigned by the store.
 */
export interface SyncQueueEntry {
  localId?: number;
  tableName: string;
  operation: SyncOperation;
  recordId: string;
  /** Deep copy of the record when queued; null for deletes. */
  data: (Record<string, unknown> & { id?: string }) | null;
  /** ISO-8601 time the entry was made; the queue is read in this order, then by `localId`. */
  timestamp: string;
  status: SyncEntryStatus;
  retryCount: number;
  lastError: string | null;
  /** The backend `updated_at` the change was based on; basis of conflict detection. */
  lastKnownServerUpdatedAt: string | null;
}

/** Sync metadata of one table (`_sync_meta`). */
export interface SyncMeta {
  tableName: string;
  lastSyncedAt?: string | null;
  syncVersion?: number;
  [field: string]: unknown;
}

/** Criteria of `whereMultiple`: field to value; null or undefined matches a missing or null field. */
export type Criteria = Record<string, unknown>;

export type TransactionMode = "r" | "rw" | "readonly" | "readwrite" | string;
