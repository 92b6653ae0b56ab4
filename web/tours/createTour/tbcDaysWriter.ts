/** Writes a new tour's "TBC" days straight to the backend, unless it already holds days for it. */
import { createLogger } from "../../data/logger";
import { api } from "../../sync";
import { tbcDays } from "./tbcDays";

const logger = createLogger("CreateTour");

/** Writes the tour's "TBC" days when the backend holds none yet; failures are only logged. */
export async function addTbcDaysIfEmpty(
  tour: { id?: unknown; start_date?: unknown; end_date?: unknown },
  homeCountry: string | null,
): Promise<void> {
  const tourId = typeof tour.id === "string" ? tour.id : "";
  const days = tbcDays(
    tourId,
    tour.start_date as string,
    tour.end_date as string,
    homeCountry,
  );
  if (!tourId || days.length === 0) return;
  try {
    const existing = await api.remote.rows("tour_dates", {
      columns: "date, id, venue_name",
      match: { tour_id: tourId },
    });
    if (existing.error) throw existing.error;
    if ((existing.data ?? []).length > 0) return;
    const stamp = new Date().toISOString();
    const rows = days.map((d) => ({
      ...d,
      id: crypto.randomUUID(),
      created_at: stamp,
      updated_at: stamp,
    }));
    const inserted = await api.remote.insert("tour_dates", rows);
    if (inserted.error) throw inserted.error;
  } catch (e) {
    logger.error("[CreateTour] Could not add the tour's TBC days:", e);
  }
}
