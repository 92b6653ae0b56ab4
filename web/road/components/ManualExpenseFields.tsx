// The expense's own fields and its receipt box, drawn inside the manual expense dialog.
import { Loader2, X } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { Button, ExternalLink, TextField } from "../../kit";
import { BUDGET_CATEGORIES } from "../../money";
import { resolveStorageUrl } from "../../sync";
import { EXPENSE_CURRENCIES, currencyLabel } from "../currencies";
import type { ManualDialogState } from "../manualSave";
import { PAYMENT_METHODS, SelectField } from "./fields";

type Patch = (patch: Partial<ManualDialogState>) => void;

export function ManualExpenseFields({
  state,
  set,
  customCategories,
}: {
  state: ManualDialogState;
  set: Patch;
  customCategories: readonly Record<string, unknown>[];
}) {
  const foreign = state.currency !== "GBP";
  return (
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
          onValue={(custom_payment_method) => set({ custom_payment_method })}
        />
      )}
    </div>
  );
}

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
export function ManualReceipt({
  state,
  set,
  pendingReceipt,
  busy,
  onFiles,
}: {
  state: ManualDialogState;
  set: Patch;
  pendingReceipt: File | null;
  busy: boolean;
  onFiles: (files: FileList | null) => void;
}) {
  const fileInput = useRef<HTMLInputElement>(null);
  return (
    <div className="flex flex-col gap-1">
      <span className="text-sm font-medium">Receipt</span>
      {state.receipt_url ? (
        <ReceiptLink
          url={state.receipt_url}
          onRemove={() => set({ receipt_url: "" })}
        />
      ) : pendingReceipt ? (
        <p className="text-sm" data-testid="pending-receipt">
          {pendingReceipt.name}: kept on this device, uploaded when back online
        </p>
      ) : (
        <div
          role="button"
          tabIndex={0}
          className="flex min-h-16 cursor-pointer items-center justify-center rounded-md border-2 border-dashed p-3 text-sm text-muted-foreground"
          onClick={() => fileInput.current?.click()}
          onKeyDown={(e) => e.key === "Enter" && fileInput.current?.click()}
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
  );
}
