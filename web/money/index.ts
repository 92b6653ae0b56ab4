/**
 * Money of the tour below the features: amounts in whole pence and their formatting, the
 * currencies and exchange rates, the budget's categories and line types, scenario membership and
 * the payer split of a line. Imports no feature.
 */
export * from "./pence";
export * from "./currencies";
export * from "./exchangeRates";
export * from "./settings";
export * from "./budgetModel";
export * from "./payerSplit";
export * from "./scenarios";
export { PayerSplitEditor } from "./PayerSplitEditor";
