// What the summary tab shows around the figures of the scenario: the snapshot captions, the
// profit and budget-use tints, the per-day cost and the category health tiles.
import { formatMoney } from "../../kit";
import type { BudgetSummary } from "../summary";
import { tourDays } from "./format";

export type Tint = "green" | "yellow" | "orange" | "red" | "rose" | "grey";

export const TINTS: Record<Tint, { from: string; to: string }> = {
  green: { from: "#BBF7D0", to: "#86EFAC" },
  yellow: { from: "#FEF9C3", to: "#FDE047" },
  orange: { from: "#FED7AA", to: "#FB923C" },
  red: { from: "#FECDD3", to: "#F87171" },
  rose: { from: "#FB7185", to: "#FECDD3" },
  grey: { from: "#E5E7EB", to: "#F3F4F6" },
};

/** Budget use: ≥ 90 % red, ≥ 65 % orange, ≥ 40 % yellow, else green. */
export function budgetUseTint(pct: number): Tint {
  if (pct >= 90) return "red";
  if (pct >= 65) return "orange";
  if (pct >= 40) return "yellow";
  return "green";
}

/** A profit's tint against the larger of guaranteed gross income and total expenses. */
export function profitTint(
  profit: number,
  guaranteedGross: number,
  totalExpenses: number,
): Tint {
  if (totalExpenses === 0) return "grey";
  if (profit < 0) return "rose";
  const ratio = profit / Math.max(guaranteedGross, totalExpenses, 1);
  if (ratio < 0.03) return "red";
  if (ratio < 0.08) return "orange";
  if (ratio < 0.15) return "yellow";
  return "green";
}

/** "£1,235" (whole pounds), as the snapshot and the tiles print. */
export function pounds(value: number): string {
  return formatMoney(value, { decimals: 0 });
}

/** A profit as the summary prints it: a loss as "−" and its absolute value. */
export function signedPounds(value: number): string {
  return value < 0 ? `−${pounds(-value)}` : pounds(value);
}

/** The caption lines under the snapshot. */
export function snapshotLines(s: BudgetSummary): string[] {
  let first = `${pounds(s.income.guaranteedGross)} income · ${pounds(s.totalExpenses)} budgeted · ${pounds(s.spent)} spent`;
  if (s.totalExpenses > 0)
    first += ` · ${Math.round((s.spent / s.totalExpenses) * 100)}% used`;
  const lines = [first];
  if (s.externallyFunded > 0) {
    let funded = `${pounds(s.externallyFunded)} externally funded · band's share ${pounds(s.bandCost)}`;
    if (s.excluded > 0) funded += ` · mgmt comm excludes ${pounds(s.excluded)}`;
    lines.push(funded);
  }
  if (s.fundedSpend > 0)
    lines.push(
      `Of ${pounds(s.spent)} spent, ${pounds(s.fundedSpend)} is externally funded — band's actual cost ${pounds(s.bandActual)}`,
    );
  return lines;
}

/** "£<total / days>/day over <days> days" when the tour has both dates. */
export function perDayCaption(
  totalExpenses: number,
  start: unknown,
  end: unknown,
): string | null {
  const days = tourDays(start, end);
  if (days === null) return null;
  return `${formatMoney(totalExpenses / days)}/day over ${days} days`;
}

export interface HealthTile {
  key: string;
  label: string;
  budgeted: number;
  actual: number;
  /** Use in percent, rounded and clamped to 0..100. */
  pct: number;
  tint: Tint;
  caption: string;
}

/** One tile per breakdown row that has a budget. */
export function healthTiles(s: BudgetSummary): HealthTile[] {
  return s.rows
    .filter((r) => r.budgeted > 0)
    .map((r) => {
      const pct = Math.min(
        100,
        Math.max(0, Math.round((r.actual / r.budgeted) * 100)),
      );
      const v = r.budgeted - r.actual;
      return {
        key: r.key,
        label: r.label,
        budgeted: r.budgeted,
        actual: r.actual,
        pct,
        tint: budgetUseTint(pct),
        caption: `${pounds(r.actual)} spent · ${v >= 0 ? "+" : "−"}${pounds(Math.abs(v))}`,
      };
    });
}
