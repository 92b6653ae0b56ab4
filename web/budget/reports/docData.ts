// The budget as the two documents (PDF and workbook) print it: lines sorted with their actuals
// and notes, stays consolidated, per diems grouped, incomes with their deductions, expenses with
// their currencies, cash per currency and the profit figures of the summary.
import type {
  ActualAdjustmentRow,
  BudgetAllocationRow,
  ManualActualRow,
} from "../actuals";
import { lineActualIndex } from "../actuals";
import type { IncomeRow } from "../income";
import { incomeFigures } from "../income";
import {
  fromPence,
  num,
  toPence,
  type LineType,
  type FundingSourceRow,
} from "../../money";
import type { BudgetSettings } from "../settings";
import type { BudgetSummary, LineRow, ScenarioLines } from "../summary";
import { computeBudgetSummary } from "../summary";
import { consolidateAccommodationRows } from "../travelLines";
import { truncateMoney } from "./format";

export type Row = Record<string, unknown>;

/** Everything a budget document is drawn from; a list not given counts as empty. */
export interface BudgetDocInput {
  tour: Row;
  lines: Partial<ScenarioLines>;
  incomes?: readonly IncomeRow[];
  allocations?: readonly BudgetAllocationRow[];
  manualActuals?: readonly ManualActualRow[];
  adjustments?: readonly ActualAdjustmentRow[];
  expenses?: readonly Row[];
  cashEntries?: readonly Row[];
  customCategories?: readonly Row[];
  fundingSources?: readonly (FundingSourceRow & Row)[];
  /** Notes written against single lines (`line_item_type`, `line_item_id`, `note`). */
  lineNotes?: readonly Row[];
  tourDates?: readonly Row[];
  /** The scenario's settings; a missing commission falls back to the tour's, else 0. */
  settings?: Partial<BudgetSettings>;
  scenarioName?: string | null;
  notes?: string;
}

export interface DocLine {
  row: LineRow;
  budgeted: number;
  actual: number;
  variance: number;
  notes: string;
}

export interface DocExpense {
  row: Row;
  date: string;
  name: string;
  foreign: boolean;
  /** The currency and amount the money was spent in, for a foreign expense. */
  originalCurrency: string | null;
  originalAmount: number | null;
  rate: number | null;
  gbp: number;
}

export interface DocIncome {
  row: Row;
  guaranteedGross: number;
  potentialGross: number;
  guaranteedNet: number;
  potentialNet: number;
  agentG: number;
  agentP: number;
  whtG: number;
  whtP: number;
  foreign: boolean;
}

export interface BudgetDoc {
  input: BudgetDocInput;
  tour: Row;
  artistName: string;
  tourName: string;
  pct: number;
  settings: BudgetSettings;
  summary: BudgetSummary;
  salaries: DocLine[];
  accommodations: DocLine[];
  busLines: DocLine[];
  /** Budget lines by category key, each sorted by `order`. */
  items: Map<string, DocLine[]>;
  customCategories: Row[];
  incomes: DocIncome[];
  expenses: DocExpense[];
  cashEntries: Row[];
  /** Σ cash entries per currency (GBP when missing), in first-seen order. */
  cashByCurrency: [string, number][];
  cashExpenses: number;
  cardExpenses: number;
  totalExpenseGbp: number;
}

const byOrder = (a: Row, b: Row) => num(a.order) - num(b.order);
const text = (v: unknown) => (v === null || v === undefined ? "" : String(v));

