/** Which tables were filled from the backend in this page session. */
import { errorText, logger } from "./logger";
import { tellLocalRowsRefreshed } from "./localReads";
import { hasTable, localStore } from "./localStore";
import { canReachNetwork } from "./supabaseClient";
import { ARTIST_BASED, hydrateTable, pullSync } from "./pullSync";
import { afterForegroundReads } from "./readPriority";

const hydrated = new Set<string>();
/** The most rows a read may ask the backend for in one answer while its table is filled. */
const BOUNDED_READ_ROWS = 1_000;
const inProgress = new Map<string, Promise<void>>();
/**
 * Per table being hydrated: settles with false once the run starts filling an empty table
 * from the backend (the local copy cannot answer reads until it ends), else with true.
 */
const decisions = new Map<string, Promise<boolean>>();

export function clearHydrationState(tables?: string[]): void {
  if (!tables) {
    hydrated.clear();
    return;
  }
  for (const t of tables) hydrated.delete(t);
}

export function isHydrated(table: string): boolean {
  return hydrated.has(table);
}

/** Fills a table the first time a page reads it: a full fetch when empty, else a pull. */
export async function ensureHydrated(table: string): Promise<void> {
  if (hydrated.has(table)) return;
  const running = inProgress.get(table);
  if (running) return running;
  let decide: (fills: boolean) => void = () => undefined;
  decisions.set(
    table,
    new Promise<boolean>((resolve) => {
      decide = (fills) => resolve(!fills);
    }),
  );
  const run = (async () => {
    try {
      const b = localStore();
      await b.ensureDbReady();
      if (!hasTable(b.db, table)) {
        logger.log(`[OfflineDB] Table ${table} not in schema`);
        return;
      }
      if (!b.db.isOpen()) await b.db.open();
      // Rows without a finished fill (the program closed during one, or only single reads
      // stored them) are not the whole table: they are completed before they answer reads.
      // An empty table is filled again: a page shows what its reads give it, and rows that a
      // pull would bring later would not reach it. Both questions go to the store at once:
      // the page's first read of the table waits for their answers.
      const [count, fillMark] = await Promise.all([
        b.db.table(table).count(),
        ARTIST_BASED.includes(table)
          ? undefined
          : b.db.table("_sync_meta").get(table),
      ]);
      const filled = count > 0 && (ARTIST_BASED.includes(table) || !!fillMark);
      if (!filled && canReachNetwork()) {
        decide(true);
        if (count === 0) await hydrateTable(table);
        else await pullSync(table);
        // Reads answered by the backend during the fill may show less than the table now holds.
        tellLocalRowsRefreshed(table);
      } else if (count > 0 && canReachNetwork())
        void afterForegroundReads().then(() => pullSync(table));
    } catch (e) {
      logger.warn(`[OfflineDB] Hydration error for ${table}:`, errorText(e));
      try {
        const b = localStore();
        if (!canReachNetwork() && !b.db.isOpen()) await b.db.open();
      } catch {
        /* the read that follows reports the store's state */
      }
    } finally {
      decide(false);
      hydrated.add(table);
      inProgress.delete(table);
      decisions.delete(table);
    }
  })();
  inProgress.set(table, run);
  return run;
}

/**
 * Starts a table's first fill like `ensureHydrated`: true when the local copy can answer
 * reads now. A read of at most `limit` rows does not wait for an empty table's fill: it gets
 * false, and asks the backend for its own rows (one request answers it). A read without a
 * limit waits for the fill, which pages through the whole table. A table that only the full
 * sync fills has no fill of its own to wait for: while it is empty, every read asks the backend.
 */
export async function localCopyReady(
  table: string,
  limit?: number,
): Promise<boolean> {
  if (hydrated.has(table)) return true;
  const run = ensureHydrated(table);
  const ready = (await decisions.get(table)) ?? true;
  if (ready) return true;
  if (
    ARTIST_BASED.includes(table) ||
    (typeof limit === "number" && limit >= 0 && limit <= BOUNDED_READ_ROWS)
  )
    return false;
  await run;
  return true;
}
