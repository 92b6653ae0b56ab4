/**
 * Pushing a night into the tour's money: one cash-tracker roll-up per currency (found again by its
 * tag, so a second push updates it) and, in the budget, income for the revenue and expenses for
 * the deductions.
 */
import { calcSettlement, type CardProcessor } from "./settlement";
import { fromPence, toPence } from "./money";

type Rec = Record<string, unknown>;

export type PushKind = "cash" | "income" | "expense";
export type Payment =
  | "cash"
  | "credit_card"
  | "debit_card"
  | "bank_transfer"
  | "company_card"
  | "deducted";

export const PUSH_PAYMENTS: [Payment, string][] = [
  ["cash", "Cash"],
  ["credit_card", "Credit card"],
  ["debit_card", "Debit card"],
  ["bank_transfer", "Bank transfer"],
  ["company_card", "Company card"],
  ["deducted", "Deducted at source"],
];

export interface PushLine {
  key: string;
  kind: PushKind;
  label: string;
  currency: string;
  amount: number;
  ticked: boolean;
  hint: string;
  /** Expense lines: where the amount goes by default. */
  lineName: string;
  category: string;
  payment: Payment;
  /** "venue" | "processor" | "seller" */
  vendorKind?: string;
}

export const sellerOfLabel = (label: string) => {
  const i = label.lastIndexOf("(");
  return (i >= 0 ? label.slice(0, i) : label).trim();
};

export function pushLines({
  sales,
  concessions,
  fees,
  cardProcessor,
  receipts,
}: {
  sales: readonly Rec[];
  concessions: readonly Rec[];
  fees: readonly Rec[];
  cardProcessor: CardProcessor | null;
  receipts: readonly Rec[];
}): PushLine[] {
  const st = calcSettlement({ sales, concessions, fees, cardProcessor });
  const base = {
    hint: "",
    lineName: "",
    category: "",
    payment: "cash" as Payment,
  };
  const lines: PushLine[] = [];
  const cashOf = (cur: string) =>
    fromPence(
      toPence(st.grossByCurrency[cur]) -
        toPence(st.cardGrossByCurrency[cur] ?? 0),
    );
  for (const cur of Object.keys(st.grossByCurrency)) {
    const cash = cashOf(cur);
    if (cash > 0)
      lines.push({
        ...base,
        key: `cash_${cur}`,
        kind: "cash",
        label: `Cash takings (${cur})`,
        currency: cur,
        amount: cash,
        ticked: true,
      });
  }
  for (const cur of Object.keys(st.grossByCurrency)) {
    const card = st.cardGrossByCurrency[cur] ?? 0;
    if (card > 0)
      lines.push({
        ...base,
        key: `inc_card_${cur}`,
        kind: "income",
        label: `Card revenue (${cur})`,
        currency: cur,
        amount: card,
        ticked: true,
      });
  }
  for (const cur of Object.keys(st.grossByCurrency)) {
    const cash = cashOf(cur);
    if (cash > 0)
      lines.push({
        ...base,
        key: `inc_cash_${cur}`,
        kind: "income",
        label: `Cash revenue (${cur})`,
        currency: cur,
        amount: cash,
        ticked: false,
      });
  }
  for (const l of st.concessionLines)
    lines.push({
      key: `exp_conc_${l.label}_${l.currency}`,
      kind: "expense",
      label: l.label,
      currency: l.currency,
      amount: l.amount,
      ticked: true,
      hint: "",
      lineName: "Venue concessions",
      category: "misc_expenses",
      payment: "deducted",
      vendorKind: "venue",
    });
  const paidByReceipt = new Set(
    receipts
      .filter((r) => r.receipt_type === "seller_payment")
      .map((r) =>
        String(r.recipient_name ?? "")
          .trim()
          .toLowerCase(),
      ),
  );
  for (const l of st.feeLines) {
    const paid = paidByReceipt.has(sellerOfLabel(l.label).toLowerCase());
    lines.push({
      key: `exp_fee_${l.label}_${l.currency}`,
      kind: "expense",
      label: l.label,
      currency: l.currency,
      amount: l.amount,
      ticked: !paid,
      hint: paid ? "Already in Budget via a cash receipt" : "",
      lineName: "Merch seller fees",
      category: "salaries",
      payment: "cash",
      vendorKind: "seller",
    });
  }
  for (const l of st.processorLines)
    lines.push({
      key: `exp_proc_${l.label}_${l.currency}`,
      kind: "expense",
      label: l.label,
      currency: l.currency,
      amount: l.amount,
      ticked: false,
      hint: "",
      lineName: "Card processing fees",
      category: "misc_expenses",
      payment: "deducted",
      vendorKind: "processor",
    });
  return lines;
}

export const cashTag = (showId: string | undefined, cur: string) =>
  `[merch:${showId || "show"}:${cur}]`;

export const showTag = (show: Rec) =>
  `[merch:${String(show.venue_name || show.name || "show")}:${String(show.date ?? "")}]`;
