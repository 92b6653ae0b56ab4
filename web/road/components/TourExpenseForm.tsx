// The tour-detail page's expense form: receipt upload or photo read by the AI, the fields, and
// the save in the spent-currency convention.
import { useQuery } from "@tanstack/react-query";
import { useRef, useState } from "react";
import {
  Button,
  Card,
  CardContent,
  CardHeader,
  CardTitle,
  TextField,
  useOnceSubmit,
} from "../../kit";
import { BUDGET_CATEGORIES, toPence } from "../../money";
import { createLogger } from "../../data/logger";
import { api } from "../../sync";
import { EXPENSE_CURRENCIES, currencyLabel } from "../currencies";
import { type ExpenseRow } from "../expenseMoney";
import {
  applyExtraction,
  EXTRACT_SCHEMA,
  formTotal,
  newTourExpenseForm,
  rateFromAnswer,
  tourExpenseFormFrom,
  tourExpenseRecord,
  type TourExpenseFormState,
} from "../tourExpenseForm";
import { PAYMENT_METHODS, SelectField } from "./fields";

const log = createLogger("TourExpenseForm");

const localToday = () => {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
};

export function TourExpenseForm({
  tourId,
  onAddExpense,
  onCancel,
  editingExpense,
}: {
  tourId: string;
  /** Saves the expense; resolves to whether it was saved (a failure is the caller's to say). */
  onAddExpense: (
    payload:
      Record<string, unknown> | { id: string; data: Record<string, unknown> },
  ) => Promise<boolean>;
  onCancel: () => void;
  editingExpense?: ExpenseRow | null;
}) {
  const [form, setForm] = useState<TourExpenseFormState>(() =>
    editingExpense
      ? tourExpenseFormFrom(editingExpense)
      : newTourExpenseForm(localToday()),
  );
  const [receiptUrl, setReceiptUrl] = useState<string | null>(
    (editingExpense?.receipt_url as string) ?? null,
  );
  const [picked, setPicked] = useState<File | null>(null);
  const [sending, setSending] = useState(false);
  const [extracting, setExtracting] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const upload = useRef<HTMLInputElement>(null);
  const camera = useRef<HTMLInputElement>(null);
  const salaries = useQuery({
    queryKey: ["road", "salaryLines", tourId],
    queryFn: async () =>
      await api.entities.SalaryLineItem.filter({ tour_id: tourId }),
    enabled: form.category === "salaries",
    networkMode: "offlineFirst",
  });
  const set = (patch: Partial<TourExpenseFormState>) =>
    setForm((f) => ({ ...f, ...patch }));

  const take = async (file: File | undefined) => {
    if (!file) return;
    setSending(true);
    try {
      const up = await api.integrations.Core.UploadFile({ file });
      setReceiptUrl(up.file_url);
      setPicked(file);
      setExtracting(true);
      const answer = await api.integrations.Core.ExtractDataFromUploadedFile({
        file_url: up.file_url,
        json_schema: EXTRACT_SCHEMA,
      });
      setForm((f) => applyExtraction(f, answer));
    } catch (e) {
      log.error("Upload/extraction error:", e);
      window.alert("Failed to process receipt");
    } finally {
      setSending(false);
      setExtracting(false);
    }
  };

  // One file chooser per press: not for the second click of a double click, nor while a
  // receipt is on its way (each chosen file would be stored).
  const choose = (
    input: React.RefObject<HTMLInputElement | null>,
    clicks = 1,
  ) => {
    if (clicks > 1 || sending) return;
    input.current?.click();
  };

  const sameMoney = () => {
    if (!editingExpense) return false;
    const before = tourExpenseFormFrom(editingExpense);
    const a = formTotal(before);
    const b = formTotal(form);
    return (
      before.currency === form.currency &&
      toPence(a.net) === toPence(b.net) &&
      toPence(a.vat) === toPence(b.vat)
    );
  };

  const save = async () => {
    setError(null);
    let rate = 1;
    if (sameMoney()) rate = Number(editingExpense!.exchange_rate_to_gbp) || 1;
    else if (form.currency !== "GBP") {
      let answer: unknown;
      try {
        answer = await api.integrations.Core.InvokeLLM({
          prompt: `What is the current exchange rate from ${form.currency} to GBP as shown on Google? Return ONLY a number with no additional text.`,
          add_context_from_internet: true,
        });
      } catch (err) {
        setError(err instanceof Error ? err.message : String(err));
        return;
      }
      const read = rateFromAnswer(answer);
      if (read === null) {
        // Never saved at 1:1: the foreign amount would be counted as pounds.
        setError(
          `No exchange rate for ${form.currency} could be found. Please try again.`,
        );
        return;
      }
      rate = read;
    }
    const record = tourExpenseRecord(form, tourId, rate, receiptUrl);
    if (sameMoney()) record.amount = editingExpense!.amount;
    const saved = await onAddExpense(
      editingExpense ? { id: editingExpense.id, data: record } : record,
    );
    // What was typed stays for the next press until it is saved.
    if (!saved) return;
    setForm(newTourExpenseForm(localToday()));
    setPicked(null);
    setReceiptUrl(null);
  };

  // A double click or Enter pressed twice saves one expense.
  const submit = useOnceSubmit(save);
  const { total } = formTotal(form);
  const crew = (salaries.data ?? []) as Record<string, unknown>[];
  const areaClass =
    "flex min-h-20 cursor-pointer flex-col items-center justify-center rounded-md border-2 border-dashed p-3 text-sm";
  return (
    <Card>
      <CardHeader>
        <CardTitle>{editingExpense ? "Edit Expense" : "Add Expense"}</CardTitle>
      </CardHeader>
      <CardContent>
        <form className="grid gap-3" onSubmit={submit.onSubmit}>
          <div className="grid grid-cols-2 gap-3">
            <div
              role="button"
              tabIndex={0}
              className={areaClass}
              onClick={(ev) => choose(upload, ev.detail)}
              onKeyDown={(ev) => ev.key === "Enter" && choose(upload)}
              onDragOver={(ev) => ev.preventDefault()}
              onDrop={(ev) => {
                ev.preventDefault();
                const f = ev.dataTransfer.files[0];
                if (
                  f &&
                  (f.type.startsWith("image/") || f.type === "application/pdf")
                )
                  void take(f);
              }}
            >
              <strong>Upload Receipt</strong>
              <span>
                {sending && !extracting
                  ? "Uploading..."
                  : extracting
                    ? "Extracting data..."
                    : (picked?.name ?? "Click to upload")}
              </span>
              <input
                ref={upload}
                type="file"
                accept="image/*,.pdf"
                className="hidden"
                onChange={(ev) => void take(ev.target.files?.[0])}
              />
            </div>
            <div
              role="button"
              tabIndex={0}
              className={areaClass}
              onClick={(ev) => choose(camera, ev.detail)}
              onKeyDown={(ev) => ev.key === "Enter" && choose(camera)}
            >
              <strong>Take Photo</strong>
              <span>Click to capture</span>
              <input
                ref={camera}
                type="file"
                accept="image/*"
                capture="environment"
                className="hidden"
                onChange={(ev) => void take(ev.target.files?.[0])}
              />
            </div>
          </div>
          <div className="grid gap-3 sm:grid-cols-2">
            <TextField
              label="Date"
              type="date"
              required
              value={form.date}
              onValue={(date) => set({ date })}
            />
            <SelectField
              label="Payment Method"
              value={form.payment_method}
              onValue={(payment_method) => set({ payment_method })}
              options={PAYMENT_METHODS}
            />
          </div>
          {form.payment_method === "other" && (
            <TextField
              label="Payment Method Name"
              required
              placeholder="e.g. Venmo, PayPal, Trade"
              value={form.custom_payment_method}
              onValue={(custom_payment_method) =>
                set({ custom_payment_method })
              }
            />
          )}
          <SelectField
            label="Category"
            value={form.category}
            onValue={(category) => set({ category })}
            options={BUDGET_CATEGORIES.map((c) => ({
              value: c.key,
              label: c.label,
            }))}
          />
          {form.category === "salaries" && crew.length > 0 ? (
            <>
              <SelectField
                label="Crew Member"
                placeholder="Select crew member"
                value={form.description}
                onValue={(description) => set({ description })}
                options={crew.map((s) => {
                  const v = `${String(s.crew_name ?? "")} - ${String(s.role ?? "")}`;
                  return { value: v, label: v };
                })}
              />
              <div className="rounded-md border p-2 text-sm">
                <div className="font-medium">Budgeted Crew Salaries</div>
                {crew.map((s, i) => (
                  <div key={i}>
                    {String(s.crew_name ?? "")} {String(s.role ?? "")} £
                    {(Number(s.total_cost) || 0).toLocaleString()}{" "}
                    {Number(s.number_of_show_days) || 0} show +{" "}
                    {Number(s.number_of_travel_days) || 0} travel days
                  </div>
                ))}
              </div>
            </>
          ) : (
            <TextField
              label="Description"
              required
              placeholder="What was this expense for?"
              value={form.description}
              onValue={(description) => set({ description })}
            />
          )}
          <div className="grid gap-3 sm:grid-cols-3">
            <TextField
              label="Amount (Net)"
              type="number"
              min="0"
              step="0.01"
              required
              value={form.amount_net}
              onValue={(amount_net) => set({ amount_net })}
            />
            <TextField
              label="VAT Amount"
              type="number"
              step="0.01"
              placeholder="0.00"
              value={form.vat_amount}
              onValue={(vat_amount) =>
                set({ vat_amount, apply_vat: vat_amount !== "" })
              }
            />
            <SelectField
              label="Currency"
              value={form.currency}
              onValue={(currency) => set({ currency })}
              options={EXPENSE_CURRENCIES.map((c) => ({
                value: c.code,
                label: currencyLabel(c),
              }))}
            />
          </div>
          {total > 0 && (
            <div className="rounded-md bg-muted p-2 text-sm">
              Total Amount{" "}
              <strong>
                {form.currency} {total.toFixed(2)}
              </strong>
            </div>
          )}
          <TextField
            label="Location"
            placeholder="City or venue"
            value={form.location}
            onValue={(location) => set({ location })}
          />
          {error && (
            <p role="alert" className="text-sm text-red-600">
              {error}
            </p>
          )}
          <div className="flex justify-end gap-2">
            <Button type="button" variant="outline" onClick={onCancel}>
              Cancel
            </Button>
            <Button type="submit" disabled={sending || submit.busy}>
              Add Expense
            </Button>
          </div>
        </form>
      </CardContent>
    </Card>
  );
}
