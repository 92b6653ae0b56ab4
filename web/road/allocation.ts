/**
 * Allocating expenses to budget lines: which lines a scenario offers and in which tabs, the
 * options of the tour-detail split dialog, and its "Remaining" to the penny.
 */
import {
  belongsToScenario,
  fromPence,
  num,
  toPence,
  type LineType,
} from "../money";

export type LineRow = Record<string, unknown> & { id: string };

export interface TourLines {
  salaries: readonly LineRow[];
  accommodations: readonly LineRow[];
  budgetLineItems: readonly LineRow[];
  busExpenses: readonly LineRow[];
}

export interface LineTab {
  key: string;
  label: string;
  lineType: LineType;
  lines: LineRow[];
}

/** BudgetLineItem categories offered by the allocation dialog, in order. */
const ITEM_TABS: readonly [string, string][] = [
  ["per_diems", "Per Diems"],
  ["airfares_ground_transport", "Airfares & Ground Transport"],
  ["misc_expenses", "Misc Expenses"],
  ["production_expenses", "Production Expenses"],
  ["production_rehearsal_expenses", "Production Rehearsal"],
];

/**
 * The tabs of the allocation dialog for one scenario: a line belongs when its `scenario_id` is
 * the chosen one, or when the chosen one is the default and the line has none. Tabs without
 * lines are left out; BudgetLineItems of other categories (e.g. `salaries`) are not offered.
 */
export function allocationTabs(
  lines: TourLines,
  scenarioId: string | null,
  defaultScenarioId: string | null,
  customCategories: readonly Record<string, unknown>[],
): LineTab[] {
  const mine = (rows: readonly LineRow[]) =>
    rows.filter(
      (r) =>
        !!scenarioId &&
        belongsToScenario(
          (r.scenario_id as string | null | undefined) ?? null,
          scenarioId,
          defaultScenarioId,
        ),
    );
  const items = mine(lines.budgetLineItems);
  const tabs: LineTab[] = [
    {
      key: "salaries",
      label: "Salaries",
      lineType: "salary",
      lines: mine(lines.salaries),
    },
    {
      key: "accommodation",
      label: "Accommodation",
      lineType: "accommodation",
      lines: mine(lines.accommodations),
    },
    {
      key: "bus",
      label: "Bus & Trucking",
      lineType: "bus_expense",
      lines: mine(lines.busExpenses),
    },
    ...ITEM_TABS.map(([key, label]) => ({
      key,
      label,
      lineType: "budget_line_item" as const,
      lines: items.filter((l) => l.category === key),
    })),
    ...customCategories
      .filter((c) => typeof c.key === "string" && c.key)
      .map((c) => ({
        key: String(c.key),
        label: String(c.label || c.name || c.key),
        lineType: "budget_line_item" as const,
        lines: items.filter((l) => l.category === c.key),
      })),
  ];
  return tabs.filter((t) => t.lines.length > 0);
}

export interface SplitOption {
  key: string;
  lineType: LineType;
  lineId: string;
  label: string;
  budgeted: number;
  actual: number;
}

const byText = (field: string) => (a: LineRow, b: LineRow) =>
  String(a[field] ?? "").localeCompare(String(b[field] ?? ""));

/** Every line of the tour, whatever its scenario, as the tour-detail split dialog offers them. */
export function splitOptions(lines: TourLines): SplitOption[] {
  const option = (
    lineType: LineType,
    l: LineRow,
    label: string,
  ): SplitOption => ({
    key: `${lineType}:${l.id}`,
    lineType,
    lineId: l.id,
    label,
    budgeted: num(l.total_cost),
    actual: num(l.actual_amount),
  });
  return [
    ...lines.salaries.map((l) =>
      option("salary", l, `${l.crew_name ?? ""} (Salary)`),
    ),
    ...[...lines.accommodations]
      .sort(byText("date"))
      .map((l) =>
        option(
          "accommodation",
          l,
          `${(l.location as string) || "Accommodation"} - ${l.date ?? ""}`,
        ),
      ),
    ...lines.budgetLineItems.map((l) =>
      option(
        "budget_line_item",
        l,
        `${l.description ?? ""} (${l.category ?? ""})`,
      ),
    ),
    ...[...lines.busExpenses]
      .sort(byText("date"))
      .map((l) =>
        option(
          "bus_expense",
          l,
          `${l.expense_type ?? ""} - ${(l.date as string) || "Bus Expense"}`,
        ),
      ),
  ];
}

/**
 * What is left of an expense to allocate: its GBP amount minus what earlier allocations already
 * took and minus the pending ones, to the penny. Counting the earlier allocations keeps a second
 * split of the same expense from counting its money twice against the budget.
 */
export function remainingToAllocate(
  expenseAmount: unknown,
  earlier: readonly Record<string, unknown>[],
  pending: readonly { amount: unknown }[],
): number {
  let pence = toPence(expenseAmount);
  for (const a of earlier) pence -= toPence(a.allocated_amount);
  for (const p of pending) pence -= toPence(p.amount);
  return fromPence(pence);
}

/** "Confirm Allocation" needs at least one pending allocation and nothing left, to the penny. */
export function canConfirmSplit(
  remaining: number,
  pending: readonly unknown[],
): boolean {
  return pending.length > 0 && toPence(remaining) === 0;
}
