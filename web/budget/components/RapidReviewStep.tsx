// The rapid budget's fourth step: the calculated income, deductions and costs, and the
// contingency to add.
import type { Dispatch, SetStateAction } from "react";
import { Button, Card, formatAmount } from "../../kit";
import { withContingency, type RapidState } from "../reports/rapidBudget";
import { gbp } from "./rapidShared";

export function RapidReviewStep({
  s,
  setS,
  busy,
  rateWarning,
}: {
  s: RapidState;
  setS: Dispatch<SetStateAction<RapidState>>;
  busy: string | null;
  rateWarning: string | null;
}) {
  return (
    <Card className="flex flex-col gap-3 p-4" data-testid="rapid-review">
      <h2 className="font-semibold">Step 4: Review Costs &amp; Deductions</h2>
      {busy === "calc" && (
        <p>
          Calculating costs...{" "}
          <span className="text-xs">
            Fetching exchange rates and computing totals
          </span>
        </p>
      )}
      {rateWarning && (
        <p role="alert" className="text-sm text-amber-700">
          {rateWarning}
        </p>
      )}
      <h3 className="font-semibold">Income Breakdown</h3>
      <div className="text-sm">
        <div>
          Offer Amount: {s.offer_currency} {formatAmount(s.offer_amount)}
          {s.offer_currency !== "GBP" &&
            ` (${gbp(s.offer_amount_gbp)} @ ${s.exchange_rate.toFixed(4)})`}
        </div>
        {s.buyout_amount > 0 && (
          <div>Buyout: +{gbp(s.buyout_amount_gbp ?? 0)}</div>
        )}
        <div>
          Withholding Tax ({s.withholding_tax_rate}%): -
          {gbp(s.withholding_tax_amount)}
        </div>
        <div>
          Agent Commission ({s.agent_commission_rate}%): -
          {gbp(s.agent_commission_amount)}
        </div>
        <div>Net Income: {gbp(s.net_income_gbp)}</div>
      </div>
      <h3 className="font-semibold">Crew Costs</h3>
      {s.crew_data.map((c) => (
        <div key={c.id} className="text-sm">
          {c.crew_name} {gbp(c.total_cost ?? 0)} — Show: {gbp(c.show_cost ?? 0)}{" "}
          | Travel: {gbp(c.travel_cost ?? 0)} | PD: {gbp(c.per_diem_cost ?? 0)}
        </div>
      ))}
      <div className="text-sm">Total Crew Costs: {gbp(s.total_crew_costs)}</div>
      {s.total_accommodation > 0 && (
        <div className="text-sm">
          Accommodation {gbp(s.total_accommodation)}
        </div>
      )}
      <div className="text-sm">
        Total Travel Costs: {gbp(s.total_travel_costs)}
      </div>
      <h3 className="font-semibold">Budget Contingency</h3>
      <p className="text-xs">
        Add a contingency percentage to the total budget
      </p>
      <div className="flex gap-2">
        {[0, 5, 10, 15, 20].map((p) => (
          <Button
            key={p}
            size="sm"
            variant={s.budget_contingency === p ? "default" : "outline"}
            onClick={() => setS((o) => withContingency(o, p))}
          >
            {p}%
          </Button>
        ))}
      </div>
      <div className="text-sm" data-testid="rapid-result">
        <div>Net Income: {gbp(s.net_income_gbp)}</div>
        <div>
          Expenses (before contingency):{" "}
          {gbp(s.total_expenses - s.contingency_amount)}
        </div>
        {s.contingency_amount > 0 && (
          <div>
            Contingency ({s.budget_contingency}%): {gbp(s.contingency_amount)}
          </div>
        )}
        <div
          className={
            s.estimated_profit >= 0 ? "text-green-600" : "text-red-600"
          }
        >
          {s.estimated_profit >= 0 ? "Estimated Profit:" : "Estimated Loss:"}{" "}
          {gbp(Math.abs(s.estimated_profit))}
        </div>
      </div>
    </Card>
  );
}
