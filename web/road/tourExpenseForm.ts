// The tour-detail expense form's rules (spent-currency convention): its state, the fields read
// from a receipt, and the record it saves.
import { fromPence, mulMoney, num, toPence } from "../money";
import { expenseDay } from "./expenseMoney";

export interface TourExpenseFormState {
  date: string;
  payment_method: string;
  custom_payment_method: string;
  category: string;
  description: string;
  amount_net: string;
  vat_amount: string;
  currency: string;
  location: string;
  apply_vat: boolean;
}

export function newTourExpenseForm(today: string): TourExpenseFormState {
  return {
    date: today,
    payment_method: "credit_card",
    custom_payment_method: "",
    category: "misc_expenses",
    description: "",
    amount_net: "",
    vat_amount: "",
    currency: "GBP",
    location: "",
    apply_vat: true,
  };
}

export function tourExpenseFormFrom(
  e: Record<string, unknown>,
): TourExpenseFormState {
  const text = (v: unknown) => (v === null || v === undefined ? "" : String(v));
  return {
    date: expenseDay(e),
    payment_method: text(e.payment_method) || "credit_card",
    custom_payment_method: text(e.custom_payment_method),
    category: text(e.category),
    description: text(e.description),
    amount_net: text(e.amount_net),
    vat_amount: text(e.vat_amount),
    currency: text(e.currency) || "GBP",
    location: text(e.location),
    apply_vat: num(e.vat_amount) > 0,
  };
}

export const EXTRACT_SCHEMA = {
  type: "object",
  properties: {
    date: { type: "string", description: "Date in YYYY-MM-DD format" },
    description: { type: "string", description: "Merchant or vendor name" },
    amount_net: { type: "number", description: "Net amount excluding VAT" },
    vat_amount: { type: "number", description: "VAT amount" },
    currency: {
      type: "string",
      description:
        "3-letter ISO 4217 currency code shown on the receipt. Look for the symbol (£/$/€/¥) or the 3-letter code (e.g. 'Částka CZK' = CZK, 'PLN', 'HUF', 'DKK', 'SEK', 'NOK', 'CHF', 'JPY', 'AUD', 'CAD'). Do NOT default to EUR for European receipts — many European countries use their own currency. Match exactly what's printed on the receipt.",
    },
    location: { type: "string", description: "Location or city if visible" },
  },
} as const;

const EXTRACTED = [
  "date",
  "description",
  "amount_net",
  "vat_amount",
  "currency",
  "location",
] as const;

/** The form after an extraction answer: each field the answer gives replaces the form's. */
export function applyExtraction(
  form: TourExpenseFormState,
  answer: unknown,
): TourExpenseFormState {
  const a = answer as {
    status?: unknown;
    output?: Record<string, unknown>;
  } | null;
  if (!a || a.status !== "success" || !a.output) return form;
  const next = { ...form };
  for (const k of EXTRACTED) {
    const v = a.output[k];
    if (v !== null && v !== undefined && v !== "") next[k] = String(v);
  }
  return next;
}

/** Net, VAT (when applied) and total of the form, to the penny. */
export function formTotal(form: TourExpenseFormState) {
  const net = num(Number.parseFloat(form.amount_net));
  const vat = form.apply_vat ? num(Number.parseFloat(form.vat_amount)) : 0;
  return { net, vat, total: fromPence(toPence(net) + toPence(vat)) };
}

/** The rate in the AI's answer text, or null when it does not read as a number above 0. */
export function rateFromAnswer(answer: unknown): number | null {
  const a = answer as { response?: unknown; text?: unknown } | string | null;
  const text = typeof a === "string" ? a : String(a?.response ?? a?.text ?? "");
  const m = text.match(/\d+(?:\.\d+)?/);
  const n = m ? Number(m[0]) : NaN;
  return Number.isFinite(n) && n > 0 ? n : null;
}

export function tourExpenseRecord(
  form: TourExpenseFormState,
  tourId: string,
  rate: number,
  receiptUrl: string | null,
): Record<string, unknown> {
  const { net, vat, total } = formTotal(form);
  return {
    tour_id: tourId,
    expense_date: form.date,
    payment_method: form.payment_method,
    custom_payment_method:
      form.payment_method === "other" ? form.custom_payment_method : null,
    category: form.category,
    description: form.description,
    amount_net: net,
    vat_amount: vat,
    amount: mulMoney(total, rate),
    currency: form.currency,
    exchange_rate_to_gbp: rate,
    location: form.location,
    receipt_url: receiptUrl,
  };
}
