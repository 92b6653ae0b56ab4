/**
 * The night's settlement per currency: gross sales less the venue's cut, the sellers' fees and
 * the card processor's fee. Every deduction is figured on the gross (or the card gross), never
 * on what an earlier deduction left; flat and per-item amounts stay in their own currency.
 * Sums are kept in pence so that the net is exact to the penny.
 */
import {
  currencyOf,
  num,
  PenceByCurrency,
  pencePart,
  percentOfPence,
  shortNumber,
  fromPence,
  money,
  toPence,
} from "./money";

type Rec = Record<string, unknown>;

export interface SettlementLine {
  label: string;
  amount: number;
  currency: string;
}

export interface CardProcessor {
  name: string;
  percentage: number;
}

export interface Settlement {
  grossByCurrency: Record<string, number>;
  cardGrossByCurrency: Record<string, number>;
  processorLines: SettlementLine[];
  processorDeductionsByCurrency: Record<string, number>;
  concessionLines: SettlementLine[];
  concessionDeductionsByCurrency: Record<string, number>;
  feeLines: SettlementLine[];
  feeDeductionsByCurrency: Record<string, number>;
  netByCurrency: Record<string, number>;
  totalUnits: number;
}

const isSet = (v: unknown) => v !== null && v !== undefined && v !== "";
const setAndNotZero = (v: unknown) => isSet(v) && num(v) !== 0;
// A deduction never adds to the night: a negative amount stored by an older version gives no line.
const positive = (v: unknown) => isSet(v) && num(v) > 0;

/**
 * Why a venue cut, seller fee or card fee cannot be stored, or null when it can: a percentage
 * lies between 0 and 100 and an amount is never negative, so that no deduction raises the net.
 */
export function deductionProblem(record: Rec): string | null {
  for (const key of ["percentage", "card_processor_fee_percentage"]) {
    const v = record[key];
    if (isSet(v) && !(num(v) >= 0 && num(v) <= 100))
      return "The percentage must be between 0 and 100.";
  }
  for (const key of ["flat_amount", "per_item_amount"]) {
    const v = record[key];
    if (isSet(v) && !(num(v) >= 0)) return "The amount cannot be negative.";
  }
  return null;
}

/** The value of one sale line in pence. */
export const salePence = (s: Rec) => pencePart(s.unit_price, num(s.quantity));

