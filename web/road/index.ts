/** Public surface of the on-the-road finance module. */
export {
  TourExpenseList,
  TourReceiptsDialog,
  EXPENSE_CATEGORY_STYLES,
} from "./components/TourExpenseList";
export { TourExpenseForm } from "./components/TourExpenseForm";
export { TourAllocationDialog } from "./components/TourAllocationDialog";
export { ManualExpenseDialog } from "./components/ManualExpenseDialog";
export type { ManualExpenseSave } from "./components/ManualExpenseDialog";
export { AllocateExpenseToBudgetModal } from "./components/AllocateExpenseToBudgetModal";
export {
  inlineReceipt,
  readAiAnswer,
  readReceiptWithAi,
  receiptPrompt,
} from "./receiptReading";
export { spentMoney, expenseDay, cashOnHand } from "./expenseMoney";
export {
  EXPENSE_CURRENCIES,
  CASH_CURRENCIES,
  currencyLabel,
} from "./currencies";
export { deleteExpenseAndAllocations, drainSoon } from "./data";
export { createLineFromExpense } from "./newLine";
