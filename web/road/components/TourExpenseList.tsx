// The tour-detail page's expense list and its receipts dialog.
import { Link2, Pencil, Trash2 } from "lucide-react";
import { useMemo, useState } from "react";
import {
  Badge,
  Button,
  Dialog,
  DialogContent,
  DialogHeader,
  DialogTitle,
  DialogTrigger,
  formatDate,
  useConfirm,
  safeUrl,
  formatMoney,
} from "../../kit";
import { sumMoney } from "../../money";
import { expenseDay, type ExpenseRow } from "../expenseMoney";
import { receiptGroups } from "../receiptGroups";
import { viewableReceiptUrl } from "./ReceiptViewer";

export const EXPENSE_CATEGORY_STYLES: Record<
  string,
  { emoji: string; color: string }
> = {
  salaries: { emoji: "👥", color: "blue" },
  per_diems: { emoji: "💰", color: "green" },
  accommodation: { emoji: "🏨", color: "purple" },
  airfares_ground_transport: { emoji: "✈️", color: "orange" },
  bus_expenses: { emoji: "🚌", color: "indigo" },
  misc_expenses: { emoji: "📦", color: "slate" },
  production_expenses: { emoji: "🎭", color: "pink" },
  production_rehearsal_expenses: { emoji: "🎸", color: "amber" },
};

// Whole class names, so that the style build keeps them.
const BADGE: Record<string, string> = {
  blue: "bg-blue-100 text-blue-800",
  green: "bg-green-100 text-green-800",
  purple: "bg-purple-100 text-purple-800",
  orange: "bg-orange-100 text-orange-800",
  indigo: "bg-indigo-100 text-indigo-800",
  slate: "bg-slate-100 text-slate-800",
  pink: "bg-pink-100 text-pink-800",
  amber: "bg-amber-100 text-amber-800",
};

const gbpLocale = (v: unknown) => (Number(v) || 0).toLocaleString();

export function TourExpenseList({
  expenses,
  onDelete,
  onEdit,
  onAllocate,
}: {
  expenses: readonly ExpenseRow[];
  onDelete?: (id: string) => void;
  onEdit?: (expense: ExpenseRow) => void;
  onAllocate?: (expense: ExpenseRow) => void;
}) {
  const confirm = useConfirm();
  // Newest first; sorted once per list, not on every render (a dialog opening re-renders the
  // page), and each row's day read once rather than at every comparison.
  const sorted = useMemo(
    () =>
      expenses
        .map((e) => [expenseDay(e), e] as const)
        .sort(([x], [y]) => (x < y ? 1 : x > y ? -1 : 0))
        .map(([, e]) => e),
    [expenses],
  );
  if (sorted.length === 0)
    return (
      <div className="py-6 text-center text-sm text-muted-foreground">
        <p>No expenses yet</p>
        <p>Add your first expense to start tracking</p>
      </div>
    );
  return (
    <div className="grid gap-2">
      {sorted.map((e) => {
        // A custom category is drawn like misc expenses and listed like any other.
        const style = EXPENSE_CATEGORY_STYLES[String(e.category)] ?? {
          emoji: "📦",
          color: "slate",
        };
        return (
          <div
            key={e.id}
            data-testid="tour-expense"
            className="flex items-center justify-between gap-2 rounded-md border p-3"
          >
            <div className="flex items-center gap-3">
              <span className="text-2xl">{style.emoji}</span>
              <div>
                <div className="font-medium">{String(e.description ?? "")}</div>
                <div className="flex flex-wrap items-center gap-2 text-sm text-muted-foreground">
                  <Badge className={BADGE[style.color]}>
                    {String(e.category ?? "")}
                  </Badge>
                  <span>{formatDate(expenseDay(e))}</span>
                  {!!e.location && <span>{String(e.location)}</span>}
                </div>
              </div>
            </div>
            <div className="flex items-center gap-1">
              <strong>£{gbpLocale(e.amount)}</strong>
              {onAllocate && (
                <Button
                  size="sm"
                  variant="ghost"
                  title="Allocate to budget line"
                  onClick={() => onAllocate(e)}
                >
                  <Link2 className="h-4 w-4" />
                </Button>
              )}
              {onEdit && (
                <Button
                  size="sm"
                  variant="ghost"
                  title="Edit"
                  onClick={() => onEdit(e)}
                >
                  <Pencil className="h-4 w-4" />
                </Button>
              )}
              {onDelete && (
                <Button
                  size="sm"
                  variant="ghost"
                  title="Delete"
                  onClick={() =>
                    void confirm({
                      title: "Delete Expense",
                      message: "Are you sure you want to delete this expense?",
                      confirmText: "Delete",
                      cancelText: "Cancel",
                      destructive: true,
                    }).then((yes) => {
                      if (yes) onDelete(e.id);
                    })
                  }
                >
                  <Trash2 className="h-4 w-4" />
                </Button>
              )}
            </div>
          </div>
        );
      })}
    </div>
  );
}

export function TourReceiptsDialog({
  expenses,
}: {
  expenses: readonly ExpenseRow[];
}) {
  const groups = receiptGroups(expenses);
  const count = groups.reduce((n, g) => n + g.receipts.length, 0);
  const [open, setOpen] = useState<string | null>(null);
  const group = groups.find((g) => g.key === open);
  const openReceipt = async (url: string) => {
    // Opened at once so that the window is not blocked, then cut off from this page and pointed
    // at the signed address; an address the page may not open closes it again.
    const win = window.open("", "_blank");
    if (win) win.opener = null;
    const signed = safeUrl(await viewableReceiptUrl(url));
    if (win && signed) win.location.href = signed;
    else win?.close();
  };
  return (
    <Dialog onOpenChange={() => setOpen(null)}>
      <DialogTrigger asChild>
        <Button variant="outline">View Receipts ({count})</Button>
      </DialogTrigger>
      <DialogContent className="max-w-2xl">
        <DialogHeader>
          <DialogTitle>Receipts &amp; Invoices ({count} total)</DialogTitle>
        </DialogHeader>
        {count === 0 ? (
          <p className="text-sm text-muted-foreground">
            No receipts uploaded yet
          </p>
        ) : !group ? (
          <div className="grid gap-2 sm:grid-cols-2">
            {groups.map((g) => (
              <button
                type="button"
                key={g.key}
                className="rounded-md border p-3 text-left"
                onClick={() => setOpen(g.key)}
              >
                <div className="font-medium">{g.label}</div>
                <div className="text-sm">
                  {g.receipts.length}{" "}
                  {g.receipts.length === 1 ? "receipt" : "receipts"}
                </div>
                <div className="text-sm">
                  Total:{" "}
                  {formatMoney(sumMoney(g.receipts.map((e) => e.amount)))}
                </div>
              </button>
            ))}
          </div>
        ) : (
          <div className="grid gap-2">
            <Button variant="ghost" size="sm" onClick={() => setOpen(null)}>
              ← Back to categories
            </Button>
            <h3 className="font-semibold">
              {group.label} ({group.receipts.length})
            </h3>
            {group.receipts.map((e) => (
              <div key={e.id} className="rounded-md border p-3 text-sm">
                <div className="font-medium">
                  {String(e.description || "No description")}
                </div>
                <div>
                  {formatDate(expenseDay(e))} • {formatMoney(e.amount)}
                </div>
                {!!e.location && <div>{String(e.location)}</div>}
                <button
                  type="button"
                  className="underline"
                  onClick={() => void openReceipt(String(e.receipt_url))}
                >
                  View Receipt
                </button>
              </div>
            ))}
          </div>
        )}
      </DialogContent>
    </Dialog>
  );
}
