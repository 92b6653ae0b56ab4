// The shared directory row a tour date plays, read once per venue and kept for 300 s; the
// venue details and the nearby places of the date share it.
import { useQuery } from "@tanstack/react-query";
import { repo } from "../data";
import type { Row } from "../vocabulary";
import { isShowDay, matchCanonicalVenue } from "./venueMatch";

export const DIRECTORY_MATCH_KEY = "canonicalVenue";

/** The directory row of the date (cached per venue for 300 s). */
export function useDirectoryMatch(date: Row) {
  return useQuery({
    queryKey: [
      DIRECTORY_MATCH_KEY,
      date.google_place_id ?? null,
      date.name ?? null,
      date.city ?? null,
      date.country ?? null,
    ],
    queryFn: async () => {
      if (!isShowDay(date)) return null;
      const venues = date.google_place_id
        ? await repo("CanonicalVenue").filter({
            google_place_id: date.google_place_id,
          })
        : await repo("CanonicalVenue").filter(
            date.country ? { country: date.country } : {},
          );
      return matchCanonicalVenue(date, venues);
    },
    staleTime: 300_000,
    networkMode: "offlineFirst",
  });
}
