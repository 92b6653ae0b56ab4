// Reads and writes of the venue-day pages, all through the api's entity repositories, with the
// query keys the page refreshes after writes.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { api } from "../sync";
import type { Row } from "./vocabulary";

/** How often the live tabs (schedule, contacts, notes, attachments, guests) re-read. */
export const LIVE_REFRESH_MS = 15_000;

type Repo = {
  filter(
    c: Record<string, unknown>,
    sort?: string,
    limit?: number,
  ): Promise<Row[]>;
  get(id: string): Promise<Row | null>;
  create(r: Record<string, unknown>): Promise<Row>;
  bulkCreate(r: Record<string, unknown>[]): Promise<Row[]>;
  update(id: string, c: Record<string, unknown>): Promise<Row>;
  delete(id: string): Promise<void>;
};
export const repo = (name: string): Repo =>
  (api.entities as unknown as Record<string, Repo>)[name];

export function useTour(tourId: string) {
  return useQuery({
    queryKey: ["quelvarTour", tourId],
    queryFn: async () => (await repo("Tour").filter({ id: tourId }))[0] ?? null,
    enabled: !!tourId,
    networkMode: "offlineFirst",
    staleTime: 300_000,
    gcTime: 1_800_000,
  });
}

/** The tour's dates as the page shows them, sorted by date. */
export interface TourDate {
  id: string;
  tour_id: string;
  date: string;
  name: string;
  city: string;
  country: string;
  day_type: string;
  raw: Row;
}
export function toTourDate(r: Row): TourDate {
  return {
    id: r.id,
    tour_id: String(r.tour_id ?? ""),
    date: String(r.date ?? ""),
    name: String(r.name || r.venue_name || "TBC"),
    city: String(r.city || r.venue_city || "TBC"),
    country: String(r.country || r.venue_country || ""),
    day_type: String(r.day_type || "show_day"),
    raw: r,
  };
}

export function useTourDates(tourId: string) {
  return useQuery({
    queryKey: ["quelvarTourDates", tourId],
    queryFn: async () =>
      (await repo("QuelvarTourDate").filter({ tour_id: tourId }))
        .map(toTourDate)
        .sort((a, b) => a.date.localeCompare(b.date)),
    enabled: !!tourId,
    networkMode: "offlineFirst",
  });
}

/**
 * Every record of one entity on the tour, grouped by tour date: the local copy a date's list
 * shows at once when the date is first opened, until its own read (which also asks the backend)
 * answers. Read once per visit of the page: it is only the first picture of a date, so writes
 * do not re-read all of it.
 */
export function useTourIndex(entity: string, tourId: string) {
  return useQuery({
    queryKey: ["quelvarTourIndex", entity, tourId],
    queryFn: async () => {
      const byDate = new Map<string, Row[]>();
      for (const r of await repo(entity).filter({ tour_id: tourId })) {
        const key = String(r.venue_id ?? "");
        const list = byDate.get(key);
        if (list) list.push(r);
        else byDate.set(key, [r]);
      }
      return byDate;
    },
    enabled: !!tourId,
    networkMode: "offlineFirst",
    staleTime: Infinity,
  });
}

/** The query key of one entity's list of one tour date. */
export const dayListKey = (
  entity: string,
  tourId: string,
  venueId: string | null,
) => ["quelvarDay", entity, tourId, venueId] as const;

/** Records of one entity for one tour date; `live` re-reads every 15,000 ms while shown. */
export function useDayList(
  entity: string,
  tourId: string,
  venueId: string | null,
  {
    live = false,
    limit = 100,
    placeholder,
  }: { live?: boolean; limit?: number; placeholder?: Row[] } = {},
) {
  return useQuery({
    placeholderData: placeholder,
    queryKey: dayListKey(entity, tourId, venueId),
    queryFn: () =>
      repo(entity).filter(
        { tour_id: tourId, venue_id: venueId },
        undefined,
        limit,
      ),
    enabled: !!tourId && !!venueId,
    networkMode: "offlineFirst",
    refetchInterval: live ? LIVE_REFRESH_MS : false,
    refetchOnWindowFocus: false,
  });
}