/** Budgeted deductions of an income: agent and withholding tax on its guaranteed and potential bases. */
export function incomeDeductions(i: IncomeRow) {
  const f = incomeFigures(i);
  const newStyle =
    num(i.guaranteed_amount_gbp) > 0 ||
    num(i.potential_amount_gbp) > 0 ||
    num(i.guaranteed_net_gbp) > 0 ||
    num(i.potential_net_gbp) > 0;
  const g = newStyle ? num(i.guaranteed_amount_gbp) : num(i.amount_gbp);
  const p = newStyle ? num(i.potential_amount_gbp) : 0;
  const agent = num(i.agent_commission_rate) / 100;
  const wht = num(i.withholding_tax_rate) / 100;
  const buyout =
    i.buyout_commissioned === true ? num(i.buyout_amount_gbp) * agent : 0;
  return {
    ...f,
    agentG: g * agent + buyout,
    agentP: p * agent,
    whtG: g * wht,
    whtP: p * wht,
  };
}

/**
 * How an expense prints. It is foreign when its `original_currency` is set and not GBP, or its
 * rate is set and not 1. A foreign expense without `original_currency` prints its own
 * `currency` (the currency it was entered in), never a guessed one.
 */
export function docExpense(e: Row): DocExpense {
  const rateSet =
    e.exchange_rate_to_gbp !== null && e.exchange_rate_to_gbp !== undefined;
  const rate = num(e.exchange_rate_to_gbp);
  const oc =
    typeof e.original_currency === "string" && e.original_currency
      ? e.original_currency
      : null;
  const foreign =
    (oc !== null && oc !== "GBP") || (rateSet && rate !== 1 && rate > 0);
  const currency =
    oc ?? (typeof e.currency === "string" && e.currency ? e.currency : null);
  const amount = num(e.amount);
  const original =
    e.original_amount !== null && e.original_amount !== undefined
      ? num(e.original_amount)
      : rate > 0
        ? amount / rate
        : amount;
  return {
    row: e,
    date: text(e.expense_date || e.date),
    name: text(e.vendor || e.name || e.description).slice(0, 20),
    foreign,
    originalCurrency: foreign ? (currency ?? "GBP") : null,
    originalAmount: foreign ? original : null,
    rate: foreign && rateSet && rate > 0 ? rate : null,
    gbp: amount,
  };
}

/** Σ amounts of rows per currency (GBP when missing), truncated to pence, in first-seen order. */
export function sumPerCurrency(rows: readonly Row[]): [string, number][] {
  const out = new Map<string, number>();
  for (const r of rows) {
    const c = text(r.currency) || "GBP";
    out.set(c, (out.get(c) ?? 0) + toPence(r.amount));
  }
  return [...out].map(([c, p]) => [c, fromPence(p)]);
}

const KIND_TYPES: [keyof ScenarioLines, LineType][] = [
  ["salaries", "salary"],
  ["accommodations", "accommodation"],
  ["budgetLineItems", "budget_line_item"],
  ["busExpenses", "bus_expense"],
];

