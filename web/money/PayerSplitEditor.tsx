import { useRef, useState } from "react";
import {
  Button,
  Dialog,
  DialogContent,
  DialogHeader,
  DialogTitle,
  Input,
  selectClass,
} from "../kit";
import { formatGbp, num, sumBy } from "./pence";
import {
  PAYER_BAND,
  PAYER_FUNDING,
  PAYER_PROMOTER,
  checkPayerAllocations,
  payerRemainder,
  payerRowsOf,
  payerSplitToSave,
  splitLineByPayer,
  type PayerEntry,
  type PayerRow,
} from "./payerSplit";

const PAYERS = [
  [PAYER_BAND, "Band"],
  [PAYER_FUNDING, "Funding"],
  [PAYER_PROMOTER, "Promoter"],
] as const;
const UPFRONT = [
  ["", "— (not reimbursement)"],
  ["band", "Band"],
  ["individual", "Individual"],
  ["promoter", "Promoter"],
  ["other", "Other"],
] as const;

/** The "Paid by" pill of a line and the dialog that splits its cost between payers. */
export function PayerSplitEditor({
  lineAmount,
  allocations,
  fundingSources,
  onSave,
}: {
  lineAmount: unknown;
  allocations: unknown;
  fundingSources: readonly { id: string; name?: unknown }[];
  onSave?: (entries: PayerEntry[] | null) => Promise<unknown>;
}) {
  const [rows, setRows] = useState<PayerRow[] | null>(null);
  // Lists draw this editor once per row (hundreds of expenses): the dialog is mounted only once
  // it has been opened, and then stays so that it can still animate out when closed.
  const opened = useRef(false);
  if (rows !== null) opened.current = true;
  const split = splitLineByPayer(
    { payer_allocations: allocations },
    lineAmount,
  );
  const parts = [
    [split.bandAmount, "Band"],
    [split.fundingAmount, "Funded"],
    [split.promoterAmount, "Promoter"],
  ] as const;
  const pill = split.isDefault
    ? "Band"
    : parts
        .filter(([a]) => a > 0)
        .map(([a, l]) => `${l} ${formatGbp(a)}`)
        .join(" · ");
  const shared = split.fundingAmount + split.promoterAmount > 0;
  const set = (i: number, change: Partial<PayerRow>) =>
    setRows((rs) => rs!.map((r, n) => (n === i ? { ...r, ...change } : r)));
  const remainder = rows ? payerRemainder(rows, lineAmount) : 0;
  const add = (payer: string) =>
    setRows((rs) => [
      ...rs!,
      {
        payer,
        funding_source_id:
          payer === PAYER_FUNDING ? (fundingSources[0]?.id ?? "") : "",
        amount: remainder,
        paid_upfront_by: "",
        paid_upfront_by_name: "",
      },
    ]);
  const save = async (entries: PayerEntry[] | null) => {
    await onSave?.(entries);
    setRows(null);
  };
  const mismatch = rows
    ? checkPayerAllocations(
        rows.map((r) => ({ payer: r.payer, amount: num(r.amount) })),
        lineAmount,
      )
    : null;
  const known = new Set(fundingSources.map((s) => s.id));
  return (
    <>
      <button
        type="button"
        title="Edit who paid for this line"
        data-testid="paid-by"
        disabled={!onSave}
        className={`rounded-full border px-2 py-0.5 text-xs ${shared ? "border-amber-500 bg-amber-50 text-amber-900" : ""}`}
        onClick={() => setRows(payerRowsOf(allocations))}
      >
        {pill}
      </button>
      {opened.current && (
        <Dialog open={rows !== null} onOpenChange={(o) => !o && setRows(null)}>
          <DialogContent className="max-w-2xl">
            <DialogHeader>
              <DialogTitle>Paid by</DialogTitle>
            </DialogHeader>
            <p className="text-sm text-muted-foreground">
              Line total: {formatGbp(lineAmount)} · split across payers as you
              like. Leaving a row at &quot;Band&quot; is the same as no split.
            </p>
            {rows?.length === 0 && (
              <p className="text-sm">
                No split set — this line is entirely paid by the band.
              </p>
            )}
            {rows?.map((r, i) => (
              <div
                key={i}
                className="flex flex-wrap items-center gap-2"
                data-testid="payer-row"
              >
                <select
                  aria-label="Payer"
                  className={selectClass}
                  value={r.payer}
                  onChange={(e) =>
                    set(i, {
                      payer: e.target.value,
                      ...(e.target.value !== PAYER_FUNDING
                        ? { funding_source_id: "" }
                        : {}),
                    })
                  }
                >
                  {PAYERS.map(([v, l]) => (
                    <option key={v} value={v}>
                      {l}
                    </option>
                  ))}
                </select>
                {r.payer === PAYER_FUNDING &&
                  (fundingSources.length === 0 ? (
                    <span className="text-xs">
                      No funding sources yet — add one in the Summary tab.
                    </span>
                  ) : (
                    <select
                      aria-label="Funding source"
                      className={selectClass}
                      value={r.funding_source_id}
                      onChange={(e) =>
                        set(i, { funding_source_id: e.target.value })
                      }
                    >
                      <option value="">
                        {r.funding_source_id && !known.has(r.funding_source_id)
                          ? "Original source deleted — pick another"
                          : "Funding source…"}
                      </option>
                      {fundingSources.map((s) => (
                        <option key={s.id} value={s.id}>
                          {String(s.name ?? "")}
                        </option>
                      ))}
                    </select>
                  ))}
                {r.payer === PAYER_PROMOTER && (
                  <span className="text-xs">Covered by the promoter</span>
                )}
                {r.payer === PAYER_BAND && (
                  <span className="text-xs">Paid from band funds</span>
                )}
                <Input
                  aria-label="Amount"
                  type="number"
                  step="0.01"
                  min="0"
                  className="w-28"
                  value={r.amount}
                  onChange={(e) => set(i, { amount: e.target.value })}
                />
                {r.payer !== PAYER_BAND && (
                  <select
                    aria-label="Paid upfront by…"
                    className={selectClass}
                    value={r.paid_upfront_by}
                    onChange={(e) =>
                      set(i, { paid_upfront_by: e.target.value })
                    }
                  >
                    {UPFRONT.map(([v, l]) => (
                      <option key={v} value={v}>
                        {v === "" ? "Paid upfront by…" : l}
                      </option>
                    ))}
                  </select>
                )}
                {(r.paid_upfront_by === "individual" ||
                  r.paid_upfront_by === "other") && (
                  <Input
                    aria-label="Name"
                    className="w-32"
                    placeholder="e.g. Sam"
                    value={r.paid_upfront_by_name}
                    onChange={(e) =>
                      set(i, { paid_upfront_by_name: e.target.value })
                    }
                  />
                )}
                <Button
                  size="sm"
                  variant="ghost"
                  title="Remove"
                  onClick={() => setRows((rs) => rs!.filter((_, n) => n !== i))}
                >
                  ×
                </Button>
              </div>
            ))}
            <div className="flex flex-wrap gap-2">
              <Button
                size="sm"
                variant="outline"
                onClick={() => add(PAYER_FUNDING)}
              >
                + Funding
              </Button>
              <Button
                size="sm"
                variant="outline"
                onClick={() => add(PAYER_PROMOTER)}
              >
                + Promoter
              </Button>
              <Button
                size="sm"
                variant="outline"
                onClick={() => add(PAYER_BAND)}
              >
                + Band
              </Button>
              {remainder > 0 && (
                <Button
                  size="sm"
                  variant="outline"
                  onClick={() => add(PAYER_BAND)}
                >
                  Allocate remainder ({formatGbp(remainder)}) to Band
                </Button>
              )}
            </div>
            <p className="text-sm">
              Allocated: {formatGbp(sumBy(rows ?? [], (r) => r.amount))} /{" "}
              {formatGbp(lineAmount)}
              {mismatch &&
                ` ${mismatch.over ? "Over" : "Under"} by ${formatGbp(Math.abs(mismatch.delta))}`}
            </p>
            <div className="flex justify-end gap-2">
              <Button variant="outline" onClick={() => save(null)}>
                Reset to Band
              </Button>
              <Button variant="outline" onClick={() => setRows(null)}>
                Cancel
              </Button>
              <Button
                onClick={() => save(payerSplitToSave(rows ?? [], lineAmount))}
              >
                Save
              </Button>
            </div>
          </DialogContent>
        </Dialog>
      )}
    </>
  );
}
