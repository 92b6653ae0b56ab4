/**
 * Saving the manual expense dialog: the total in the spent currency, its rate to GBP and the
 * GBP amount. A foreign amount is never saved at 1:1 because no rate could be had: the user
 * either gives the rate or the £ figure of the bank statement. Editing keeps the stored rate and
 * GBP amount while the money fields and the currency are as they were, so a bank-statement
 * figure typed earlier survives an edit of the description.
 */
import { fromPence, mulMoney, num, toPence } from "../money";
import { spentMoney, type ManualExpenseData } from "./expenseMoney";

export interface ManualDialogState {
  id?: string;
  date: string;
  name: string;
  category: string;
  payment_method: string;
  custom_payment_method: string;
  amount_net: string;
  vat_amount: string;
  currency: string;
  description: string;
  receipt_url: string;
  actual_amount_gbp: string;
}

export interface RateSources {
  /** GBP per one unit of `currency` from the latest-rate service; rejects when there is none. */
  latestRate(currency: string): Promise<number>;
  /** The user's answer to the rate question, or null when cancelled. */
  askRate(currency: string): Promise<string | null>;
  warn?(...args: unknown[]): void;
}

export type ManualSaveOutcome =
  { ok: true; data: ManualExpenseData } | { ok: false; message: string };

export const rateMissingMessage = (currency: string) =>
  `No exchange rate for ${currency} could be found. Enter the £ amount in "Actual conversion in £" to save this expense.`;

/** A positive decimal number typed by the user, else null. */
export function positiveNumber(text: string | null | undefined): number | null {
  if (text === null || text === undefined) return null;
  const n = Number.parseFloat(String(text).replace(",", "."));
  return Number.isFinite(n) && n > 0 ? n : null;
}

/** The dialog's state filled from an expense or the fields read from a receipt. */
export function dialogStateFrom(
  initial: Record<string, unknown> | null | undefined,
  today: string,
): ManualDialogState {
  const i = initial ?? {};
  const text = (v: unknown) => (v === null || v === undefined ? "" : String(v));
  const net = i.amount_net ?? i.original_amount ?? i.amount ?? ("" as unknown);
  return {
    id: typeof i.id === "string" ? i.id : undefined,
    date: text(i.expense_date || i.date) || today,
    name: text(i.name || i.vendor),
    category: text(i.category) || "misc_expenses",
    payment_method: text(i.payment_method) || "cash",
    custom_payment_method: text(i.custom_payment_method),
    amount_net: text(net),
    vat_amount: text(i.vat_amount),
    currency: text(i.original_currency || i.currency) || "GBP",
    description: text(i.description),
    receipt_url: text(i.receipt_url),
    actual_amount_gbp: text(i.actual_amount_gbp),
  };
}

/** Whether the spent money of an edited expense is the one it had when it was opened. */
function sameMoney(
  initial: Record<string, unknown> | null | undefined,
  currency: string,
  total: number,
): boolean {
  if (!initial || typeof initial.id !== "string") return false;
  const before = spentMoney(initial);
  return (
    before.currency === currency && toPence(before.amount) === toPence(total)
  );
}

export async function computeManualSave(
  state: ManualDialogState,
  initial: Record<string, unknown> | null | undefined,
  sources: RateSources,
): Promise<ManualSaveOutcome> {
  const net = num(positiveOrZero(state.amount_net));
  const vat = num(positiveOrZero(state.vat_amount));
  const total = fromPence(toPence(net) + toPence(vat));
  const currency = (state.currency || "GBP").toUpperCase();
  const actual =
    currency === "GBP" ? null : positiveNumber(state.actual_amount_gbp);
  let rate: number | null;
  let amount: number;
  if (sameMoney(initial, currency, total) && actual === null) {
    rate = num(initial!.exchange_rate_to_gbp) || 1;
    amount = num(initial!.amount);
  } else if (currency === "GBP") {
    rate = 1;
    amount = total;
  } else {
    rate = await sources.latestRate(currency).then(
      (r) => (r > 0 ? r : null),
      (e) => {
        sources.warn?.("Failed to fetch exchange rate:", e);
        return null;
      },
    );
    if (rate === null)
      rate = positiveNumber(
        actual === null ? await sources.askRate(currency) : null,
      );
    if (rate === null && actual !== null && total > 0) rate = actual / total;
    if (rate === null)
      return { ok: false, message: rateMissingMessage(currency) };
    amount = actual ?? mulMoney(total, rate);
  }
  return {
    ok: true,
    data: {
      id: state.id,
      date: state.date,
      name: state.name,
      category: state.category,
      payment_method: state.payment_method,
      custom_payment_method:
        state.payment_method === "other" ? state.custom_payment_method : null,
      amount_net: net,
      vat_amount: vat,
      currency,
      description: state.description,
      receipt_url: state.receipt_url,
      amount,
      exchange_rate_to_gbp: rate,
      actual_amount_gbp: actual,
    },
  };
}

function positiveOrZero(text: string): number {
  const n = Number.parseFloat(String(text ?? "").replace(",", "."));
  return Number.isFinite(n) ? n : 0;
}
