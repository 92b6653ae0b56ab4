/** The budget's pure rules that other features read (figures, categories, scenario membership). */
export {
  num,
  toPence,
  fromPence,
  sumMoney,
  sumBy,
  addMoney,
  mulMoney,
  formatGbp,
} from "./money";
export { incomeFigures, sumIncomes, type IncomeTotals } from "./income";
export { BUDGET_CATEGORIES, rowsOfScenario, belongsToScenario } from "./model";
