// Enter or review one expense in any currency, convert it to GBP and optionally allocate it to a
// budget line or make a new line from it.
import { useEffect, useState } from "react";
import {
  Button,
  Dialog,
  DialogContent,
  DialogFooter,
  DialogHeader,
  DialogTitle,
  TextField,
  useOnceSubmit,
} from "../../kit";
import { fxLatestBaseUrl } from "../../money";
import { createLogger } from "../../data/logger";
import { api } from "../../sync";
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
import { SelectField } from "./fields";
import { ManualExpenseFields, ManualReceipt } from "./ManualExpenseFields";

const log = createLogger("ManualExpenseDialog");

export interface ManualExpenseSave {
  data: ManualExpenseData;
  allocate: boolean;
  newLineCategory: string | null;
  scenarioId: string | null;
  allocationAmount: number | null;
  /** A receipt chosen while the backend could not take it: stored locally, sent on reconnect. */
  pendingReceipt: File | null;
  /**
   * The id a new expense takes: the same for every press of one opening, so a save pressed
   * again after one that stored the expense and then failed (its receipt could not be kept)
   * writes that expense again instead of making a second.
   */
  newId: string;
}

export interface ManualExpenseDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  /** The dialog closes once it resolves, unless to `false`: a failed save keeps what was typed. */
  onSave: (save: ManualExpenseSave) => unknown;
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
  const [newId, setNewId] = useState(() => crypto.randomUUID());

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
    setNewId(crypto.randomUUID());
    if (initialFile) void readReceipt(initialFile);
    // readReceipt only sets state; the opening is what matters here.
  }, [open, initialData, initialFile, defaultScenarioId]);

  const { onSubmit } = useOnceSubmit(async () => {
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
      const saved = await onSave({
        data: outcome.data,
        allocate,
        newLineCategory: newLine ? state.category : null,
        scenarioId,
        allocationAmount: Number.isFinite(amount) ? amount : null,
        pendingReceipt,
        newId,
      });
      if (saved !== false) onOpenChange(false);
    } finally {
      setSaving(false);
    }
  });

  const onFiles = (files: FileList | null) => {
    const file = [...(files ?? [])].find(
      (f) => f.type.startsWith("image/") || f.type === "application/pdf",
    );
    if (file) void readReceipt(file);
  };

  const hasReceipt = !!(initialData?.receipt_url || initialFile);
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="max-h-[90vh] max-w-2xl overflow-y-auto">
        <DialogHeader>
          <DialogTitle>
            {hasReceipt ? "Review & Save Expense" : "Add Manual Expense"}
          </DialogTitle>
        </DialogHeader>
        <form onSubmit={onSubmit} className="grid gap-3">
          <ManualExpenseFields
            state={state}
            set={set}
            customCategories={customCategories}
          />
          <ManualReceipt
            state={state}
            set={set}
            pendingReceipt={pendingReceipt}
            busy={busy}
            onFiles={onFiles}
          />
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
