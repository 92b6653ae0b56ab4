// The budget settings (commission, contingency, notes) of the selected scenario, falling back
// to the tour's own copies for what the scenario leaves unset.
import { num, type ContingencyType, CONTINGENCY_TYPES } from "../money";

export type ScenarioSettingsRow = Record<string, unknown>;

export type TourSettingsRow = Record<string, unknown>;

export interface BudgetSettings {
  commissionPct: number;
  contingencyType: ContingencyType;
  contingencyValue: number;
  notes: string;
}

function contingencyType(value: unknown): ContingencyType | null {
  return typeof value === "string" &&
    (CONTINGENCY_TYPES as readonly string[]).includes(value)
    ? (value as ContingencyType)
    : null;
}

const isSet = (v: unknown) =>
  v !== null && v !== undefined && !(typeof v === "string" && v.trim() === "");

/**
 * Commission: the scenario's when set (0 included), else the tour's, else 0. Contingency type:
 * the scenario's when not empty, else the tour's, else none. Contingency value: the scenario's
 * when not 0, else the tour's, else 0. Without a scenario the tour's settings apply.
 */
export function budgetSettings(
  scenario: ScenarioSettingsRow | null | undefined,
  tour: TourSettingsRow | null | undefined,
): BudgetSettings {
  const t = tour ?? {};
  const s = scenario ?? null;
  const commission =
    s && isSet(s.management_commission_pct)
      ? num(s.management_commission_pct)
      : num(t.management_commission_percent);
  const type =
    (s && contingencyType(s.contingency_type)) ??
    contingencyType(t.contingency_type) ??
    "none";
  const value =
    s && num(s.contingency_value) !== 0
      ? num(s.contingency_value)
      : num(t.contingency_value);
  return {
    commissionPct: commission,
    contingencyType: type,
    contingencyValue: value,
    notes: String((s ? s.notes : t.budget_notes) ?? ""),
  };
}

/** The record and fields a settings change is written to: the scenario, else the tour. */
export function settingsPatch(
  hasScenario: boolean,
  change: Partial<BudgetSettings>,
): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  if (change.commissionPct !== undefined)
    out[
      hasScenario
        ? "management_commission_pct"
        : "management_commission_percent"
    ] = change.commissionPct;
  if (change.contingencyType !== undefined)
    out.contingency_type = change.contingencyType;
  if (change.contingencyValue !== undefined)
    out.contingency_value = change.contingencyValue;
  if (change.notes !== undefined)
    out[hasScenario ? "notes" : "budget_notes"] = change.notes;
  return out;
}
