/**
 * Bringing backend rows into the local store: per-table pull by watermark, full table
 * fetch, deletion reconcile. None of these replaces a pending local record [I1].
 */
import { failureOf, selectFrom, type LooseQuery } from "./backendErrors";
import { errorText, logger } from "./logger";
import { hasTable, readyDb } from "./localStore";
import {
  beginRead,
  changedSince,
  storeBackendRows,
  type ReadTicket,
} from "./backendRows";
import { isPendingRecord } from "./queueRules";
import { backendClient } from "./supabaseClient";
import { browserOnline } from "./forcedOffline";
import { ENTITY_TABLES } from "./entities";
import type { EntityRecord, LocalDb } from "./types";

export const ARTIST_BASED = ["crew_members", "rider_packs", "artist_contacts"];
/**
 * Tables whose local rows the backend no longer has are removed after a pull: every table a
 * user can delete from (a record deleted on another device must not stay on this one).
 */
export const RECONCILED: readonly string[] = [
  ...new Set(Object.values(ENTITY_TABLES)),
];
/** Rows asked per request when reading a whole result; the backend may cap a page lower. */
export const PAGE_SIZE = 1000;
/** The most ids a reconcile will read before it gives up (a safety bound, not a cap). */
export const RECONCILE_MAX_IDS = 50_000;

type Query = LooseQuery;

export interface PagedResult {
  rows: EntityRecord[];
  /** When the first page was asked for: the age of every row in `rows` [I8]. */
  read: ReadTicket;
  /** True only when every page was read; a failure or the bound leaves it false [I5]. */
  complete: boolean;
  error: { message: string; code?: string } | null;
}

/**
 * Reads every row of a query page by page (ordered by id so pages do not overlap), until a
 * page comes back empty. A short page is not trusted as the end: the backend may cap the
 * number of rows it answers below what was asked.
 */
export async function fetchAllRows(
  build: () => Query,
  options: { pageSize?: number; maxRows?: number } = {},
): Promise<PagedResult> {
  const pageSize = options.pageSize ?? PAGE_SIZE;
  const maxRows = options.maxRows ?? Number.POSITIVE_INFINITY;
  const rows: EntityRecord[] = [];
  const read = beginRead();
  for (let from = 0; ;) {
    const res = await build()
      .order("id", { ascending: true })
      .range(from, from + pageSize - 1);
    const failure = failureOf(res);
    if (failure) return { rows, read, complete: false, error: failure };
    const page = (res.data ?? []) as unknown as EntityRecord[];
    if (page.length === 0) return { rows, read, complete: true, error: null };
    rows.push(...page);
    from += page.length;
    if (rows.length >= maxRows)
      return { rows, read, complete: false, error: null };
  }
}

/** Stores a read's rows under the invariants; gives how many were stored and kept back. */
export async function storeRead(
  db: LocalDb,
  table: string,
  result: Pick<PagedResult, "rows" | "read">,
): Promise<{ stored: number; skipped: number }> {
  const outcome = await storeBackendRows(db, table, result.rows, {
    read: result.read,
  });
  return {
    stored: outcome.stored.length,
    skipped: result.rows.length - outcome.stored.length,
  };
}

function missingTable(e: { message?: string; code?: string } | null): boolean {
  return (
    !!e &&
    (e.code === "PGRST205" ||
      (e.message ?? "").includes("Could not find the table"))
  );
}

/** The incremental pull of one table. Never fails. */
export async function pullSync(table: string): Promise<void> {
  try {
    const supabase = await backendClient();
    if (!browserOnline()) return;
    if (ARTIST_BASED.includes(table)) return;
    const db = await readyDb();
    if (!hasTable(db, table)) return;
    const meta = (await db.table("_sync_meta").get(table)) as {
      lastSyncedAt?: string;
    } | null;
    const watermark = meta?.lastSyncedAt ?? null;
    // Taken before the query: rows changed while it runs are caught by the next pull.
    const startedAt = new Date().toISOString();
    let result = await fetchAllRows(() => {
      const q = selectFrom(supabase, table);
      return watermark ? q.gt("updated_at", watermark) : q;
    });
    if (missingTable(result.error)) {
      logger.log(
        `[SyncEngine] Table ${table} does not exist in database, skipping pull sync`,
      );
      return;
    }
    if (result.error && (result.error.message ?? "").includes("updated_at")) {
      result = await fetchAllRows(() => selectFrom(supabase, table));
    }
    if (result.error) throw result.error;
    await storeRead(db, table, result);
    if (result.complete)
      await db
        .table("_sync_meta")
        .put({ tableName: table, lastSyncedAt: startedAt });
    if (RECONCILED.includes(table)) {
      try {
        await reconcileDeletions(table);
      } catch (e) {
        logger.warn(
          `[SyncEngine] Deletion reconcile failed for ${table}:`,
          errorText(e),
        );
      }
    }
  } catch (e) {
    logger.warn(`[SyncEngine] Pull sync failed for ${table}:`, errorText(e));
  }
}

