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
