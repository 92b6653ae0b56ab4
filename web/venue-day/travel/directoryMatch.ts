// The shared directory row a tour date plays, read once per venue and kept for 300 s; the
// venue details and the nearby places of the date share it.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { createLogger } from "../../data/logger";
import { api } from "../../sync";
import { repo } from "../data";
import type { Row } from "../vocabulary";
import { isShowDay, matchCanonicalVenue } from "./venueMatch";

export const DIRECTORY_MATCH_KEY = "canonicalVenue";

const log = createLogger("directoryMatch");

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

/** Reads the venue row from the backend and keeps it locally and in every cached match. */
export function useRereadVenue() {
  const qc = useQueryClient();
  return async (id: string) => {
    const read = await api.remote.row("venues", { match: { id } });
    if (read.error || !read.data)
      throw new Error(read.error?.message ?? "venue_not_found");
    const data = read.data as Row;
    try {
      await api.remote.keepServerRows("venues", [data]);
    } catch (e) {
      log.warn("Could not keep the venue locally:", e);
    }
    qc.setQueriesData<Row | null>({ queryKey: [DIRECTORY_MATCH_KEY] }, (old) =>
      old && old.id === id ? data : old,
    );
    return data;
  };
}
