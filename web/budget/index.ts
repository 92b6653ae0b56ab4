import { lazy } from "react";
/** Public surface of the budget module for other features: its categories, money and line rules. */
export {
  BUDGET_CATEGORIES,
  BUDGET_LINE_TYPES,
  belongsToScenario,
  rowsOfScenario,
  type BudgetCategory,
  type LineType,
} from "./model";
export {
  num,
  toPence,
  fromPence,
  sumMoney,
  sumBy,
  addMoney,
  samePence,
  mulMoney,
  formatGbp,
} from "./money";
export { incomeFigures, sumIncomes, type IncomeTotals } from "./income";
export { computeLineActual, lineActualIndex, liveAllocations } from "./actuals";
export { loadScenarios } from "./data";
export { budgetSettings, type BudgetSettings } from "./settings";
export { PayerSplitEditor } from "./components/PayerSplitEditor";
/**
 * The income form, loaded when first shown: it reads rates through the road module, which
 * itself imports this index, so a static export would tie the two modules in a loop.
 */
export const IncomeForm = lazy(() =>
  import("./components/IncomeForm").then((m) => ({ default: m.IncomeForm })),
);
/**
 * The budget summary PDF and workbook exports, loaded when first shown for the same reason as
 * the income form: the documents read expenses through the road module.
 */
export const BudgetReports = lazy(() =>
  import("./reports/BudgetReports").then((m) => ({
    default: m.BudgetReports,
  })),
);