export function prepareBudgetDoc(input: BudgetDocInput): BudgetDoc {
  const tour = input.tour ?? {};
  const lines: ScenarioLines = {
    salaries: [...(input.lines.salaries ?? [])].sort(byOrder),
    accommodations: [...(input.lines.accommodations ?? [])].sort(byOrder),
    budgetLineItems: [...(input.lines.budgetLineItems ?? [])].sort(byOrder),
    busExpenses: [...(input.lines.busExpenses ?? [])].sort(byOrder),
  };
  const records = {
    allocations: input.allocations ?? [],
    manualActuals: input.manualActuals ?? [],
    adjustments: input.adjustments ?? [],
  };
  const actualOf = lineActualIndex(records);
  const s = input.settings ?? {};
  const settings: BudgetSettings = {
    commissionPct:
      s.commissionPct !== undefined && s.commissionPct !== null
        ? num(s.commissionPct)
        : num(tour.management_commission_percent),
    contingencyType: s.contingencyType ?? "none",
    contingencyValue: num(s.contingencyValue),
    notes: s.notes ?? input.notes ?? "",
  };
  const summary = computeBudgetSummary({
    lines,
    incomes: input.incomes ?? [],
    ...records,
    expenses: input.expenses ?? [],
    fundingSources: input.fundingSources ?? [],
    customCategories: input.customCategories ?? [],
    settings,
  });

  const notesOf = new Map<string, string[]>();
  for (const n of input.lineNotes ?? []) {
    const key = `${text(n.line_item_type)}:${text(n.line_item_id)}`;
    if (!n.note) continue;
    notesOf.set(key, [...(notesOf.get(key) ?? []), text(n.note)]);
  }
  const docLine =
    (type: LineType) =>
    (row: LineRow): DocLine => {
      const ids = Array.isArray(row.ids) ? (row.ids as string[]) : [row.id];
      const actual = fromPence(
        ids.reduce((p, id) => p + toPence(actualOf(type, id)), 0),
      );
      const own = ids.flatMap((id) => notesOf.get(`${type}:${id}`) ?? []);
      return {
        row,
        budgeted: num(row.total_cost),
        actual,
        variance: fromPence(toPence(row.total_cost) - toPence(actual)),
        notes: own.length > 0 ? own.join(" · ") : text(row.notes),
      };
    };
  const doc = Object.fromEntries(
    KIND_TYPES.map(([kind, type]) => [
      kind,
      (kind === "accommodations"
        ? consolidateAccommodationRows(lines.accommodations)
        : lines[kind]
      ).map(docLine(type)),
    ]),
  ) as Record<keyof ScenarioLines, DocLine[]>;
  const items = new Map<string, DocLine[]>();
  for (const l of doc.budgetLineItems) {
    const k = text(l.row.category);
    items.set(k, [...(items.get(k) ?? []), l]);
  }

  const incomes = [...(input.incomes ?? [])]
    .sort((a, b) => text(a.date).localeCompare(text(b.date)))
    .map((row) => {
      const d = incomeDeductions(row);
      const rate = num(row.exchange_rate_to_gbp);
      return {
        row,
        ...d,
        foreign:
          text(row.currency || "GBP") !== "GBP" && rate > 0 && rate !== 1,
      };
    });

  const expenses = [...(input.expenses ?? [])]
    .map(docExpense)
    .sort((a, b) => a.date.localeCompare(b.date));
  let cash = 0;
  let card = 0;
  let total = 0;
  // Totals of the printed (truncated) amounts, so a column adds up to its total.
  for (const e of expenses) {
    const p = toPence(truncateMoney(e.gbp));
    total += p;
    const method = text(e.row.payment_method);
    if (method === "cash") cash += p;
    else if (method.includes("card")) card += p;
  }
  const cashEntries = [...(input.cashEntries ?? [])].sort((a, b) =>
    text(a.date).localeCompare(text(b.date)),
  );
  return {
    input,
    tour,
    artistName: text(tour.artist_name) || "Artist",
    tourName: text(tour.name),
    pct: settings.commissionPct,
    settings,
    summary,
    salaries: doc.salaries,
    accommodations: doc.accommodations,
    busLines: doc.busExpenses,
    items,
    customCategories: [...(input.customCategories ?? [])],
    incomes,
    expenses,
    cashEntries,
    cashByCurrency: sumPerCurrency(cashEntries),
    cashExpenses: fromPence(cash),
    cardExpenses: fromPence(card),
    totalExpenseGbp: fromPence(total),
  };
}

/** The money written into a workbook cell: truncated to whole pence. */
export const cellMoney = (v: unknown) => truncateMoney(v);

/** Unit cost and units of a bus line: day rate, else parking rate, else diesel price. */
export function busUnits(row: Row): { unitCost: number | null; units: number } {
  if (num(row.bus_day_rate) > 0)
    return {
      unitCost: num(row.bus_day_rate),
      units: num(row.number_of_days) || 1,
    };
  if (num(row.parking_daily_rate) > 0)
    return {
      unitCost: num(row.parking_daily_rate),
      units: num(row.parking_num_days) || 1,
    };
  if (num(row.diesel_price_per_litre) > 0)
    return {
      unitCost: num(row.diesel_price_per_litre),
      units: num(row.miles_driven) || 1,
    };
  return { unitCost: null, units: 1 };
}
