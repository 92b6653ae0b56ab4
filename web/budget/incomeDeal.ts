// An income's deal: gross amounts in the deal currency, withholding tax, agent commission and a
// buyout, turned into the budget-currency figures the record stores. The arithmetic runs in the
// deal currency; each stored figure is converted once and rounded to the penny.
import { fromPence, num, toPence } from "../money";

/** Withholding-tax percent by country name: what ticking "Apply tax withholding" suggests. */
export const WHT_RATES_BY_COUNTRY: Readonly<Record<string, number>> =
  Object.freeze({
    Afghanistan: 20,
    Albania: 15,
    Algeria: 24,
    Andorra: 10,
    Angola: 15,
    "Antigua and Barbuda": 25,
    Argentina: 21,
    Armenia: 10,
    Australia: 5,
    Austria: 20,
    Azerbaijan: 10,
    Bahamas: 0,
    Bahrain: 0,
    Bangladesh: 30,
    Barbados: 15,
    Belarus: 13,
    Belgium: 27,
    Belize: 25,
    Benin: 20,
    Bhutan: 10,
    Bolivia: 12.5,
    "Bosnia and Herzegovina": 10,
    Botswana: 7.5,
    Brazil: 15,
    Brunei: 10,
    Bulgaria: 10,
    "Burkina Faso": 12.5,
    Burundi: 15,
    Cambodia: 14,
    Cameroon: 16.5,
    Canada: 15,
    "Cape Verde": 10,
    "Central African Republic": 20,
    Chad: 20,
    Chile: 15,
    China: 10,
    Colombia: 20,
    Comoros: 10,
    Congo: 20,
    "Costa Rica": 15,
    Croatia: 12,
    Cuba: 10,
    Cyprus: 10,
    "Czech Republic": 15,
    Denmark: 25,
    Djibouti: 10,
    Dominica: 15,
    "Dominican Republic": 10,
    "East Timor": 10,
    Ecuador: 25,
    Egypt: 20,
    "El Salvador": 20,
    "Equatorial Guinea": 5,
    Eritrea: 10,
    Estonia: 10,
    Eswatini: 15,
    Ethiopia: 5,
    Fiji: 15,
    Finland: 15,
    France: 15,
    Gabon: 20,
    Gambia: 15,
    Georgia: 5,
    Germany: 15,
    Ghana: 20,
    Greece: 20,
    Grenada: 15,
    Guatemala: 15,
    Guinea: 10,
    "Guinea-Bissau": 20,
    Guyana: 20,
    Haiti: 15,
    Honduras: 10,
    "Hong Kong": 4.95,
    Hungary: 15,
    Iceland: 22,
    India: 20,
    Indonesia: 20,
    Iran: 25,
    Iraq: 15,
    Ireland: 20,
    Israel: 25,
    Italy: 30,
    "Ivory Coast": 20,
    Jamaica: 25,
    Japan: 20.42,
    Jordan: 10,
    Kazakhstan: 15,
    Kenya: 20,
    Kiribati: 10,
    Kosovo: 10,
    Kuwait: 0,
    Kyrgyzstan: 10,
    Laos: 5,
    Latvia: 10,
    Lebanon: 7.5,
    Lesotho: 10,
    Liberia: 15,
    Libya: 5,
    Liechtenstein: 15,
    Lithuania: 15,
    Luxembourg: 15,
    Madagascar: 20,
    Malawi: 15,
    Malaysia: 15,
    Maldives: 10,
    Mali: 15,
    Malta: 15,
    "Marshall Islands": 10,
    Mauritania: 10,
    Mauritius: 15,
    Mexico: 25,
    Micronesia: 10,
    Moldova: 12,
    Monaco: 0,
    Mongolia: 20,
    Montenegro: 15,
    Morocco: 10,
    Mozambique: 20,
    Myanmar: 15,
    Namibia: 10,
    Nauru: 10,
    Nepal: 15,
    Netherlands: 20,
    "New Zealand": 15,
    Nicaragua: 15,
    Niger: 10,
    Nigeria: 10,
    "North Korea": 20,
    "North Macedonia": 10,
    Norway: 25,
    Oman: 10,
    Pakistan: 15,
    Palau: 10,
    Palestine: 10,
    Panama: 12.5,
    "Papua New Guinea": 15,
    Paraguay: 15,
    Peru: 30,
    Philippines: 25,
    Poland: 20,
    Portugal: 25,
    Qatar: 0,
    Romania: 10,
    Russia: 30,
    Rwanda: 15,
    "Saint Kitts and Nevis": 10,
    "Saint Lucia": 15,
    "Saint Vincent and the Grenadines": 15,
    Samoa: 15,
    "San Marino": 15,
    "Sao Tome and Principe": 10,
    "Saudi Arabia": 5,
    Senegal: 20,
    Serbia: 20,
    Seychelles: 15,
    "Sierra Leone": 10,
    Singapore: 22,
    Slovakia: 19,
    Slovenia: 15,
    "Solomon Islands": 10,
    Somalia: 10,
    "South Africa": 15,
    "South Korea": 22,
    "South Sudan": 10,
    Spain: 24,
    "Sri Lanka": 14,
    Sudan: 10,
    Suriname: 25,
    Sweden: 30,
    Switzerland: 35,
    Syria: 10,
    Taiwan: 20,
    Tajikistan: 12,
    Tanzania: 15,
    Thailand: 15,
    Togo: 15,
    Tonga: 15,
    "Trinidad and Tobago": 20,
    Tunisia: 15,
    Turkey: 20,
    Turkmenistan: 10,
    Tuvalu: 10,
    Uganda: 15,
    Ukraine: 15,
    "United Arab Emirates": 0,
    "United Kingdom": 0,
    "United States": 30,
    Uruguay: 12,
    Uzbekistan: 10,
    Vanuatu: 15,
    "Vatican City": 0,
    Venezuela: 34,
    Vietnam: 10,
    Yemen: 10,
    Zambia: 20,
    Zimbabwe: 15,
  });

