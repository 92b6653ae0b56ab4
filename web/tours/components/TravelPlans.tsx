// Tour detail's "Travel Plans" tab: the touring party's flights, trains and boats, filtered,
// grouped by day, edited in a dialog and exported as a PDF.
import { ChevronDown, ChevronRight } from "lucide-react";
import { useCallback, useEffect, useMemo, useState } from "react";
import { Button, Input, savePdf, savedOrThrow, toast } from "../../kit";
import { createLogger } from "../../data/logger";
import { api } from "../../sync/index";
import {
  buildTravelPlanPdf,
  dayHeading,
  filterPlans,
  groupByDay,
  NO_FILTER,
  summarise,
  TRAVEL_METHODS,
  travellers,
  type TravelFilter,
  type TravelPlan,
} from "../travelPlans";
import { select, TravelPlanDialog } from "./TravelPlanDialog";
import { TravelPlanRow } from "./TravelPlanRow";

const logger = createLogger("TravelPlans");

export function TravelPlans({
  tourId,
  tourName,
}: {
  tourId: string;
  tourName: string;
}) {
  const [plans, setPlans] = useState<TravelPlan[] | null>(null);
  const [filter, setFilter] = useState<TravelFilter>(NO_FILTER);
  const [closed, setClosed] = useState<Set<string>>(new Set());
  const [expanded, setExpanded] = useState<string | null>(null);
  const [dialog, setDialog] = useState<{ plan: TravelPlan | null } | null>(
    null,
  );

  const read = useCallback(async () => {
    const rows = await api.entities.TravelPlan.filter({
      tour_id: tourId,
    }).catch(() => []);
    setPlans(rows as unknown as TravelPlan[]);
  }, [tourId]);
  useEffect(() => {
    void read();
  }, [read]);

  const shown = useMemo(
    () => filterPlans(plans ?? [], filter),
    [plans, filter],
  );
  const groups = useMemo(() => groupByDay(shown), [shown]);
  // Every group opens again whenever the number of groups changes.
  useEffect(() => setClosed(new Set()), [groups.length]);

  if (!plans) return null;
  const sum = summarise(shown);
  const filtered = !!(filter.crew || filter.method || filter.day);

  const exportPdf = async () => {
    try {
      const doc = await buildTravelPlanPdf(tourName, shown);
      await savedOrThrow(savePdf(doc, `${tourName}_Travel_Plan.pdf`));
    } catch (err) {
      logger.error("[TravelPlans] PDF export failed:", err);
      toast({
        title: "Could not export the travel plan",
        description: err instanceof Error ? err.message : String(err),
        variant: "destructive",
      });
    }
  };
  return (
    <section className="space-y-4" data-testid="travel-plans">
      <div className="flex flex-wrap items-center gap-2">
        <select
          aria-label="Traveller"
          className={select}
          value={filter.crew}
          onChange={(e) => setFilter({ ...filter, crew: e.target.value })}
        >
          <option value="">All Crew</option>
          {travellers(plans).map((n) => (
            <option key={n} value={n}>
              {n}
            </option>
          ))}
        </select>
        <select
          aria-label="Travel method"
          className={select}
          value={filter.method}
          onChange={(e) => setFilter({ ...filter, method: e.target.value })}
        >
          <option value="">All Methods</option>
          {TRAVEL_METHODS.map(([v, l]) => (
            <option key={v} value={v}>
              {l}
            </option>
          ))}
        </select>
        <Input
          type="date"
          aria-label="Day"
          className="h-9 w-auto"
          value={filter.day}
          onChange={(e) => setFilter({ ...filter, day: e.target.value })}
        />
        {filtered && (
          <Button
            variant="ghost"
            size="sm"
            onClick={() => setFilter(NO_FILTER)}
          >
            Clear
          </Button>
        )}
        <span className="flex-1" />
        <Button variant="outline" onClick={() => exportPdf()}>
          Export PDF
        </Button>
        <Button onClick={() => setDialog({ plan: null })}>Add Travel</Button>
      </div>

      <div className="grid grid-cols-2 gap-3 md:grid-cols-4">
        {[
          ["Flights", String(sum.flights)],
          ["Trains", String(sum.trains)],
          ["Travelers", String(sum.travellers)],
          ["Dates", sum.dates],
        ].map(([label, value]) => (
          <div
            key={label}
            className="rounded-lg border p-3"
            data-testid="travel-summary"
          >
            <p className="text-xs text-slate-500">{label}</p>
            <p className="text-lg font-semibold">{value}</p>
          </div>
        ))}
      </div>

      {plans.length === 0 ? (
        <div className="py-8 text-center text-sm text-slate-500">
          <p>No travel plans added yet</p>
          <button
            type="button"
            className="text-purple-600 underline"
            onClick={() => setDialog({ plan: null })}
          >
            Add your first trip
          </button>
        </div>
      ) : (
        groups.map((g) => {
          const isOpen = !closed.has(g.day);
          return (
            <div
              key={g.day}
              className="rounded-lg border"
              data-testid="travel-day"
            >
              <button
                type="button"
                className="flex w-full items-center gap-2 p-3 text-left font-semibold"
                onClick={() =>
                  setClosed((c) => {
                    const next = new Set(c);
                    if (isOpen) next.add(g.day);
                    else next.delete(g.day);
                    return next;
                  })
                }
              >
                {isOpen ? (
                  <ChevronDown className="h-4 w-4" />
                ) : (
                  <ChevronRight className="h-4 w-4" />
                )}
                <span className="flex-1">{dayHeading(g.day)}</span>
                <span className="text-xs font-normal text-slate-500">
                  {g.plans.length} items
                </span>
              </button>
              {isOpen &&
                g.plans.map((p) => (
                  <TravelPlanRow
                    key={p.id}
                    p={p}
                    expanded={expanded === p.id}
                    onToggle={() =>
                      setExpanded(expanded === p.id ? null : p.id)
                    }
                    onEdit={() => setDialog({ plan: p })}
                    onChanged={read}
                  />
                ))}
            </div>
          );
        })
      )}

      <TravelPlanDialog
        tourId={tourId}
        editing={dialog}
        onClose={() => setDialog(null)}
        onSaved={read}
      />
    </section>
  );
}
