/**
 * The read side of a repository: local store first, then the backend, by the table's read
 * policy (repositoryPolicy.ts). Every backend row it keeps goes through `storeBackendRows`.
 */
import type { RealtimeChannel, SupabaseClient } from "@supabase/supabase-js";
import { selectFrom, type LooseQuery } from "./backendErrors";
import { changedSince, storeBackendRows, withRead } from "./backendRows";
import { browserOnline } from "./forcedOffline";
import { localCopyReady } from "./hydration";
import { errorText, logger } from "./logger";
import { readyDb } from "./localStore";
import { pullSync } from "./pullSync";
import {
  readFirstMatching,
  readMatching,
  tellLocalRowsRefreshed,
} from "./localReads";
import { isPendingRecord } from "./queueRules";
import { afterForegroundReads, foregroundRead } from "./readPriority";
import {
  localCopyWins,
  matchesCriteria,
  parseSort,
  publicRecord,
  sortAndLimit,
  type SortSpec,
} from "./recordQuery";
import {
  emptyOfflineMeansUnsynced,
  readsBackendEveryTime,
} from "./repositoryPolicy";
import { backendClient, canReachNetwork } from "./supabaseClient";
import type { EntityRecord, LocalDb } from "./types";

export interface ListOptions {
  filter?: Record<string, unknown>;
  order?: string;
  limit?: number;
  select?: string;
}

export interface RepositoryReads {
  list(
    sortOrOptions?: string | ListOptions,
    limit?: number,
  ): Promise<EntityRecord[]>;
  filter(
    criteria?: Record<string, unknown>,
    sortOrOptions?: string | { select?: string; order?: string },
    limit?: number,
  ): Promise<EntityRecord[]>;
  get(id: string, options?: { select?: string }): Promise<EntityRecord | null>;
  subscribe(callback: (change: unknown) => void): Promise<RealtimeChannel>;
}

interface Query {
  criteria: Record<string, unknown>;
  select?: string;
  sort: SortSpec | null;
  limit?: number;
}

function backendQuery(
  supabase: SupabaseClient,
  table: string,
  q: Query,
): LooseQuery {
  let query = selectFrom(supabase, table, q.select ?? "*");
  for (const [field, value] of Object.entries(q.criteria)) {
    query = value === null ? query.is(field, null) : query.eq(field, value);
  }
  if (q.sort)
    query = query.order(q.sort.field, { ascending: !q.sort.descending });
  if (typeof q.limit === "number") query = query.limit(q.limit);
  return query;
}

async function openDb(table: string, op: string): Promise<LocalDb> {
  const db = await readyDb();
  if (!db.isOpen()) {
    logger.log(
      `[OfflineDB] Database closed before ${op}(${table}), reopening...`,
    );
    await db.open();
  }
  return db;
}

/**
 * Live local records matching the criteria; fails when the store cannot be read. The store
 * is asked for the matches (bound values, its indexes), not for the whole table. A read of
 * the first `limit` in an order is asked of an ordered index where the table has one (a
 * tour's newest expenses, not all of its thousands); every match is read when the index
 * cannot answer, or when rows the caller does not see (deleted ones) took the places of
 * rows past its edge.
 */
async function localMatches(
  db: LocalDb,
  table: string,
  q: Pick<Query, "criteria" | "sort" | "limit">,
): Promise<EntityRecord[]> {
  const t = db.table(table);
  const live = (rows: EntityRecord[]) =>
    rows.filter((r) => r._deleted !== true && matchesCriteria(r, q.criteria));
  const limit = q.limit;
  if (q.sort && typeof limit === "number" && limit > 0) {
    const first = await readFirstMatching(t, q.criteria, { ...q.sort, limit });
    const kept = first && live(first);
    if (kept && (kept.length >= limit || first.length < limit)) return kept;
  }
  return live(await readMatching(t, table, q.criteria));
}

