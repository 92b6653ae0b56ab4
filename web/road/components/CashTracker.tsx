// The cash tracker: cash on hand per currency, the starting cash, the cash-income form and the
// ledger of cash in and out.
import { Pencil, Trash2 } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import {
  Badge,
  Button,
  Card,
  CardContent,
  CardHeader,
  CardTitle,
  formatDate,
  useConfirm,
  TextField,
} from "../../kit";
import { num } from "../../money";
import { CASH_CURRENCIES } from "../currencies";
import {
  cashOnHand,
  expenseDay,
  formatCashBalance,
  spentMoney,
  titleCaseKey,
  type ExpenseRow,
} from "../expenseMoney";
import type { Row } from "../data";
import { SelectField } from "./fields";

export interface CashTrackerProps {
  tour: Row;
  entries: Row[];
  expenses: ExpenseRow[];
  fundingSources: Row[];
  canEdit: boolean;
  onStartingCash: (value: number) => Promise<void>;
  onSaveEntry: (
    id: string | null,
    data: Record<string, unknown>,
  ) => Promise<void>;
  onDeleteEntry: (id: string) => Promise<void>;
  onEditExpense: (expense: ExpenseRow) => void;
}

interface LogRow {
  key: string;
  incoming: boolean;
  title: string;
  day: string;
  category: string | null;
  amount: number;
  currency: string;
  entry?: Row;
  expense?: ExpenseRow;
}

const emptyForm = { amount: "", currency: "GBP", description: "", source: "" };

