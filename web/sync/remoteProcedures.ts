/**
 * Remote procedures and local-copy clean-up for features that work on a whole record set at
 * once (the budget's versions): `rpc` calls a backend procedure and throws its error; a tour's
 * rows are dropped from the local copy after the server has replaced them.
 */
import { readyDb } from "./localStore";
import { clearHydrationState } from "./hydration";
import { pullSync } from "./pullSync";
import { supabase } from "./supabaseClient";

export async function rpc<T = unknown>(
  name: string,
  args: Record<string, unknown>,
): Promise<T> {
  const { data, error } = await supabase.rpc(name, args);
  if (error) throw new Error(error.message);
  return data as T;
}

/** Deletes every local row of `table` with this `tour_id` (not queued: the server has changed). */
export async function clearLocalTourRows(
  table: string,
  tourId: string,
): Promise<void> {
  const db = await readyDb();
  const rows = await db.table(table).where("tour_id").equals(tourId).toArray();
  if (rows.length) await db.table(table).bulkDelete(rows.map((r) => r.id));
  await db.table("_sync_meta").delete(table);
  clearHydrationState([table]);
}

/** Brings the local copy of `table` up to date with rows the server wrote itself. */
export function pullTable(table: string): Promise<void> {
  return pullSync(table);
}
