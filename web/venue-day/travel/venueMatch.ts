// Matching a tour date to its entry in the shared venue directory, and the venue vocabularies.
import type { Row } from "../vocabulary";

export const VENUE_TYPES: { key: string; label: string }[] = [
  { key: "arena", label: "Arena" },
  { key: "stadium", label: "Stadium" },
  { key: "amphitheatre", label: "Amphitheatre" },
  { key: "theatre", label: "Theatre" },
  { key: "club", label: "Club/Nightclub" },
  { key: "bar", label: "Bar" },
  { key: "festival", label: "Festival" },
  { key: "corporate", label: "Corporate Event" },
  { key: "private", label: "Private Event" },
  { key: "tv_studio", label: "TV Studio" },
  { key: "radio_station", label: "Radio Station" },
  { key: "rehearsal", label: "Rehearsal Studio" },
  { key: "other", label: "Other" },
];
export const venueTypeLabel = (key: unknown) =>
  (VENUE_TYPES.find((t) => t.key === key) ?? VENUE_TYPES[12]).label;

export const AGE_RESTRICTIONS: { key: string; label: string }[] = [
  { key: "all_ages", label: "All Ages" },
  { key: "14+", label: "14+" },
  { key: "16+", label: "16+" },
  { key: "18+", label: "18+" },
  { key: "21+", label: "21+" },
  { key: "varies", label: "Varies by event" },
];
export function ageLabel(value: unknown): string {
  const v = String(value ?? "");
  if (!v) return "Not specified";
  return AGE_RESTRICTIONS.find((a) => a.key === v)?.label ?? v;
}

const STOP = new Set([
  "the",
  "a",
  "an",
  "le",
  "la",
  "el",
  "il",
  "of",
  "and",
  "at",
  "on",
  "in",
]);

export function words(text: unknown): Set<string> {
  return new Set(
    String(text ?? "")
      .toLowerCase()
      .replace(/[^a-z0-9\s]/g, " ")
      .split(/\s+/)
      .filter((w) => w && !STOP.has(w)),
  );
}
export const squeezed = (text: unknown) =>
  String(text ?? "")
    .toLowerCase()
    .replace(/[^a-z0-9]/g, "");

const minus = (a: Set<string>, b: Set<string>) =>
  new Set([...a].filter((w) => !b.has(w)));
const within = (a: Set<string>, b: Set<string>) =>
  [...a].every((w) => b.has(w));

export const isShowDay = (date: Row) =>
  !date.day_type || date.day_type === "show_day";

/** The directory row of a show date: by place id, else by city and overlapping name words. */
export function matchCanonicalVenue(date: Row, venues: Row[]): Row | null {
  if (!isShowDay(date)) return null;
  if (date.google_place_id)
    return (
      venues.find((v) => v.google_place_id === date.google_place_id) ?? null
    );
  if (!date.name || !date.city) return null;
  const candidates = date.country
    ? venues.filter((v) => v.country === date.country)
    : venues;
  const cityWords = words(date.city);
  const nameWords = minus(words(date.name), cityWords);
  if (nameWords.size === 0) return null;
  const city = squeezed(date.city);
  return (
    candidates.find((v) => {
      if (squeezed(v.city) !== city) return false;
      const own = minus(words(v.name), cityWords);
      return own.size > 0 && (within(nameWords, own) || within(own, nameWords));
    }) ?? null
  );
}

/** Filling the detail form from a directory row: these fields when present. */
export const DIRECTORY_FIELDS = [
  "venue_type",
  "capacity",
  "age_restriction",
  "parking_info",
  "wifi_info",
  "stage_dimensions",
  "power_info",
  "loading_dock_info",
  "production_office_phone",
  "box_office_phone",
] as const;
