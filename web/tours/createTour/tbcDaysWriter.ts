/** Writes a new tour's "TBC" days straight to the backend, unless it already holds days for it. */
import { createLogger } from "../../data/logger";
import { supabase } from "../../sync/index";
import { tbcDays } from "./tbcDays";

const logger = createLogger("CreateTour");

/** Writes the tour's "TBC" days when the backend holds none yet; failures are only logged. */
export async function addTbcDaysIfEmpty(
  tour: { id?: unknown; start_date?: unknown; end_date?: unknown },
  homeCountry: string | null,
): Promise<void> {
  const tourId = typeof tour.id === "string" ? tour.id : "";
  const days = tbcDays(tourId, tour.start_date as string, tour.end_date as string, homeCountry);
  if (!tourId || days.length === 0) return;
  try {
    const existing = await supabase.from("tour_dates").select("date, id, venue_name").eq("tour_id", tourId);
    if (existing.error) throw existing.error;
    if ((existing.data ?? []).length > 0) return;
    const stamp = new Date().toISOString();
    const rows = days.map((d) => ({ ...d, id: crypto.randomUUID(), created_at: stamp, updated_at: stamp }));
    const inserted = await supabase.from("tour_dates").insert(rows);
    if (inserted.error) throw inserted.error;
  } catch (e) {
    logger.error("[CreateTour] Could not add the tour's TBC days:", e);
  }
}
