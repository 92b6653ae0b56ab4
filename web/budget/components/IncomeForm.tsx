import { useState } from "react";
import {
  Button,
  Card,
  Input,
  Label,
  SelectField,
  TextAreaField,
  TextField,
  TickField,
} from "../../kit";
import {
  exchangeRateService,
  TOUR_CURRENCIES,
  formatGbp,
  num,
} from "../../money";
import type { Row } from "../data";
import { api } from "../../sync";
import {
  DEAL_NOTES_SCHEMA,
  type DealNotesAnalysis,
  WHT_RATES_BY_COUNTRY,
  dealNotesPrompt,
  incomeDealFigures,
  incomeRate,
  whtRateFor,
} from "../incomeDeal";
import { MoneyField } from "./FormFields";

const COUNTRY_OPTIONS = [
  { value: "", label: "Select country..." },
  ...Object.keys(WHT_RATES_BY_COUNTRY)
    .sort((a, b) => a.localeCompare(b))
    .map((c) => ({ value: c, label: `${c} (${WHT_RATES_BY_COUNTRY[c]}%)` })),
];
const CURRENCY_OPTIONS = TOUR_CURRENCIES.map((c) => ({
  value: c.code,
  label: `${c.symbol} ${c.name}`,
}));

const text = (v: unknown) => (v === null || v === undefined ? "" : String(v));

/** Only the service's own answer counts: a failed lookup rejects instead of becoming 1:1. */
const latestRate = (from: string, to: string) =>
  exchangeRateService.fetchRate(from, to);

/**
 * Add or edit one income: the deal in its own currency, its deductions, and the rate to the
 * budget currency, which must be known before anything is saved.
 */
