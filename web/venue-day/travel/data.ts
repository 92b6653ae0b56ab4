import { useQuery, useQueryClient } from "@tanstack/react-query";
import { LIVE_REFRESH_MS, repo } from "../data";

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
