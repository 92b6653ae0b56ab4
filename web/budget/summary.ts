// The figures of a scenario: budgeted cost per row, contingency, what the band bears, the
// actual spend, and profit with management commission in three views. The header, the summary
// tab and the documents all read these.
import type {
  ActualAdjustmentRow,
  BudgetAllocationRow,
  ManualActualRow,
} from "./actuals";
import { lineActualIndex } from "./actuals";
import type { IncomeRow, IncomeTotals } from "./income";
import { sumIncomes } from "./income";
import {
  fromPence,
  mulMoney,
  toPence,
  type LineType,
  BUDGET_CATEGORIES,
  type FundingSourceRow,
  sumExcludedFromMgmtCommission,
  sumPayerSplits,
} from "../money";
import type { BudgetSettings } from "./settings";

export type LineRow = Record<string, unknown> & { id: string };

export interface ScenarioLines {
  salaries: readonly LineRow[];
  accommodations: readonly LineRow[];
  budgetLineItems: readonly LineRow[];
  busExpenses: readonly LineRow[];
}

export interface SummaryInput {
  lines: ScenarioLines;
  incomes: readonly IncomeRow[];
  /** Only allocations whose expense still exists. */
  allocations: readonly BudgetAllocationRow[];
  manualActuals: readonly ManualActualRow[];
  adjustments: readonly ActualAdjustmentRow[];
  expenses: readonly Record<string, unknown>[];
  fundingSources: readonly FundingSourceRow[];
  customCategories: readonly Record<string, unknown>[];
  settings: BudgetSettings;
}

export interface BreakdownRow {
  key: string;
  label: string;
  budgeted: number;
  actual: number;
  variance: number;
}

export interface Profit {
  gross: number;
  base: number;
  commission: number;
  net: number;
}

export interface BudgetSummary {
  rows: BreakdownRow[];
  subtotal: number;
  contingency: number;
  totalExpenses: number;
  spent: number;
  externallyFunded: number;
  bandCost: number;
  excluded: number;
  fundedSpend: number;
  bandActual: number;
  income: IncomeTotals;
  guaranteed: Profit;
  potential: Profit;
  actual: Profit;
}

const KINDS: readonly [keyof ScenarioLines, LineType][] = [
  ["salaries", "salary"],
  ["accommodations", "accommodation"],
  ["budgetLineItems", "budget_line_item"],
  ["busExpenses", "bus_expense"],
];

/** Contingency on a subtotal: a percentage of it, or a fixed sum; 0 unless value > 0. */
export function contingencyAmount(
  subtotal: number,
  type: BudgetSettings["contingencyType"],
  value: number,
): number {
  if (!(value > 0)) return 0;
  if (type === "percentage") return mulMoney(subtotal, value / 100);
  if (type === "fixed") return fromPence(toPence(value));
  return 0;
}

/** Commission is earned only on a positive base; net = gross − commission. */
export function profitWithCommission(
  gross: number,
  excluded: number,
  pct: number,
): Profit {
  const base = fromPence(toPence(gross) - toPence(excluded));
  const commission = base > 0 ? mulMoney(base, pct / 100) : 0;
  return {
    gross,
    base,
    commission,
    net: fromPence(toPence(gross) - toPence(commission)),
  };
}

export function computeBudgetSummary(input: SummaryInput): BudgetSummary {
  const { lines, settings } = input;
  const actualOf = lineActualIndex(input);

  // Budget and actual per line kind, in pence.
  const kindBudget: Record<string, number> = {};
  const kindActual: Record<string, number> = {};
  const catBudget: Record<string, number> = {};
  const catActual: Record<string, number> = {};
  for (const [kind, lineType] of KINDS) {
    let b = 0;
    let a = 0;
    for (const line of lines[kind]) {
      const cost = toPence(line.total_cost);
      const actual = toPence(actualOf(lineType, line.id));
      b += cost;
      a += actual;
      if (kind === "budgetLineItems" && typeof line.category === "string") {
        catBudget[line.category] = (catBudget[line.category] ?? 0) + cost;
        catActual[line.category] = (catActual[line.category] ?? 0) + actual;
      }
    }
    kindBudget[kind] = b;
    kindActual[kind] = a;
  }

  // Rows: salary, accommodation and bus lines sum only their own kind; budget lines under those
  // three keys, or under an unknown key, count in the subtotal but in no row.
  const kindRow: Record<string, keyof ScenarioLines> = {
    salaries: "salaries",
    accommodation: "accommodations",
    bus_expenses: "busExpenses",
  };
  const rowFrom = (key: string, label: string): BreakdownRow => {
    const kind = kindRow[key];
    const b = kind ? kindBudget[kind] : (catBudget[key] ?? 0);
    const a = kind ? kindActual[kind] : (catActual[key] ?? 0);
    return {
      key,
      label,
      budgeted: fromPence(b),
      actual: fromPence(a),
      variance: fromPence(b - a),
    };
  };
  const rows = [
    ...BUDGET_CATEGORIES.map((c) => rowFrom(c.key, c.label)),
    ...input.customCategories
      .filter((c) => !BUDGET_CATEGORIES.some((s) => s.key === c.key))
      .map((c) => rowFrom(String(c.key), String(c.label ?? c.key))),
  ];

  const subtotalP = Object.values(kindBudget).reduce((s, v) => s + v, 0);
  const spentP = Object.values(kindActual).reduce((s, v) => s + v, 0);
  const subtotal = fromPence(subtotalP);
  const contingency = contingencyAmount(
    subtotal,
    settings.contingencyType,
    settings.contingencyValue,
  );
  const allLines = KINDS.flatMap(([kind]) => lines[kind]);
  const lineSplit = sumPayerSplits(allLines, (l) => l.total_cost);
  const bandCost = fromPence(
    toPence(lineSplit.bandCost) + toPence(contingency),
  );
  const excluded = sumExcludedFromMgmtCommission(
    input.fundingSources,
    lineSplit.perSource,
  );

  const income = sumIncomes(input.incomes);
  const pct = settings.commissionPct;
  const minus = (a: number, b: number) => fromPence(toPence(a) - toPence(b));

  const expenseSplit = sumPayerSplits(input.expenses, (e) => e.amount);
  const fundedSpend = expenseSplit.externallyFunded;
  const bandActual = Math.max(0, fromPence(spentP - toPence(fundedSpend)));
  const excludedActual = sumExcludedFromMgmtCommission(
    input.fundingSources,
    expenseSplit.perSource,
  );
  const netReceived = fromPence(
    toPence(income.received) -
      toPence(income.actualAgentCommission) -
      toPence(income.actualWht),
  );

  return {
    rows,
    subtotal,
    contingency,
    totalExpenses: fromPence(subtotalP + toPence(contingency)),
    spent: fromPence(spentP),
    externallyFunded: lineSplit.externallyFunded,
    bandCost,
    excluded,
    fundedSpend,
    bandActual,
    income,
    guaranteed: profitWithCommission(
      minus(income.guaranteedNet, bandCost),
      excluded,
      pct,
    ),
    potential: profitWithCommission(
      minus(income.projectedNet, bandCost),
      excluded,
      pct,
    ),
    actual: profitWithCommission(
      minus(netReceived, bandActual),
      excludedActual,
      pct,
    ),
  };
}