export function calcSettlement({
  sales = [],
  concessions = [],
  fees = [],
  cardProcessor = null,
}: {
  sales?: readonly Rec[];
  concessions?: readonly Rec[];
  fees?: readonly Rec[];
  cardProcessor?: CardProcessor | null;
}): Settlement {
  const gross = new PenceByCurrency();
  const card = new PenceByCurrency();
  let totalUnits = 0;
  for (const s of sales) {
    const cur = currencyOf(s.currency);
    const value = salePence(s);
    gross.add(cur, value);
    if (s.payment_method !== "cash") card.add(cur, value);
    totalUnits += num(s.quantity);
  }

  const processor = new PenceByCurrency();
  const processorLines: SettlementLine[] = [];
  const conc = new PenceByCurrency();
  const concessionLines: SettlementLine[] = [];
  const fee = new PenceByCurrency();
  const feeLines: SettlementLine[] = [];
  const push = (
    lines: SettlementLine[],
    sums: PenceByCurrency,
    label: string,
    currency: string,
    pence: number,
  ) => {
    lines.push({ label, amount: fromPence(pence), currency });
    sums.add(currency, pence);
  };
  /** A percentage of each currency's gross (or card gross), lines of 0 or less skipped. */
  const percentLines = (
    base: PenceByCurrency,
    percentage: number,
    label: (cur: string) => string,
    lines: SettlementLine[],
    sums: PenceByCurrency,
  ) => {
    for (const cur of base.currencies()) {
      const cut = percentOfPence(base.get(cur), percentage);
      if (cut > 0) push(lines, sums, label(cur), cur, cut);
    }
  };

  if (cardProcessor && num(cardProcessor.percentage) > 0) {
    const pct = num(cardProcessor.percentage);
    percentLines(
      card,
      pct,
      (cur) =>
        `${cardProcessor.name} (${shortNumber(pct)}% of ${cur} card sales)`,
      processorLines,
      processor,
    );
  }

  for (const c of concessions) {
    if (c.structure === "percentage" && setAndNotZero(c.percentage)) {
      const pct = num(c.percentage);
      percentLines(
        gross,
        pct,
        (cur) => `Venue cut (${shortNumber(pct)}% of ${cur} gross)`,
        concessionLines,
        conc,
      );
    } else if (c.structure === "flat" && positive(c.flat_amount)) {
      push(
        concessionLines,
        conc,
        "Venue cut (flat)",
        currencyOf(c.flat_currency),
        toPence(c.flat_amount),
      );
    } else if (c.structure === "per_item" && positive(c.per_item_amount)) {
      push(
        concessionLines,
        conc,
        `Venue cut (per item × ${totalUnits})`,
        currencyOf(c.per_item_currency),
        pencePart(c.per_item_amount, totalUnits),
      );
    }
  }

  for (const f of fees) {
    const name = String(f.seller_name || "Seller");
    if (positive(f.flat_amount))
      push(
        feeLines,
        fee,
        `${name} (flat)`,
        currencyOf(f.flat_currency),
        toPence(f.flat_amount),
      );
    if (setAndNotZero(f.percentage)) {
      const pct = num(f.percentage);
      percentLines(
        gross,
        pct,
        (cur) => `${name} (${shortNumber(pct)}% of ${cur} gross)`,
        feeLines,
        fee,
      );
    }
  }

  const net = new PenceByCurrency();
  for (const sums of [gross, conc, fee, processor])
    for (const cur of sums.currencies()) net.touch(cur);
  for (const cur of net.currencies())
    net.add(
      cur,
      gross.get(cur) - conc.get(cur) - fee.get(cur) - processor.get(cur),
    );

  return {
    grossByCurrency: gross.toAmounts(),
    cardGrossByCurrency: card.toAmounts(),
    processorLines,
    processorDeductionsByCurrency: processor.toAmounts(),
    concessionLines,
    concessionDeductionsByCurrency: conc.toAmounts(),
    feeLines,
    feeDeductionsByCurrency: fee.toAmounts(),
    netByCurrency: net.toAmounts(),
    totalUnits,
  };
}

/** The processor the settlement takes from a tour: only with a percentage set and not 0. */
export function cardProcessorOf(
  tour: Rec | null | undefined,
): CardProcessor | null {
  const pct = num(tour?.card_processor_fee_percentage);
  if (!tour || pct === 0) return null;
  return {
    name: String(tour.card_processor_name || "Card processor"),
    percentage: pct,
  };
}

/** One row of the breakdown table per net currency. */
export function breakdownRows(s: Settlement) {
  return Object.keys(s.netByCurrency).map((currency) => ({
    currency,
    gross: s.grossByCurrency[currency] ?? 0,
    venue: s.concessionDeductionsByCurrency[currency] ?? 0,
    fees: s.feeDeductionsByCurrency[currency] ?? 0,
    card: s.processorDeductionsByCurrency[currency] ?? 0,
    net: s.netByCurrency[currency] ?? 0,
  }));
}

/**
 * The net settlement as a table of text, as the CSV and the PDFs show it: its heading row and a
 * row per currency, with a "Card fees" column only when a card fee was taken.
 */
export function breakdownTable(s: Settlement): {
  head: string[];
  body: string[][];
} {
  const rows = breakdownRows(s);
  const withCard = rows.some((r) => r.card > 0);
  return {
    head: [
      "Currency",
      "Gross",
      "Venue cut",
      "Seller fees",
      ...(withCard ? ["Card fees"] : []),
      "Net",
    ],
    body: rows.map((r) => [
      r.currency,
      money(r.currency, r.gross),
      money(r.currency, r.venue),
      money(r.currency, r.fees),
      ...(withCard ? [money(r.currency, r.card)] : []),
      money(r.currency, r.net),
    ]),
  };
}
