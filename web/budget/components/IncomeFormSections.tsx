import { useState } from "react";
import { Button, Input, Label, TextAreaField } from "../../kit";
import { formatGbp, num } from "../../money";
import { api } from "../../sync";
import {
  DEAL_NOTES_SCHEMA,
  type DealNotesAnalysis,
  dealNotesPrompt,
  type incomeDealFigures,
} from "../incomeDeal";

/** The deal notes, and the AI's reading of them into the deductions. */
export function DealNotesField({
  dealNotes,
  setDealNotes,
  guaranteed,
  potential,
  currency,
  setError,
  onAnalysed,
}: {
  dealNotes: string;
  setDealNotes: (v: string) => void;
  guaranteed: string;
  potential: string;
  currency: string;
  setError: (message: string) => void;
  onAnalysed: (got: DealNotesAnalysis) => void;
}) {
  const [analyzing, setAnalyzing] = useState(false);
  const [analysis, setAnalysis] = useState("");
  const analyzeNotes = async () => {
    setAnalyzing(true);
    setError("");
    try {
      const amount = num(guaranteed) > 0 ? num(guaranteed) : num(potential);
      const got = (await api.integrations.Core.InvokeLLM({
        prompt: dealNotesPrompt(dealNotes, amount, currency),
        response_json_schema: DEAL_NOTES_SCHEMA,
      })) as DealNotesAnalysis;
      onAnalysed(got);
      setAnalysis(typeof got.explanation === "string" ? got.explanation : "");
    } catch {
      setError("Failed to analyze deal notes");
    } finally {
      setAnalyzing(false);
    }
  };
  return (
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
            onClick={() => analyzeNotes()}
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
  );
}

/** A typed rate for a foreign income, which "Calculate" then uses instead of today's. */
export function CustomRateField({
  currency,
  budgetCurrency,
  customRate,
  setCustomRate,
  clearPreview,
}: {
  currency: string;
  budgetCurrency: string;
  customRate: string;
  setCustomRate: (v: string) => void;
  clearPreview: () => void;
}) {
  return (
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
          Using custom rate — Calculate will not fetch today&apos;s live rate.
        </p>
      )}
    </div>
  );
}

/** What the income comes to at the calculated rate, before it is saved. */
export function IncomePreview({
  shown,
  preview,
  foreign,
  currency,
  budgetCurrency,
  guaranteed,
  potential,
}: {
  shown: ReturnType<typeof incomeDealFigures>;
  preview: { rate: number; custom: boolean };
  foreign: boolean;
  currency: string;
  budgetCurrency: string;
  guaranteed: string;
  potential: string;
}) {
  const tax = shown.withholding_tax_amount_gbp ?? 0;
  const comm = shown.agent_commission_amount_gbp ?? 0;
  return (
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
          Potential Gross: {formatGbp(shown.potential_amount_gbp)} · Net (after
          deductions): {formatGbp(shown.potential_net_gbp)}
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
  );
}
