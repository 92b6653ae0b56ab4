// Tour detail's income and expense forms, lists and allocation dialog: the budget's income form
// and the on-the-road expense pieces, saved through the api and followed by a re-read of the page.
import { Pencil, Trash2 } from "lucide-react";
import { Suspense, useState } from "react";
import { Button, useConfirm } from "../../kit";
import { IncomeForm } from "../../budget";
import { formatGbp } from "../../money";
import { createLogger } from "../../data/logger";
import {
  deleteExpenseAndAllocations,
  drainSoon,
  TourAllocationDialog,
  TourExpenseForm,
  TourExpenseList,
} from "../../road/index";
import { api } from "../../sync/index";

const logger = createLogger("TourDetail");
type Row = Record<string, unknown>;
type IdRow = Row & { id: string };

/** Which form is open; only one at a time. */
export type DetailForm =
  | { kind: "income"; editing: IdRow | null }
  | { kind: "expense"; editing: IdRow | null }
  | null;

/** The open income or expense form; saving writes, closes the form and re-reads the page. */
export function DetailMoneyForm({
  form,
  tourId,
  scenarioId,
  budgetCurrency,
  onClose,
  onSaved,
}: {
  form: DetailForm;
  tourId: string;
  scenarioId: string | null;
  budgetCurrency: string;
  onClose: () => void;
  onSaved: () => Promise<void>;
}) {
  if (!form) return null;
  const done = async () => {
    onClose();
    drainSoon();
    await onSaved();
  };
  if (form.kind === "income") {
    const save = async (record: Row) => {
      if (form.editing?.id)
        await api.entities.Income.update(String(form.editing.id), record);
      else
        await api.entities.Income.create({
          tour_id: tourId,
          scenario_id: scenarioId,
          ...record,
        });
      await done();
    };
    return (
      <Suspense fallback={null}>
        <IncomeForm
          key={String(form.editing?.id ?? "new")}
          editing={form.editing}
          budgetCurrency={budgetCurrency}
          onSave={save}
          onCancel={onClose}
        />
      </Suspense>
    );
  }
  const save = async (payload: Row | { id: string; data: Row }) => {
    try {
      if ("data" in payload && typeof payload.id === "string")
        await api.entities.Expense.update(payload.id, payload.data as Row);
      else await api.entities.Expense.create(payload);
    } catch (e) {
      logger.error("[TourDetail] Expense save failed:", e);
      window.alert(
        `Failed to save expense: ${e instanceof Error ? e.message : String(e)}`,
      );
      return false;
    }
    // Saved: a page that cannot be read again is no failed save.
    await done().catch((e: unknown) =>
      logger.error("[TourDetail] Reading the page after a save failed:", e),
    );
    return true;
  };
  return (
    <TourExpenseForm
      key={form.editing?.id ?? "new"}
      tourId={tourId}
      editingExpense={form.editing}
      onAddExpense={(p) => save(p as Row)}
      onCancel={onClose}
    />
  );
}

/** The Income tab: each income with its net figure; edit and delete for editors. */
export function DetailIncomeList({
  incomes,
  canEdit,
  onEdit,
  onChanged,
}: {
  incomes: IdRow[];
  canEdit: boolean;
  onEdit: (income: IdRow) => void;
  onChanged: () => Promise<void>;
}) {
  const confirm = useConfirm();
  const remove = async (income: Row) => {
    const yes = await confirm({
      title: "Delete Income",
      message: "Delete this income entry?",
      confirmText: "Delete",
      cancelText: "Cancel",
      destructive: true,
    });
    if (!yes) return;
    await api.entities.Income.delete(String(income.id));
    drainSoon();
    await onChanged();
  };
  if (incomes.length === 0)
    return <p className="p-2 text-sm text-slate-500">No income yet</p>;
  return (
    <ul className="divide-y text-sm" data-testid="income-list">
      {incomes.map((i) => (
        <li key={String(i.id)} className="flex items-center gap-2 p-2">
          <span className="flex-1">
            {String(i.description || i.venue_name || i.location || "")}
            {i.date ? (
              <span className="ml-2 text-slate-500">{String(i.date)}</span>
            ) : null}
          </span>
          <span>{formatGbp(i.net_income_gbp ?? i.amount_gbp ?? i.amount)}</span>
          {canEdit && (
            <>
              <Button
                size="sm"
                variant="ghost"
                title="Edit income"
                onClick={() => onEdit(i)}
              >
                <Pencil className="h-4 w-4" />
              </Button>
              <Button
                size="sm"
                variant="ghost"
                title="Delete income"
                onClick={() => remove(i)}
              >
                <Trash2 className="h-4 w-4" />
              </Button>
            </>
          )}
        </li>
      ))}
    </ul>
  );
}

/** The Expenses tab: the expense list with edit, delete and allocate for editors. */
export function DetailExpenses({
  tourId,
  expenses,
  canEdit,
  onEdit,
  onChanged,
}: {
  tourId: string;
  expenses: IdRow[];
  canEdit: boolean;
  onEdit: (expense: IdRow) => void;
  onChanged: () => Promise<void>;
}) {
  const [allocating, setAllocating] = useState<IdRow | null>(null);
  const remove = async (id: string) => {
    try {
      await deleteExpenseAndAllocations(id);
      drainSoon();
    } catch (e) {
      logger.error("[TourDetail] Expense delete failed:", e);
    }
    await onChanged();
  };
  return (
    <>
      <TourExpenseList
        expenses={expenses}
        onEdit={canEdit ? onEdit : undefined}
        onDelete={canEdit ? (id) => void remove(id) : undefined}
        onAllocate={canEdit ? setAllocating : undefined}
      />
      {allocating && (
        <TourAllocationDialog
          open
          expense={allocating}
          tourId={tourId}
          onOpenChange={(open) => {
            if (open) return;
            setAllocating(null);
            void onChanged();
          }}
        />
      )}
    </>
  );
}
