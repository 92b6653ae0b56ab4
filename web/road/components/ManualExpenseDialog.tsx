// Enter or review one expense in any currency, convert it to GBP and optionally allocate it to a
// budget line or make a new line from it.
import { Loader2, X } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import {
  Button,
  Dialog,
  DialogContent,
  DialogFooter,
  DialogHeader,
  DialogTitle,
  ExternalLink,
  TextField,
} from "../../kit";
import { BUDGET_CATEGORIES, fxLatestBaseUrl } from "../../money";
import { createLogger } from "../../data/logger";
import { api, resolveStorageUrl } from "../../sync";
import { EXPENSE_CURRENCIES, currencyLabel } from "../currencies";
import { backendReachable } from "../dashboardSave";
import { utcToday, type ManualExpenseData } from "../expenseMoney";
import {
  computeManualSave,
  dialogStateFrom,
  type ManualDialogState,
} from "../manualSave";
import {
  readReceiptWithAi,
  receiptFields,
  sayReceiptUnread,
} from "../receiptReading";
import { PAYMENT_METHODS, SelectField } from "./fields";

const log = createLogger("ManualExpenseDialog");

export interface ManualExpenseSave {
  data: ManualExpenseData;
  allocate: boolean;
  newLineCategory: string | null;
  scenarioId: string | null;
  allocationAmount: number | null;
  /** A receipt chosen while the backend could not take it: stored locally, sent on reconnect. */
  pendingReceipt: File | null;
}

export interface ManualExpenseDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  onSave: (save: ManualExpenseSave) => void;
  initialData?: Record<string, unknown> | null;
  initialFile?: File | null;
  scenarios: readonly { id: string; name?: unknown }[];
  defaultScenarioId: string | null;
  customCategories: readonly Record<string, unknown>[];
}

/** GBP per one unit of `currency` from the latest-rate service, read directly and uncached. */
async function latestRate(currency: string): Promise<number> {
  const res = await fetch(
    `${fxLatestBaseUrl()}/v4/latest/${encodeURIComponent(currency)}`,
  );
  if (!res.ok) throw new Error(`API request failed: ${res.status}`);
  const body = (await res.json()) as { rates?: Record<string, number> };
  return Number(body.rates?.GBP) || 0;
}

const askRate = async (currency: string) =>
  window.prompt(
    `Could not fetch exchange rate. Please enter ${currency} to GBP rate (e.g., 0.85):`,
  );

function ReceiptLink({ url, onRemove }: { url: string; onRemove: () => void }) {
  const [href, setHref] = useState(url);
  useEffect(() => {
    let live = true;
    void resolveStorageUrl(url).then((u) => live && setHref(u));
    return () => {
      live = false;
    };
  }, [url]);
  return (
    <div className="flex items-center gap-2 text-sm">
      <ExternalLink href={href} className="underline">
        View Receipt
      </ExternalLink>
      <Button
        type="button"
        size="sm"
        variant="ghost"
        title="Remove receipt"
        onClick={onRemove}
      >
        <X className="h-4 w-4" />
      </Button>
    </div>
  );
}

