// Which hotel stays a tour date shows, and the distance line between a stay and the venue.
import { addDays, dayDifference } from "../tourDates";
import type { Row } from "../vocabulary";

const calendarDay = (v: unknown) =>
  /^\d{4}-\d{2}-\d{2}$/.test(String(v ?? "").slice(0, 10))
    ? String(v).slice(0, 10)
    : "";

/**
 * The nights of a stay copied to another date: the copy checks in on that date and keeps the
 * source's number of nights, so it belongs to the date it was copied to instead of repeating
 * the source's nights on the source's dates. A stay without dates (or a date without a calendar
 * day) keeps its dates as they are.
 */
export function copiedStayNights(
  source: Record<string, unknown>,
  day: string,
): { check_in_date: unknown; check_out_date: unknown } {
  const from = calendarDay(source.check_in_date);
  const to = calendarDay(source.check_out_date);
  const target = calendarDay(day);
  const kept = {
    check_in_date: source.check_in_date ?? null,
    check_out_date: source.check_out_date ?? null,
  };
  if (!target || (!from && !to)) return kept;
  if (!from) return { check_in_date: null, check_out_date: target };
  return {
    check_in_date: target,
    check_out_date: to ? addDays(target, dayDifference(from, to)) : null,
  };
}

/**
 * The dates a new stay entered on a tour date starts with: one night, checking in on the date
 * and out the next morning. A date without a calendar day gives none.
 */
export function newStayNights(day: string): {
  check_in_date: string;
  check_out_date: string;
} {
  const from = calendarDay(day);
  return from
    ? { check_in_date: from, check_out_date: addDays(from, 1) }
    : { check_in_date: "", check_out_date: "" };
}

/** The dates a stay is hidden from, stored as "YYYY-MM-DD,YYYY-MM-DD" (or as a list). */
export function excludedDates(stay: Row): string[] {
  const raw = stay.excluded_dates;
  const list = Array.isArray(raw) ? raw : String(raw ?? "").split(",");
  return list.map((d) => String(d).trim()).filter(Boolean);
}

const covers = (stay: Row, day: string) => {
  const from = String(stay.check_in_date ?? "").slice(0, 10);
  const to = String(stay.check_out_date ?? "").slice(0, 10);
  return !!from && !!to && !!day && from <= day && day < to;
};

const wouldShow = (stay: Row, dateId: string, day: string) =>
  stay.venue_id === dateId || covers(stay, day);

/** The stays a date shows, each marked inherited when it was entered on another date. */
export function staysForDate(
  stays: Row[],
  dateId: string,
  day: string,
): { stay: Row; inherited: boolean }[] {
  return stays
    .filter((s) => wouldShow(s, dateId, day) && !excludedDates(s).includes(day))
    .map((stay) => ({ stay, inherited: stay.venue_id !== dateId }));
}

/** Stays the date would show but that are hidden from it. */
export const hiddenStaysForDate = (stays: Row[], dateId: string, day: string) =>
  stays.filter(
    (s) => !!day && wouldShow(s, dateId, day) && excludedDates(s).includes(day),
  );

export const withExcluded = (stay: Row, day: string, hidden: boolean) => {
  const rest = excludedDates(stay).filter((d) => d !== day);
  return (hidden ? [...rest, day] : rest).join(",");
};

/** "<m> min", "<h>hr" or "<h>hr <m>m". */
export function stayDuration(minutes: number): string {
  const m = Math.round(minutes);
  if (m < 60) return `${m} min`;
  const h = Math.floor(m / 60);
  return m % 60 === 0 ? `${h}hr` : `${h}hr ${m % 60}m`;
}

export interface RouteAnswer {
  walk: number | null;
  drive: number | null;
  km: number | null;
}

/** The line under a stay: distance in the tour's unit, a short walk, the drive. */
export function distanceText(route: RouteAnswer, currency?: unknown): string {
  const miles = ["GBP", "USD"].includes(String(currency || "GBP"));
  const parts: string[] = [];
  if (route.km !== null) {
    const value = miles ? Math.round(route.km * 0.621371 * 10) / 10 : route.km;
    parts.push(`${value} ${miles ? "mi" : "km"} from venue`);
  }
  if (route.walk !== null && route.walk <= 15)
    parts.push(`${stayDuration(route.walk)} walk`);
  if (route.drive !== null) parts.push(`${stayDuration(route.drive)} drive`);
  return parts.join(" · ");
}

/** The stay a leg's "Hotel" shortcut uses for a date. */
export function hotelForDate(
  stays: Row[],
  dateId: string,
  day: string,
): Row | null {
  const withAddress = stays.filter((s) => String(s.address ?? "").trim());
  return (
    withAddress.find((s) => s.venue_id === dateId) ??
    withAddress.find((s) => covers(s, day)) ??
    withAddress[0] ??
    null
  );
}

/** The day before a "YYYY-MM-DD" date. */
export function dayBefore(day: string): string {
  const d = new Date(`${day}T12:00:00Z`);
  d.setUTCDate(d.getUTCDate() - 1);
  return d.toISOString().slice(0, 10);
}

export const stayCovering = (stays: Row[], day: string) =>
  stays.find((s) => String(s.address ?? "").trim() && covers(s, day)) ?? null;
