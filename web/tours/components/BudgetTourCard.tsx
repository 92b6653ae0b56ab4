import { useState } from "react";
import { Link } from "react-router";
import { Button, createPageUrl } from "../../kit";
import { openingScenarioId, type ScenarioRow } from "../../money";
import {
  cardFigures,
  daysRemaining,
  pounds,
  profitLabel,
  scenarioChoices,
  scenarioLines,
  type CardLines,
  type TourRow,
  TOUR_STATUSES,
  tourStatusLabel,
} from "../tourLists";

type Row = Record<string, unknown>;

/** Every record of the Budgeting list the cards read, grouped by `tour_id` on demand. */
export interface BudgetData {
  scenarios: Row[];
  incomes: Row[];
  expenses: Row[];
  salaries: Row[];
  accommodations: Row[];
  budgetLineItems: Row[];
  busExpenses: Row[];
}

const ofTour = (rows: Row[], id: string) =>
  rows.filter((r) => r.tour_id === id);

/** The chosen scenario's lines (with none chosen, those the budget page opens on). */
export function chosenLines(
  data: BudgetData,
  tourId: string,
  scenario: string | null,
): CardLines {
  return scenarioLines(
    {
      salaries: ofTour(data.salaries, tourId),
      accommodations: ofTour(data.accommodations, tourId),
      budgetLineItems: ofTour(data.budgetLineItems, tourId),
      busExpenses: ofTour(data.busExpenses, tourId),
    },
    scenario,
    ofTour(data.scenarios, tourId) as ScenarioRow[],
  );
}

const usDates = new Intl.DateTimeFormat("en-US", {
  month: "short",
  day: "numeric",
});
const usYear = new Intl.DateTimeFormat("en-US", {
  month: "short",
  day: "numeric",
  year: "numeric",
});
/** "<MMM d> - <MMM d, yyyy>". */
export function budgetDates(start: unknown, end: unknown): string {
  const d = (v: unknown) =>
    typeof v === "string" && v ? new Date(`${v.slice(0, 10)}T00:00:00`) : null;
  const s = d(start);
  const e = d(end);
  if (!s) return "";
  return e ? `${usDates.format(s)} - ${usYear.format(e)}` : usYear.format(s);
}

/** A tour of the Budgeting list with its projected and live profit; opens tour detail. */
export function BudgetTourCard({
  tour,
  data,
  isAdmin,
  dimmed,
  onStatus,
  onEnableModules,
}: {
  tour: TourRow;
  data: BudgetData;
  isAdmin: boolean;
  dimmed: boolean;
  onStatus: (status: string) => void;
  onEnableModules: () => void;
}) {
  const [scenario, setScenario] = useState<string | null>(null);
  const scenarios = ofTour(data.scenarios, tour.id) as ScenarioRow[];
  const f = cardFigures(
    tour,
    chosenLines(data, tour.id, scenario),
    ofTour(data.incomes, tour.id),
    ofTour(data.expenses, tour.id),
  );
  const remaining =
    tour.status === "active" ? daysRemaining(tour.end_date) : null;
  const href = `${createPageUrl("TourDetail")}?id=${encodeURIComponent(tour.id)}${
    scenario ? `&scenario=${encodeURIComponent(scenario)}` : ""
  }`;
  const tone = (v: number) => (v < 0 ? "text-red-600" : "text-green-600");
  return (
    <div
      data-testid="budget-tour-card"
      className={`space-y-2 rounded-xl border bg-card p-4 text-card-foreground shadow-sm ${dimmed ? "opacity-60" : ""}`}
    >
      <div className="flex items-center justify-between gap-2">
        {scenarios.length > 0 ? (
          <select
            aria-label="Budget scenario"
            className="rounded border px-2 py-1 text-xs"
            value={scenario ?? openingScenarioId(scenarios) ?? ""}
            onChange={(e) => setScenario(e.target.value || null)}
          >
            {scenarioChoices(scenarios).map((c) => (
              <option key={c.value} value={c.value}>
                {c.label}
              </option>
            ))}
          </select>
        ) : isAdmin ? (
          <select
            aria-label="Status"
            className="rounded border px-2 py-1 text-xs"
            value={String(tour.status ?? "planning")}
            onChange={(e) => onStatus(e.target.value)}
          >
            {TOUR_STATUSES.map(([v, l]) => (
              <option key={v} value={v}>
                {l}
              </option>
            ))}
          </select>
        ) : (
          <span className="rounded bg-slate-100 px-2 py-1 text-xs">
            {tourStatusLabel(tour.status)}
          </span>
        )}
        {isAdmin && (
          <Button size="sm" variant="outline" onClick={onEnableModules}>
            Enable Modules
          </Button>
        )}
      </div>
      <Link to={href} className="block space-y-1">
        <h3 className="font-semibold">{String(tour.name ?? "")}</h3>
        <p className="text-sm text-slate-500">
          {String(tour.artist_name ?? "")}
        </p>
        <p className="text-sm text-slate-500">
          {budgetDates(tour.start_date, tour.end_date)}
        </p>
        {remaining !== null && remaining >= 0 && (
          <p className="text-xs text-slate-500">{remaining} days remaining</p>
        )}
        <p
          className={`font-medium ${tone(f.projected)}`}
          data-testid="card-projected"
        >
          {profitLabel("Projected", f.projected)}
        </p>
        <p className={`text-sm ${tone(f.live)}`} data-testid="card-live">
          {profitLabel("Live", f.live)}
        </p>
        <p className="text-xs text-slate-500">
          Income {pounds(f.incomeTotal)} · Spent {pounds(f.spent)}
        </p>
      </Link>
    </div>
  );
}
