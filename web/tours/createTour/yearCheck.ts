/**
 * The year check after an AI import: documents often omit the year, so the reader may place a
 * tour in a past year. The user confirms or picks the year; every date then shifts by the
 * difference, keeping month and day (29 February lands on the 28th in a common year).
 */
import { isCalendarDate, shiftYear } from "../calendarDays";
import type { VenueDeal } from "../venueDeal";

/** The valid "YYYY-MM-DD" dates of a list, sorted ascending. */
export function validDatesOf(deals: readonly VenueDeal[]): string[] {
  return deals
    .map((d) => d.date)
    .filter(isCalendarDate)
    .sort();
}

/** Years offered by the year select: current − 3 … current + 5, plus the found year if outside. */
export function yearOptions(currentYear: number, foundYear: number): number[] {
  const years: number[] = [];
  for (let y = currentYear - 3; y <= currentYear + 5; y++) years.push(y);
  if (!years.includes(foundYear)) years.push(foundYear);
  return years.sort((a, b) => a - b);
}

export interface YearCheckTexts {
  title: string;
  text: string;
}

export function yearCheckTexts(
  foundYear: number,
  currentYear: number,
): YearCheckTexts {
  if (foundYear < currentYear) {
    return {
      title: `These dates are from ${foundYear} — is that right?`,
      text: `Some or all extracted dates fall in ${foundYear}. If the document didn't show a year, pick the correct one — every venue date will shift with it.`,
    };
  }
  return {
    title: "Confirm the tour year",
    text: "Confirm the tour year. Every venue date will be adjusted to match.",
  };
}

/** A date moved by `years`; anything that is not a calendar date comes back unchanged. */
export function shiftDate(date: string, years: number): string {
  return years !== 0 && isCalendarDate(date) ? shiftYear(date, years) : date;
}

/** Every deal's date moved by `years`; other fields are untouched. */
export function shiftDealYears(
  deals: readonly VenueDeal[],
  years: number,
): VenueDeal[] {
  return deals.map((d) =>
    d.date ? { ...d, date: shiftDate(d.date, years) } : { ...d },
  );
}
