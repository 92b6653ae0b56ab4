/**
 * One repository per backend table: reads from the local store first, writes to it first,
 * pushes at once when the backend can be reached with a valid session, else queues.
 */
import type { RealtimeChannel } from "@supabase/supabase-js";
import { failureOf, selectFrom, type LooseQuery } from "./backendErrors";
import { browserOnline } from "./forcedOffline";
import { ensureHydrated } from "./hydration";
import { errorText, logger } from "./logger";
import { readyDb } from "./localStore";
import { isPendingRecord, withoutLocalFields } from "./queueRules";
import {
  localCopyWins,
  matchesCriteria,
  parseSort,
  publicRecord,
  sortAndLimit,
  type SortSpec,
} from "./recordQuery";
import { canReachNetwork, ensureValidSession, supabase } from "./supabaseClient";
import { enqueueSyncItem, withColumnStripping } from "./syncEngine";
import type { EntityRecord, LocalDb, SyncQueueEntry } from "./types";

export interface ListOptions {
  filter?: Record<string, unknown>;
  order?: string;
  limit?: number;
  select?: string;
}

export interface EntityRepository {
  list(sortOrOptions?: string | ListOptions, limit?: number): Promise<EntityRecord[]>;
  filter(
    criteria?: Record<string, unknown>,
    sortOrOptions?: string | { select?: string; order?: string },
    limit?: number,
  ): Promise<EntityRecord[]>;
  get(id: string, options?: { select?: string }): Promise<EntityRecord | null>;
  create(record: EntityRecord, options?: CreateOptions): Promise<EntityRecord>;
  bulkCreate(records?: EntityRecord[] | null): Promise<EntityRecord[]>;
  update(id: string, changes: EntityRecord): Promise<EntityRecord>;
  delete(id: string): Promise<void>;
  subscribe(callback: (change: unknown) => void): RealtimeChannel;
}

/** Options of `create`. */
export interface CreateOptions {
  /**
   * When the backend refuses the immediate insert with a unique violation (23505), drop the
   * local copy and reject with that refusal instead of writing over / queueing: for records
   * whose unique key (e.g. an artist's name) another user may already hold, where a queued
   * create would only be discarded by the sync later, after the user was told it worked.
   */
  rejectDuplicate?: boolean;
}

/** The backend's unique-key refusal of a create made with `rejectDuplicate`. */
export class DuplicateRecordError extends Error {
  override readonly name = "DuplicateRecordError";
  readonly code = "23505";
}

function newId(): string {
  return crypto.randomUUID();
}

function backendQuery(
  table: string,
  criteria: Record<string, unknown>,
  select: string | undefined,
  sort: SortSpec | null,
  limit: number | undefined,
): LooseQuery {
  let q = selectFrom(supabase, table, select ?? "*");
  for (const [field, value] of Object.entries(criteria)) {
    q = value === null ? q.is(field, null) : q.eq(field, value);
  }
  if (sort) q = q.order(sort.field, { ascending: !sort.descending });
  if (typeof limit === "number") q = q.limit(limit);
  return q;
}

/** Whether changes of this record still wait in the queue: a new push must not overtake them. */
async function hasQueuedChanges(db: LocalDb, table: string, id: string): Promise<boolean> {
  const entries = (await db
    .table<SyncQueueEntry>("_sync_queue")
    .where({ tableName: table, recordId: id })
    .toArray()) as SyncQueueEntry[];
  return entries.length > 0;
}

async function canPushNow(db: LocalDb, table: string, id: string): Promise<boolean> {
  if (!canReachNetwork()) return false;
  if (await hasQueuedChanges(db, table, id)) return false;
  const session = await ensureValidSession().catch(() => null);
  return !!session;
}

async function storeBackendRow(db: LocalDb, table: string, row: EntityRecord): Promise<void> {
  await db.table(table).put({ ...row, _pendingSync: false, _lastSyncedUpdatedAt: row.updated_at });
}

