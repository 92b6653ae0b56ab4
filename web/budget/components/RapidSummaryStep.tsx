// The rapid budget's last step: the estimate, saving it, and turning it into an offer tour.
import { Link } from "react-router";
import { Button, Card, allOrNone, formatAmount, formatDate } from "../../kit";
import { createLogger } from "../../data/logger";
import { num } from "../../money";
import {
  RAPID_CURRENCIES,
  rapidRecord,
  tourRecords,
  TRAVEL_METHODS,
  type RapidState,
} from "../reports/rapidBudget";
import { entities, gbp } from "./rapidShared";
import { travelTotals } from "./RapidTravelStep";

const log = createLogger("RapidBudget");

/**
 * What was saved and created lives with the wizard, so that going back a step and returning
 * still shows it; "Start New Budget" hands the wizard its start again.
 */
export function RapidSummaryStep({
  s,
  busy,
  setBusy,
  setMessage,
  savedId,
  setSavedId,
  tourId,
  setTourId,
  onStartNew,
}: {
  s: RapidState;
  busy: string | null;
  setBusy: (busy: string | null) => void;
  setMessage: (message: string | null) => void;
  savedId: string | null;
  setSavedId: (id: string | null) => void;
  tourId: string | null;
  setTourId: (id: string | null) => void;
  onStartNew: () => void;
}) {
  const save = async () => {
    setBusy("save");
    try {
      const r = await entities.RapidBudget.create(rapidRecord(s));
      setSavedId(r.id);
    } catch (e) {
      log.error("rapid budget not saved", e);
      setMessage("Failed to save budget. Please try again.");
    } finally {
      setBusy(null);
    }
  };
  const convert = async () => {
    setBusy("convert");
    try {
      const r = tourRecords(s);
      // The tour and its lines stand together: when one fails, every record made so far is
      // taken back, so pressing again makes one tour, not a second.
      const tour = await allOrNone(
        async (step) => {
          const create = (entity: string, row: Record<string, unknown>) => {
            let id = "";
            return step(
              async () => {
                const made = await entities[entity].create(row);
                id = made.id;
                return made;
              },
              () => (id ? entities[entity].delete(id) : Promise.resolve()),
            );
          };
          const tour = await create("Tour", r.tour);
          const t = { tour_id: tour.id };
          await create("Venue", { ...r.tourDate, ...t });
          await create("Income", { ...r.income, ...t });
          for (const l of r.salaries)
            await create("SalaryLineItem", { ...l, ...t });
          for (const l of r.budgetLines)
            await create("BudgetLineItem", { ...l, ...t });
          if (r.accommodation)
            await create("AccommodationLineItem", { ...r.accommodation, ...t });
          return tour;
        },
        (e) => log.error("half-made tour not taken back", e),
      );
      setTourId(tour.id);
    } catch (e) {
      log.error("tour not created", e);
      setMessage("Failed to create tour. Please try again.");
    } finally {
      setBusy(null);
    }
  };
  const currency = RAPID_CURRENCIES.find((c) => c.code === s.offer_currency);
  const { travelTotal, sharedTotal } = travelTotals(s);

  return (
    <Card className="flex flex-col gap-3 p-4" data-testid="rapid-summary">
      <h2 className="font-semibold">Rapid Budget Summary</h2>
      <p className="text-xs">Estimated profit/loss calculation</p>
      <div>
        {[s.venue_name, s.venue_city, s.venue_country]
          .filter(Boolean)
          .join(", ")}
      </div>
      <div className="flex gap-2 text-xs">
        <span>{s.artist_name}</span>
        <span>{formatDate(s.show_date, "EEE, d MMM yyyy", "")}</span>
        <span>{s.crew_data.length} crew</span>
        <span>
          {TRAVEL_METHODS.find((m) => m.value === s.travel_method)?.label}
        </span>
      </div>
      <div>Net Income {gbp(s.net_income_gbp)}</div>
      <div>Total Expenses {gbp(s.total_expenses)}</div>
      <div
        className={s.estimated_profit >= 0 ? "text-green-600" : "text-red-600"}
      >
        {s.estimated_profit >= 0 ? "Estimated Profit" : "Estimated Loss"}{" "}
        {gbp(Math.abs(s.estimated_profit))}
      </div>
      <h3 className="font-semibold">BREAKDOWN</h3>
      <div className="text-sm">
        {num(s.offer_amount) > 0 && (
          <div>
            Offer ({s.offer_currency}) {currency?.symbol}
            {formatAmount(s.offer_amount)}
          </div>
        )}
        {s.offer_currency !== "GBP" && s.offer_amount_gbp > 0 && (
          <div>Converted to GBP {gbp(s.offer_amount_gbp)}</div>
        )}
        {s.withholding_tax_amount > 0 && (
          <div>Withholding tax -{gbp(s.withholding_tax_amount)}</div>
        )}
        {s.agent_commission_amount > 0 && (
          <div>Agent commission -{gbp(s.agent_commission_amount)}</div>
        )}
        {s.total_crew_costs > 0 && (
          <div>Crew Costs -{gbp(s.total_crew_costs)}</div>
        )}
        {s.total_accommodation > 0 && (
          <div>
            Accommodation ({s.accommodation_rooms} rooms ×{" "}
            {s.accommodation_nights} nights) -{gbp(s.total_accommodation)}
          </div>
        )}
        {s.contingency_amount > 0 && (
          <div>
            Budget Contingency ({s.budget_contingency}%) -
            {gbp(s.contingency_amount)}
          </div>
        )}
        {travelTotal > 0 && (
          <div>
            Crew Travel (
            {s.crew_travel_costs.filter((c) => c.travel_cost > 0).length}{" "}
            people) -{gbp(travelTotal)}
          </div>
        )}
        {sharedTotal > 0 && <div>Shared Travel -{gbp(sharedTotal)}</div>}
      </div>
      {!savedId ? (
        <Button disabled={busy === "save"} onClick={() => save()}>
          {busy === "save" ? "Saving..." : "Save Budget"}
        </Button>
      ) : (
        <div className="flex flex-col gap-2">
          <p className="text-green-700">Budget saved!</p>
          {!tourId ? (
            <Button disabled={busy === "convert"} onClick={() => convert()}>
              {busy === "convert"
                ? "Creating Tour..."
                : "Convert to Standard Tour"}
            </Button>
          ) : (
            <div className="flex gap-2">
              <Link
                className="underline"
                to={`/tour-detail?id=${encodeURIComponent(tourId)}`}
              >
                View Created Tour
              </Link>
              <Button variant="outline" onClick={onStartNew}>
                Start New Budget
              </Button>
            </div>
          )}
        </div>
      )}
    </Card>
  );
}
