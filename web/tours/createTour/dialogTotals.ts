/** The dialog's two income totals, recomputed from the venue list and the budget currency. */
import {
  parseAmount,
  round2,
  totalNet,
  totalPotential,
  type VenueDeal,
} from "../venueDeal";

export interface DialogTotals {
  /** Total net fee of the venues in the budget currency, 2 decimals. */
  expected: number;
  /** Walk-out income above the guarantees, converted, 2 decimals. */
  potential: number;
  /** True when some venue has a walk-out above 0: the potential field is then read-only. */
  potentialFromWalkouts: boolean;
}

export function dialogTotals(
  deals: readonly VenueDeal[],
  budgetCurrency = "GBP",
): DialogTotals {
  return {
    expected: round2(totalNet(deals, budgetCurrency)),
    potential: round2(totalPotential(deals)),
    potentialFromWalkouts: deals.some(
      (d) => parseAmount(d.potential_walkout) > 0,
    ),
  };
}