export function useTourList(entity: string, tourId: string) {
  return useQuery({
    queryKey: ["quelvarTourList", entity, tourId],
    queryFn: () => repo(entity).filter({ tour_id: tourId }),
    enabled: !!tourId,
    networkMode: "offlineFirst",
  });
}

/** Re-reads one entity's lists of a date (or every date when venueId is omitted). */
export function useRefresh() {
  const qc = useQueryClient();
  return (entity?: string) =>
    qc.invalidateQueries({
      queryKey: entity ? ["quelvarDay", entity] : ["quelvarDay"],
    });
}

/** Entities whose records belong to one tour date and go with it. */
export const DATE_RECORD_ENTITIES = [
  "QuelvarScheduleItem",
  "QuelvarNote",
  "QuelvarContact",
  "QuelvarAttachment",
  "GuestListEntry",
  "GuestListLimit",
  "QuelvarVenueDetail",
  "QuelvarTask",
] as const;

/** The first other date of the tour a hotel stay covers, if any. */
export function otherCoveredDate(
  stay: Row,
  dateId: string,
  dates: TourDate[],
): TourDate | undefined {
  const inDate = String(stay.check_in_date ?? "");
  const outDate = String(stay.check_out_date ?? "");
  if (!inDate || !outDate) return undefined;
  const excluded = String(stay.excluded_dates ?? "");
  return dates.find(
    (d) =>
      d.id !== dateId &&
      d.date >= inDate &&
      d.date < outDate &&
      !excluded.includes(d.date),
  );
}

/**
 * Deletes a tour date with its records: schedule, notes, contacts, attachments, guests and
 * limits, venue details, tasks, travel legs with their vehicles, and the hotel stays anchored at
 * it that cover no other date (those that do are kept). The backend does the same when a date
 * is deleted elsewhere; deleting here keeps the local copy in step at once.
 */
export async function deleteTourDate(date: TourDate, dates: TourDate[]) {
  const byDate = { tour_id: date.tour_id, venue_id: date.id };
  for (const entity of DATE_RECORD_ENTITIES)
    for (const r of await repo(entity).filter(byDate))
      await repo(entity).delete(r.id);
  for (const leg of await repo("QuelvarTravelInfo").filter(byDate)) {
    for (const v of await repo("TravelLegVehicle").filter({
      travel_info_id: leg.id,
    }))
      await repo("TravelLegVehicle").delete(v.id);
    await repo("QuelvarTravelInfo").delete(leg.id);
  }
  for (const t of await repo("Task").filter({ tour_date_id: date.id }))
    await repo("Task").delete(t.id);
  for (const stay of await repo("QuelvarAccommodation").filter(byDate)) {
    const other = otherCoveredDate(stay, date.id, dates);
    if (other)
      await repo("QuelvarAccommodation").update(stay.id, {
        venue_id: other.id,
        tour_date_id: other.id,
      });
    else await repo("QuelvarAccommodation").delete(stay.id);
  }
  await repo("QuelvarTourDate").delete(date.id);
}

/** Entities of a tour deleted with it, in the order they go (the tour itself last). */
export const TOUR_CASCADE_ENTITIES = [
  "TourModuleLink",
  "Venue",
  "SalaryLineItem",
  "AccommodationLineItem",
  "BudgetLineItem",
  "BusExpenseLineItem",
  "BudgetScenario",
  "Income",
  "Expense",
  "CashEntry",
  "BudgetAllocation",
  "QuelvarNote",
  "QuelvarContact",
  "QuelvarScheduleItem",
  "QuelvarTravelInfo",
  "QuelvarAccommodation",
  "QuelvarVenueDetail",
] as const;

/**
 * Deletes every record of the cascade entities with the tour's id, one at a time, then the
 * tour. The first failure stops the run; what was deleted before it stays deleted.
 */
export async function deleteTourRecords(tourId: string) {
  for (const entity of TOUR_CASCADE_ENTITIES)
    for (const r of await repo(entity).filter({ tour_id: tourId }))
      await repo(entity).delete(r.id);
  await repo("Tour").delete(tourId);
}
