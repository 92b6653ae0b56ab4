/**
 * Venues read from a routing document by the AI import, turned into the dialog's venue deals.
 *
 * The answer comes from outside the system (a model reading a user's file), so every field is
 * coerced here: text fields become trimmed strings, numbers are read leniently (missing or
 * invalid → 0), and a non-array answer yields no venues. Nothing from the answer reaches a
 * query or a path unchecked.
 */
import {
  WITHHOLDING_TAX_RATES,
  parseAmount,
  type VenueDeal,
} from "../venueDeal";

/** One venue as the routing-document reader answers it. */
export interface ImportedVenue {
  venue_name?: unknown;
  city?: unknown;
  country?: unknown;
  date?: unknown;
  gross_fee?: unknown;
  potential_walkout?: unknown;
  currency?: unknown;
  agent_commission_rate?: unknown;
  withholding_tax_rate?: unknown;
  buyout_amount?: unknown;
  deal_notes?: unknown;
}

/** Rate from one currency to another; expected never to reject, but a rejection counts as 1. */
export type RateLookup = (from: string, to: string) => Promise<number>;

function text(value: unknown): string {
  if (typeof value === "string") return value.trim();
  if (typeof value === "number" && Number.isFinite(value)) return String(value);
  return "";
}

/** ISO alpha-2 codes are kept upper-case so the withholding-tax table finds them. */
function countryCode(value: unknown): string {
  const t = text(value);
  return /^[a-z]{2}$/i.test(t) ? t.toUpperCase() : t;
}

async function safeRate(
  lookup: RateLookup,
  from: string,
  to: string,
): Promise<number> {
  try {
    const r = await lookup(from, to);
    return Number.isFinite(r) && r > 0 ? r : 1;
  } catch {
    // A failed rate is 1, silently: the user can still correct it by editing the row.
    return 1;
  }
}

/**
 * The deals of an imported venue list, in the answer's order. Rates are fetched in parallel,
 * from each venue's currency to `budgetCurrency`, only for venues with a currency other than
 * the budget currency and a gross fee; the others get 1.
 *
 * @param idBase the creation time in milliseconds; row i gets the id "<idBase>-<i>".
 */
export async function importedVenuesToDeals(
  venues: unknown,
  getRate: RateLookup,
  budgetCurrency = "GBP",
  idBase: number = Date.now(),
): Promise<VenueDeal[]> {
  if (!Array.isArray(venues)) return [];
  const rows = venues.filter(
    (v): v is ImportedVenue => typeof v === "object" && v !== null,
  );
  return Promise.all(
    rows.map(async (v, i): Promise<VenueDeal> => {
      const currency = text(v.currency).toUpperCase() || "GBP";
      const gross = parseAmount(v.gross_fee);
      const walkout = parseAmount(v.potential_walkout);
      const needsRate = currency !== budgetCurrency && gross > 0;
      const rate = needsRate
        ? await safeRate(getRate, currency, budgetCurrency)
        : 1;
      const country = countryCode(v.country);
      const commission = parseAmount(v.agent_commission_rate);
      let wht = parseAmount(v.withholding_tax_rate);
      if (wht <= 0) wht = WITHHOLDING_TAX_RATES[country] ?? 0;
      return {
        id: `${idBase}-${i}`,
        venue_name: text(v.venue_name),
        city: text(v.city),
        country,
        date: text(v.date),
        guaranteed_amount: gross,
        potential_amount: walkout > gross ? walkout - gross : 0,
        gross_fee: gross,
        potential_walkout: walkout,
        currency,
        exchange_rate: rate,
        subject_to_agent_commission: commission > 0,
        agent_commission_rate: commission,
        subject_to_withholding_tax: wht > 0,
        withholding_tax_rate: wht,
        buyout_amount: parseAmount(v.buyout_amount),
        buyout_commissioned: false,
        notes: text(v.deal_notes),
      };
    }),
  );
}
