// The budget header's routing strip: one tile per calendar date of the tour, named by the
// scenario's income of that date or by the date's day type, and counts per day type.
import { nightDates } from "./travelLines";

export type DateRow = Record<string, unknown>;

export const ROUTING_DAY_TYPES = [
  "show_day",
  "travel_day",
  "day_off",
  "promo_day",
  "rehearsal_day",
] as const;

export interface RoutingTile {
  date: string;
  number: number;
  /** The tour date of that day, if any. */
  tourDate: DateRow | null;
  /** A known day type, else "unassigned". */
  dayType: string;
  title: string;
  subtitle: string;
}

const text = (v: unknown) =>
  v === null || v === undefined ? "" : String(v).trim();

export function routingTiles(
  tour: DateRow,
  tourDates: readonly DateRow[],
  incomes: readonly DateRow[],
  labelOf: (dayType: string) => string | null,
): RoutingTile[] {
  const start = text(tour.start_date).slice(0, 10);
  if (!start) return [];
  const end = text(tour.end_date).slice(0, 10) || start;
  const dates = nightDates(start, end);
  return (dates.length > 0 ? dates : [start]).map((date, i) => {
    const tourDate =
      tourDates.find((d) => text(d.date).slice(0, 10) === date) ?? null;
    const raw = text(tourDate?.day_type);
    const dayType = (ROUTING_DAY_TYPES as readonly string[]).includes(raw)
      ? raw
      : "unassigned";
    const income = incomes.find((r) => text(r.date).slice(0, 10) === date);
    const place = [text(income?.location), text(income?.country)]
      .filter(Boolean)
      .join(", ");
    return {
      date,
      number: i + 1,
      tourDate,
      dayType,
      title:
        text(income?.description) ||
        (dayType !== "unassigned" ? labelOf(dayType) : null) ||
        "TBC",
      subtitle: place || (dayType === "show_day" ? "Location TBC" : ""),
    };
  });
}

/**
 * A day-type label counted: "1 Show Day", "2 Show Days", "3 Days Off"; "Unassigned" describes
 * the dates and stays as it is ("10 Unassigned").
 */
export function countedLabel(n: number, label: string): string {
  if (n === 1 || label === "Unassigned") return `${n} ${label}`;
  const off = / Off$/.exec(label);
  if (off) return `${n} ${label.slice(0, off.index)}s Off`;
  return `${n} ${label}s`;
}

/** "<count> <label>" chips in the day types' order, "Unassigned" last; none for a 0 count. */
export function routingCounts(
  tiles: readonly RoutingTile[],
  labelOf: (dayType: string) => string | null,
): { dayType: string; text: string }[] {
  return [...ROUTING_DAY_TYPES, "unassigned"].flatMap((dayType) => {
    const n = tiles.filter((t) => t.dayType === dayType).length;
    if (n === 0) return [];
    const label =
      dayType === "unassigned" ? "Unassigned" : (labelOf(dayType) ?? dayType);
    return [{ dayType, text: countedLabel(n, label) }];
  });
}
