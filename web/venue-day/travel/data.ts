import { useQuery, useQueryClient } from "@tanstack/react-query";
import { LIVE_REFRESH_MS, repo } from "../data";
import type { Row } from "../vocabulary";
import { linkedScheduleItem } from "./legs";

const staysKey = (tourId: string) => [
  "quelvarTourList",
  "QuelvarAccommodation",
  tourId,
];

/** Every hotel stay of the tour (up to 200), re-read every 15,000 ms while shown. */
export function useTourStays(tourId: string) {
  return useQuery({
    queryKey: staysKey(tourId),
    queryFn: () =>
      repo("QuelvarAccommodation").filter({ tour_id: tourId }, undefined, 200),
    enabled: !!tourId,
    networkMode: "offlineFirst",
    refetchInterval: LIVE_REFRESH_MS,
    refetchOnWindowFocus: false,
  });
}

export function useRereadStays(tourId: string) {
  const qc = useQueryClient();
  return () => qc.invalidateQueries({ queryKey: staysKey(tourId) });
}

/**
 * After a leg is saved: its linked schedule item follows it, or, when it has none and a
 * departure or arrival time, a new item is made and linked.
 */
export async function keepLinkedScheduleItem(leg: Row) {
  const item = {
    ...linkedScheduleItem(leg),
    tour_id: leg.tour_id,
    venue_id: leg.venue_id,
  };
  const itemId = leg.linked_schedule_item_id;
  if (typeof itemId === "string" && itemId)
    await repo("QuelvarScheduleItem").update(itemId, item);
  else if (leg.departure_time || leg.arrival_time) {
    const created = await repo("QuelvarScheduleItem").create(item);
    await repo("QuelvarTravelInfo").update(leg.id, {
      linked_schedule_item_id: created.id,
    });
  }
}
