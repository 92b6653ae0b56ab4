/**
 * The venue deal calculator: one show's deal (fee, rate, agent commission, withholding tax,
 * buyout) turned into base-currency amounts and a net fee. Pure: no I/O, no clock.
 *
 * Invariants:
 *  1. Withholding tax is taken on the fee only, never on the buyout.
 *  2. Commission is taken on the fee, and on the buyout only when `buyout_commissioned` and the
 *     buyout is above 0.
 *  3. Every number is read leniently: empty or invalid counts as 0, a missing or invalid rate as 1,
 *     so a half-filled form never produces NaN.
 */
import { formatAmount } from "../kit";
import { TOUR_CURRENCIES, type TourCurrency } from "../money";

/** One row of the create-tour dialog's venue list (not stored as such). */
export interface VenueDeal {
  /** Temporary id: creation time in milliseconds as text (plus the row index for imported rows). */
  id?: string;
  venue_name?: string;
  city?: string;
  /** ISO 3166-1 alpha-2 code, or empty. */
  country?: string;
  /** "YYYY-MM-DD". */
  date?: string;
  /** Guaranteed fee in the deal currency. */
  guaranteed_amount?: number | string | null;
  /** Potential extra (walk-out share) in the deal currency. */
  potential_amount?: number | string | null;
  /** The fee the calculator works on; equals `guaranteed_amount`. */
  gross_fee?: number | string | null;
  /** `guaranteed_amount` + `potential_amount`. */
  potential_walkout?: number | string | null;
  /** Deal currency code; the base currency when empty. */
  currency?: string;
  /** Rate from the deal currency to the budget currency (1 when equal). */
  exchange_rate?: number | string | null;
  subject_to_agent_commission?: boolean;
  /** Percent. */
  agent_commission_rate?: number | string | null;
  subject_to_withholding_tax?: boolean;
  /** Percent. */
  withholding_tax_rate?: number | string | null;
  /** Paid on top of the fee, in the deal currency. */
  buyout_amount?: number | string | null;
  buyout_commissioned?: boolean;
  notes?: string;
}

export interface VenueDealResult {
  grossLocal: number;
  currency: string;
  exchangeRate: number;
  grossBase: number;
  buyoutBase: number;
  /** Percent actually applied (0 when not subject). */
  whtRate: number;
  whtBase: number;
  /** Percent actually applied (0 when not subject). */
  agentCommissionRate: number;
  agentCommissionBase: number;
  netBase: number;
  /** "£<net>" with two decimals in British number format. */
  displayNetBase: string;
}

/** Suggested withholding-tax rate (%) by ISO alpha-2 code; other countries have none. */
export const WITHHOLDING_TAX_RATES: Readonly<Record<string, number>> =
  Object.freeze({
    US: 30,
    CA: 15,
    DE: 15,
    FR: 15,
    ES: 24,
    IT: 30,
    NL: 15,
    BE: 30,
    SE: 15,
    NO: 15,
    DK: 15,
    CH: 15,
    AT: 20,
    JP: 20.42,
    AU: 5,
    NZ: 15,
  });

/** A number read leniently: empty, null or invalid → 0 (invariant 3). */
export function parseAmount(value: unknown): number {
  if (typeof value === "number") return Number.isFinite(value) ? value : 0;
  if (typeof value === "string") {
    const trimmed = value.trim();
    if (trimmed === "") return 0;
    const n = Number(trimmed);
    return Number.isFinite(n) ? n : 0;
  }
  return 0;
}

/** An exchange rate read leniently: missing, empty, invalid or 0 → 1 (invariant 3). */
export function parseRate(value: unknown): number {
  const n = parseAmount(value);
  return n === 0 ? 1 : n;
}

/** The currency's symbol, or its code when it is not in the list. */
export function currencySymbol(code: string | null | undefined): string {
  const c = (code ?? "").toUpperCase();
  return TOUR_CURRENCIES.find((t) => t.code === c)?.symbol ?? c;
}

/** "<symbol> <code>", the deal currency select's label ("£ GBP"). */
export function dealCurrencyLabel(c: TourCurrency): string {
  return `${c.symbol} ${c.code}`;
}

/** "<symbol> <English name> (<code>)", the budget currency select's label. */
export function budgetCurrencyLabel(c: TourCurrency): string {
  return `${c.symbol} ${c.name} (${c.code})`;
}

/** Prefix of amounts in the venue list: "£", "$", "€", otherwise the code itself. */
export function amountPrefix(code: string | null | undefined): string {
  switch ((code ?? "").toUpperCase()) {
    case "GBP":
      return "£";
    case "USD":
      return "$";
    case "EUR":
      return "€";
    default:
      return (code ?? "").toUpperCase();
  }
}

/** British number format with a fixed number of decimals: 1234.5 → "1,234.50". */
export function formatBritish(value: number, decimals = 2): string {
  return formatAmount(value, decimals);
}

/** "£<net>" with two decimals in British format (the calculator's net display). */
export function formatNetDisplay(net: number): string {
  return `£${formatBritish(net, 2)}`;
}

/** Rounds to 2 decimals without the 1.005 → 1.00 binary drift. */
export function round2(value: number): number {
  return Math.round((value + Number.EPSILON) * 100) / 100;
}

/**
 * Computes one deal's base-currency amounts. `base` is used as the currency when the deal has
 * none. Never throws; a half-filled deal yields zeros.
 */
export function computeVenueDeal(
  deal: VenueDeal,
  base = "GBP",
): VenueDealResult {
  const grossLocal = parseAmount(deal.gross_fee);
  const buyout = parseAmount(deal.buyout_amount);
  const exchangeRate = parseRate(deal.exchange_rate);
  const currency =
    deal.currency && deal.currency.trim() !== "" ? deal.currency : base;

  const whtRate = deal.subject_to_withholding_tax
    ? parseAmount(deal.withholding_tax_rate)
    : 0;
  const agentCommissionRate = deal.subject_to_agent_commission
    ? parseAmount(deal.agent_commission_rate)
    : 0;

  const grossBase = grossLocal * exchangeRate;
  const buyoutBase = buyout * exchangeRate;

  // Invariant 2.
  let agentCommissionBase = (grossBase * agentCommissionRate) / 100;
  if (deal.buyout_commissioned && buyout > 0) {
    agentCommissionBase += (buyoutBase * agentCommissionRate) / 100;
  }
  // Invariant 1.
  const whtBase = (grossBase * whtRate) / 100;
  const netBase = grossBase - agentCommissionBase - whtBase + buyoutBase;

  return {
    grossLocal,
    currency,
    exchangeRate,
    grossBase,
    buyoutBase,
    whtRate,
    whtBase,
    agentCommissionRate,
    agentCommissionBase,
    netBase,
    displayNetBase: formatNetDisplay(netBase),
  };
}

/** Total net of a venue list in the budget currency. */
export function totalNet(deals: readonly VenueDeal[], base = "GBP"): number {
  return deals.reduce((sum, d) => sum + computeVenueDeal(d, base).netBase, 0);
}

/** Potential income above the guarantees: Σ (walk-out − fee) × rate where the walk-out exceeds it. */
export function totalPotential(deals: readonly VenueDeal[]): number {
  return deals.reduce((sum, d) => {
    const extra = parseAmount(d.potential_walkout) - parseAmount(d.gross_fee);
    return extra > 0 ? sum + extra * parseRate(d.exchange_rate) : sum;
  }, 0);
}
