// The expense tracker tab: scanning receipts into the manual dialog, the expense log with its
// row actions, and the exports (receipt zip, CSV, PDF report).
import { FileText, Pencil, Trash2 } from "lucide-react";
import { useEffect, useMemo, useState } from "react";
import {
  Button,
  buttonVariants,
  Card,
  CardContent,
  CardHeader,
  CardTitle,
  createPageUrl,
  useConfirm,
  DAY_FORMAT,
  formatDate,
  formatMoney,
} from "../../kit";
import { useNavigate } from "react-router";
import { PayerSplitEditor } from "../../money";
import {
  expenseDay,
  foreignRate,
  spentMoney,
  titleCaseKey,
  type ExpenseRow,
} from "../expenseMoney";
import { receiptExtension } from "../reports";
import type { Row } from "../data";
import { ExpenseExports } from "./ExpenseExports";
import { ReceiptScan } from "./ReceiptScan";
import { ReceiptViewer } from "./ReceiptViewer";

// Computed once: the log draws up to 500 rows with three buttons each.
const ROW_BUTTON = buttonVariants({ variant: "ghost", size: "sm" });

export interface ExpenseTrackerProps {
  tour: Row;
  tourId: string;
  artistName: string | null;
  expenses: ExpenseRow[];
  cash: Row[];
  canEdit: boolean;
  /** Opens the manual dialog with initial data (null: empty) and optionally a file to read. */
  onOpenDialog: (initial: Record<string, unknown> | null, file?: File) => void;
  onDelete: (expense: ExpenseRow) => Promise<void>;
  /** The default scenario's funding sources, offered by the "Paid by" editor. */
  fundingSources: readonly { id: string; name?: unknown }[];
  /** Saves an expense's payer split (null: paid entirely by the band). */
  onPayerSplit: (expense: ExpenseRow, entries: unknown) => Promise<void>;
}

function useWide(): boolean {
  const query = "(min-width: 768px)";
  const [wide, setWide] = useState(() => window.matchMedia(query).matches);
  useEffect(() => {
    const m = window.matchMedia(query);
    const on = () => setWide(m.matches);
    m.addEventListener("change", on);
    return () => m.removeEventListener("change", on);
  }, []);
  return wide;
}

const paymentLabel = (e: ExpenseRow) =>
  e.payment_method === "other" && e.custom_payment_method
    ? String(e.custom_payment_method)
    : titleCaseKey(e.payment_method);

