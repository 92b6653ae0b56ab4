/**
 * Money as every screen shows it: British grouping ("1,234.50"), two decimals unless a screen
 * shows whole pounds, the currency's symbol (or code) in front and the minus sign before it
 * ("-£12.00"). Amounts are rounded half away from zero on their decimal value, so £2.675 shows
 * as £2.68 although the binary number lies just below it. Anything that is not a finite number
 * shows as 0.
 */

const grouped = new Map<number, Intl.NumberFormat>();

function formatter(decimals: number): Intl.NumberFormat {
  let f = grouped.get(decimals);
  if (!f) {
    f = new Intl.NumberFormat("en-GB", {
      minimumFractionDigits: decimals,
      maximumFractionDigits: decimals,
    });
    grouped.set(decimals, f);
  }
  return f;
}

function finite(value: unknown): number {
  const n =
    typeof value === "string" && value.trim() !== "" ? Number(value) : value;
  return typeof n === "number" && Number.isFinite(n) ? n : 0;
}

/** The amount rounded to `decimals`, sign kept apart; a result of zero is never negative. */
function rounded(
  value: unknown,
  decimals: number,
): [negative: boolean, abs: number] {
  const n = finite(value);
  const scale = 10 ** decimals;
  const abs = Math.round(Math.abs(n) * scale + 1e-7) / scale;
  return [n < 0 && abs > 0, abs];
}

/** "1,234.50": the number alone, grouped, with `decimals` places (2 unless given). */
export function formatAmount(value: unknown, decimals = 2): string {
  const [negative, abs] = rounded(value, decimals);
  return `${negative ? "-" : ""}${formatter(decimals).format(abs)}`;
}

export interface MoneyFormat {
  /** What stands before the number: "£" unless given ("€", "$", "NOK "). */
  symbol?: string;
  /** Places after the point: 2 unless given (0 for whole pounds). */
  decimals?: number;
}

/** "£1,234.50", "-£12.00", "£1,235" with `decimals: 0`, "€650.00" with `symbol: "€"`. */
export function formatMoney(value: unknown, options: MoneyFormat = {}): string {
  const { symbol = "£", decimals = 2 } = options;
  const [negative, abs] = rounded(value, decimals);
  return `${negative ? "-" : ""}${symbol}${formatter(decimals).format(abs)}`;
}
