// The one rule that turns the records pointing at a line into the line's actual cost.
import { fromPence, sumBy, toPence, type LineType } from "../money";

export type BudgetAllocationRow = Record<string, unknown>;

export type ManualActualRow = Record<string, unknown>;

export type ActualAdjustmentRow = Record<string, unknown>;

export interface LineActualInput {
  allocations: readonly BudgetAllocationRow[];
  manualActuals: readonly ManualActualRow[];
  adjustments: readonly ActualAdjustmentRow[];
  lineType: LineType;
  lineId: string;
}

/**
 * A line's actual cost: a manual actual with an amount wins; otherwise the line's allocations
 * plus its signed adjustments. Missing numbers count as 0; nothing stored on the line is read.
 */
export function computeLineActual({
  allocations,
  manualActuals,
  adjustments,
  lineType,
  lineId,
}: LineActualInput): number {
  const manual = manualActuals.find(
    (m) =>
      m.line_type === lineType &&
      m.line_item_id === lineId &&
      m.amount !== null &&
      m.amount !== undefined,
  );
  if (manual) return fromPence(toPence(manual.amount));
  let pence = 0;
  for (const a of allocations)
    if (a.budget_line_type === lineType && a.budget_line_id === lineId)
      pence += toPence(a.allocated_amount);
  for (const a of adjustments)
    if (a.line_type === lineType && a.line_item_id === lineId)
      pence += toPence(a.amount);
  return fromPence(pence);
}

/** Allocations whose expense is still in the tour's expense list. */
export function liveAllocations<T extends BudgetAllocationRow>(
  allocations: readonly T[],
  expenses: readonly { id: string }[],
): T[] {
  const ids = new Set(expenses.map((e) => e.id));
  return allocations.filter(
    (a) => typeof a.expense_id === "string" && ids.has(a.expense_id),
  );
}

/** Budget − actual, to the penny. */
export function lineVariance(totalCost: unknown, actual: unknown): number {
  return fromPence(toPence(totalCost) - toPence(actual));
}

/**
 * `computeLineActual` for many lines at once: the pointing records are indexed by line once, so
 * a budget's totals cost one pass over lines and records instead of one scan per line.
 */
export function lineActualIndex({
  allocations,
  manualActuals,
  adjustments,
}: Omit<LineActualInput, "lineType" | "lineId">): (
  lineType: LineType,
  lineId: string,
) => number {
  const manual = new Map<string, number>();
  const pence = new Map<string, number>();
  const key = (t: unknown, id: unknown) => `${String(t)}\u0000${String(id)}`;
  for (const m of manualActuals) {
    const k = key(m.line_type, m.line_item_id);
    if (m.amount !== null && m.amount !== undefined && !manual.has(k))
      manual.set(k, toPence(m.amount));
  }
  for (const a of allocations) {
    const k = key(a.budget_line_type, a.budget_line_id);
    pence.set(k, (pence.get(k) ?? 0) + toPence(a.allocated_amount));
  }
  for (const a of adjustments) {
    const k = key(a.line_type, a.line_item_id);
    pence.set(k, (pence.get(k) ?? 0) + toPence(a.amount));
  }
  return (lineType, lineId) => {
    const k = key(lineType, lineId);
    return fromPence(manual.get(k) ?? pence.get(k) ?? 0);
  };
}

export interface LineActualDetail {
  /** Σ of the line's allocated amounts. */
  allocated: number;
  /** The manual actual that wins, if any. */
  manual: ManualActualRow | null;
  adjustments: ActualAdjustmentRow[];
  /** Σ of the adjustments' signed amounts. */
  adjusted: number;
}

/** The records behind each line's actual cell, indexed once per render. */
export function lineDetailIndex({
  allocations,
  manualActuals,
  adjustments,
}: Omit<LineActualInput, "lineType" | "lineId">): (
  lineType: LineType,
  lineId: string,
) => LineActualDetail {
  const key = (t: unknown, id: unknown) => `${String(t)}\u0000${String(id)}`;
  const allocated = new Map<string, number>();
  const manual = new Map<string, ManualActualRow>();
  const adjusting = new Map<string, ActualAdjustmentRow[]>();
  for (const a of allocations) {
    const k = key(a.budget_line_type, a.budget_line_id);
    allocated.set(k, (allocated.get(k) ?? 0) + toPence(a.allocated_amount));
  }
  for (const m of manualActuals) {
    const k = key(m.line_type, m.line_item_id);
    if (m.amount !== null && m.amount !== undefined && !manual.has(k))
      manual.set(k, m);
  }
  for (const a of adjustments) {
    const k = key(a.line_type, a.line_item_id);
    adjusting.set(k, [...(adjusting.get(k) ?? []), a]);
  }
  return (lineType, lineId) => {
    const k = key(lineType, lineId);
    const list = adjusting.get(k) ?? [];
    return {
      allocated: fromPence(allocated.get(k) ?? 0),
      manual: manual.get(k) ?? null,
      adjustments: list,
      adjusted: fromPence(list.reduce((p, a) => p + toPence(a.amount), 0)),
    };
  };
}

/** Budgeted, actual and variance of a cost section's lines, to the penny. */
export function sectionFigures(
  lineType: LineType,
  lines: readonly { id: string; total_cost?: unknown }[],
  actualOf: (lineType: LineType, lineId: string) => number,
) {
  const budgeted = sumBy(lines, (l) => l.total_cost);
  const actual = sumBy(lines, (l) => actualOf(lineType, l.id));
  return { budgeted, actual, variance: lineVariance(budgeted, actual) };
}