export function ExpenseTracker({
  tour,
  tourId,
  artistName,
  expenses,
  cash,
  canEdit,
  onOpenDialog,
  onDelete,
  fundingSources,
  onPayerSplit,
}: ExpenseTrackerProps) {
  const confirm = useConfirm();
  const navigate = useNavigate();
  const wide = useWide();
  const [viewing, setViewing] = useState<ExpenseRow | null>(null);
  const sorted = useMemo(
    () =>
      [...expenses].sort((a, b) => {
        const x = expenseDay(a);
        const y = expenseDay(b);
        return x < y ? -1 : x > y ? 1 : 0;
      }),
    [expenses],
  );
  const paidBy = (e: ExpenseRow) =>
    canEdit && (
      <PayerSplitEditor
        lineAmount={e.amount}
        allocations={e.payer_allocations}
        fundingSources={fundingSources}
        onSave={(entries) => onPayerSplit(e, entries)}
      />
    );

  const remove = async (e: ExpenseRow) => {
    const yes = await confirm({
      title: "Delete Expense",
      message: "Are you sure you want to delete this expense?",
      confirmText: "Delete",
      cancelText: "Cancel",
      destructive: true,
    });
    if (yes) await onDelete(e);
  };

  const original = (e: ExpenseRow) => {
    const s = spentMoney(e);
    return s.foreign ? `${s.currency} ${s.amount.toFixed(2)}` : null;
  };
  const rate = (e: ExpenseRow) => {
    const r = foreignRate(e);
    return r ? `@ ${r.toFixed(4)}` : "-";
  };

  return (
    <div className="grid gap-4">
      {canEdit && <ReceiptScan onOpenDialog={onOpenDialog} />}
      <Card>
        <CardHeader className="flex flex-row flex-wrap items-center justify-between gap-2">
          <CardTitle>Expense Log</CardTitle>
          <div className="flex flex-wrap gap-2">
            {canEdit && (
              <Button size="sm" onClick={() => onOpenDialog(null)}>
                Add Expense
              </Button>
            )}
            <Button
              size="sm"
              variant="outline"
              onClick={() =>
                navigate(
                  `${createPageUrl("SharedReceipts")}?tourId=${encodeURIComponent(tourId)}`,
                )
              }
            >
              Gallery
            </Button>
            <ExpenseExports
              tour={tour}
              tourId={tourId}
              artistName={artistName}
              expenses={expenses}
              sorted={sorted}
              cash={cash}
            />
          </div>
        </CardHeader>
        <CardContent>
          {sorted.length === 0 ? (
            <div className="py-6 text-center text-sm text-muted-foreground">
              <p>No expenses yet</p>
              {canEdit && (
                <p>
                  Upload receipts or add expenses manually to track spending
                </p>
              )}
            </div>
          ) : wide ? (
            <table className="w-full text-sm" data-testid="expense-log">
              <thead>
                <tr className="border-b text-left">
                  {[
                    "Date",
                    "Name",
                    "Category",
                    "Payment",
                    "Original",
                    "Rate",
                    "GBP",
                    "Receipt",
                    "",
                  ].map((h) => (
                    <th key={h} className="p-2 font-medium">
                      {h}
                    </th>
                  ))}
                </tr>
              </thead>
              <tbody>
                {sorted.map((e) => (
                  <tr key={e.id} className="border-b" data-testid="expense-row">
                    <td className="p-2">
                      {formatDate(expenseDay(e), DAY_FORMAT)}
                    </td>
                    <td className="p-2">
                      {String(e.vendor || e.name || "-")}
                      {paidBy(e)}
                    </td>
                    <td className="p-2">{titleCaseKey(e.category)}</td>
                    <td className="p-2">{paymentLabel(e)}</td>
                    <td className="p-2">
                      {original(e) ? (
                        <span className="rounded bg-amber-100 px-1 text-amber-900">
                          {original(e)}
                        </span>
                      ) : (
                        "-"
                      )}
                    </td>
                    <td className="p-2">{rate(e)}</td>
                    <td className="p-2">{formatMoney(e.amount)}</td>
                    <td className="p-2">
                      {e.receipt_url ? (
                        <button
                          type="button"
                          className={ROW_BUTTON}
                          onClick={() => setViewing(e)}
                        >
                          View
                        </button>
                      ) : (
                        "-"
                      )}
                    </td>
                    <td className="p-2">
                      {canEdit && (
                        <div className="flex gap-1">
                          <button
                            type="button"
                            className={ROW_BUTTON}
                            title="Edit"
                            onClick={() => onOpenDialog(e)}
                          >
                            <Pencil className="h-4 w-4" />
                          </button>
                          <button
                            type="button"
                            className={ROW_BUTTON}
                            title="Delete"
                            onClick={() => void remove(e)}
                          >
                            <Trash2 className="h-4 w-4" />
                          </button>
                        </div>
                      )}
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          ) : (
            <div className="grid gap-2" data-testid="expense-log">
              {sorted.map((e) => (
                <div
                  key={e.id}
                  className="rounded-md border p-3 text-sm"
                  data-testid="expense-row"
                >
                  <div className="flex justify-between">
                    <strong>{String(e.vendor || "-")}</strong>
                    <span>{formatMoney(e.amount)}</span>
                  </div>
                  <div className="text-muted-foreground">
                    {formatDate(expenseDay(e), DAY_FORMAT)}
                    {original(e) ? ` • ${original(e)}` : ""}
                  </div>
                  <div>
                    {titleCaseKey(e.category)} • {paymentLabel(e)}
                  </div>
                  {paidBy(e)}
                  <div className="mt-2 flex gap-2">
                    {!!e.receipt_url && (
                      <Button
                        size="sm"
                        variant="outline"
                        onClick={() => setViewing(e)}
                      >
                        <FileText className="mr-1 h-4 w-4" />
                        Receipt
                      </Button>
                    )}
                    {canEdit && (
                      <>
                        <Button
                          size="sm"
                          variant="outline"
                          onClick={() => onOpenDialog(e)}
                        >
                          Edit
                        </Button>
                        <Button
                          size="sm"
                          variant="outline"
                          onClick={() => remove(e)}
                        >
                          Delete
                        </Button>
                      </>
                    )}
                  </div>
                </div>
              ))}
            </div>
          )}
        </CardContent>
      </Card>
      {viewing && (
        <ReceiptViewer
          stored={String(viewing.receipt_url)}
          downloadName={`${String(viewing.vendor || "receipt")}_${expenseDay(viewing)}.${receiptExtension(String(viewing.receipt_url), "pdf")}`}
          onClose={() => setViewing(null)}
        />
      )}
    </div>
  );
}
