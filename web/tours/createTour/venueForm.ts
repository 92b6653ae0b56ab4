/**
 * The venue form's state and its rules, apart from the component: what a country suggests for
 * withholding tax, when a deal may be saved, and how the form becomes a deal and back.
 */
import {
  WITHHOLDING_TAX_RATES,
  parseAmount,
  parseRate,
  type VenueDeal,
} from "../venueDeal";

/** The form's fields as the inputs hold them (numbers stay text while typed). */
export interface VenueFormState {
  venue_name: string;
  city: string;
  country: string;
  date: string;
  guaranteed_amount: string;
  potential_amount: string;
  currency: string;
  /** Rate from `currency` to the budget currency. */
  exchange_rate: number;
  subject_to_agent_commission: boolean;
  agent_commission_rate: string;
  subject_to_withholding_tax: boolean;
  withholding_tax_rate: string;
  /** True while the WHT switch holds the table's suggestion for the chosen country. */
  wht_suggested: boolean;
  buyout_amount: string;
  buyout_commissioned: boolean;
  notes: string;
}

export const DEFAULT_COMMISSION_RATE = 10;

export function emptyVenueForm(): VenueFormState {
  return {
    venue_name: "",
    city: "",
    country: "",
    date: "",
    guaranteed_amount: "",
    potential_amount: "",
    currency: "GBP",
    exchange_rate: 1,
    subject_to_agent_commission: false,
    agent_commission_rate: String(DEFAULT_COMMISSION_RATE),
    subject_to_withholding_tax: false,
    withholding_tax_rate: "",
    wht_suggested: false,
    buyout_amount: "",
    buyout_commissioned: false,
    notes: "",
  };
}

/** The table's suggested WHT rate of a country, or undefined. */
export function suggestedWht(country: string): number | undefined {
  return WITHHOLDING_TAX_RATES[country.toUpperCase()];
}

/** Choosing a country: a table country switches WHT on with its rate, any other switches it off. */
export function withCountry(
  form: VenueFormState,
  country: string,
): VenueFormState {
  const rate = suggestedWht(country);
  return rate === undefined
    ? {
        ...form,
        country,
        subject_to_withholding_tax: false,
        withholding_tax_rate: "",
        wht_suggested: false,
      }
    : {
        ...form,
        country,
        subject_to_withholding_tax: true,
        withholding_tax_rate: String(rate),
        wht_suggested: true,
      };
}

/** Ticking WHT takes the table's rate when there is one and keeps the typed rate otherwise; unticking clears it. */
export function withWhtSwitch(
  form: VenueFormState,
  on: boolean,
): VenueFormState {
  if (!on)
    return {
      ...form,
      subject_to_withholding_tax: false,
      withholding_tax_rate: "",
      wht_suggested: false,
    };
  const rate = suggestedWht(form.country);
  return rate === undefined
    ? { ...form, subject_to_withholding_tax: true, wht_suggested: false }
    : {
        ...form,
        subject_to_withholding_tax: true,
        withholding_tax_rate: String(rate),
        wht_suggested: true,
      };
}

/** A deal may be saved once it has a venue name, a date and some money. */
export function canSaveVenue(form: VenueFormState): boolean {
  const money =
    parseAmount(form.guaranteed_amount) + parseAmount(form.potential_amount);
  return form.venue_name.trim() !== "" && form.date !== "" && money > 0;
}

/** The deal the form describes, under the given temporary id. */
export function formToDeal(form: VenueFormState, id: string): VenueDeal {
  const guaranteed = parseAmount(form.guaranteed_amount);
  const potential = parseAmount(form.potential_amount);
  const buyout = parseAmount(form.buyout_amount);
  return {
    id,
    venue_name: form.venue_name.trim(),
    city: form.city.trim(),
    country: form.country,
    date: form.date,
    guaranteed_amount: guaranteed,
    potential_amount: potential,
    gross_fee: guaranteed,
    potential_walkout: guaranteed + potential,
    currency: form.currency || "GBP",
    exchange_rate: parseRate(form.exchange_rate),
    subject_to_agent_commission: form.subject_to_agent_commission,
    agent_commission_rate: parseAmount(form.agent_commission_rate),
    subject_to_withholding_tax: form.subject_to_withholding_tax,
    withholding_tax_rate: form.subject_to_withholding_tax
      ? parseAmount(form.withholding_tax_rate)
      : 0,
    buyout_amount: buyout,
    // The switch is only offered with a buyout; without one it means nothing.
    buyout_commissioned: buyout > 0 && form.buyout_commissioned,
    notes: form.notes.trim(),
  };
}

function field(value: unknown): string {
  const n = parseAmount(value);
  return n === 0 ? "" : String(n);
}

/** A listed deal loaded back into the form for editing. */
export function dealToForm(deal: VenueDeal): VenueFormState {
  const guaranteed = parseAmount(deal.guaranteed_amount ?? deal.gross_fee);
  const potential =
    deal.potential_amount !== undefined && deal.potential_amount !== null
      ? parseAmount(deal.potential_amount)
      : Math.max(0, parseAmount(deal.potential_walkout) - guaranteed);
  const country = deal.country ?? "";
  const ownWht = parseAmount(deal.withholding_tax_rate);
  const tableWht = suggestedWht(country);
  const whtRate = ownWht > 0 ? ownWht : (tableWht ?? 0);
  return {
    venue_name: deal.venue_name ?? "",
    city: deal.city ?? "",
    country,
    date: deal.date ?? "",
    guaranteed_amount: field(guaranteed),
    potential_amount: field(potential),
    currency: deal.currency || "GBP",
    exchange_rate: parseRate(deal.exchange_rate),
    subject_to_agent_commission: !!deal.subject_to_agent_commission,
    agent_commission_rate: String(
      parseAmount(deal.agent_commission_rate) || DEFAULT_COMMISSION_RATE,
    ),
    subject_to_withholding_tax: !!deal.subject_to_withholding_tax,
    withholding_tax_rate:
      deal.subject_to_withholding_tax && whtRate > 0 ? String(whtRate) : "",
    wht_suggested: false,
    buyout_amount: field(deal.buyout_amount),
    buyout_commissioned: !!deal.buyout_commissioned,
    notes: deal.notes ?? "",
  };
}
