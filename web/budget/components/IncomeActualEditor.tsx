import { useState } from "react";
import { Button, Input } from "../../kit";
import { createLogger } from "../../data/logger";
import { fetchFxRate, formatGbp, num } from "../../money";
import type { Row } from "../data";
import { incomeActualFields, type IncomeActual } from "../incomeDeal";

const log = createLogger("IncomeList");
const today = () => new Date().toISOString().slice(0, 10);

/** One actual of an income (received, agent commission or tax withheld), editable in place. */
export function IncomeActualEditor({
  income,
  kind,
  onSave,
}: {
  income: Row;
  kind: IncomeActual;
  onSave?: (changes: Record<string, unknown>) => Promise<unknown>;
}) {
  const deal = String(income.currency ?? "GBP");
  const storedIn = String(income[`${kind}_currency`] ?? "");
  const [open, setOpen] = useState(false);
  const [value, setValue] = useState("");
  const [currency, setCurrency] = useState("GBP");
  const [paidOn, setPaidOn] = useState(today());
  const [error, setError] = useState("");
  const start = () => {
    const local = storedIn !== "" && storedIn !== "GBP";
    setCurrency(local ? storedIn : "GBP");
    setValue(String(num(income[local ? `${kind}_local` : `${kind}_gbp`])));
    setPaidOn(String(income[`${kind}_rate_date`] ?? "") || today());
    setError("");
    setOpen(true);
  };
  const save = async () => {
    try {
      let fields;
      if (currency === "GBP")
        fields = incomeActualFields(kind, value, { currency: "GBP" });
      else {
        if (incomeActualFields(kind, value, { currency: "GBP" }) === null)
          return;
        const fx = await fetchFxRate(currency, "GBP", paidOn);
        fields = incomeActualFields(kind, value, {
          currency,
          rate: fx.rate,
          rateDate: fx.dateUsed,
        });
      }
      if (!fields) return;
      await onSave?.(fields);
      setOpen(false);
    } catch (e) {
      log.error("[IncomeList]", e);
      setError(e instanceof Error && e.message ? e.message : "Save failed");
    }
  };
  if (!open)
    return (
      <button
        type="button"
        className="text-left"
        disabled={!onSave}
        data-testid={`${kind}-value`}
        onClick={start}
      >
        {formatGbp(income[`${kind}_gbp`])}
      </button>
    );
  return (
    <div className="flex flex-col gap-1">
      <Input
        aria-label="Actual amount"
        type="number"
        placeholder="0.00"
        className="h-8 w-28"
        value={value}
        onChange={(e) => setValue(e.target.value)}
      />
      {deal !== "GBP" && (
        <div className="flex gap-1">
          {["GBP", deal].map((c) => (
            <Button
              key={c}
              size="sm"
              variant={currency === c ? "default" : "outline"}
              onClick={() => setCurrency(c)}
            >
              {c === "GBP" ? "£GBP" : c}
            </Button>
          ))}
        </div>
      )}
      {currency !== "GBP" && (
        <Input
          aria-label="Paid on"
          type="date"
          title="Payment date — used to fetch that day's FX rate"
          className="h-8 w-36"
          value={paidOn}
          onChange={(e) => setPaidOn(e.target.value)}
        />
      )}
      <div className="flex gap-1">
        <Button size="sm" onClick={() => save()}>
          Save
        </Button>
        <Button size="sm" variant="ghost" onClick={() => setOpen(false)}>
          Cancel
        </Button>
      </div>
      {error && <span className="text-xs text-destructive">{error}</span>}
    </div>
  );
}