export function IncomeForm({
  editing,
  budgetCurrency,
  onSave,
  onCancel,
}: {
  editing: Row | null;
  budgetCurrency: string;
  onSave: (record: Record<string, unknown>) => Promise<void>;
  onCancel: () => void;
}) {
  const e: Record<string, unknown> = editing ?? {};
  const [description, setDescription] = useState(text(e.description));
  const [date, setDate] = useState(text(e.date));
  const [location, setLocation] = useState(text(e.location));
  const [guaranteed, setGuaranteed] = useState(
    text(e.guaranteed_amount ?? (editing ? e.amount : "")),
  );
  const [potential, setPotential] = useState(text(e.potential_amount));
  const [dealNotes, setDealNotes] = useState(text(e.deal_notes));
  const [currency, setCurrency] = useState(text(e.currency) || budgetCurrency);
  const [applyWht, setApplyWht] = useState(num(e.withholding_tax_rate) > 0);
  const [country, setCountry] = useState(text(e.country));
  const [whtRate, setWhtRate] = useState(text(e.withholding_tax_rate));
  const [commission, setCommission] = useState(text(e.agent_commission_rate));
  const [buyout, setBuyout] = useState(text(e.buyout_amount));
  const [buyoutCommissioned, setBuyoutCommissioned] = useState(
    e.buyout_commissioned === true,
  );
  const [received, setReceived] = useState(text(e.actual_received_gbp));
  const [customRate, setCustomRate] = useState(
    e.exchange_rate_is_custom === true ? text(e.exchange_rate_to_gbp) : "",
  );
  // The rate "Calculate" found (with whether it was typed), and rates fetched in this form.
  const storedRate = num(e.exchange_rate_to_gbp);
  const [preview, setPreview] = useState<{
    rate: number;
    custom: boolean;
  } | null>(
    editing &&
      storedRate > 0 &&
      (num(e.guaranteed_amount) > 0 ||
        num(e.potential_amount) > 0 ||
        num(e.amount) > 0)
      ? { rate: storedRate, custom: e.exchange_rate_is_custom === true }
      : null,
  );
  const [fetched, setFetched] = useState<Record<string, number>>({});
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const [analyzing, setAnalyzing] = useState(false);
  const [analysis, setAnalysis] = useState("");
  const foreign = currency !== budgetCurrency;

  const clearPreview = () => setPreview(null);
  const deal = (rate: number) =>
    incomeDealFigures({
      guaranteed,
      potential,
      whtRate,
      applyWht,
      commissionRate: commission,
      buyout,
      buyoutCommissioned,
      rate,
    });

  const calculate = async () => {
    setBusy(true);
    setError("");
    try {
      if (!foreign) {
        setPreview({ rate: 1, custom: false });
        return;
      }
      if (num(customRate) > 0) {
        setPreview({ rate: num(customRate), custom: true });
        return;
      }
      const got = await incomeRate(latestRate, currency, budgetCurrency);
      if ("error" in got) {
        setError(got.error);
        return;
      }
      setFetched((f) => ({ ...f, [currency]: got.rate }));
      setPreview({ rate: got.rate, custom: false });
    } catch {
      setError("Failed to calculate exchange rate");
    } finally {
      setBusy(false);
    }
  };

  const save = async () => {
    setError("");
    if (num(guaranteed) <= 0 && num(potential) <= 0) {
      window.alert("Please enter at least a guaranteed or potential amount.");
      return;
    }
    let rate = 1;
    let custom = false;
    if (foreign) {
      if (num(customRate) > 0) {
        rate = num(customRate);
        custom = true;
      } else if (preview && !preview.custom) rate = preview.rate;
      else if (fetched[currency]) rate = fetched[currency];
      else {
        window.alert(
          "Please click Calculate to get the exchange rate, or enter a custom rate, before saving.",
        );
        return;
      }
    }
    const applied = applyWht ? num(whtRate) : 0;
    await onSave({
      description: description.trim(),
      date: date || null,
      location,
      country,
      currency,
      guaranteed_amount: num(guaranteed),
      potential_amount: num(potential),
      exchange_rate_to_gbp: rate,
      exchange_rate_is_custom: custom,
      withholding_tax_rate: applied,
      agent_commission_rate: num(commission),
      buyout_amount: num(buyout),
      buyout_commissioned: buyoutCommissioned,
      deal_notes: dealNotes,
      actual_received_gbp: received === "" ? null : num(received),
      ...deal(rate),
    });
  };

  const shown = preview ? deal(preview.rate) : null;
  const tax = shown?.withholding_tax_amount_gbp ?? 0;
  const comm = shown?.agent_commission_amount_gbp ?? 0;
  const analyzeNotes = async () => {
    setAnalyzing(true);
    setError("");
    try {
      const amount = num(guaranteed) > 0 ? num(guaranteed) : num(potential);
      const got = (await api.integrations.Core.InvokeLLM({
        prompt: dealNotesPrompt(dealNotes, amount, currency),
        response_json_schema: DEAL_NOTES_SCHEMA,
      })) as DealNotesAnalysis;
      const wht = num(got.withholding_tax_rate);
      if (wht !== 0) setWhtRate(String(wht));
      setApplyWht(wht > 0);
      if (num(got.agent_commission_rate) !== 0)
        setCommission(String(num(got.agent_commission_rate)));
      if (num(got.buyout_amount) !== 0)
        setBuyout(String(num(got.buyout_amount)));
      if (typeof got.country === "string" && got.country !== "")
        setCountry(got.country);
      setAnalysis(typeof got.explanation === "string" ? got.explanation : "");
      clearPreview();
    } catch {
      setError("Failed to analyze deal notes");
    } finally {
      setAnalyzing(false);
    }
  };

  return (
    <Card className="grid grid-cols-2 gap-3 p-3" data-testid="income-form">
      <h4 className="col-span-2 font-semibold">
        {editing ? "Edit Income" : "Add Income"}
      </h4>
      <div className="col-span-2">
        <TextField
          id="income-description"
          label="Description *"
          placeholder="e.g., O2 Arena, Festival Name"
          value={description}
          onValue={setDescription}
        />
      </div>
      <div>
        <MoneyField
          id="income-guaranteed"
          label="✓ Guaranteed Amount"
          value={guaranteed}
          onValue={(v) => {
            setGuaranteed(v);
            clearPreview();
          }}
        />
        <p className="text-xs text-muted-foreground">
          Confirmed fee that will definitely be received
        </p>
      </div>
      <div>
        <MoneyField
          id="income-potential"
          label="⏳ Potential Amount"
          value={potential}
          onValue={(v) => {
            setPotential(v);
            clearPreview();
          }}
        />
        <p className="text-xs text-muted-foreground">
          Additional fee that might be received but not yet confirmed
        </p>
      </div>
      <div className="col-span-2">
        <TextAreaField
          id="income-deal-notes"
          label="Deal Notes"
          placeholder="e.g., 15% agent commission, 20% tax withholding in Germany, €500 buyout"
          value={dealNotes}
          onValue={setDealNotes}
        />
        {dealNotes.trim() !== "" &&
          (num(guaranteed) > 0 || num(potential) > 0) && (
            <Button
              type="button"
              size="sm"
              variant="outline"
              className="mt-1"
              disabled={analyzing}
              onClick={() => void analyzeNotes()}
            >
              {analyzing ? "Analyzing..." : "✨ Analyze with AI"}
            </Button>
          )}
        {analysis && (
          <p className="mt-1 text-xs text-muted-foreground">
            AI Analysis: {analysis}
          </p>
        )}
      </div>
      <SelectField
        id="income-currency"
        label="Currency"
        value={currency}
        onValue={(v) => {
          setCurrency(v);
          clearPreview();
        }}
        options={CURRENCY_OPTIONS}
      />
      <TextField
        id="income-date"
        label="Date *"
        type="date"
        value={date}
        onValue={setDate}
      />
      <div className="col-span-2">
        <TextField
          id="income-location"
          label="Location / Venue"
          value={location}
          onValue={setLocation}
        />
      </div>
      <div className="col-span-2">
        <TickField
          id="income-apply-wht"
          label="Apply tax withholding"
          checked={applyWht}
          onChecked={(on) => {
            setApplyWht(on);
            setWhtRate(on ? String(whtRateFor(country)) : "0");
          }}
        />
      </div>
      {applyWht && (
        <>
          <SelectField
            id="income-country"
            label="Country"
            value={country}
            onValue={(c) => {
              setCountry(c);
              setWhtRate(String(whtRateFor(c)));
            }}
            options={COUNTRY_OPTIONS}
          />
          <TextField
            id="income-wht-rate"
            label="Withholding Tax Rate (%)"
            type="number"
            step="0.1"
            value={whtRate}
            onValue={setWhtRate}
          />
        </>
      )}
      <TextField
        id="income-commission"
        label="Agent Commission (%)"
        type="number"
        step="0.1"
        value={commission}
        onValue={setCommission}
      />
      <MoneyField
        id="income-buyout"
        label="Buyout Amount"
        value={buyout}
        onValue={setBuyout}
      />
      <TickField
        id="income-buyout-commissioned"
        label="Buyout is commissioned"
        checked={buyoutCommissioned}
        onChecked={setBuyoutCommissioned}
      />
      <div>
        <MoneyField
          id="income-received"
          label="Final Received Fee (GBP)"
          value={received}
          onValue={setReceived}
        />
        <p className="text-xs text-muted-foreground">
          The actual final amount received after all deductions
        </p>
      </div>
      {foreign && (
        <div className="col-span-2 flex flex-col gap-1">
          <Label htmlFor="income-custom-rate">
            Custom exchange rate{" "}
            <span className="text-muted-foreground">
              (optional — overrides today&apos;s rate)
            </span>
          </Label>
          <div className="flex items-center gap-2 text-sm">
            <span>1 {currency} =</span>
            <Input
              id="income-custom-rate"
              type="number"
              step="0.0001"
              placeholder="e.g. 0.8520"
              className="w-32"
              value={customRate}
              onChange={(ev) => {
                setCustomRate(ev.target.value);
                clearPreview();
              }}
            />
            <span>{budgetCurrency}</span>
          </div>
          {customRate !== "" && (
            <p className="text-xs text-muted-foreground">
              Using custom rate — Calculate will not fetch today&apos;s live
              rate.
            </p>
          )}
        </div>
      )}
      {shown && preview && (
        <div
          className="col-span-2 rounded-md border p-2 text-sm"
          data-testid="income-preview"
        >
          {foreign && (
            <p>
              Exchange Rate: 1 {currency} = {preview.rate.toFixed(4)}{" "}
              {budgetCurrency}
              {preview.custom && " (custom)"}
            </p>
          )}
          {num(guaranteed) > 0 && (
            <p>
              Guaranteed Gross: {formatGbp(shown.guaranteed_amount_gbp)} · Net
              (after deductions): {formatGbp(shown.guaranteed_net_gbp)}
            </p>
          )}
          {num(potential) > 0 && (
            <p>
              Potential Gross: {formatGbp(shown.potential_amount_gbp)} · Net
              (after deductions): {formatGbp(shown.potential_net_gbp)}
            </p>
          )}
          {(tax > 0 || comm > 0) && (
            <p>
              Deductions applied:
              {tax > 0 && ` Tax: -${formatGbp(tax)}`}
              {comm > 0 && ` Commission: -${formatGbp(comm)}`}
            </p>
          )}
          <p className="font-semibold">
            Total Net Income: {formatGbp(shown.net_income_gbp)}
          </p>
          {shown.guaranteed_net_gbp > 0 && shown.potential_net_gbp > 0 && (
            <p>
              Breakdown: {formatGbp(shown.guaranteed_net_gbp)} guaranteed +{" "}
              {formatGbp(shown.potential_net_gbp)} potential
            </p>
          )}
        </div>
      )}
      {error && (
        <p className="col-span-2 text-sm text-destructive" role="alert">
          {error}
        </p>
      )}
      <div className="col-span-2 flex justify-end gap-2">
        {!preview && (
          <Button
            variant="outline"
            disabled={busy || (guaranteed === "" && potential === "")}
            onClick={() => void calculate()}
          >
            {busy ? "Calculating..." : "Calculate"}
          </Button>
        )}
        <Button variant="outline" onClick={onCancel}>
          Cancel
        </Button>
        <Button onClick={() => void save()}>
          {editing ? "Update Income" : "Add Income"}
        </Button>
      </div>
    </Card>
  );
}
