// The shared directory row a tour date plays, read once per venue and kept for 300 s; the
// venue details and the nearby places of the date share it.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { safeUrl } from "../../app/kit";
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

/** The directory entry's documents: its tech-spec link, then each shared spec PDF. */
export function venueDocuments(entry: Row | null | undefined) {
  if (!entry) return [];
  const docs: { key: string; name: string; url: string; outside: boolean }[] =
    [];
  // The tech-spec link is written by the directory's contributors: only a web address is offered.
  const tech = safeUrl(entry.tech_specs_url);
  if (tech)
    docs.push({
      key: "tech",
      name: "Venue tech spec (PDF)",
      url: tech,
      outside: true,
    });
  const specs: unknown = entry.spec_pdf_urls;
  (Array.isArray(specs) ? specs : []).forEach((s: Row, i) => {
    const url = String(s?.url ?? "").trim();
    if (url)
      docs.push({
        key: `spec-${i}`,
        name: String(s.filename ?? "").trim() || `Venue spec ${i + 1}`,
        url,
        outside: false,
      });
  });
  return docs;
}
