/**
 * Calendar-date arithmetic on "YYYY-MM-DD" strings.
 *
 * Invariant: every computation runs on UTC day numbers, never on local-time Dates, so a range
 * that spans a daylight-saving change still has exactly one entry per calendar date and whole-day
 * differences are exact integers whatever the machine's time zone.
 */

const DATE_RE = /^(\d{4})-(\d{2})-(\d{2})$/;
const MS_PER_DAY = 86_400_000;

/** True for a well-formed, existing calendar date ("2025-02-29" is false). */
export function isCalendarDate(value: unknown): value is string {
  if (typeof value !== "string") return false;
  const m = DATE_RE.exec(value);
  if (!m) return false;
  const y = Number(m[1]);
  const mo = Number(m[2]);
  const d = Number(m[3]);
  return mo >= 1 && mo <= 12 && d >= 1 && d <= daysInMonth(y, mo);
}

export function isLeapYear(year: number): boolean {
  return (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0;
}

/** Days of a month (1-12). */
export function daysInMonth(year: number, month: number): number {
  if (month === 2) return isLeapYear(year) ? 29 : 28;
  return [4, 6, 9, 11].includes(month) ? 30 : 31;
}

/** Date.UTC maps years 0-99 onto 1900-1999; setUTCFullYear does not. */
function utcMillis(y: number, m: number, d: number): number {
  const t = new Date(0);
  t.setUTCFullYear(y, m - 1, d);
  return t.getTime();
}

/** The UTC day number of a calendar date; throws on a malformed date. */
function dayNumber(date: string): number {
  if (!isCalendarDate(date))
    throw new RangeError(`Not a calendar date: ${String(date)}`);
  const [y, m, d] = date.split("-").map(Number) as [number, number, number];
  return utcMillis(y, m, d) / MS_PER_DAY;
}

function fromDayNumber(n: number): string {
  const dt = new Date(n * MS_PER_DAY);
  const y = String(dt.getUTCFullYear()).padStart(4, "0");
  const m = String(dt.getUTCMonth() + 1).padStart(2, "0");
  const d = String(dt.getUTCDate()).padStart(2, "0");
  return `${y}-${m}-${d}`;
}

/** Whole days from `from` to `to` (negative when `to` is earlier). */
export function daysBetween(from: string, to: string): number {
  return dayNumber(to) - dayNumber(from);
}

/** The date `n` days after `date` (before it when n is negative). */
export function addDays(date: string, n: number): string {
  return fromDayNumber(dayNumber(date) + n);
}

/** Every calendar date from `start` to `end`, both included; empty when `end` is before `start`. */
export function eachDate(start: string, end: string): string[] {
  const first = dayNumber(start);
  const last = dayNumber(end);
  const out: string[] = [];
  for (let n = first; n <= last; n++) out.push(fromDayNumber(n));
  return out;
}

/**
 * The same month and day `n` years later (earlier when negative). 29 February lands on
 * 28 February in a year that has no 29th.
 */
export function shiftYear(date: string, n: number): string {
  if (!isCalendarDate(date))
    throw new RangeError(`Not a calendar date: ${String(date)}`);
  const [y, m, d] = date.split("-").map(Number) as [number, number, number];
  const year = y + n;
  const day = Math.min(d, daysInMonth(year, m));
  return `${String(year).padStart(4, "0")}-${String(m).padStart(2, "0")}-${String(day).padStart(2, "0")}`;
}

/** Today's calendar date in the machine's own time zone. */
export function todayLocal(now: Date = new Date()): string {
  const y = String(now.getFullYear()).padStart(4, "0");
  const m = String(now.getMonth() + 1).padStart(2, "0");
  const d = String(now.getDate()).padStart(2, "0");
  return `${y}-${m}-${d}`;
}
