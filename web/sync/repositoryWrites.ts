/**
 * The write side of a repository: local store first, then the backend at once when it can
 * be reached with a valid session and no earlier change of the record waits (for a bulk create,
 * no pending change of any record), else the queue.
 * A record's pushes go one after the other, in the order of its local writes.
 */
import { failureOf } from "./backendErrors";
import {
  beginRead,
  noteLocalChange,
  whileDeleting,
  type ReadTicket,
} from "./backendRows";
import { errorText, logger } from "./logger";
import { readyDb } from "./localStore";
import { withoutLocalFields } from "./queueRules";
import { publicRecord } from "./recordQuery";
import {
  backendClient,
  canReachNetwork,
  ensureValidSession,
} from "./supabaseClient";
import {
  enqueueSyncItem,
  enqueueSyncItems,
  insertCreatesNow,
  recordConfirmed,
  updateRowById,
  withColumnStripping,
} from "./syncEngine";
import { hasQueuedChanges } from "./syncQueue";
import type { EntityRecord, LocalDb } from "./types";

/** Options of `create`. */
export interface CreateOptions {
  /**
   * When the backend refuses the immediate insert with a unique violation (23505), drop the
   * local copy and reject with that refusal instead of writing over / queueing: for records
   * whose unique key (e.g. an artist's name) another user may already hold, where a queued
   * create would only be refused by the sync later, after the user was told it worked.
   */
  rejectDuplicate?: boolean;
}

/** The backend's unique-key refusal of a create made with `rejectDuplicate`. */
export class DuplicateRecordError extends Error {
  override readonly name = "DuplicateRecordError";
  readonly code = "23505";
}

export interface RepositoryWrites {
  create(record: EntityRecord, options?: CreateOptions): Promise<EntityRecord>;
  bulkCreate(records?: EntityRecord[] | null): Promise<EntityRecord[]>;
  update(id: string, changes: EntityRecord): Promise<EntityRecord>;
  delete(id: string): Promise<void>;
}

async function canPushNow(
  db: LocalDb,
  table: string,
  id: string,
): Promise<boolean> {
  if (!canReachNetwork()) return false;
  // A new push must not overtake changes of the record that still wait in the queue.
  if (await hasQueuedChanges(db, table, id)) return false;
  const session = await ensureValidSession().catch(() => null);
  return !!session;
}

/** Marks a record written locally; the note comes first, so no read older than it lands [I8]. */
async function writeLocal(
  table: string,
  id: string,
  write: () => Promise<unknown>,
  what: string,
) {
  noteLocalChange(table, id);
  try {
    await write();
  } catch (e) {
    logger.warn(
      `[OfflineDB] IndexedDB ${what} failed for ${table}:`,
      errorText(e),
    );
  }
}

/** Per record: the end of its chain of pushes, and how many pushes the chain still holds. */
const pushChains = new Map<string, { tail: Promise<void>; count: number }>();
const chainKey = (table: string, id: string) => `${table}/${id}`;

/**
 * Runs a record's push once every push of that record begun before it is over. A push sends
 * the whole stored record: one that overtook an earlier push still on its way would be
 * overwritten by the earlier, older figures when they land.
 */
function inPushOrder<T>(
  table: string,
  id: string,
  push: () => Promise<T>,
): Promise<T> {
  const key = chainKey(table, id);
  const chain = pushChains.get(key) ?? { tail: Promise.resolve(), count: 0 };
  pushChains.set(key, chain);
  chain.count++;
  const run = chain.tail.then(push);
  const settled = () => {
    if (--chain.count === 0) pushChains.delete(key);
  };
  chain.tail = run.then(settled, settled);
  return run;
}

/** After the backend confirmed a push begun at `pushBegan`: the local copy is what it holds. */
function recordPushed(
  db: LocalDb,
  table: string,
  id: string,
  updatedAt: unknown,
  pushBegan: ReadTicket,
  serverRow?: EntityRecord | null,
) {
  return recordConfirmed(db, table, id, {
    lastSynced: updatedAt,
    pushBegan,
    serverRow,
    // A later edit still waiting in this record's chain of pushes.
    laterChanges: async () => () =>
      (pushChains.get(chainKey(table, id))?.count ?? 0) > 1,
  });
}

