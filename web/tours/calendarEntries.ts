/**
 * My Calendar's entries: tour dates of the user's artists and the user's personal events, by
 * local calendar date, with the filters, colours and month grid the calendar shows.
 *
 * Invariants:
 *  1. Dates are calendar dates ("YYYY-MM-DD") compared as text; a personal event's days are the
 *     local dates it covers, never UTC dates.
 *  2. An all-day event's `ends_at` is exclusive (the midnight after its last day).
 */
import { addDays, daysBetween, isCalendarDate } from "./calendarDays";

type Row = Record<string, unknown>;
const text = (v: unknown) => (typeof v === "string" ? v : "");

export interface CalendarEntry {
  id: string;
  date: string;
  dayTitle: string;
  city: string;
  country: string;
  dayType: string;
  tourId: string;
  tourName: string;
  artistId: string;
  artistName: string;
  personal?: { color: string; title: string; location: string; event: Row };
}

export const DAY_TYPES: readonly [string, string, string][] = [
  ["show_day", "Show", "Shows"],
  ["travel_day", "Travel", "Travel"],
  ["day_off", "Day Off", "Days Off"],
  ["rehearsal_day", "Rehearsal", "Rehearsal"],
  ["promo_day", "Promo", "Promo"],
  ["festival_day", "Festival", "Festival"],
];
export const dayTypeLabel = (key: string) =>
  DAY_TYPES.find(([k]) => k === key)?.[1] ?? key;

// Days with a show of their own: titled by the show, drawn solid in the artist's colour.
const SHOW_DAYS = new Set(["show_day", "festival_day"]);
const isPlaceholder = (v: string) =>
  !v.trim() || v.trim().toUpperCase() === "TBC";

/**
 * What a tour date's entry says. A show: its title, else its city, else "TBC". Any other day
 * (travel, day off, rehearsal, promo): its own title, else its day type with the city when
 * known ("Travel · Leeds"), never "TBC" as though a show were still to be booked.
 */
export function entryTitle(e: CalendarEntry): string {
  if (SHOW_DAYS.has(e.dayType)) return e.dayTitle || e.city || "TBC";
  if (!isPlaceholder(e.dayTitle)) return e.dayTitle;
  const label = dayTypeLabel(e.dayType);
  return isPlaceholder(e.city) ? label : `${label} · ${e.city}`;
}

/**
 * How a tour date's entry is drawn in its artist's colour `hex`: a show solid with white text,
 * any other day a tint of the colour with a bar of it and the page's own text, so travel days
 * and days off never pass for shows.
 */
export function entryLook(
  e: CalendarEntry,
  hex: string,
): { solid: boolean; style: Record<string, string> } {
  return SHOW_DAYS.has(e.dayType)
    ? { solid: true, style: { background: hex } }
    : {
        solid: false,
        style: { background: `${hex}33`, borderLeft: `3px solid ${hex}` },
      };
}

/** Colour names in the order they are handed out. */
export const ARTIST_COLOURS = [
  "purple",
  "blue",
  "emerald",
  "orange",
  "pink",
  "cyan",
  "amber",
  "indigo",
  "red",
  "rose",
  "fuchsia",
  "violet",
  "sky",
  "teal",
  "lime",
  "yellow",
] as const;
export const COLOUR_HEX: Record<string, string> = {
  purple: "#9333ea",
  blue: "#2563eb",
  emerald: "#059669",
  orange: "#ea580c",
  pink: "#db2777",
  cyan: "#0891b2",
  amber: "#d97706",
  indigo: "#4f46e5",
  red: "#dc2626",
  rose: "#e11d48",
  fuchsia: "#c026d3",
  violet: "#7c3aed",
  sky: "#0284c7",
  teal: "#0d9488",
  lime: "#65a30d",
  yellow: "#ca8a04",
};
/** The same colours a step lighter, for an artist's name written on the dark theme's page. */
export const COLOUR_HEX_ON_DARK: Record<string, string> = {
  purple: "#c084fc",
  blue: "#60a5fa",
  emerald: "#34d399",
  orange: "#fb923c",
  pink: "#f472b6",
  cyan: "#22d3ee",
  amber: "#fbbf24",
  indigo: "#818cf8",
  red: "#f87171",
  rose: "#fb7185",
  fuchsia: "#e879f9",
  violet: "#a78bfa",
  sky: "#38bdf8",
  teal: "#2dd4bf",
  lime: "#a3e635",
  yellow: "#facc15",
};

/** Tour dates of the given artists' live tours, as entries sorted by date. */
export function tourEntries(
  artists: readonly Row[],
  tours: readonly Row[],
  dates: readonly Row[],
): CalendarEntry[] {
  const artistById = new Map(artists.map((a) => [text(a.id), a]));
  const liveTours = new Map<string, Row>();
  for (const t of tours) {
    if (!artistById.has(text(t.artist_id))) continue;
    if (t.status === "deleted" || t.status === "archived" || t.deleted_at)
      continue;
    liveTours.set(text(t.id), t);
  }
  const out: CalendarEntry[] = [];
  for (const d of dates) {
    const tour = liveTours.get(text(d.tour_id));
    const date = text(d.date).slice(0, 10);
    if (!tour || !isCalendarDate(date)) continue;
    const artist = artistById.get(text(tour.artist_id));
    out.push({
      id: text(d.id),
      date,
      dayTitle: text(d.name) || text(d.venue_name),
      city: text(d.city) || text(d.venue_city),
      country: text(d.country) || text(d.venue_country),
      dayType: text(d.day_type) || "show_day",
      tourId: text(tour.id),
      tourName: text(tour.name),
      artistId: text(tour.artist_id),
      artistName: text(artist?.name) || text(tour.artist_name) || "Unknown",
    });
  }
  return out.sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
}

