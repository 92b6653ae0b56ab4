// The budget's data model: categories, line types, VAT and scenario membership.
import { mulMoney, num } from "./pence";

export type ParentTab = "salaries" | "accommodation" | "other";

export interface BudgetCategory {
  key: string;
  label: string;
  parentTab: ParentTab;
}

export const BUDGET_CATEGORIES: readonly BudgetCategory[] = [
  { key: "salaries", label: "Salaries", parentTab: "salaries" },
  { key: "per_diems", label: "Per Diems", parentTab: "salaries" },
  { key: "accommodation", label: "Accommodation", parentTab: "accommodation" },
  {
    key: "airfares_ground_transport",
    label: "Airfares & Ground Transport",
    parentTab: "accommodation",
  },
  {
    key: "bus_expenses",
    label: "Bus and Trucking Expenses",
    parentTab: "accommodation",
  },
  {
    key: "production_expenses",
    label: "Production Expenses",
    parentTab: "other",
  },
  {
    key: "production_rehearsal_expenses",
    label: "Production Rehearsal Expenses",
    parentTab: "other",
  },
  { key: "misc_expenses", label: "Misc Expenses", parentTab: "other" },
];

export const BUDGET_PARENT_TABS: readonly { key: ParentTab; label: string }[] =
  [
    { key: "salaries", label: "Salaries" },
    { key: "accommodation", label: "Accommodation & Transport" },
    { key: "other", label: "Other Expenses" },
  ];

export type LineType =
  "salary" | "accommodation" | "budget_line_item" | "bus_expense";

/** Line type → entity and the query key of its list. */
export const BUDGET_LINE_TYPES: Record<
  LineType,
  { entity: string; queryKey: string }
> = {
  salary: { entity: "SalaryLineItem", queryKey: "salaries" },
  accommodation: {
    entity: "AccommodationLineItem",
    queryKey: "accommodations",
  },
  budget_line_item: { entity: "BudgetLineItem", queryKey: "budgetLineItems" },
  bus_expense: { entity: "BusExpenseLineItem", queryKey: "busExpenses" },
};

export const CONTINGENCY_TYPES = ["none", "percentage", "fixed"] as const;
export type ContingencyType = (typeof CONTINGENCY_TYPES)[number];

export type VatTreatment = "no_vat" | "plus_vat" | "inclusive";
export const VAT_RATE = 0.2;
export const VAT_TREATMENTS: readonly { value: VatTreatment; label: string }[] =
  [
    { value: "no_vat", label: "No VAT" },
    { value: "plus_vat", label: "Plus VAT (20%)" },
    { value: "inclusive", label: "Inclusive of VAT" },
  ];

/** total_cost and vat_amount of a net figure under a VAT treatment, to the penny. */
export function applyVat(
  net: unknown,
  treatment: string | null | undefined,
): { total_cost: number; vat_amount: number } {
  const n = num(net);
  if (treatment === "plus_vat")
    return {
      total_cost: mulMoney(n, 1 + VAT_RATE),
      vat_amount: mulMoney(n, VAT_RATE),
    };
  if (treatment === "inclusive")
    return {
      total_cost: mulMoney(n, 1),
      vat_amount: mulMoney(n - n / (1 + VAT_RATE), 1),
    };
  return { total_cost: mulMoney(n, 1), vat_amount: 0 };
}

/**
 * The key of a custom category typed as `name`: trimmed, lower-cased, white space runs as "_",
 * then everything but a-z, 0-9 and "_" removed.
 */
export function deriveCategoryKey(name: string): string {
  return name
    .trim()
    .toLowerCase()
    .replace(/\s+/g, "_")
    .replace(/[^a-z0-9_]/g, "");
}

/** Whether a derived key is already used by a standard or a custom category of the tour. */
export function categoryKeyTaken(
  key: string,
  custom: readonly { key?: string | null }[],
): boolean {
  return (
    BUDGET_CATEGORIES.some((c) => c.key === key) ||
    custom.some((c) => c.key === key)
  );
}

export interface ScenarioRef {
  id: string;
  is_default?: boolean | null;
}

/**
 * Whether a row with `scenario_id` belongs to scenario `selected`: its own rows, plus the rows
 * without scenario when `selected` is the default one. With no scenario selected, the rows
 * without scenario form the budget.
 */
export function belongsToScenario(
  rowScenarioId: string | null | undefined,
  selected: string | null | undefined,
  defaultScenarioId: string | null | undefined,
): boolean {
  if (!selected) return !rowScenarioId;
  if (rowScenarioId) return rowScenarioId === selected;
  return selected === defaultScenarioId;
}

/** The scenario a budget opens on when none is chosen: the default one, else the first. */
export function openingScenarioId(
  scenarios: readonly ScenarioRef[],
): string | null {
  return (scenarios.find((s) => s.is_default) ?? scenarios[0])?.id ?? null;
}

/** The rows of a scenario by the membership rule, sorted by `order`. */
export function rowsOfScenario<T extends Record<string, unknown>>(
  rows: readonly T[],
  selected: string | null | undefined,
  scenarios: readonly ScenarioRef[],
): T[] {
  const defaultId = scenarios.find((s) => s.is_default)?.id ?? null;
  return rows
    .filter((r) =>
      belongsToScenario(
        (r.scenario_id as string | null | undefined) ?? null,
        selected,
        defaultId,
      ),
    )
    .sort((a, b) => num(a.order) - num(b.order));
}

/** The `order` of a new line of a section: highest + 1, 0 for the first. */
export function nextOrder(lines: readonly Record<string, unknown>[]): number {
  return lines.length === 0
    ? 0
    : Math.max(...lines.map((l) => num(l.order))) + 1;
}
