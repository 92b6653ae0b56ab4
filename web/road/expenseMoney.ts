/**
 * The money rules of an expense: its day, what was spent in which currency, the cash on hand
 * per currency, and the record the on-the-road dashboard saves from the manual dialog.
 *
 * Two writers' conventions live side by side in `expenses`:
 * - spent-currency: `currency` is what the money was spent in, `amount` is GBP and
 *   `amount ÷ exchange_rate_to_gbp` gives back the spent total;
 * - GBP: `currency` is "GBP" and `original_amount`/`original_currency` hold what was spent.
 * `spentMoney` is the one reader of both; every list, ledger and export goes through it.
 */
import { formatMoney } from "../kit";
import { fromPence, num, toPence } from "../money";

export type ExpenseRow = Record<string, unknown> & { id: string };

/** The day of an expense: `expense_date`, else the older `date`; "" when neither is set. */
export function expenseDay(e: Record<string, unknown>): string {
  const d = e.expense_date || e.date;
  return typeof d === "string" ? d : "";
}

export interface SpentMoney {
  amount: number;
  currency: string;
  /** Spent in another currency than GBP. */
  foreign: boolean;
}

const code = (v: unknown) =>
  typeof v === "string" && v.trim() ? v.trim().toUpperCase() : "";

/**
 * What was spent, in the currency it was spent in. The GBP convention's original fields win;
 * otherwise a non-GBP `currency` with a usable rate gives `amount ÷ rate`; otherwise the GBP
 * `amount`. A currency is never invented: without one the expense counts as GBP.
 */
export function spentMoney(e: Record<string, unknown>): SpentMoney {
  const originalCurrency = code(e.original_currency);
  if (
    originalCurrency &&
    e.original_amount !== null &&
    e.original_amount !== undefined &&
    e.original_amount !== ""
  )
    return {
      amount: num(e.original_amount),
      currency: originalCurrency,
      foreign: originalCurrency !== "GBP",
    };
  const currency = code(e.currency) || "GBP";
  const rate = num(e.exchange_rate_to_gbp);
  if (currency !== "GBP" && rate > 0)
    return {
      amount: Math.round((num(e.amount) / rate) * 100) / 100,
      currency,
      foreign: true,
    };
  return { amount: num(e.amount), currency: "GBP", foreign: false };
}

/** The rate an expense was converted at, when it was spent in another currency than GBP. */
export function foreignRate(e: Record<string, unknown>): number | null {
  const rate = num(e.exchange_rate_to_gbp);
  return spentMoney(e).foreign && rate > 0 ? rate : null;
}

/** Balances closer to 0 than this are not shown. */
const SHOWN_BALANCE = 0.001;

/**
 * Cash on hand per currency: the starting cash in the tour's budget currency, plus every cash
 * entry in its currency, minus every cash-paid expense in the currency it was spent in. Only
 * balances that differ from 0 by more than a tenth of a penny are answered, sorted by code.
 */
export function cashOnHand(
  tour: Record<string, unknown> | null | undefined,
  entries: readonly Record<string, unknown>[],
  expenses: readonly Record<string, unknown>[],
): { currency: string; balance: number }[] {
  // Summed in thousandths so that many small entries add up without drift.
  const milli = new Map<string, number>();
  const add = (cur: string, value: number) =>
    milli.set(cur, (milli.get(cur) ?? 0) + Math.round(value * 1000));
  add(code(tour?.budget_currency) || "GBP", num(tour?.starting_cash));
  for (const c of entries) add(code(c.currency) || "GBP", num(c.amount));
  for (const e of expenses) {
    if (e.payment_method !== "cash") continue;
    const spent = spentMoney(e);
    add(spent.currency, -spent.amount);
  }
  return [...milli.entries()]
    .map(([currency, m]) => ({ currency, balance: m / 1000 }))
    .filter((b) => Math.abs(b.balance) > SHOWN_BALANCE)
    .sort((a, b) => a.currency.localeCompare(b.currency));
}

const CASH_SYMBOLS: Record<string, string> = { GBP: "£", USD: "$", EUR: "€" };

/** "€650.00", "NOK12.50": the symbol of GBP, USD and EUR, else the code, then 2 decimals. */
export function formatCashBalance(currency: string, balance: number): string {
  return formatMoney(balance, { symbol: CASH_SYMBOLS[currency] ?? currency });
}

/** What the manual expense dialog hands to its caller. */
export interface ManualExpenseData {
  id?: string;
  date: string;
  name: string;
  category: string;
  payment_method: string;
  custom_payment_method: string | null;
  amount_net: number;
  vat_amount: number;
  currency: string;
  description: string;
  receipt_url: string;
  notes?: string | null;
  /** GBP amount. */
  amount: number;
  exchange_rate_to_gbp: number;
  actual_amount_gbp: number | null;
}

/**
 * The expense record of the dashboard's save (GBP convention): `currency` "GBP", the spent total
 * in `original_amount`/`original_currency` when it was not GBP.
 */
export function dashboardExpenseRecord(
  data: ManualExpenseData,
  tourId: string,
): Record<string, unknown> {
  const c = code(data.currency) || "GBP";
  const r = num(data.exchange_rate_to_gbp) || 1;
  const amount = num(data.amount);
  let spent: number | null = null;
  if (c !== "GBP") {
    const netVat = fromPence(
      toPence(data.amount_net) + toPence(data.vat_amount),
    );
    spent =
      netVat > 0
        ? netVat
        : r !== 1
          ? Math.round((amount / r) * 100) / 100
          : amount;
  }
  return {
    tour_id: tourId,
    category: data.category,
    description: data.description || data.name || "",
    amount,
    original_amount: spent,
    original_currency: c === "GBP" ? null : c,
    currency: "GBP",
    exchange_rate_to_gbp: r,
    expense_date: data.date,
    vendor: data.name,
    payment_method: data.payment_method,
    custom_payment_method: data.custom_payment_method ?? null,
    receipt_url: data.receipt_url || null,
    notes: data.notes ?? null,
  };
}

/** The "YYYY-MM-DD" of today's UTC calendar day. */
export function utcToday(now = new Date()): string {
  return now.toISOString().slice(0, 10);
}

/** "misc_expenses" → "Misc Expenses". */
export function titleCaseKey(key: unknown): string {
  return String(key ?? "")
    .split("_")
    .filter(Boolean)
    .map((w) => w[0]!.toUpperCase() + w.slice(1))
    .join(" ");
}