/** The backend's rows for `q`, or null when it refused (logged under `failure`). */
async function fetchRows(
  table: string,
  q: Query,
  failure: string,
): Promise<EntityRecord[] | null> {
  const res = await backendQuery(await backendClient(), table, q);
  if (res.error) {
    logger.warn(failure, res.error.message);
    return null;
  }
  return (res.data ?? []) as EntityRecord[];
}

/**
 * Stores backend rows under the invariants and answers them as the reader must see them:
 * rows hidden by a queued delete left out, rows with unsent local changes as kept locally.
 */
async function keepRows(
  db: LocalDb,
  table: string,
  rows: EntityRecord[],
  options: Parameters<typeof storeBackendRows>[3],
): Promise<EntityRecord[]> {
  const outcome = await storeBackendRows(db, table, rows, options).catch(
    () => null,
  );
  return rows
    .filter((r) => !outcome?.hidden.has(String(r.id)))
    .map((r) => outcome?.keptLocal.get(String(r.id)) ?? r);
}

/**
 * Background refresh after a local read: stored under the invariants, failures ignored;
 * listeners hear of it when it changed the local copy. A read of the first `limit` rows in
 * an order refreshes those rows, not every row its criteria match: a tour's log of its 500
 * newest expenses would otherwise fetch and compare all of the tour's thousands while the
 * page draws.
 */
function backgroundRefresh(
  table: string,
  criteria: Record<string, unknown>,
  limit?: number,
  sort: SortSpec | null = null,
): void {
  void withRead(async (read) => {
    await afterForegroundReads();
    const res = await backendQuery(await backendClient(), table, {
      criteria,
      sort,
      limit,
    });
    if (res.error || !res.data) return;
    const outcome = await storeBackendRows(
      await readyDb(),
      table,
      res.data as EntityRecord[],
      { read },
    );
    if (outcome.written > 0) tellLocalRowsRefreshed(table);
  }).catch(() => undefined);
}

/** One record by id: the local copy (refreshed in the background) or the backend's, stored. */
async function getOne(
  table: string,
  id: string,
  options: { select?: string } = {},
): Promise<EntityRecord | null> {
  await localCopyReady(table, 1);
  try {
    const db = await readyDb();
    const local = await db.table(table).get(id);
    if (local) {
      if (browserOnline()) {
        void withRead(async (read) => {
          await afterForegroundReads();
          const supabase = await backendClient();
          const res = await supabase
            .from(table)
            .select("*")
            .eq("id", id)
            .maybeSingle();
          if (res.error || !res.data) return;
          await storeBackendRows(db, table, [res.data as EntityRecord], {
            read,
          });
        }).catch(() => undefined);
      }
      return publicRecord(local);
    }
  } catch (e) {
    logger.warn(`[OfflineDB] IndexedDB get failed for ${table}:`, errorText(e));
  }
  if (!canReachNetwork()) return null;
  return withRead(async (read) => {
    const supabase = await backendClient();
    const res = await supabase
      .from(table)
      .select(options.select ?? "*")
      .eq("id", id)
      .single();
    if (res.error) throw res.error;
    const row = res.data as unknown as EntityRecord;
    void readyDb()
      .then((db) => storeBackendRows(db, table, [row], { read }))
      .catch(() => undefined);
    return row;
  });
}

/** The table's realtime changes, stored locally and then given to `callback`. */
async function subscribeTo(
  table: string,
  callback: (change: unknown) => void,
): Promise<RealtimeChannel> {
  const supabase = await backendClient();
  const channel = supabase.channel(`${table}_changes`);
  channel.on(
    "postgres_changes" as never,
    { event: "*", schema: "public", table },
    (payload: { eventType: string; new: EntityRecord; old: EntityRecord }) => {
      void withRead(async (read) => {
        try {
          const db = await readyDb();
          if (payload.eventType === "DELETE") {
            if (payload.old?.id) await db.table(table).delete(payload.old.id);
          } else if (payload.new?.id) {
            await storeBackendRows(db, table, [payload.new], { read });
          }
        } catch {
          /* the local copy catches up on the next pull */
        }
        callback(payload);
      });
    },
  );
  // A join after the first is a channel back from a dropped connection: what changed
  // meanwhile was never sent, so the table is pulled and the listener told to read again.
  let joined = false;
  channel.subscribe((status) => {
    if (status !== "SUBSCRIBED") return;
    if (joined)
      void pullSync(table).finally(() => callback({ eventType: "RESUMED" }));
    joined = true;
  });
  return channel;
}

