// The shared directory row a tour date plays, read once per venue and kept for 300 s; the
// venue details and the nearby places of the date share it.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { safeUrl } from "../../kit";
import { createLogger } from "../../data/logger";
import { api, type RemoteResult } from "../../sync";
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

/** The fields a new directory row takes from a tour date's details or a lookup answer. */
export const SEED_FIELDS = [
  "google_place_id",
  "address",
  "phone",
  "website",
  "google_maps_url",
  "latitude",
  "longitude",
  "venue_type",
  "capacity",
  "age_restriction",
  "parking_info",
  "wifi_info",
  "loading_dock_info",
  "stage_dimensions",
  "power_info",
  "production_office_phone",
  "box_office_phone",
] as const;

/**
 * Adds the directory row a show date plays, named after the date, and links the date to it.
 * The backend takes only the seed fields and answers the unique-key error (23505) when the
 * venue is already there. The new row is kept locally so the date matches it at once.
 */
export async function seedDirectoryVenue(
  tourDateId: string,
  fields: Record<string, unknown>,
) {
  const seed: Record<string, unknown> = {};
  for (const k of SEED_FIELDS) {
    const v = fields[k];
    seed[k] = v === "" || v === undefined ? null : v;
  }
  return keptSeed(
    await api.remote.rpc<Row>("seed_canonical_venue", {
      p_tour_date_id: tourDateId,
      p_fields: seed,
    }),
  );
}

/** The seeded row, kept locally, or the backend's refusal. */
async function keptSeed({ data, error }: RemoteResult<Row | null>) {
  if (error || !data) return { row: null, error };
  await api.remote.keepServerRows("venues", [data]);
  return { row: data, error: null };
}

/**
 * Adds the directory row the place service named for a show date, from the answer the server
 * kept when the date was looked up; the date's own title never names the row. The row (new,
 * or the one already holding that place) is kept locally so the date can match it at once.
 */
export async function seedLookedUpVenue(tourDateId: string) {
  return keptSeed(
    await api.remote.rpc<Row>("seed_looked_up_venue", {
      p_tour_date_id: tourDateId,
    }),
  );
}

/**
 * Records, by id, that the date plays the directory venue: the backend lets only those who
 * may change a linked date contribute to the shared row. A refusal is logged; the write that
 * follows then answers the refusal itself.
 */
export async function linkDateToVenue(tourDateId: string, venueId: string) {
  const { error } = await api.remote.rpc("link_tour_date_venue", {
    p_tour_date_id: tourDateId,
    p_venue_id: venueId,
  });
  if (error) log.warn("Could not link the date to the venue:", error.message);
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

/**
 * The directory entry's documents: its tech-spec link, then each shared spec PDF, marked when
 * another account shared it (every team playing the venue sees what one team shares).
 */
export function venueDocuments(
  entry: Row | null | undefined,
  viewerId?: string,
) {
  if (!entry) return [];
  const docs: {
    key: string;
    name: string;
    url: string;
    outside: boolean;
    /** Shared by another account than the viewer's. */
    byOther: boolean;
  }[] = [];
  // The tech-spec link is written by the directory's contributors: only a web address is offered.
  const tech = safeUrl(entry.tech_specs_url);
  if (tech)
    docs.push({
      key: "tech",
      name: "Venue tech spec (PDF)",
      url: tech,
      outside: true,
      byOther: false,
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
        byOther: !!s.uploaded_by && String(s.uploaded_by) !== viewerId,
      });
  });
  return docs;
}
