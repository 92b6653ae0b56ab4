// The budget page's "Add Expense" shortcut: the manual expense dialog of the road module, saved
// under the spent-currency convention (amount in GBP, `currency` as entered), then optionally a
// new budget line made from it or an allocation to an existing line.
import { useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import {
  AllocateExpenseToBudgetModal,
  createLineFromExpense,
  ManualExpenseDialog,
  type ManualExpenseSave,
} from "../../road";
import { api } from "../../sync";
import { refreshBudget, type Row } from "../data";
import { messageOf } from "../functionCall";

/** The expense record of the budget's save; `id` of the data is not part of it. */
export function budgetExpenseRecord(
  data: ManualExpenseSave["data"],
  tourId: string,
): Record<string, unknown> {
  return {
    tour_id: tourId,
    category: data.category,
    description: data.description || data.name || "",
    amount: data.amount,
    amount_net: data.amount_net || null,
    vat_amount: data.vat_amount || null,
    currency: data.currency || "GBP",
    exchange_rate_to_gbp: data.exchange_rate_to_gbp || 1,
    expense_date: data.date,
    vendor: data.name,
    payment_method: data.payment_method,
    custom_payment_method: data.custom_payment_method || null,
    receipt_url: data.receipt_url || null,
    notes: data.notes || null,
  };
}

export function BudgetExpenseDialog({
  open,
  onOpenChange,
  tour,
  scenarios,
  scenarioId,
  customCategories,
  file,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  tour: Row;
  scenarios: Row[];
  scenarioId: string | null;
  customCategories: Row[];
  /** A receipt handed over by the assistant. */
  file?: File | null;
}) {
  const qc = useQueryClient();
  const tourId = tour.id;
  // The expense being allocated, with the scenario picked for it in the expense dialog.
  const [allocating, setAllocating] = useState<{
    expense: Row;
    scenarioId: string | null;
  } | null>(null);

  /** Whether the expense was stored. */
  const save = async (s: ManualExpenseSave): Promise<boolean> => {
    const record = budgetExpenseRecord(s.data, tourId);
    let saved: Row;
    try {
      saved = (
        s.data.id
          ? await api.entities.Expense.update(s.data.id, record)
          : await api.entities.Expense.create({ ...record, id: s.newId })
      ) as Row;
      if (s.pendingReceipt)
        await api.fileUploadQueue.queue(
          s.pendingReceipt,
          "expenses",
          saved.id,
          "receipt_url",
        );
    } catch (e) {
      window.alert(`Failed to save expense: ${messageOf(e)}`);
      return false;
    }
    await qc.invalidateQueries({ queryKey: ["expenses", tourId] });
    if (s.newLineCategory) {
      const made = await createLineFromExpense({
        tourId,
        scenarioId: s.scenarioId ?? scenarioId,
        category: s.newLineCategory,
        expense: saved,
        name: s.data.description || s.data.name || "New Budget Line",
        allocationAmount: s.allocationAmount,
      });
      refreshBudget(qc, tourId);
      window.alert(
        `✅ Created ${s.newLineCategory} line "${made.name}" and allocated ${String(tour.budget_currency || "GBP")} ${made.allocated.toFixed(2)}`,
      );
    } else if (s.allocate)
      setAllocating({ expense: saved, scenarioId: s.scenarioId });
    return true;
  };

  return (
    <>
      {open && (
        <ManualExpenseDialog
          open={open}
          onOpenChange={onOpenChange}
          onSave={save}
          initialFile={file ?? null}
          scenarios={scenarios}
          defaultScenarioId={scenarioId}
          customCategories={customCategories}
        />
      )}
      {allocating && (
        <AllocateExpenseToBudgetModal
          open
          onOpenChange={(o) => !o && setAllocating(null)}
          tourId={tourId}
          expense={allocating.expense}
          defaultScenarioId={allocating.scenarioId ?? scenarioId}
          onAllocate={async (a) => {
            try {
              await api.entities.BudgetAllocation.create({ ...a });
              refreshBudget(qc, tourId);
              window.alert("✅ Expense allocated to budget line");
            } catch (e) {
              window.alert(`Failed to allocate expense: ${messageOf(e)}`);
              throw e;
            }
          }}
        />
      )}
    </>
  );
}
