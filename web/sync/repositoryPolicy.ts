/**
 * How tables differ in the repositories, as data: each rule names the tables or fields it
 * applies to, and the repository code asks these functions instead of naming tables.
 */

/** Tables whose reads ask the backend on every call (their local pending rows merged in). */
const BACKEND_EVERY_READ_TABLES: ReadonlySet<string> = new Set(["tour_dates"]);
/** Criteria fields that make a read ask the backend on every call: venue-day queries. */
const BACKEND_EVERY_READ_FIELDS: readonly string[] = ["venue_id"];
/** Criteria fields whose empty local answer offline means the full sync has not run yet. */
const SYNC_INCOMPLETE_FIELDS: readonly string[] = ["venue_id"];

/** Whether a `filter` of this table with these criteria asks the backend every time. */
export function readsBackendEveryTime(
  table: string,
  criteria: Record<string, unknown>,
): boolean {
  return (
    BACKEND_EVERY_READ_TABLES.has(table) ||
    BACKEND_EVERY_READ_FIELDS.some((f) => f in criteria)
  );
}

/** Whether an empty offline answer to these criteria is a sign of an unfinished sync. */
export function emptyOfflineMeansUnsynced(
  criteria: Record<string, unknown>,
): boolean {
  return SYNC_INCOMPLETE_FIELDS.some((f) => f in criteria);
}