const pad = (n: number) => String(n).padStart(2, "0");
export const localDate = (d: Date) =>
  `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;

/** One entry per local day a personal event covers (at most 366). */
export function personalEntries(events: readonly Row[]): CalendarEntry[] {
  const out: CalendarEntry[] = [];
  for (const e of events) {
    const start = new Date(text(e.starts_at));
    if (!text(e.starts_at) || Number.isNaN(start.getTime())) continue;
    const first = localDate(start);
    let last = first;
    const end = new Date(text(e.ends_at));
    if (e.all_day && text(e.ends_at) && !Number.isNaN(end.getTime()))
      last = addDays(localDate(end), -1);
    const span = Math.min(Math.max(daysBetween(first, last), 0), 365);
    for (let i = 0; i <= span; i++) {
      out.push({
        id: `${text(e.id)}:${i}`,
        date: addDays(first, i),
        dayTitle: text(e.title),
        city: "",
        country: "",
        dayType: "personal",
        tourId: "",
        tourName: "",
        artistId: "",
        artistName: "",
        personal: {
          color: text(e.color) || "#F97316",
          title: text(e.title),
          location: text(e.location),
          event: e,
        },
      });
    }
  }
  return out;
}

/** The colour name of every artist: a chosen known colour, else by position in id order. */
export function artistColours(
  artistIds: readonly string[],
  chosen: Record<string, string>,
): Record<string, string> {
  const sorted = [...artistIds].sort();
  const out: Record<string, string> = {};
  sorted.forEach((id, i) => {
    const pick = chosen[id];
    out[id] =
      pick && (ARTIST_COLOURS as readonly string[]).includes(pick)
        ? pick
        : ARTIST_COLOURS[i % ARTIST_COLOURS.length]!;
  });
  return out;
}

export interface CalendarFilter {
  hiddenArtists: ReadonlySet<string>;
  dayTypes: ReadonlySet<string>;
  search: string;
}

export function filterEntries(
  entries: readonly CalendarEntry[],
  f: CalendarFilter,
): CalendarEntry[] {
  const q = f.search.trim().toLowerCase();
  return entries.filter(
    (e) =>
      !f.hiddenArtists.has(e.artistId) &&
      (f.dayTypes.size === 0 || f.dayTypes.has(e.dayType)) &&
      (!q ||
        [e.dayTitle, e.city, e.country, e.artistName, e.tourName]
          .join(" ")
          .toLowerCase()
          .includes(q)),
  );
}

/** Entries by date; within a day the personal events come first, each kind in its given order. */
export function byDate(entries: readonly CalendarEntry[]) {
  const map = new Map<string, CalendarEntry[]>();
  for (const e of [
    ...entries.filter((e) => e.personal),
    ...entries.filter((e) => !e.personal),
  ]) {
    const list = map.get(e.date);
    if (list) list.push(e);
    else map.set(e.date, [e]);
  }
  return map;
}

/**
 * What a day cell of the month shows: collapsed, the first three entries and "+<n> more" (on a
 * narrow screen the first two and "+<n>"); expanded, every entry and "Show less" when some
 * would otherwise be hidden.
 */
export function dayCell(
  list: readonly CalendarEntry[],
  expanded: boolean,
  narrow: boolean,
): { shown: CalendarEntry[]; toggle: string | null } {
  const limit = narrow ? 2 : 3;
  const hidden = list.length - limit;
  if (hidden <= 0) return { shown: [...list], toggle: null };
  if (expanded) return { shown: [...list], toggle: "Show less" };
  return {
    shown: list.slice(0, limit),
    toggle: narrow ? `+${hidden}` : `+${hidden} more`,
  };
}

/** More than one artist's tour dates on the day (personal events not counted). */
export function isClash(
  entries: readonly CalendarEntry[] | undefined,
): boolean {
  if (!entries) return false;
  const artists = new Set(
    entries.filter((e) => !e.personal).map((e) => e.artistId),
  );
  return artists.size > 1;
}

/** The 42 dates of a month grid, from the Monday on or before the 1st. */
export function monthGrid(year: number, month: number): string[] {
  const first = new Date(year, month, 1);
  const back = (first.getDay() + 6) % 7;
  const start = localDate(new Date(year, month, 1 - back));
  return Array.from({ length: 42 }, (_, i) => addDays(start, i));
}

/** The month `delta` months from (year, month), kept to two back and ten ahead of `today`. */
export function clampMonth(
  year: number,
  month: number,
  today: Date,
): [number, number] {
  const idx = year * 12 + month;
  const base = today.getFullYear() * 12 + today.getMonth();
  const clamped = Math.min(Math.max(idx, base - 2), base + 10);
  return [Math.floor(clamped / 12), clamped % 12];
}