/** The rate ticking withholding suggests for a country: its table rate, else 0. */
export function whtRateFor(country: string): number {
  return Object.prototype.hasOwnProperty.call(WHT_RATES_BY_COUNTRY, country)
    ? (WHT_RATES_BY_COUNTRY[country] ?? 0)
    : 0;
}

export interface IncomeDealInput {
  guaranteed: unknown;
  potential: unknown;
  /** Percent; counts only when `applyWht`. */
  whtRate: unknown;
  applyWht: boolean;
  commissionRate: unknown;
  buyout: unknown;
  buyoutCommissioned: boolean;
  /** Deal currency → budget currency. */
  rate: number;
}

/** The stored money of an income, every `_gbp` figure in the budget currency to the penny. */
export interface IncomeDealFigures {
  amount: number;
  income_status: "guaranteed" | "potential";
  guaranteed_amount_gbp: number;
  potential_amount_gbp: number;
  guaranteed_net_gbp: number;
  potential_net_gbp: number;
  buyout_amount_gbp: number;
  withholding_tax_amount_gbp: number;
  agent_commission_amount_gbp: number;
  amount_gbp: number;
  net_income_gbp: number;
}

export function incomeDealFigures(d: IncomeDealInput): IncomeDealFigures {
  const g = num(d.guaranteed);
  const p = num(d.potential);
  const t = d.applyWht ? num(d.whtRate) / 100 : 0;
  const c = num(d.commissionRate) / 100;
  const b = num(d.buyout);
  const taxG = g * t;
  const commG = g * c;
  let netG = g - taxG - commG;
  let buyoutComm = 0;
  // A buyout rides on the guaranteed fee only; without one it adds nothing to the net.
  if (b > 0 && g > 0) {
    netG += b;
    if (d.buyoutCommissioned) {
      buyoutComm = b * c;
      netG -= buyoutComm;
    }
  }
  const taxP = p * t;
  const commP = p * c;
  const netP = p - taxP - commP;
  const conv = (v: number) => toPence(v * d.rate);
  const gNet = conv(netG);
  const pNet = conv(netP);
  const gGross = conv(g);
  const pGross = conv(p);
  return {
    amount: g > 0 ? g : p,
    income_status: g > 0 ? "guaranteed" : "potential",
    guaranteed_amount_gbp: fromPence(gGross),
    potential_amount_gbp: fromPence(pGross),
    guaranteed_net_gbp: fromPence(gNet),
    potential_net_gbp: fromPence(pNet),
    buyout_amount_gbp: fromPence(conv(b)),
    withholding_tax_amount_gbp: fromPence(conv(taxG + taxP)),
    agent_commission_amount_gbp: fromPence(conv(commG + commP + buyoutComm)),
    amount_gbp: fromPence(gGross + pGross),
    net_income_gbp: fromPence(gNet + pNet),
  };
}

