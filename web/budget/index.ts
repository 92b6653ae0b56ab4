import { lazy } from "react";
/** Public surface of the budget module for other features: its income, actuals and documents. */
export { incomeFigures, sumIncomes, type IncomeTotals } from "./income";
export { computeLineActual, lineActualIndex, liveAllocations } from "./actuals";
export { budgetSettings, type BudgetSettings } from "./settings";
/** The income form, loaded when first shown: the pages that offer it do not carry its code. */
export const IncomeForm = lazy(() =>
  import("./components/IncomeForm").then((m) => ({ default: m.IncomeForm })),
);
/** The budget summary PDF and workbook exports, loaded when first shown for the same reason. */
export const BudgetReports = lazy(() =>
  import("./reports/BudgetReports").then((m) => ({
    default: m.BudgetReports,
  })),
);
