// The expense tracker tab: scanning receipts into the manual dialog, the expense log with its
// row actions, and the exports (receipt zip, CSV, PDF report).
import { FileText, Pencil, Trash2, Upload } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import {
  Button,
  buttonVariants,
  Card,
  CardContent,
  CardHeader,
  CardTitle,
  createPageUrl,
  downloadFilesAsZip,
  saveCsv,
  savePdf,
  savedOrThrow,
  reportSave,
  toast,
  useConfirm,
  DAY_FORMAT,
  formatDate,
  formatMoney,
} from "../../kit";
import { useNavigate } from "react-router";
import { createLogger } from "../../data/logger";
import { api, getSignedUrl } from "../../sync";
import { PayerSplitEditor } from "../../money";
import {
  expenseDay,
  foreignRate,
  spentMoney,
  titleCaseKey,
  utcToday,
  type ExpenseRow,
} from "../expenseMoney";
import { backendReachable } from "../dashboardSave";
import {
  readReceiptWithAi,
  receiptFields,
  sayReceiptUnread,
} from "../receiptReading";
import {
  buildExpenseReport,
  csvDoneMessage,
  financialCsv,
  receiptExtension,
  zipEntryName,
} from "../reports";
import { REPORT_SIGNED_SECONDS } from "../settings";
import type { Row } from "../data";
import { ReceiptViewer, viewableReceiptUrl } from "./ReceiptViewer";

const log = createLogger("OnTheRoad");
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

async function signForReport(url: string): Promise<string | null> {
  try {
    return await getSignedUrl(url, REPORT_SIGNED_SECONDS);
  } catch (e) {
    log.warn("[CSV] receipt sign failed", e);
    return null;
  }
}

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
  const fileInput = useRef<HTMLInputElement>(null);
  const [scanning, setScanning] = useState(false);
  const [zipping, setZipping] = useState(false);
  const [reporting, setReporting] = useState(false);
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
  const withReceipts = sorted.filter((e) => e.receipt_url);
  const tourName = String(tour.name || "");
  const paidBy = (e: ExpenseRow) =>
    canEdit && (
      <PayerSplitEditor
        lineAmount={e.amount}
        allocations={e.payer_allocations}
        fundingSources={fundingSources}
        onSave={(entries) => onPayerSplit(e, entries)}
      />
    );

  const scan = async (files: File[]) => {
    const taken = files.filter(
      (f) => f.type.startsWith("image/") || f.type === "application/pdf",
    );
    if (taken.length === 0) return;
    if (!backendReachable()) {
      // Offline the dialog keeps the photo on this device until it can be sent.
      onOpenDialog(null, taken[taken.length - 1]);
      return;
    }
    setScanning(true);
    let last: Record<string, unknown> | null = null;
    try {
      for (const file of taken) {
        let url: string;
        try {
          const up = await api.integrations.Core.UploadFile({ file });
          url = up.file_url;
        } catch (e) {
          log.error("File upload failed", e);
          window.alert(`Failed to upload ${file.name}. Please try again.`);
          continue;
        }
        const result = await readReceiptWithAi(file, "short").catch((e) => {
          log.warn("AI Extraction failed, falling back to manual entry", e);
          return null;
        });
        if (!result) sayReceiptUnread();
        const f = receiptFields(result);
        last = {
          date: f.date || utcToday(),
          name: f.name ?? "",
          category: f.category || "misc_expenses",
          payment_method: f.payment_method,
          amount_net: f.amount_net ?? "",
          vat_amount: f.vat_amount,
          currency: f.currency || "GBP",
          description: f.description || file.name,
          receipt_url: url,
        };
      }
      if (last) onOpenDialog(last);
    } catch (e) {
      log.error("receipt processing failed", e);
      window.alert("Failed to process receipt. Please enter details manually.");
      onOpenDialog(null);
    } finally {
      setScanning(false);
    }
  };

  const downloadAll = async () => {
    setZipping(true);
    try {
      const items = await Promise.all(
        withReceipts.map(async (e) => ({
          url: await viewableReceiptUrl(String(e.receipt_url)),
          name: zipEntryName(e),
        })),
      );
      await reportSave(
        downloadFilesAsZip(items, `receipts_${tourName || tourId}.zip`),
        "Could not download receipts",
      );
    } finally {
      setZipping(false);
    }
  };

  const exportCsv = async () => {
    const t = toast({ title: "Preparing receipt links…" });
    try {
      const links = new Map<string, string>();
      await Promise.all(
        expenses.map(async (e) => {
          if (!e.receipt_url) return;
          const signed = await signForReport(String(e.receipt_url));
          if (signed) links.set(e.id, signed);
        }),
      );
      const { text, rows } = financialCsv(cash, expenses, links);
      if (await savedOrThrow(saveCsv(text, `financial_report_${tourName}.csv`)))
        t.update({ title: csvDoneMessage(rows) });
      else t.dismiss();
    } catch (e) {
      t.update({
        title:
          e instanceof Error && e.message ? e.message : "CSV export failed",
        variant: "destructive",
      });
    }
  };

  const exportPdf = async () => {
    setReporting(true);
    try {
      const doc = await buildExpenseReport(
        {
          tour,
          artistName,
          cash,
          expenses: sorted,
          today: new Date().toLocaleDateString("en-GB"),
        },
        signForReport,
      );
      await savedOrThrow(savePdf(doc, `${tourName} - Expense Report.pdf`));
    } catch (e) {
      log.error("Failed to generate PDF", e);
      window.alert("Failed to generate PDF");
    } finally {
      setReporting(false);
    }
  };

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
      {canEdit && (
        <div
          role="button"
          tabIndex={0}
          data-testid="receipt-drop"
          className="flex cursor-pointer flex-col items-center gap-1 rounded-lg border-2 border-dashed p-6 text-center"
          onClick={() => fileInput.current?.click()}
          onKeyDown={(e) => e.key === "Enter" && fileInput.current?.click()}
          onDragOver={(e) => e.preventDefault()}
          onDrop={(e) => {
            e.preventDefault();
            void scan([...e.dataTransfer.files]);
          }}
        >
          <Upload className="h-6 w-6" />
          {scanning ? (
            <p>Processing receipt with AI...</p>
          ) : (
            <>
              <p className="font-medium">Drag &amp; Drop Receipts</p>
              <p className="text-sm text-muted-foreground">
                or click to upload (Images, PDF)
              </p>
            </>
          )}
          <input
            ref={fileInput}
            type="file"
            multiple
            accept="image/*,application/pdf"
            className="hidden"
            data-testid="receipt-scan-input"
            onChange={(e) => {
              void scan([...(e.target.files ?? [])]);
              e.target.value = "";
            }}
          />
        </div>
      )}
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
            <Button
              size="sm"
              variant="outline"
              disabled={withReceipts.length === 0 || zipping}
              onClick={() => void downloadAll()}
            >
              Download All
            </Button>
            <Button
              size="sm"
              variant="outline"
              onClick={() => void exportCsv()}
            >
              CSV
            </Button>
            <Button
              size="sm"
              variant="outline"
              disabled={reporting}
              onClick={() => void exportPdf()}
            >
              {reporting ? "Generating..." : "Export Report"}
            </Button>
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
                          onClick={() => void remove(e)}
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
