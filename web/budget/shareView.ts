// What a share link's recipient reads: the shared budget content (as the server cut it down to
// the link's options) turned into sections of lines with budget and actual, and the summary
// figures on the same rules as the budget page.
import { lineActualIndex } from "./actuals";
import {
  fromPence,
  num,
  toPence,
  BUDGET_CATEGORIES,
  type LineType,
} from "../money";
import { budgetSettings } from "./settings";
import {
  computeBudgetSummary,
  type BudgetSummary,
  type LineRow,
} from "./summary";
import {
  busTypeLabel,
  consolidateAccommodationRows,
  type AccommodationGroup,
} from "./travelLines";

export type SharedRow = Record<string, unknown>;

/** The body of a share read: rows by table, plus what the options let through. */
export interface SharedBudget {
  tour?: SharedRow | null;
  scenario?: SharedRow | null;
  salary_line_items?: SharedRow[];
  accommodation_line_items?: SharedRow[];
  budget_items?: SharedRow[];
  bus_expense_items?: SharedRow[];
  income?: SharedRow[];
  budget_allocations?: SharedRow[];
  manual_actuals?: SharedRow[];
  actual_adjustments?: SharedRow[];
  expenses?: SharedRow[];
  starting_cash?: unknown;
  cash_entries?: SharedRow[];
}

export interface SharedLine {
  id: string;
  description: string;
  detail: string;
  budgeted: number;
  actual: number;
}

export interface SharedSection {
  key: string;
  title: string;
  lines: SharedLine[];
  budgeted: number;
  actual: number;
}

export interface ShareView {
  tourName: string;
  artistName: string;
  scenarioName: string;
  /** False when the link hides actuals: no actual or variance is shown. */
  showActuals: boolean;
  sections: SharedSection[];
  summary: BudgetSummary;
  incomes: SharedRow[];
  expenses: SharedRow[] | null;
  cash: {
    startingCash: number;
    entries: SharedRow[];
    byCurrency: [string, number][];
  } | null;
}

const text = (v: unknown) => (v === null || v === undefined ? "" : String(v));
const joined = (...parts: unknown[]) =>
  parts.map(text).filter(Boolean).join(" · ");
const asLines = (rows: SharedRow[] | undefined) =>
  (rows ?? []).filter((r) => r.id !== null && r.id !== undefined) as LineRow[];

function section(
  key: string,
  title: string,
  lines: SharedLine[],
): SharedSection {
  return {
    key,
    title,
    lines,
    budgeted: fromPence(lines.reduce((s, l) => s + toPence(l.budgeted), 0)),
    actual: fromPence(lines.reduce((s, l) => s + toPence(l.actual), 0)),
  };
}

const isGroup = (r: Record<string, unknown>): r is AccommodationGroup =>
  r.is_group === true;

export function shareView(
  body: SharedBudget,
  options: SharedRow = {},
): ShareView {
  const salaries = asLines(body.salary_line_items);
  const accommodations = asLines(body.accommodation_line_items);
  const budgetLineItems = asLines(body.budget_items);
  const busExpenses = asLines(body.bus_expense_items);
  const incomes = body.income ?? [];
  const records = {
    allocations: body.budget_allocations ?? [],
    manualActuals: body.manual_actuals ?? [],
    adjustments: body.actual_adjustments ?? [],
  };
  const actualOf = lineActualIndex(records);
  const line = (
    type: LineType,
    row: LineRow,
    description: string,
    detail: string,
  ): SharedLine => ({
    id: row.id,
    description,
    detail,
    budgeted: num(row.total_cost),
    actual: actualOf(type, row.id),
  });

  const sections: SharedSection[] = [];
  const add = (key: string, title: string, lines: SharedLine[]) => {
    if (lines.length > 0) sections.push(section(key, title, lines));
  };
  add(
    "salaries",
    "Salaries",
    salaries.map((r) => line("salary", r, text(r.crew_name), text(r.role))),
  );
  add(
    "accommodation",
    "Accommodation",
    consolidateAccommodationRows(accommodations).map((r) => {
      const place = joined(r.hotel_name, r.location);
      if (!isGroup(r)) return line("accommodation", r, place, text(r.date));
      const nights = `${r.start_date} – ${r.end_date} (${r.nights} night${r.nights === 1 ? "" : "s"})`;
      return {
        id: r.id,
        description: place,
        detail: nights,
        budgeted: r.total_cost,
        actual: fromPence(
          r.ids.reduce(
            (s, id) => s + toPence(actualOf("accommodation", id)),
            0,
          ),
        ),
      };
    }),
  );
  add(
    "bus_expenses",
    "Bus and Trucking Expenses",
    busExpenses.map((r) =>
      line("bus_expense", r, busTypeLabel(r), text(r.notes)),
    ),
  );
  const categoryKeys = [
    ...BUDGET_CATEGORIES.map((c) => c.key),
    ...budgetLineItems.map((r) => text(r.category)),
  ].filter((k, i, all) => all.indexOf(k) === i);
  for (const key of categoryKeys) {
    const rows = budgetLineItems.filter((r) => text(r.category) === key);
    const label =
      BUDGET_CATEGORIES.find((c) => c.key === key)?.label ?? (key || "Other");
    add(
      `category:${key}`,
      label,
      rows.map((r) =>
        line("budget_line_item", r, text(r.description), text(r.notes)),
      ),
    );
  }

  const summary = computeBudgetSummary({
    lines: { salaries, accommodations, budgetLineItems, busExpenses },
    incomes,
    ...records,
    expenses: [],
    fundingSources: [],
    customCategories: [],
    settings: budgetSettings(body.scenario, body.tour),
  });

  let cash: ShareView["cash"] = null;
  if (body.cash_entries) {
    const totals = new Map<string, number>();
    for (const e of body.cash_entries) {
      const cur = text(e.currency) || "GBP";
      totals.set(cur, (totals.get(cur) ?? 0) + toPence(e.amount));
    }
    cash = {
      startingCash: num(body.starting_cash),
      entries: body.cash_entries,
      byCurrency: [...totals].map(([c, p]) => [c, fromPence(p)]),
    };
  }

  return {
    tourName: text(body.tour?.name),
    artistName: text(body.tour?.artist_name),
    scenarioName: text(body.scenario?.name),
    showActuals: options.hide_actuals !== true,
    sections,
    summary,
    incomes,
    expenses: body.expenses ?? null,
    cash,
  };
}
