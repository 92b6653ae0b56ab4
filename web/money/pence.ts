import { formatAmount, formatMoney } from "../kit";

// Money of the budget: GBP amounts summed in whole pence so that a long list of lines adds up to
// the penny without binary floating-point drift. A missing or non-numeric amount counts as 0.

/** The number in `value`, or 0 when it is missing or not a finite number. */
export function num(value: unknown): number {
  const n =
    typeof value === "string" && value.trim() !== "" ? Number(value) : value;
  return typeof n === "number" && Number.isFinite(n) ? n : 0;
}

/** Whole pence of a GBP amount (half a penny rounds away from zero). */
export function toPence(value: unknown): number {
  const n = num(value);
  return Math.sign(n) * Math.round(Math.abs(n) * 100 + 1e-7);
}

export function fromPence(pence: number): number {
  return pence / 100;
}

/** Σ amounts, to the penny. */
export function sumMoney(values: Iterable<unknown>): number {
  let pence = 0;
  for (const v of values) pence += toPence(v);
  return fromPence(pence);
}

/** Σ amountOf(item), to the penny. */
export function sumBy<T>(items: readonly T[], amountOf: (item: T) => unknown) {
  return sumMoney(items.map(amountOf));
}

/** a + b − c… to the penny. */
export function addMoney(...values: unknown[]): number {
  return sumMoney(values);
}

/** Whether two amounts are equal to the penny. */
export function samePence(a: unknown, b: unknown): boolean {
  return toPence(a) === toPence(b);
}

/** An amount times a factor (a rate, a percentage / 100), rounded to the penny. */
export function mulMoney(value: unknown, factor: number): number {
  return fromPence(toPence(num(value) * factor));
}

/** "£1,234.50", "-£12.00". */
export function formatGbp(value: unknown): string {
  return formatMoney(value);
}

/** A variance as the sections show it: "+£5.00" when ≥ 0, else "-£5.00". */
export function formatVariance(value: unknown): string {
  const n = num(value);
  return n >= 0 ? `+${formatGbp(n)}` : formatGbp(n);
}

/** A cost section's header variance: "+£5.00" when ≥ 0, else "£-5.00". */
export function formatSectionVariance(value: unknown): string {
  const n = num(value);
  return n >= 0 ? `+${formatGbp(n)}` : `£-${formatAmount(Math.abs(n))}`;
}
