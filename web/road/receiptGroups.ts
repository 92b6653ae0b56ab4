// Receipts grouped by budget category, as the gallery and the receipts dialog show them.
import { formatAmount } from "../kit";
import { BUDGET_CATEGORIES, sumMoney } from "../money";
import { expenseDay, spentMoney, type ExpenseRow } from "./expenseMoney";

export interface ReceiptGroup {
  key: string;
  label: string;
  receipts: ExpenseRow[];
}

const ORDER = new Map(BUDGET_CATEGORIES.map((c, i) => [c.key, i]));

/** The expenses with a receipt by category: standard categories in their order, then the rest. */
export function receiptGroups(expenses: readonly ExpenseRow[]): ReceiptGroup[] {
  const groups = new Map<string, ExpenseRow[]>();
  for (const e of expenses) {
    if (!e.receipt_url) continue;
    const key = String(e.category || "misc_expenses");
    groups.set(key, [...(groups.get(key) ?? []), e]);
  }
  return [...groups.entries()]
    .sort(
      ([a], [b]) =>
        (ORDER.get(a) ?? 99) - (ORDER.get(b) ?? 99) || a.localeCompare(b),
    )
    .map(([key, receipts]) => ({
      key,
      label: BUDGET_CATEGORIES.find((c) => c.key === key)?.label ?? key,
      receipts,
    }));
}

const GALLERY_SYMBOLS: Record<string, string> = {
  GBP: "£",
  USD: "$",
  EUR: "€",
  CAD: "C$",
  AUD: "A$",
};

/** "{symbol} {amount}" of money in a currency, with the gallery's symbols. */
export function galleryMoney(currency: string, amount: number): string {
  return `${GALLERY_SYMBOLS[currency] ?? currency} ${formatAmount(amount)}`;
}

/** The sums of a group's receipts per currency they were spent in, each "{symbol} {sum}". */
export function sumsPerCurrency(receipts: readonly ExpenseRow[]): string[] {
  const by = new Map<string, number[]>();
  for (const e of receipts) {
    const s = spentMoney(e);
    by.set(s.currency, [...(by.get(s.currency) ?? []), s.amount]);
  }
  return [...by.entries()].map(([c, amounts]) =>
    galleryMoney(c, sumMoney(amounts)),
  );
}

/** "{description with non-alphanumerics as _, else receipt}_{day}.{ext}" of a batch download. */
export function galleryFileName(e: ExpenseRow): string {
  const url = String(e.receipt_url ?? "");
  const path = url.split("?")[0] ?? "";
  const dot = url.lastIndexOf(".");
  const ext = dot >= 0 ? (url.slice(dot + 1).split("?")[0] ?? "") : "";
  const base =
    String(e.description ?? "").replace(/[^A-Za-z0-9]/g, "_") || "receipt";
  return `${base}_${expenseDay(e)}.${ext && path.includes(".") ? ext : "jpg"}`;
}