export type RateLookup = (from: string, to: string) => Promise<number>;

export const INVALID_RATE =
  "Could not get a valid exchange rate. Please try again.";
export const FAILED_RATE = "Failed to fetch exchange rate. Please try again.";

/**
 * The latest rate from `from` to `to` through `lookup`, which rejects when the service gives no
 * rate. A service that answered without a rate means no valid rate; one that could not be reached
 * is a failed fetch. Anything but a finite rate above 0 is refused: a deal is never taken at 1:1 because the
 * service could not answer.
 */
export async function incomeRate(
  lookup: RateLookup,
  from: string,
  to: string,
): Promise<{ rate: number } | { error: string }> {
  if (from === to) return { rate: 1 };
  let rate: unknown;
  try {
    rate = await lookup(from, to);
  } catch (e) {
    const message = e instanceof Error ? e.message : "";
    return {
      error: /rate not found|request failed/i.test(message)
        ? INVALID_RATE
        : FAILED_RATE,
    };
  }
  return typeof rate === "number" && Number.isFinite(rate) && rate > 0
    ? { rate }
    : { error: INVALID_RATE };
}

/** The three actuals of an income, by the prefix of their stored fields. */
export type IncomeActual =
  "actual_received" | "actual_agent_commission" | "actual_wht";

/**
 * The stored fields of one actual: paid in GBP it is its own GBP figure at rate 1; paid in the
 * deal currency it is converted at the rate of the payment day, to the penny. Null for a value
 * that is not a number or is negative.
 */
export function incomeActualFields(
  kind: IncomeActual,
  value: string,
  paid: { currency: string; rate?: number; rateDate?: string },
): Record<string, unknown> | null {
  const v = value.trim() === "" ? NaN : Number(value);
  if (!Number.isFinite(v) || v < 0) return null;
  if (paid.rate === undefined || paid.currency === "GBP")
    return {
      [`${kind}_gbp`]: v,
      [`${kind}_local`]: v,
      [`${kind}_currency`]: "GBP",
      [`${kind}_rate`]: 1,
      [`${kind}_rate_date`]: null,
    };
  return {
    [`${kind}_gbp`]: fromPence(toPence(v * paid.rate)),
    [`${kind}_local`]: v,
    [`${kind}_currency`]: paid.currency,
    [`${kind}_rate`]: paid.rate,
    [`${kind}_rate_date`]: paid.rateDate ?? null,
  };
}

/** What the model is asked to read out of a deal's notes. */
export const DEAL_NOTES_SCHEMA = {
  type: "object",
  properties: {
    withholding_tax_rate: { type: "number" },
    agent_commission_rate: { type: "number" },
    buyout_amount: { type: "number" },
    country: { type: "string" },
    explanation: { type: "string" },
  },
};

export function dealNotesPrompt(
  notes: string,
  amount: number,
  currency: string,
): string {
  return `Analyze the following deal notes and extract any tax-related information that should be applied to a show fee of ${amount} ${currency}.

Deal Notes:
"""
${notes}
"""

Return a JSON object with:
- withholding_tax_rate: the withholding tax percentage (0 if none)
- agent_commission_rate: the agent commission percentage (0 if none)
- buyout_amount: any buyout amount in ${currency} (0 if none)
- country: the country name, like "United States" or "Germany" (empty if not stated)
- explanation: a short explanation of what you found`;
}

export interface DealNotesAnalysis {
  withholding_tax_rate?: unknown;
  agent_commission_rate?: unknown;
  buyout_amount?: unknown;
  country?: unknown;
  explanation?: unknown;
}