export function CashTracker({
  tour,
  entries,
  expenses,
  fundingSources,
  canEdit,
  onStartingCash,
  onSaveEntry,
  onDeleteEntry,
  onEditExpense,
}: CashTrackerProps) {
  const confirm = useConfirm();
  const [form, setForm] = useState(emptyForm);
  const shown = useRef(form);
  shown.current = form;
  const [editing, setEditing] = useState<string | null>(null);
  const [starting, setStarting] = useState(String(tour.starting_cash ?? ""));
  useEffect(
    () => setStarting(String(tour.starting_cash ?? "")),
    [tour.starting_cash],
  );

  const balances = cashOnHand(tour, entries, expenses);
  const log = useMemo<LogRow[]>(() => {
    const rows: LogRow[] = entries.map((c) => ({
      key: `c-${c.id}`,
      incoming: true,
      title: String(c.description ?? ""),
      day: String(c.date ?? ""),
      category: null,
      amount: num(c.amount),
      currency: String(c.currency || "GBP"),
      entry: c,
    }));
    for (const e of expenses) {
      if (e.payment_method !== "cash") continue;
      const spent = spentMoney(e);
      rows.push({
        key: `e-${e.id}`,
        incoming: false,
        title: String(e.vendor || e.description || e.name || "Expense"),
        day: expenseDay(e),
        category: titleCaseKey(e.category),
        amount: spent.amount,
        currency: spent.currency,
        expense: e,
      });
    }
    return rows.sort((a, b) => (a.day < b.day ? 1 : a.day > b.day ? -1 : 0));
  }, [entries, expenses]);

  const submit = async (ev: React.FormEvent) => {
    ev.preventDefault();
    const typed = form;
    const entryId = editing;
    // The entry is in the log as soon as it is stored on the device, long before the backend
    // answers: the form empties now, so that the next entry typed meanwhile is not wiped then.
    setForm(emptyForm);
    setEditing(null);
    try {
      await onSaveEntry(entryId, {
        amount: Number.parseFloat(typed.amount) || 0,
        currency: typed.currency,
        description: typed.description,
        funding_source_id: typed.source || null,
      });
    } catch (e) {
      // Nothing was stored: the typed entry comes back, unless another one was begun since.
      if (shown.current === emptyForm || shown.current === typed) {
        setForm(typed);
        setEditing(entryId);
      }
      window.alert(
        `Failed to save cash entry: ${e instanceof Error ? e.message : String(e)}`,
      );
    }
  };

  const budgetCurrency = String(tour.budget_currency || "GBP");
  return (
    <div className="grid gap-4 md:grid-cols-2">
      <Card>
        <CardHeader>
          <CardTitle>Cash on Hand</CardTitle>
        </CardHeader>
        <CardContent className="grid gap-3">
          <div data-testid="cash-on-hand" className="text-2xl font-bold">
            {balances.length === 0
              ? "0.00"
              : balances.map((b) => (
                  <div key={b.currency}>
                    {formatCashBalance(b.currency, b.balance)}
                  </div>
                ))}
          </div>
          <p className="text-xs text-muted-foreground">
            Balances grouped by currency
          </p>
          <TextField
            label={`Starting Cash (${budgetCurrency})`}
            type="number"
            step="0.01"
            placeholder="0.00"
            value={starting}
            disabled={!canEdit}
            onValue={setStarting}
            onBlur={() => {
              const v = Number.parseFloat(starting) || 0;
              if (v !== num(tour.starting_cash)) void onStartingCash(v);
            }}
          />
        </CardContent>
      </Card>
      {canEdit && (
        <Card>
          <CardHeader>
            <CardTitle className="flex items-center justify-between">
              {editing ? "Edit Cash Entry" : "Add Cash Income"}
              {editing && (
                <button
                  type="button"
                  className="text-sm font-normal underline"
                  onClick={() => {
                    setEditing(null);
                    setForm(emptyForm);
                  }}
                >
                  Cancel
                </button>
              )}
            </CardTitle>
          </CardHeader>
          <CardContent>
            <form className="grid gap-3" onSubmit={(e) => void submit(e)}>
              <TextField
                label="Amount"
                type="number"
                step="0.01"
                required
                value={form.amount}
                onValue={(amount) => setForm((f) => ({ ...f, amount }))}
              />
              <SelectField
                label="Currency"
                value={form.currency}
                onValue={(currency) => setForm((f) => ({ ...f, currency }))}
                options={CASH_CURRENCIES.map((c) => ({ value: c, label: c }))}
              />
              <TextField
                label="Description / Source"
                required
                placeholder="e.g. Merch sales"
                value={form.description}
                onValue={(description) =>
                  setForm((f) => ({ ...f, description }))
                }
              />
              {fundingSources.length > 0 && (
                <SelectField
                  label={
                    <>
                      Funding source{" "}
                      <span className="text-muted-foreground">(optional)</span>
                    </>
                  }
                  value={form.source}
                  onValue={(source) => setForm((f) => ({ ...f, source }))}
                  options={[
                    { value: "", label: "General cash (no source)" },
                    ...fundingSources.map((s) => ({
                      value: s.id,
                      label: `${String(s.name ?? "")} (${String(s.type ?? "")})`,
                    })),
                  ]}
                />
              )}
              <Button type="submit">
                {editing ? "Update Entry" : "Add Entry"}
              </Button>
            </form>
          </CardContent>
        </Card>
      )}
      <Card className="md:col-span-2">
        <CardHeader>
          <CardTitle>Cash Log</CardTitle>
        </CardHeader>
        <CardContent className="grid gap-2" data-testid="cash-log">
          {log.length === 0 ? (
            <div className="text-center text-sm text-muted-foreground">
              <p>No cash entries yet</p>
              {canEdit && <p>Add your first cash income to start tracking</p>}
            </div>
          ) : (
            log.map((r) => (
              <div
                key={r.key}
                data-testid="cash-log-row"
                className="flex items-center justify-between gap-2 rounded-md border p-2 text-sm"
              >
                <div className="flex items-center gap-2">
                  <Badge variant={r.incoming ? "default" : "destructive"}>
                    {r.incoming ? "IN" : "OUT"}
                  </Badge>
                  <div>
                    <div className="font-medium">{r.title}</div>
                    <div className="text-muted-foreground">
                      {formatDate(r.day)}
                      {r.category ? ` • ${r.category}` : ""}
                    </div>
                  </div>
                </div>
                <div className="flex items-center gap-1">
                  <span
                    className={r.incoming ? "text-green-600" : "text-red-600"}
                  >
                    {r.incoming ? "+" : "-"}
                    {r.currency} {r.amount.toFixed(2)}
                  </span>
                  {canEdit && r.entry && (
                    <>
                      <Button
                        size="sm"
                        variant="ghost"
                        title="Edit"
                        onClick={() => {
                          setEditing(r.entry!.id);
                          setForm({
                            amount: String(r.entry!.amount ?? ""),
                            currency: String(r.entry!.currency || "GBP"),
                            description: String(r.entry!.description ?? ""),
                            source: String(r.entry!.funding_source_id ?? ""),
                          });
                        }}
                      >
                        <Pencil className="h-4 w-4" />
                      </Button>
                      <Button
                        size="sm"
                        variant="ghost"
                        title="Delete"
                        onClick={() =>
                          void confirm({
                            title: "Delete Entry",
                            message:
                              "Are you sure you want to delete this entry?",
                            confirmText: "Delete",
                            cancelText: "Cancel",
                            destructive: true,
                          }).then((yes) => {
                            if (yes) void onDeleteEntry(r.entry!.id);
                          })
                        }
                      >
                        <Trash2 className="h-4 w-4" />
                      </Button>
                    </>
                  )}
                  {canEdit && r.expense && (
                    <Button
                      size="sm"
                      variant="ghost"
                      onClick={() => onEditExpense(r.expense!)}
                    >
                      Edit
                    </Button>
                  )}
                </div>
              </div>
            ))
          )}
        </CardContent>
      </Card>
    </div>
  );
}
