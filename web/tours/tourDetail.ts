/**
 * Tour detail's reading of a tour's budget: who may view and edit, the figure boxes and the
 * "Budget Summary" rows. All sums go through the budget's pence arithmetic.
 */
import { fromPence, num, sumBy, toPence } from "../money";
import {
  budgetCost,
  incomeTotals,
  normName,
  projectedAfterCommission,
  type CardLines,
  type TourRow,
} from "./tourLists";

type Row = Record<string, unknown>;

/** The categories of the summary after salaries, with the labels tour detail shows. */
export const DETAIL_CATEGORIES: readonly [string, string][] = [
  ["per_diems", "Per Diems"],
  ["accommodation", "Accommodation"],
  ["airfares_ground_transport", "Airfares & Transport"],
  ["bus_expenses", "Bus and Trucking Expenses"],
  ["production_expenses", "Production"],
  ["production_rehearsal_expenses", "Rehearsal"],
  ["misc_expenses", "Misc"],
];

export interface DetailAccess {
  view: boolean;
  edit: boolean;
}

/** Admins see and edit; a permission row on the tour's artist views (editor edits); so does an assigned user. */
export function detailAccess(
  tour: TourRow,
  user: { email?: unknown; role?: unknown },
  permissions: readonly Row[],
): DetailAccess {
  if (user.role === "admin") return { view: true, edit: true };
  const artist = normName(tour.artist_name);
  const row = permissions.find((p) => normName(p.artist_name) === artist);
  const email = normName(user.email);
  const assigned =
    Array.isArray(tour.assigned_users) &&
    tour.assigned_users.some((u) => normName(u) === email && email !== "");
  return {
    view: !!row || assigned,
    edit: row?.permission_level === "editor",
  };
}

export interface DetailFigures {
  budgetCost: number;
  spent: number;
  gross: number;
  tax: number;
  net: number;
  live: number;
  profitBeforeCommission: number;
  commission: number;
  projected: number;
}

export function detailFigures(
  tour: TourRow,
  lines: CardLines,
  incomes: readonly Row[],
  expenses: readonly Row[],
): DetailFigures {
  const cost = budgetCost(lines);
  const spent = sumBy(expenses, (e) => e.amount);
  const inc = incomeTotals(incomes);
  const profit = fromPence(toPence(inc.netGbp) - toPence(cost));
  const { commission, projected } = projectedAfterCommission(
    profit,
    tour.management_commission_percent,
  );
  return {
    budgetCost: cost,
    spent,
    gross: inc.gross,
    tax: inc.tax,
    net: inc.net,
    live: fromPence(toPence(inc.net) - toPence(spent)),
    profitBeforeCommission: profit,
    commission,
    projected,
  };
}

export interface SummaryRow {
  label: string;
  budgeted: number;
  actual: number;
  variance: number;
}

/** The "Budget Summary" table's rows up to and including "TOTAL EXPENSES". */
export function summaryRows(
  lines: CardLines,
  incomes: readonly Row[],
  expenses: readonly Row[],
): SummaryRow[] {
  const spentIn = (category: string) =>
    sumBy(
      expenses.filter((e) => e.category === category),
      (e) => e.amount,
    );
  const minus = (a: number, b: number) => fromPence(toPence(a) - toPence(b));
  const netBudget = sumBy(incomes, (i) => i.net_income_gbp);
  const received = sumBy(incomes, (i) => i.actual_received_gbp);
  const salaries = sumBy(lines.salaries, (l) => l.total_cost);
  const rows: SummaryRow[] = [
    {
      label: "Net Show Income",
      budgeted: netBudget,
      actual: received,
      variance: minus(received, netBudget),
    },
    {
      label: "Salaries",
      budgeted: salaries,
      actual: spentIn("salaries"),
      variance: minus(salaries, spentIn("salaries")),
    },
  ];
  for (const [key, label] of DETAIL_CATEGORIES) {
    const source =
      key === "accommodation"
        ? lines.accommodations
        : key === "bus_expenses"
          ? lines.busExpenses
          : lines.budgetLineItems.filter((l) => l.category === key);
    const budgeted = sumBy(source, (l) => l.total_cost);
    const actual = spentIn(key);
    rows.push({ label, budgeted, actual, variance: minus(budgeted, actual) });
  }
  const cost = budgetCost(lines);
  const spent = sumBy(expenses, (e) => e.amount);
  rows.push({
    label: "TOTAL EXPENSES",
    budgeted: cost,
    actual: spent,
    variance: minus(cost, spent),
  });
  return rows;
}

const isSet = (v: unknown) =>
  v !== null && v !== undefined && !(typeof v === "string" && v.trim() === "");

/**
 * The commission the workbook is given: that of the chosen scenario, else of the default
 * scenario, else of the first; null when that scenario sets none (the tour's then applies).
 */
export function workbookCommission(
  scenarios: readonly Row[],
  chosenId: string | null,
): number | null {
  const pick =
    scenarios.find((s) => s.id === chosenId) ??
    scenarios.find((s) => s.is_default === true) ??
    scenarios[0];
  return pick && isSet(pick.management_commission_pct)
    ? num(pick.management_commission_pct)
    : null;
}
