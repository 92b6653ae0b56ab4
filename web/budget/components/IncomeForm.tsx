import { useState } from "react";
import { Button, Card, SelectField, TextField, TickField } from "../../kit";
import { TOUR_CURRENCIES, num } from "../../money";
import type { Row } from "../data";
import {
  type DealNotesAnalysis,
  WHT_RATES_BY_COUNTRY,
  incomeDealFigures,
  whtRateFor,
} from "../incomeDeal";
import { useIncomeRate } from "../useIncomeRate";
import { MoneyField } from "./FormFields";
import {
  CustomRateField,
  DealNotesField,
  IncomePreview,
} from "./IncomeFormSections";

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
  const [error, setError] = useState("");
  const foreign = currency !== budgetCurrency;
  const { preview, clearPreview, busy, calculate, rateToSave } = useIncomeRate({
    editing,
    currency,
    budgetCurrency,
    customRate,
    setError,
  });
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

  const save = async () => {
    setError("");
    if (num(guaranteed) <= 0 && num(potential) <= 0) {
      window.alert("Please enter at least a guaranteed or potential amount.");
      return;
    }
    const chosen = rateToSave();
    if (!chosen) {
      window.alert(
        "Please click Calculate to get the exchange rate, or enter a custom rate, before saving.",
      );
      return;
    }
    const { rate, custom } = chosen;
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

  const applyAnalysis = (got: DealNotesAnalysis) => {
    const wht = num(got.withholding_tax_rate);
    if (wht !== 0) setWhtRate(String(wht));
    setApplyWht(wht > 0);
    if (num(got.agent_commission_rate) !== 0)
      setCommission(String(num(got.agent_commission_rate)));
    if (num(got.buyout_amount) !== 0) setBuyout(String(num(got.buyout_amount)));
    if (typeof got.country === "string" && got.country !== "")
      setCountry(got.country);
    clearPreview();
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
      <DealNotesField
        dealNotes={dealNotes}
        setDealNotes={setDealNotes}
        guaranteed={guaranteed}
        potential={potential}
        currency={currency}
        setError={setError}
        onAnalysed={applyAnalysis}
      />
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
        <CustomRateField
          currency={currency}
          budgetCurrency={budgetCurrency}
          customRate={customRate}
          setCustomRate={setCustomRate}
          clearPreview={clearPreview}
        />
      )}
      {preview && (
        <IncomePreview
          shown={deal(preview.rate)}
          preview={preview}
          foreign={foreign}
          currency={currency}
          budgetCurrency={budgetCurrency}
          guaranteed={guaranteed}
          potential={potential}
        />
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
            onClick={() => calculate()}
          >
            {busy ? "Calculating..." : "Calculate"}
          </Button>
        )}
        <Button variant="outline" onClick={onCancel}>
          Cancel
        </Button>
        <Button onClick={() => save()}>
          {editing ? "Update Income" : "Add Income"}
        </Button>
      </div>
    </Card>
  );
}
