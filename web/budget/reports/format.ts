// How the budget documents print money and dates: amounts truncated (never rounded up) to whole
// pence, worked out on the decimal digits so that 19.99 stays 19.99 and does not become 19.98
// through binary floating point.
import { num } from "../../money";

export const PRODUCT_NAME = "Quelvar Suite";

// A long budget's documents print the same few amounts thousands of times, and both steps
// below cost microseconds a call in the desktop program's engine (toPrecision, Intl): each
// result is remembered, in a store emptied once it holds more than a long budget needs.
const REMEMBERED = 20_000;
const remember = <V>(store: Map<number, V>, key: number, make: () => V): V => {
  let v = store.get(key);
  if (v === undefined) {
    v = make();
    if (store.size >= REMEMBERED) store.clear();
    store.set(key, v);
  }
  return v;
};
const truncated = new Map<number, number>();
const digits = new Map<number, string>();

/** The amount truncated toward zero to whole pence: 12.349 → 12.34, 19.99 → 19.99. */
export function truncateMoney(value: unknown): number {
  const n = num(value);
  return remember(truncated, n, () => {
    // Twelve significant digits are plenty for money and drop the binary noise of n × 100.
    const pence = Math.trunc(Number((Math.abs(n) * 100).toPrecision(12)));
    return pence === 0 ? 0 : (Math.sign(n) * pence) / 100;
  });
}

const grouped = new Intl.NumberFormat("en-GB", {
  minimumFractionDigits: 2,
  maximumFractionDigits: 2,
});

/** "1,234.50" of the truncated absolute amount. */
export function moneyDigits(value: unknown): string {
  const t = Math.abs(truncateMoney(value));
  return remember(digits, t, () => grouped.format(t));
}

/** "£1,234.56" or "-£1,234.56", truncated to pence. */
export function docGbp(value: unknown): string {
  const t = truncateMoney(value);
  return `${t < 0 ? "-" : ""}£${moneyDigits(t)}`;
}

/** A variance: "+£x" above half a penny, "-£x" below minus half a penny, else "£0.00". */
export function docVariance(value: unknown): string {
  const n = num(value);
  if (n > 0.0049) return `+£${moneyDigits(n)}`;
  if (n < -0.0049) return `-£${moneyDigits(n)}`;
  return "£0.00";
}

/** An amount in a currency other than GBP: "USD 100.00". */
export function docCurrency(code: string, value: unknown): string {
  return `${code} ${truncateMoney(value) < 0 ? "-" : ""}${moneyDigits(value)}`;
}

const MONTHS = [
  "Jan",
  "Feb",
  "Mar",
  "Apr",
  "May",
  "Jun",
  "Jul",
  "Aug",
  "Sep",
  "Oct",
  "Nov",
  "Dec",
];
const LONG_MONTHS = [
  "January",
  "February",
  "March",
  "April",
  "May",
  "June",
  "July",
  "August",
  "September",
  "October",
  "November",
  "December",
];

/** Parts of a "YYYY-MM-DD" date (time part ignored), or null. */
export function dateParts(
  value: unknown,
): { y: number; m: number; d: number } | null {
  const m =
    typeof value === "string" && value.match(/^(\d{4})-(\d{2})-(\d{2})/);
  if (!m) return null;
  return { y: Number(m[1]), m: Number(m[2]), d: Number(m[3]) };
}

/** "1 Jan 2025" of a calendar date, without any time-zone shift; "" when not a date. */
export function shortDate(value: unknown): string {
  const p = dateParts(value);
  return p ? `${p.d} ${MONTHS[p.m - 1]} ${p.y}` : "";
}

/** "1 January 2025" of a Date in local time. */
export function longDate(at: Date): string {
  return `${at.getDate()} ${LONG_MONTHS[at.getMonth()]} ${at.getFullYear()}`;
}

/** Every calendar date from start to end inclusive as "YYYY-MM-DD", counted in UTC days. */
export function calendarDates(start: unknown, end: unknown): string[] {
  const a = dateParts(start);
  const b = dateParts(end);
  if (!a || !b) return [];
  const out: string[] = [];
  const last = Date.UTC(b.y, b.m - 1, b.d);
  for (let t = Date.UTC(a.y, a.m - 1, a.d); t <= last; t += 86_400_000)
    out.push(new Date(t).toISOString().slice(0, 10));
  return out;
}

/** Days of a tour: max(1, whole days between the dates + 1); null without both dates. */
export function tourDays(start: unknown, end: unknown): number | null {
  const a = dateParts(start);
  const b = dateParts(end);
  if (!a || !b) return null;
  const ms = Date.UTC(b.y, b.m - 1, b.d) - Date.UTC(a.y, a.m - 1, a.d);
  return Math.max(1, Math.round(ms / 86_400_000) + 1);
}

/** Underscores as spaces: "credit_card" → "credit card". */
export const spaced = (value: unknown) =>
  String(value ?? "").replace(/_/g, " ");
