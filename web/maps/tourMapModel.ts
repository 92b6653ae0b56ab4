// The tour map's reading of a tour: its shows in order, the main way the party travelled
// between consecutive shows, the legend, the geocoding query of a date and the list's heights.
import {
  isPlaceholder,
  TRAVEL_MODE_LEGEND,
  TRAVEL_MODE_PRIORITY,
  travelModeStyle,
  type LegendGroup,
} from "./travelModes";

type Row = Record<string, unknown>;
const text = (v: unknown) => (typeof v === "string" ? v.trim() : "");

export const isShow = (d: Row) =>
  !text(d.day_type) || d.day_type === "show_day";

/** The dates by date, and the shows among them numbered from 1. */
export function tourShows(dates: Row[]) {
  const sorted = [...dates].sort((a, b) =>
    String(a.date ?? "").localeCompare(String(b.date ?? "")),
  );
  const shows = sorted.filter(isShow);
  const number = new Map(shows.map((d, i) => [String(d.id), i + 1]));
  return { sorted, shows, number };
}

const priority = (t: string) => TRAVEL_MODE_PRIORITY[t] ?? 0;

/**
 * For each show after the first, the highest-priority travel type among the rows of every date
 * after the previous show up to this one (a later row wins only when strictly higher); null
 * when those dates have no travel rows.
 */
export function legTypes(sorted: Row[], travel: Row[]): (string | null)[] {
  const byDate = new Map<string, Row[]>();
  for (const t of travel) {
    const key = String(t.venue_id ?? "");
    byDate.set(key, [...(byDate.get(key) ?? []), t]);
  }
  const types: (string | null)[] = [];
  let sinceShow: Row[] | null = null;
  for (const d of sorted) {
    if (sinceShow) sinceShow.push(d);
    if (!isShow(d)) continue;
    if (sinceShow) {
      let best: string | null = null;
      for (const day of sinceShow)
        for (const row of byDate.get(String(day.id)) ?? []) {
          const type = text(row.travel_type) || "other";
          if (best === null || priority(type) > priority(best)) best = type;
        }
      types.push(best);
    }
    sinceShow = [];
  }
  return types;
}

/** The legend rows the legs use, in the legend's own order. */
export function legendFor(types: (string | null)[]) {
  const groups = new Set<LegendGroup>(
    types.map((t) => (t === null ? "other" : travelModeStyle(t).group)),
  );
  return TRAVEL_MODE_LEGEND.filter((row) => groups.has(row.group));
}

/** What a date is looked up by: its address, else its real name, city and country. */
export function dateQuery(d: Row): string {
  const address = text(d.address);
  if (address) return address;
  return [
    isPlaceholder(d.name) ? "" : text(d.name),
    isPlaceholder(d.city) ? "" : text(d.city),
    text(d.country),
  ]
    .filter(Boolean)
    .join(", ");
}

export const SHEET_HEIGHTS = [10, 45, 85] as const;

/** Where the list's height settles after the handle is released. */
export function sheetHeightAfter(
  start: number,
  dragged: number | null,
): number {
  if (dragged === null) {
    const i = SHEET_HEIGHTS.indexOf(start as (typeof SHEET_HEIGHTS)[number]);
    return SHEET_HEIGHTS[(i + 1) % SHEET_HEIGHTS.length];
  }
  const h = Math.min(92, Math.max(8, dragged));
  return SHEET_HEIGHTS.reduce((best, s) =>
    Math.abs(s - h) < Math.abs(best - h) ? s : best,
  );
}
