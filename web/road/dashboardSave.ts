// The dashboard's save of the manual dialog's expense (GBP convention). A receipt photographed
// while the backend could not take it waits in the program's upload queue (in its local store,
// so it survives a restart) and is written into the expense once it has been sent.
import { api, isForcedOffline } from "../sync";
import {
  dashboardExpenseRecord,
  type ExpenseRow,
  type ManualExpenseData,
} from "./expenseMoney";

export async function saveDashboardExpense(
  data: ManualExpenseData,
  tourId: string,
  pendingReceipt: File | null,
  newId: string,
): Promise<ExpenseRow> {
  const record = dashboardExpenseRecord(data, tourId);
  const saved = (
    data.id
      ? await api.entities.Expense.update(data.id, record)
      : await api.entities.Expense.create({ ...record, id: newId })
  ) as ExpenseRow;
  if (pendingReceipt)
    await api.fileUploadQueue.queue(
      pendingReceipt,
      "expenses",
      saved.id,
      "receipt_url",
    );
  return saved;
}

/** Whether the backend may be tried: the browser is online and not switched offline by hand. */
export function backendReachable(): boolean {
  return navigator.onLine && !isForcedOffline();
}

/** Sends receipts kept on this device while offline (also those of an earlier run). */
export async function sendWaitingReceipts(): Promise<void> {
  if (backendReachable()) await api.fileUploadQueue.processQueue();
}
