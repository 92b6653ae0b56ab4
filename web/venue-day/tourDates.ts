// Which tour date the page opens on.
import type { TourDate } from "./data";

const pad = (n: number) => String(n).padStart(2, "0");
/** The computer's calendar date as "YYYY-MM-DD". */
export const localToday = (now: Date = new Date()) =>
  `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;

/** Today's date, else the first later date, else the last date (dates sorted ascending). */
export function pickDefaultDate(
  dates: TourDate[],
  today: string = localToday(),
): TourDate | undefined {
  return (
    dates.find((d) => d.date === today) ??
    dates.find((d) => d.date > today) ??
    dates[dates.length - 1]
  );
}

const DAY_MS = 86_400_000;
/** Whole days from one "YYYY-MM-DD" to another, on calendar dates in UTC. */
export const dayDifference = (from: string, to: string) =>
  Math.round(
    (Date.parse(`${to}T00:00:00Z`) - Date.parse(`${from}T00:00:00Z`)) / DAY_MS,
  );
export const addDays = (ymd: string, days: number) =>
  new Date(Date.parse(`${ymd}T00:00:00Z`) + days * DAY_MS)
    .toISOString()
    .slice(0, 10);

/**
 * The new check-in and check-out of a stay when a show moves from `oldDate` to `newDate`: an end
 * on the old date moves to the new date, and a stay that only starts or only ends there keeps
 * its length. Null when the stay does not touch the old date.
 */
export function shiftedStay(
  stay: Record<string, unknown>,
  oldDate: string,
  newDate: string,
): { check_in_date: string; check_out_date: string } | null {
  const inDate = String(stay.check_in_date ?? "");
  const outDate = String(stay.check_out_date ?? "");
  const diff = dayDifference(oldDate, newDate);
  if (inDate !== oldDate && outDate !== oldDate) return null;
  return {
    check_in_date:
      inDate === oldDate ? newDate : inDate ? addDays(inDate, diff) : inDate,
    check_out_date:
      outDate === oldDate
        ? newDate
        : outDate
          ? addDays(outDate, diff)
          : outDate,
  };
}