export function createRepositoryReads(table: string): RepositoryReads {
  /**
   * The backend's answer to a read that was given the local rows at once: stored the way the
   * merge stores it, and local rows the complete answer no longer holds (deleted or moved on
   * the backend, nothing unsent here) taken out. Listeners hear of any change.
   */
  function refreshShown(db: LocalDb, local: EntityRecord[], q: Query): void {
    void withRead(async (read) => {
      await afterForegroundReads();
      const rows = await fetchRows(
        table,
        q,
        `[OfflineDB] Background read of ${table} failed, keeping local:`,
      );
      if (!rows) return;
      const outcome = await storeBackendRows(db, table, rows, {
        read,
        keepEditedLocal: true,
      });
      let changed = outcome.written > 0;
      if (typeof q.limit !== "number" || rows.length < q.limit) {
        const seen = new Set(rows.map((r) => String(r.id)));
        const gone = local.filter(
          (r) =>
            !seen.has(String(r.id)) &&
            !isPendingRecord(r) &&
            !localCopyWins(r) &&
            !changedSince(table, String(r.id), read),
        );
        if (gone.length) {
          await db.table(table).bulkDelete(gone.map((r) => r.id));
          changed = true;
        }
      }
      if (changed) tellLocalRowsRefreshed(table);
    }).catch(() => undefined);
  }

  /**
   * After a failed local read: offline, close and reopen the store and read once more; then
   * the backend's answer when it can be reached. Null when neither could answer.
   */
  async function recover(
    op: "list" | "filter",
    q: Query,
  ): Promise<EntityRecord[] | null> {
    if (!canReachNetwork()) {
      try {
        const db = await readyDb();
        await (db as LocalDb & { close?: () => unknown }).close?.();
        await db.open();
        const again = sortAndLimit(
          await localMatches(db, table, q),
          q.sort,
          q.limit,
        );
        logger.log(
          `[OfflineDB] Recovery read successful: ${again.length} records`,
        );
        return again.map(publicRecord);
      } catch (e) {
        logger.warn(
          `[OfflineDB] Recovery read failed for ${table}:`,
          errorText(e),
        );
      }
    }
    if (!canReachNetwork()) return null;
    return fetchRows(
      table,
      q,
      op === "list"
        ? `[OfflineDB] list(${table}) live fetch failed, returning empty:`
        : `[OfflineDB] filter(${table}) fallback failed:`,
    );
  }

  async function list(sortOrOptions?: string | ListOptions, limitArg?: number) {
    const opts: ListOptions =
      typeof sortOrOptions === "object" && sortOrOptions !== null
        ? sortOrOptions
        : { order: sortOrOptions, limit: limitArg };
    const q: Query = {
      criteria: opts.filter ?? {},
      select: opts.select,
      sort: parseSort(opts.order),
      limit: opts.limit,
    };
    const ready = await localCopyReady(table, q.limit);
    try {
      const db = await openDb(table, "list");
      const matched = await localMatches(db, table, q);
      // While an empty table is first filled, the backend answers a bounded read itself.
      if (!ready && canReachNetwork())
        return await mergedWithBackend(db, matched, q);
      if (!browserOnline()) {
        logger.log(
          `[OfflineDB] list(${table}) offline: found ${matched.length} records`,
        );
      }
      const out = sortAndLimit(matched, q.sort, q.limit).map(publicRecord);
      if (browserOnline()) backgroundRefresh(table, {}, q.limit);
      return out;
    } catch (e) {
      logger.warn(
        `[OfflineDB] IndexedDB read failed for ${table}:`,
        errorText(e),
      );
      return (await recover("list", q)) ?? [];
    }
  }

  /** The backend's answer merged with the local copies that stay, plus pending local rows. */
  async function mergedWithBackend(
    db: LocalDb,
    local: EntityRecord[],
    q: Query,
  ) {
    const keepLocal = () =>
      sortAndLimit(local, q.sort, q.limit).map(publicRecord);
    return withRead(async (read) => {
      const rows = await fetchRows(
        table,
        q,
        `[OfflineDB] Server fetch failed for ${table}, using local:`,
      );
      if (!rows?.length) return keepLocal();
      const merged = await keepRows(db, table, rows, {
        read,
        keepEditedLocal: true,
      });
      const seen = new Set(rows.map((r) => String(r.id)));
      const pendingOnly = local.filter(
        (r) => isPendingRecord(r) && !seen.has(String(r.id)),
      );
      if (pendingOnly.length) {
        logger.log(
          `[OfflineDB] Merging ${pendingOnly.length} pending-sync local rows into ${table} server response`,
        );
      }
      return sortAndLimit([...merged, ...pendingOnly], q.sort, q.limit).map(
        publicRecord,
      );
    });
  }

  /** Nothing local matched: the backend's answer, stored and given. */
  async function fetchMissing(db: LocalDb, q: Query) {
    logger.log(
      `[OfflineDB] No local results for ${table} with filters ${JSON.stringify(q.criteria)}, fetching from server...`,
    );
    return withRead(async (read) => {
      const rows = await fetchRows(
        table,
        q,
        `[OfflineDB] filter(${table}) live fetch failed:`,
      );
      if (!rows) return [];
      logger.log(
        `[OfflineDB] Server returned ${rows.length} results for ${table}`,
      );
      return (await keepRows(db, table, rows, { read })).map(publicRecord);
    });
  }

  async function filter(
    criteria: Record<string, unknown> = {},
    sortOrOptions?: string | { select?: string; order?: string },
    limit?: number,
  ) {
    const q: Query = {
      criteria,
      select:
        typeof sortOrOptions === "object" ? sortOrOptions?.select : undefined,
      sort: parseSort(
        typeof sortOrOptions === "string"
          ? sortOrOptions
          : sortOrOptions?.order,
      ),
      limit,
    };
    const ready = await localCopyReady(table, q.limit);
    let local: EntityRecord[];
    let db: LocalDb;
    try {
      db = await openDb(table, "filter");
      local = await localMatches(db, table, q);
    } catch (e) {
      logger.warn(
        `[OfflineDB] IndexedDB filter failed for ${table}:`,
        errorText(e),
      );
      return (await recover("filter", q)) ?? [];
    }
    const online = canReachNetwork();
    if (!online && emptyOfflineMeansUnsynced(criteria) && local.length === 0) {
      logger.warn(
        `[OfflineDB] ${table} has 0 records offline — sync may not have completed`,
      );
      return [];
    }
    // While an empty table is first filled, the backend answers a bounded read itself.
    if (online && !ready) return mergedWithBackend(db, local, q);
    if (online && readsBackendEveryTime(table, criteria)) {
      if (local.length === 0) return mergedWithBackend(db, local, q);
      // The local rows are shown at once; the backend's answer follows in the background.
      refreshShown(db, local, q);
      return sortAndLimit(local, q.sort, q.limit).map(publicRecord);
    }
    if (online && local.length === 0) return fetchMissing(db, q);
    if (online)
      backgroundRefresh(
        table,
        criteria,
        q.sort ? q.limit : undefined,
        q.sort ? q.sort : null,
      );
    return sortAndLimit(local, q.sort, q.limit).map(publicRecord);
  }

  return {
    list: (...args) => foregroundRead(() => list(...args)),
    filter: (...args) => foregroundRead(() => filter(...args)),
    get: (...args) => foregroundRead(() => getOne(table, ...args)),
    subscribe: (callback) => subscribeTo(table, callback),
  };
}
