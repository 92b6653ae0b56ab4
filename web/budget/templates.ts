// Budget templates: reusable lists of line descriptions by category that pre-fill a scenario with
// zero-cost lines. Applying one is planned here as a pure step so the skip rule can be tested
// without a backend; the dialog then writes the planned rows.
import { BUDGET_CATEGORIES } from "../money";

export const TEMPLATE_COST_TYPES = [
  { value: "per_day", label: "Per Day" },
  { value: "per_show", label: "Per Show" },
  { value: "per_person", label: "Per Person" },
  { value: "per_person_per_day", label: "Per Person/Day" },
  { value: "per_room_per_night", label: "Per Room/Night" },
  { value: "per_transfer", label: "Per Transfer" },
  { value: "fixed", label: "Fixed" },
  { value: "percentage", label: "Percentage" },
  { value: "variable", label: "Variable" },
] as const;

export const TEMPLATE_APPLIES_TO = [
  { value: "both", label: "Both (Show & Travel)" },
  { value: "show_only", label: "Show Days Only" },
  { value: "travel_only", label: "Travel Days Only" },
  { value: "rehearsal_only", label: "Rehearsal Only" },
  { value: "tour", label: "Entire Tour (Fixed)" },
] as const;

export const TEMPLATE_CURRENCIES = [
  { value: "GBP", label: "GBP (£)" },
  { value: "USD", label: "USD ($)" },
  { value: "EUR", label: "EUR (€)" },
] as const;

export interface TemplateItem {
  description: string;
  unit_cost: number;
  cost_type: string;
  applies_to: string;
}

export interface TemplateCategory {
  key: string;
  label: string;
  parent_tab: string;
  items: TemplateItem[];
}

export interface TemplateRow {
  id: string;
  name?: string | null;
  description?: string | null;
  currency?: string | null;
  includes_vat?: boolean | null;
  is_system_template?: boolean | null;
  artist_id?: string | null;
  template_data?: { categories?: TemplateCategory[] } | null;
}

export const newTemplateItem = (): TemplateItem => ({
  description: "",
  unit_cost: 0,
  cost_type: "per_day",
  applies_to: "both",
});

/** The editor's starting blocks: one empty category per standard budget category. */
export function emptyTemplateCategories(): TemplateCategory[] {
  return BUDGET_CATEGORIES.map((c) => ({
    key: c.key,
    label: c.label,
    parent_tab: c.parentTab,
    items: [],
  }));
}

export function templateItemCount(t: TemplateRow): number {
  return (t.template_data?.categories ?? []).reduce(
    (n, c) => n + (c.items?.length ?? 0),
    0,
  );
}

/** Pre-built templates first, then by name. */
export function sortTemplates<T extends TemplateRow>(rows: readonly T[]): T[] {
  return [...rows].sort(
    (a, b) =>
      Number(!!b.is_system_template) - Number(!!a.is_system_template) ||
      String(a.name ?? "").localeCompare(String(b.name ?? "")),
  );
}

/** Badges of a card: "<count> <label in lower case>" for categories with items, at most three. */
export function templateBadges(t: TemplateRow): {
  shown: string[];
  more: number;
} {
  const filled = (t.template_data?.categories ?? []).filter(
    (c) => (c.items?.length ?? 0) > 0,
  );
  return {
    shown: filled
      .slice(0, 3)
      .map((c) => `${c.items.length} ${String(c.label).toLowerCase()}`),
    more: Math.max(0, filled.length - 3),
  };
}

/** The copy a "Duplicate" saves: "<name> (Copy)", categories deep-copied, never pre-built. */
export function duplicateTemplate(t: TemplateRow, artistId: string | null) {
  return {
    name: `${String(t.name ?? "")} (Copy)`,
    description: t.description ?? "",
    currency: t.currency || "GBP",
    includes_vat: t.includes_vat ?? true,
    is_system_template: false,
    artist_id: artistId,
    template_data: {
      categories: structuredClone(t.template_data?.categories ?? []),
    },
  };
}

const normalise = (s: unknown) =>
  String(s ?? "")
    .trim()
    .toLowerCase();
const spaced = (s: unknown) => String(s ?? "").replace(/_/g, " ");

export interface TemplatePlan {
  salaries: Record<string, unknown>[];
  lines: Record<string, unknown>[];
  skipped: { description: string; category: string }[];
}

/**
 * What applying `template` to scenario `scenarioId` of tour `tourId` creates, given the scenario's
 * existing salary and budget lines: an item whose normalised description is already a salary's
 * crew name (else role), or a line of the same category, is skipped — also against the items
 * planned earlier in the same run. Every created line starts at zero cost.
 */
export function planTemplateApply(
  template: TemplateRow,
  tourId: string,
  scenarioId: string | null,
  existing: {
    salaries: readonly Record<string, unknown>[];
    lines: readonly Record<string, unknown>[];
  },
): TemplatePlan {
  const categories = template.template_data?.categories;
  if (!Array.isArray(categories)) throw new Error("Invalid template data");
  const salaryNames = new Set(
    existing.salaries.map((s) => normalise(s.crew_name || s.role)),
  );
  const lineKeys = new Set(
    existing.lines.map(
      (l) => `${String(l.category ?? "")}\u0000${normalise(l.description)}`,
    ),
  );
  const plan: TemplatePlan = { salaries: [], lines: [], skipped: [] };
  for (const category of categories)
    for (const item of category.items ?? []) {
      const n = normalise(item.description);
      const skip = () =>
        plan.skipped.push({
          description: String(item.description ?? ""),
          category: String(category.label ?? category.key),
        });
      if (category.key === "salaries") {
        if (salaryNames.has(n)) {
          skip();
          continue;
        }
        salaryNames.add(n);
        plan.salaries.push({
          tour_id: tourId,
          scenario_id: scenarioId,
          crew_name: item.description,
          role: item.description,
          show_day_rate: 0,
          travel_day_rate: 0,
          number_of_show_days: 0,
          number_of_travel_days: 0,
          total_cost: 0,
          notes: item.applies_to
            ? `Applies to: ${spaced(item.applies_to)}`
            : "",
        });
        continue;
      }
      const key = `${category.key}\u0000${n}`;
      if (lineKeys.has(key)) {
        skip();
        continue;
      }
      lineKeys.add(key);
      plan.lines.push({
        tour_id: tourId,
        scenario_id: scenarioId,
        category: category.key,
        description: item.description,
        unit_cost: 0,
        quantity: 1,
        total_cost: 0,
        vat_treatment: "no_vat",
        vat_amount: 0,
        notes: item.cost_type ? `Cost type: ${spaced(item.cost_type)}` : "",
      });
    }
  return plan;
}

/** The toast after applying: created and skipped counts. */
export function templateAppliedMessage(created: number, skipped: number) {
  return skipped > 0
    ? `Added ${created} items. Skipped ${skipped} duplicate(s).`
    : `Added ${created} budget items.`;
}