export function createRepositoryWrites(table: string): RepositoryWrites {
  async function create(input: EntityRecord, options: CreateOptions = {}) {
    const now = new Date().toISOString();
    const record: EntityRecord = {
      ...input,
      id: input.id ?? crypto.randomUUID(),
      created_at: input.created_at ?? now,
      updated_at: now,
      // Pending until the backend confirms: a refresh or reconcile meanwhile must not touch it.
      _pendingSync: true,
    };
    const id = record.id as string;
    const db = await readyDb();
    await writeLocal(table, id, () => db.table(table).put(record), "create");
    return inPushOrder(table, id, () => pushCreate(db, record, options));
  }

  async function pushCreate(
    db: LocalDb,
    record: EntityRecord,
    options: CreateOptions,
  ) {
    const id = record.id as string;
    if (await canPushNow(db, table, id)) {
      const began = beginRead();
      const supabase = await backendClient();
      const row = withoutLocalFields(record);
      let failure = await withColumnStripping(table, row, (r) =>
        supabase.from(table).insert(r),
      );
      if (failure?.code === "23505" && options.rejectDuplicate) {
        await db
          .table(table)
          .delete(id)
          .catch(() => undefined);
        logger.warn(
          `[OfflineDB] Create of ${table}/${id} refused as a duplicate:`,
          failure.message,
        );
        throw new DuplicateRecordError(
          failure.message || "duplicate key value violates unique constraint",
        );
      }
      if (failure?.code === "23505") {
        // The row exists already: write over it, and queue the create if that fails too.
        failure = failureOf(await supabase.from(table).upsert(row));
      }
      if (!failure) {
        await recordPushed(db, table, id, record.updated_at, began);
        logger.log(`[OfflineDB] Immediately synced ${table}/${id} to Supabase`);
        return publicRecord(record);
      }
      logger.warn(
        `[OfflineDB] Immediate sync failed for ${table}, queuing:`,
        failure.message,
      );
    }
    await enqueueSyncItem(table, "create", id, record);
    return publicRecord(record);
  }

  async function bulkCreate(records?: EntityRecord[] | null) {
    if (!records || records.length === 0) return [];
    const now = new Date().toISOString();
    const built = records.map((r) => ({
      ...r,
      id: r.id ?? crypto.randomUUID(),
      created_at: r.created_at ?? now,
      updated_at: now,
      _pendingSync: true,
    }));
    const db = await readyDb();
    for (const r of built) noteLocalChange(table, r.id);
    // The insert leaves while the records are stored locally, not after.
    const stored = writeLocal(
      table,
      built[0]!.id,
      () => db.table(table).bulkPut(built),
      "bulkCreate",
    );
    const sent = await insertCreatesNow(db, table, built, stored);
    await stored;
    if (sent) return built.map(publicRecord);
    // Queued whole before the drain starts, so it goes as one insert.
    await enqueueSyncItems(table, "create", built);
    return built.map(publicRecord);
  }

  async function update(id: string, changes: EntityRecord) {
    const db = await readyDb();
    const now = new Date().toISOString();
    const edited = (local: EntityRecord | null): EntityRecord => ({
      ...(local ?? {}),
      ...changes,
      id,
      updated_at: now,
      _pendingSync: true,
      _lastSyncedUpdatedAt: local?._lastSyncedUpdatedAt ?? local?.updated_at,
    });
    let merged = edited(null);
    // Read and written back in one step: a push confirmed in between would otherwise have its
    // sync time written over with the older one, and this change taken for a conflict.
    await writeLocal(
      table,
      id,
      async () => {
        const found = await db.table(table).update(id, (record) => {
          merged = edited(record);
          Object.assign(record, merged);
        });
        if (!found) await db.table(table).put(merged);
      },
      "update",
    );
    return inPushOrder(table, id, () => pushUpdate(db, id, merged, changes));
  }

  async function pushUpdate(
    db: LocalDb,
    id: string,
    merged: EntityRecord,
    changes: EntityRecord,
  ) {
    if (await canPushNow(db, table, id)) {
      const began = beginRead();
      // Only the fields changed: this write is not checked against the backend's version, so
      // a field left as this device last saw it would go over a newer edit of it [I11].
      const row = withoutLocalFields({
        ...changes,
        id,
        updated_at: merged.updated_at,
      });
      delete row._deleted;
      const { failure, written, updated } = await updateRowById(table, id, row);
      // No changed row is no write (row rules refuse by leaving the row out): the queue
      // sends it again and settles a refusal there.
      if (!failure && written > 0) {
        await recordPushed(db, table, id, merged.updated_at, began, updated);
        logger.log(
          `[OfflineDB] Immediately synced update ${table}/${id} to Supabase`,
        );
        return publicRecord(merged);
      }
      logger.warn(
        `[OfflineDB] Immediate update sync failed for ${table}, queuing:`,
        failure?.message ?? "no row was updated",
      );
    }
    await enqueueSyncItem(table, "update", id, merged);
    return publicRecord(merged);
  }

  async function remove(id: string) {
    const db = await readyDb();
    // From the local delete until the queue holds it or the backend confirmed it.
    await whileDeleting(table, id, async () => {
      await writeLocal(table, id, () => db.table(table).delete(id), "delete");
      await inPushOrder(table, id, () => pushDelete(db, id));
    });
  }

  async function pushDelete(db: LocalDb, id: string) {
    if (await canPushNow(db, table, id)) {
      const supabase = await backendClient();
      const failure = failureOf(
        await supabase.from(table).delete().eq("id", id),
      );
      if (!failure) {
        noteLocalChange(table, id);
        logger.log(
          `[OfflineDB] Immediately deleted ${table}/${id} from Supabase`,
        );
        return;
      }
      logger.warn(
        `[OfflineDB] Immediate delete failed for ${table}, queuing:`,
        failure.message,
      );
    }
    await enqueueSyncItem(table, "delete", id, null);
  }

  return { create, bulkCreate, update, delete: remove };
}
