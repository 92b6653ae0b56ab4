/**
 * Merchandise money: amounts are typed per currency (no conversion between them) and summed in
 * whole pence (hundredths of the major unit), so that a night of many sales adds up to the penny.
 */
import { fromPence, num, toPence } from "../money";

export { num, toPence, fromPence };

/** The currencies the dialogs offer, in their order. */
export const MERCH_CURRENCIES = ["GBP", "EUR", "USD", "CHF", "JPY"] as const;

const SYMBOLS: Record<string, string> = {
  GBP: "£",
  EUR: "€",
  USD: "$",
  CHF: "Fr",
  JPY: "¥",
};

/** The symbol of a code; any other code is shown as itself. */
export const symbolOf = (currency: string) => SYMBOLS[currency] ?? currency;

/** A record's currency code in capitals, "GBP" when missing. */
export function currencyOf(value: unknown): string {
  return typeof value === "string" && value.trim()
    ? value.trim().toUpperCase()
    : "GBP";
}

/** "£ 25.00". */
export function money(currency: string, amount: number): string {
  return `${symbolOf(currency)} ${amount.toFixed(2)}`;
}

/** Pence per currency, in the order the codes first occur. */
export class PenceByCurrency {
  private readonly map = new Map<string, number>();
  add(currency: string, pence: number): void {
    this.map.set(currency, (this.map.get(currency) ?? 0) + pence);
  }
  touch(currency: string): void {
    if (!this.map.has(currency)) this.map.set(currency, 0);
  }
  get(currency: string): number {
    return this.map.get(currency) ?? 0;
  }
  has(currency: string): boolean {
    return this.map.has(currency);
  }
  currencies(): string[] {
    return [...this.map.keys()];
  }
  /** The sums in major units, keyed by code in first-seen order. */
  toAmounts(): Record<string, number> {
    const out: Record<string, number> = {};
    for (const [c, p] of this.map) out[c] = fromPence(p);
    return out;
  }
}

/** Pence of `amount × factor` (a quantity, a percentage ÷ 100), rounded once. */
export function pencePart(amount: unknown, factor: number): number {
  return toPence(num(amount) * factor);
}

/** Pence of a percentage of a sum already in pence. */
export function percentOfPence(pence: number, percentage: number): number {
  return toPence((pence * percentage) / 10_000);
}

/** A percentage in its shortest form: 12.5, not 12.50. */
export const shortNumber = (value: unknown) => String(num(value));
