/** Public surface of the budget module for other features: its categories, money and line rules. */
export {
  BUDGET_CATEGORIES,
  BUDGET_LINE_TYPES,
  belongsToScenario,
  type BudgetCategory,
  type LineType,
} from "./model";
export {
  num,
  toPence,
  fromPence,
  sumMoney,
  samePence,
  mulMoney,
  formatGbp,
} from "./money";
export { computeLineActual, lineActualIndex, liveAllocations } from "./actuals";
export { loadScenarios } from "./data";