export function ManualExpenseDialog({
  open,
  onOpenChange,
  onSave,
  initialData,
  initialFile,
  scenarios,
  defaultScenarioId,
  customCategories,
}: ManualExpenseDialogProps) {
  const [state, setState] = useState<ManualDialogState>(() =>
    dialogStateFrom(initialData, utcToday()),
  );
  const [allocate, setAllocate] = useState(false);
  const [newLine, setNewLine] = useState(false);
  const [allocationAmount, setAllocationAmount] = useState("");
  const [scenarioId, setScenarioId] = useState<string | null>(
    defaultScenarioId,
  );
  const [busy, setBusy] = useState(false);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [pendingReceipt, setPendingReceipt] = useState<File | null>(null);
  const fileInput = useRef<HTMLInputElement>(null);

  const set = (patch: Partial<ManualDialogState>) =>
    setState((s) => ({ ...s, ...patch }));

  const readReceipt = async (file: File) => {
    setBusy(true);
    log.log("reading receipt", file.name, file.type, file.size);
    try {
      let url: string;
      try {
        const up = (await api.integrations.Core.UploadFile({ file })) as {
          file_url?: string;
          url?: string;
        };
        url = up.file_url || up.url || "";
      } catch (e) {
        if (!backendReachable()) {
          // Offline: the photo is kept on this device and sent when the backend is back.
          setPendingReceipt(file);
          return;
        }
        log.error("Upload failed:", e);
        window.alert("Failed to upload receipt");
        return;
      }
      const result = await readReceiptWithAi(file, "long").catch((e) => {
        log.warn("AI Extraction failed:", e);
        return null;
      });
      if (!result) {
        // A failed reading changes nothing the user entered: only the receipt is attached.
        setState((s) => ({ ...s, receipt_url: url }));
        sayReceiptUnread();
        return;
      }
      setState((s) => ({ ...s, ...receiptFields(result), receipt_url: url }));
    } finally {
      setBusy(false);
    }
  };

  // Re-filled from the initial data on every opening; a given file is read at once.
  useEffect(() => {
    if (!open) return;
    setState(dialogStateFrom(initialData, utcToday()));
    setAllocate(false);
    setNewLine(false);
    setAllocationAmount("");
    setScenarioId(defaultScenarioId);
    setError(null);
    setPendingReceipt(null);
    if (initialFile) void readReceipt(initialFile);
    // readReceipt only sets state; the opening is what matters here.
  }, [open, initialData, initialFile, defaultScenarioId]);

  const save = async (e: React.FormEvent) => {
    e.preventDefault();
    setSaving(true);
    setError(null);
    try {
      const outcome = await computeManualSave(state, initialData, {
        latestRate,
        askRate,
        warn: (...a) => log.warn(...a),
      });
      if (!outcome.ok) {
        setError(outcome.message);
        return;
      }
      const amount = Number.parseFloat(allocationAmount);
      onSave({
        data: outcome.data,
        allocate,
        newLineCategory: newLine ? state.category : null,
        scenarioId,
        allocationAmount: Number.isFinite(amount) ? amount : null,
        pendingReceipt,
      });
      onOpenChange(false);
    } finally {
      setSaving(false);
    }
  };

  const onFiles = (files: FileList | null) => {
    const file = [...(files ?? [])].find(
      (f) => f.type.startsWith("image/") || f.type === "application/pdf",
    );
    if (file) void readReceipt(file);
  };

  const hasReceipt = !!(initialData?.receipt_url || initialFile);
  const foreign = state.currency !== "GBP";
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="max-h-[90vh] max-w-2xl overflow-y-auto">
        <DialogHeader>
          <DialogTitle>
            {hasReceipt ? "Review & Save Expense" : "Add Manual Expense"}
          </DialogTitle>
        </DialogHeader>
        <form onSubmit={(e) => void save(e)} className="grid gap-3">
          <div className="grid gap-3 sm:grid-cols-2">
            <TextField
              label="Date"
              type="date"
              required
              value={state.date}
              onValue={(date) => set({ date })}
            />
            <SelectField
              label="Category"
              value={state.category}
              onValue={(category) => set({ category })}
              options={BUDGET_CATEGORIES.map((c) => ({
                value: c.key,
                label: c.label,
              }))}
              groups={[
                {
                  label: "Custom Categories",
                  options: customCategories
                    .filter((c) => typeof c.key === "string" && c.key)
                    .map((c) => ({
                      value: String(c.key),
                      label: String(c.label || c.name || c.key),
                    })),
                },
              ]}
            />
            <TextField
              label="Name (Merchant)"
              placeholder="e.g. Starbucks"
              value={state.name}
              onValue={(name) => set({ name })}
            />
            <TextField
              label="Description"
              required
              placeholder="e.g. Coffee for crew"
              value={state.description}
              onValue={(description) => set({ description })}
            />
            <SelectField
              label="Currency"
              value={state.currency}
              onValue={(currency) => set({ currency })}
              options={EXPENSE_CURRENCIES.map((c) => ({
                value: c.code,
                label: currencyLabel(c),
              }))}
            />
            <TextField
              label="Amount (Net)"
              type="number"
              step="0.01"
              required
              value={state.amount_net}
              onValue={(amount_net) => set({ amount_net })}
            />
            <TextField
              label="VAT"
              type="number"
              step="0.01"
              placeholder="0.00"
              value={state.vat_amount}
              onValue={(vat_amount) => set({ vat_amount })}
            />
            {foreign && (
              <TextField
                label={
                  <>
                    Actual conversion in £{" "}
                    <span className="text-muted-foreground">(optional)</span>
                  </>
                }
                type="number"
                step="0.01"
                placeholder="Leave blank to use auto-conversion"
                value={state.actual_amount_gbp}
                onValue={(actual_amount_gbp) => set({ actual_amount_gbp })}
                note="Enter the £ amount that actually hit your bank statement. If left blank, the app converts at today's FX rate."
              />
            )}
            <SelectField
              label="Payment Method"
              value={state.payment_method}
              onValue={(payment_method) =>
                set({ payment_method, custom_payment_method: "" })
              }
              options={PAYMENT_METHODS}
            />
            {state.payment_method === "other" && (
              <TextField
                label="Payment Method Name"
                required
                placeholder="e.g. Venmo, PayPal"
                value={state.custom_payment_method}
                onValue={(custom_payment_method) =>
                  set({ custom_payment_method })
                }
              />
            )}
          </div>
          <div className="flex flex-col gap-1">
            <span className="text-sm font-medium">Receipt</span>
            {state.receipt_url ? (
              <ReceiptLink
                url={state.receipt_url}
                onRemove={() => set({ receipt_url: "" })}
              />
            ) : pendingReceipt ? (
              <p className="text-sm" data-testid="pending-receipt">
                {pendingReceipt.name}: kept on this device, uploaded when back
                online
              </p>
            ) : (
              <div
                role="button"
                tabIndex={0}
                className="flex min-h-16 cursor-pointer items-center justify-center rounded-md border-2 border-dashed p-3 text-sm text-muted-foreground"
                onClick={() => fileInput.current?.click()}
                onKeyDown={(e) =>
                  e.key === "Enter" && fileInput.current?.click()
                }
                onDragOver={(e) => e.preventDefault()}
                onDrop={(e) => {
                  e.preventDefault();
                  onFiles(e.dataTransfer.files);
                }}
              >
                {busy ? (
                  <Loader2
                    className="h-5 w-5 animate-spin"
                    aria-label="Reading receipt"
                  />
                ) : (
                  "Drop receipt here or click to upload"
                )}
                <input
                  ref={fileInput}
                  type="file"
                  accept="image/*,application/pdf"
                  className="hidden"
                  data-testid="manual-receipt-input"
                  onChange={(e) => onFiles(e.target.files)}
                />
              </div>
            )}
          </div>
          <label className="flex items-center gap-2 text-sm">
            <input
              type="checkbox"
              checked={allocate}
              onChange={(e) => setAllocate(e.target.checked)}
            />
            Allocate to budget line after saving
          </label>
          <label className="flex items-center gap-2 text-sm">
            <input
              type="checkbox"
              checked={newLine}
              onChange={(e) => setNewLine(e.target.checked)}
            />
            Create a new budget line
          </label>
          {newLine && (
            <TextField
              label="Allocation Amount (£)"
              type="number"
              step="0.01"
              placeholder="Default: full amount"
              value={allocationAmount}
              onValue={setAllocationAmount}
              note="Leave blank to allocate the full expense amount"
            />
          )}
          {(allocate || newLine) && scenarios.length > 0 && (
            <SelectField
              label="Budget Scenario"
              placeholder="Select scenario"
              value={scenarioId ?? ""}
              onValue={setScenarioId}
              options={scenarios.map((s) => ({
                value: s.id,
                label: String(s.name ?? s.id),
              }))}
            />
          )}
          {error && (
            <p role="alert" className="text-sm text-red-600">
              {error}
            </p>
          )}
          <DialogFooter>
            <Button
              type="button"
              variant="outline"
              onClick={() => onOpenChange(false)}
            >
              Cancel
            </Button>
            <Button type="submit" disabled={saving || busy}>
              Save Expense
            </Button>
          </DialogFooter>
        </form>
      </DialogContent>
    </Dialog>
  );
}