/** The full fetch of one table. Never fails. */
export async function hydrateTable(table: string): Promise<void> {
  try {
    const supabase = await backendClient();
    if (ARTIST_BASED.includes(table)) {
      logger.log(
        `[SyncEngine] Skipping direct hydration for ${table} - requires artist-based sync`,
      );
      return;
    }
    const db = await readyDb();
    const startedAt = new Date().toISOString();
    const result = await fetchAllRows(() => selectFrom(supabase, table));
    if (missingTable(result.error)) {
      logger.log(
        `[SyncEngine] Table ${table} does not exist in database, skipping`,
      );
      return;
    }
    if (result.error) throw result.error;
    await storeRead(db, table, result);
    if (result.complete)
      await db
        .table("_sync_meta")
        .put({ tableName: table, lastSyncedAt: startedAt });
  } catch (e) {
    logger.warn(`[SyncEngine] Hydration failed for ${table}:`, errorText(e));
  }
}

/** Soft-deletes local rows the backend no longer has, only on a complete id list [I5]. */
export async function reconcileDeletions(table: string): Promise<void> {
  const supabase = await backendClient();
  const result = await fetchAllRows(() => selectFrom(supabase, table, "id"), {
    maxRows: RECONCILE_MAX_IDS,
  });
  if (missingTable(result.error)) return;
  if (result.error) {
    logger.warn(
      `[SyncEngine] Skipping deletion reconcile for ${table}:`,
      result.error.message,
    );
    return;
  }
  if (!result.complete) {
    logger.warn(
      `[SyncEngine] Skipping deletion reconcile for ${table}: id list incomplete`,
    );
    return;
  }
  const db = await readyDb();
  await removeOrphans(db, table, await db.table(table).toArray(), result);
}

/**
 * Soft-deletes those of `local` the complete read `result` did not give: rows of the scope the
 * read covered that the backend no longer has. Pending records and records written here since
 * the read began stay. A read of a whole table is `guarded`: nothing goes when it gave nothing
 * or would take more than half, as that points to a sign-in or row-rule mismatch. A read scoped
 * to parents the backend has just shown this user needs no such guard: what it lacks is gone.
 */
export async function removeOrphans(
  db: LocalDb,
  table: string,
  local: EntityRecord[],
  result: Pick<PagedResult, "rows" | "read">,
  guarded = true,
): Promise<void> {
  if (local.length === 0) return;
  if (guarded && result.rows.length === 0) {
    logger.warn(
      `[SyncEngine] Deletion reconcile ${table}: server returned 0 rows but local has ${local.length}; skipping to avoid wipe`,
    );
    return;
  }
  const serverIds = new Set(result.rows.map((r) => String(r.id)));
  // A record written here after the id list was read may simply be newer than the list [I8].
  const orphans = local.filter(
    (r) =>
      !serverIds.has(String(r.id)) &&
      !isPendingRecord(r) &&
      !changedSince(table, String(r.id), result.read),
  );
  if (orphans.length === 0) return;
  if (guarded && orphans.length > local.length / 2) {
    logger.warn(
      `[SyncEngine] Deletion reconcile ${table}: would delete ${orphans.length} of ${local.length} local rows (>50%); skipping as a safety check — likely an RLS/auth mismatch rather than real deletions`,
    );
    return;
  }
  const gone = orphans.filter(
    (r) => !changedSince(table, String(r.id), result.read),
  );
  await db.table(table).bulkDelete(gone.map((r) => r.id));
  logger.log(
    `[SyncEngine] Deletion reconcile ${table}: removed ${gone.length} orphan local rows`,
  );
}