export function createEntityRepository(table: string): EntityRepository {
  async function openDb(op: string): Promise<LocalDb> {
    const db = await readyDb();
    if (!db.isOpen()) {
      logger.log(`[OfflineDB] Database closed before ${op}(${table}), reopening...`);
      await db.open();
    }
    return db;
  }

  async function liveRecords(db: LocalDb): Promise<EntityRecord[]> {
    return (await db.table(table).toArray()).filter((r) => r._deleted !== true);
  }

  /** Background refresh after a local read: never over a pending record or a queued delete. */
  function backgroundRefresh(criteria: Record<string, unknown>, limit?: number): void {
    void (async () => {
      try {
        const res = await backendQuery(table, criteria, undefined, null, limit);
        if (res.error || !res.data) return;
        const db = await readyDb();
        const deletes = (await db
          .table<SyncQueueEntry>("_sync_queue")
          .where({ tableName: table, operation: "delete", status: "pending" })
          .toArray()) as SyncQueueEntry[];
        const queuedDeletes = new Set(deletes.map((d) => d.recordId));
        for (const row of res.data as unknown as EntityRecord[]) {
          const id = String(row.id);
          if (queuedDeletes.has(id)) continue;
          if (isPendingRecord(await db.table(table).get(id))) continue;
          await storeBackendRow(db, table, row);
        }
      } catch {
        /* a refresh is best effort */
      }
    })();
  }

  async function list(sortOrOptions?: string | ListOptions, limitArg?: number) {
    const opts: ListOptions =
      typeof sortOrOptions === "object" && sortOrOptions !== null
        ? sortOrOptions
        : { order: sortOrOptions, limit: limitArg };
    const sort = parseSort(opts.order);
    const criteria = opts.filter ?? {};
    await ensureHydrated(table);
    try {
      const db = await openDb("list");
      const all = await liveRecords(db);
      const matched = all.filter((r) => matchesCriteria(r, criteria));
      if (!browserOnline()) {
        logger.log(`[OfflineDB] list(${table}) offline: found ${matched.length} records`);
      }
      const out = sortAndLimit(matched, sort, opts.limit).map(publicRecord);
      if (browserOnline()) backgroundRefresh({}, opts.limit);
      return out;
    } catch (e) {
      logger.warn(`[OfflineDB] IndexedDB read failed for ${table}:`, errorText(e));
      if (canReachNetwork()) {
        const res = await backendQuery(table, criteria, opts.select, sort, opts.limit);
        if (res.error) {
          logger.warn(`[OfflineDB] list(${table}) live fetch failed, returning empty:`, res.error.message);
          return [];
        }
        return (res.data ?? []) as unknown as EntityRecord[];
      }
      return [];
    }
  }

  async function filter(
    criteria: Record<string, unknown> = {},
    sortOrOptions?: string | { select?: string; order?: string },
    limit?: number,
  ) {
    const select = typeof sortOrOptions === "object" ? sortOrOptions?.select : undefined;
    const sort = parseSort(typeof sortOrOptions === "string" ? sortOrOptions : sortOrOptions?.order);
    await ensureHydrated(table);
    let local: EntityRecord[];
    let db: LocalDb;
    try {
      db = await openDb("filter");
      local = (await liveRecords(db)).filter((r) => matchesCriteria(r, criteria));
    } catch (e) {
      logger.warn(`[OfflineDB] IndexedDB filter failed for ${table}:`, errorText(e));
      if (canReachNetwork()) {
        const res = await backendQuery(table, criteria, select, sort, limit);
        if (res.error) {
          logger.warn(`[OfflineDB] filter(${table}) fallback failed:`, res.error.message);
          return [];
        }
        return (res.data ?? []) as unknown as EntityRecord[];
      }
      return [];
    }
    const hasVenue = "venue_id" in criteria;
    const online = canReachNetwork();
    if (!online && hasVenue && local.length === 0) {
      logger.warn(`[OfflineDB] ${table} has 0 records offline — sync may not have completed`);
      return [];
    }
    if (online && (hasVenue || table === "tour_dates")) {
      const res = await backendQuery(table, criteria, select, sort, limit);
      if (res.error) {
        logger.warn(`[OfflineDB] Server fetch failed for ${table}, using local:`, res.error.message);
        return sortAndLimit(local, sort, limit).map(publicRecord);
      }
      const rows = (res.data ?? []) as unknown as EntityRecord[];
      if (rows.length === 0) return sortAndLimit(local, sort, limit).map(publicRecord);
      const merged: EntityRecord[] = [];
      const seen = new Set<string>();
      for (const row of rows) {
        const id = String(row.id);
        seen.add(id);
        const copy = await db.table(table).get(id);
        if (localCopyWins(copy)) merged.push(copy as EntityRecord);
        else {
          await storeBackendRow(db, table, row).catch(() => undefined);
          merged.push(row);
        }
      }
      const pendingOnly = local.filter((r) => isPendingRecord(r) && !seen.has(String(r.id)));
      if (pendingOnly.length) {
        logger.log(
          `[OfflineDB] Merging ${pendingOnly.length} pending-sync local rows into ${table} server response`,
        );
      }
      return sortAndLimit([...merged, ...pendingOnly], sort, limit).map(publicRecord);
    }
    if (local.length === 0 && online) {
      logger.log(
        `[OfflineDB] No local results for ${table} with filters ${JSON.stringify(criteria)}, fetching from server...`,
      );
      const res = await backendQuery(table, criteria, select, sort, limit);
      if (res.error) {
        logger.warn(`[OfflineDB] filter(${table}) live fetch failed:`, res.error.message);
        return [];
      }
      const rows = (res.data ?? []) as unknown as EntityRecord[];
      logger.log(`[OfflineDB] Server returned ${rows.length} results for ${table}`);
      for (const row of rows) await storeBackendRow(db, table, row).catch(() => undefined);
      return rows;
    }
    if (online) backgroundRefresh(criteria);
    return sortAndLimit(local, sort, limit).map(publicRecord);
  }

  async function get(id: string, options: { select?: string } = {}) {
    await ensureHydrated(table);
    try {
      const db = await readyDb();
      const local = await db.table(table).get(id);
      if (local) {
        if (browserOnline()) {
          void (async () => {
            const res = await supabase.from(table).select("*").eq("id", id).maybeSingle();
            if (res.error || !res.data) return;
            if (isPendingRecord(await db.table(table).get(id))) return;
            await storeBackendRow(db, table, res.data as EntityRecord);
          })().catch(() => undefined);
        }
        return publicRecord(local);
      }
    } catch (e) {
      logger.warn(`[OfflineDB] IndexedDB get failed for ${table}:`, errorText(e));
    }
    if (!canReachNetwork()) return null;
    const res = await supabase.from(table).select(options.select ?? "*").eq("id", id).single();
    if (res.error) throw res.error;
    const row = res.data as unknown as EntityRecord;
    void readyDb()
      .then((db) => storeBackendRow(db, table, row))
      .catch(() => undefined);
    return row;
  }

  async function create(input: EntityRecord, options: CreateOptions = {}) {
    const now = new Date().toISOString();
    const record: EntityRecord = {
      ...input,
      id: input.id ?? newId(),
      created_at: input.created_at ?? now,
      updated_at: now,
      // Pending until the backend confirms: a refresh or reconcile meanwhile must not touch it.
      _pendingSync: true,
    };
    const id = record.id as string;
    const db = await readyDb();
    try {
      await db.table(table).put(record);
    } catch (e) {
      logger.warn(`[OfflineDB] IndexedDB create failed for ${table}:`, errorText(e));
    }
    if (await canPushNow(db, table, id)) {
      const row = withoutLocalFields(record);
      let failure = await withColumnStripping(table, row, (r) => supabase.from(table).insert(r));
      if (failure?.code === "23505" && options.rejectDuplicate) {
        await db.table(table).delete(id).catch(() => undefined);
        logger.warn(`[OfflineDB] Create of ${table}/${id} refused as a duplicate:`, failure.message);
        throw new DuplicateRecordError(failure.message || "duplicate key value violates unique constraint");
      }
      if (failure?.code === "23505") {
        // The row exists already: write over it, and queue the create if that fails too.
        failure = failureOf(await supabase.from(table).upsert(row));
      }
      if (!failure) {
        await db.table(table).update(id, { _pendingSync: false, _lastSyncedUpdatedAt: record.updated_at });
        logger.log(`[OfflineDB] Immediately synced ${table}/${id} to Supabase`);
        return publicRecord(record);
      }
      logger.warn(`[OfflineDB] Immediate sync failed for ${table}, queuing:`, failure.message);
    }
    await enqueueSyncItem(table, "create", id, record);
    return publicRecord(record);
  }

  async function bulkCreate(records?: EntityRecord[] | null) {
    if (!records || records.length === 0) return [];
    const now = new Date().toISOString();
    const built = records.map((r) => ({
      ...r,
      id: r.id ?? newId(),
      created_at: r.created_at ?? now,
      updated_at: now,
      _pendingSync: true,
    }));
    const db = await readyDb();
    try {
      await db.table(table).bulkPut(built);
    } catch (e) {
      logger.warn(`[OfflineDB] IndexedDB bulkCreate failed for ${table}:`, errorText(e));
    }
    for (const r of built) await enqueueSyncItem(table, "create", r.id as string, r);
    return built.map(publicRecord);
  }

  async function update(id: string, changes: EntityRecord) {
    const db = await readyDb();
    let local: EntityRecord | null = null;
    try {
      local = ((await db.table(table).get(id)) as EntityRecord | null) ?? null;
    } catch {
      local = null;
    }
    const now = new Date().toISOString();
    const merged: EntityRecord = {
      ...(local ?? {}),
      ...changes,
      id,
      updated_at: now,
      _pendingSync: true,
      _lastSyncedUpdatedAt: local?._lastSyncedUpdatedAt ?? local?.updated_at,
    };
    try {
      await db.table(table).put(merged);
    } catch (e) {
      logger.warn(`[OfflineDB] IndexedDB update failed for ${table}:`, errorText(e));
    }
    if (await canPushNow(db, table, id)) {
      const row = withoutLocalFields(merged);
      delete row._deleted;
      const failure = await withColumnStripping(table, row, (r) =>
        supabase.from(table).update(r).eq("id", id),
      );
      if (!failure) {
        await db.table(table).update(id, { _pendingSync: false, _lastSyncedUpdatedAt: now });
        logger.log(`[OfflineDB] Immediately synced update ${table}/${id} to Supabase`);
        return publicRecord(merged);
      }
      logger.warn(`[OfflineDB] Immediate update sync failed for ${table}, queuing:`, failure.message);
    }
    await enqueueSyncItem(table, "update", id, merged);
    return publicRecord(merged);
  }

  async function remove(id: string) {
    const db = await readyDb();
    try {
      await db.table(table).delete(id);
    } catch (e) {
      logger.warn(`[OfflineDB] IndexedDB delete failed for ${table}:`, errorText(e));
    }
    if (await canPushNow(db, table, id)) {
      const failure = failureOf(await supabase.from(table).delete().eq("id", id));
      if (!failure) {
        logger.log(`[OfflineDB] Immediately deleted ${table}/${id} from Supabase`);
        return;
      }
      logger.warn(`[OfflineDB] Immediate delete failed for ${table}, queuing:`, failure.message);
    }
    await enqueueSyncItem(table, "delete", id, null);
  }

  function subscribe(callback: (change: unknown) => void): RealtimeChannel {
    const channel = supabase.channel(`${table}_changes`);
    channel.on(
      "postgres_changes" as never,
      { event: "*", schema: "public", table },
      (payload: { eventType: string; new: EntityRecord; old: EntityRecord }) => {
        void (async () => {
          try {
            const db = await readyDb();
            if (payload.eventType === "DELETE") {
              if (payload.old?.id) await db.table(table).delete(payload.old.id);
            } else if (payload.new?.id) {
              // A pending local edit is newer than anything the feed can bring [I1].
              if (!isPendingRecord(await db.table(table).get(payload.new.id))) {
                await storeBackendRow(db, table, payload.new);
              }
            }
          } catch {
            /* the local copy catches up on the next pull */
          }
          callback(payload);
        })();
      },
    );
    channel.subscribe();
    return channel;
  }

  return { list, filter, get, create, bulkCreate, update, delete: remove, subscribe };
}

