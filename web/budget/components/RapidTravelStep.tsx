// The rapid budget's third step: travel days, hotel rooms, the travel method and each crew
// member's own travel, and the costs the group shares.
import { Button, Card, Input, Label } from "../../kit";
import { num } from "../../money";
import {
  CREW_TRAVEL_METHODS,
  crewMethodFor,
  defaultSharedCosts,
  TRAVEL_METHODS,
  withinPickup,
  type TravelMethod,
} from "../reports/rapidBudget";
import { gbp, NumberField, type RapidStepProps } from "./rapidShared";

/** The pounds of the crew's own travel and of the shared costs. */
export function travelTotals(s: RapidStepProps["s"]) {
  return {
    travelTotal: s.crew_travel_costs.reduce(
      (p, c) => p + num(c.travel_cost),
      0,
    ),
    sharedTotal: s.travel_costs.reduce((p, c) => p + num(c.amount), 0),
  };
}

export function RapidTravelStep({ s, merge }: RapidStepProps) {
  const travelEntries = (
    method: TravelMethod,
    start: string,
    data = s.crew_data,
  ) =>
    data.map((c) => {
      const old = s.crew_travel_costs.find((t) => t.crew_id === c.id);
      const base = {
        crew_id: c.id,
        crew_name: c.crew_name,
        home_location: c.home_location,
        nearest_major_station: c.nearest_major_station,
        travel_cost: old?.travel_cost ?? 0,
        note: old?.note ?? "",
      };
      if (method !== "splitter")
        return {
          ...base,
          travel_method: crewMethodFor(method),
          within_pickup_radius: null,
        };
      const within = withinPickup(start, c);
      return {
        ...base,
        travel_method: c.home_location
          ? within
            ? "van_pickup"
            : "train"
          : "other",
        within_pickup_radius: within,
      };
    });
  const chooseMethod = (method: TravelMethod) =>
    merge({
      travel_method: method,
      travel_days_required: method !== "none",
      travel_costs: defaultSharedCosts(method),
      crew_travel_costs: travelEntries(method, s.splitter_start_location),
    });
  const { travelTotal, sharedTotal } = travelTotals(s);

  return (
    <Card className="flex flex-col gap-3 p-4">
      <h2 className="font-semibold">Step 3: Travel Requirements</h2>
      <div className="flex items-center gap-2">
        Are travel days required?
        <Button
          size="sm"
          variant={s.travel_days_required ? "default" : "outline"}
          onClick={() => merge({ travel_days_required: true })}
        >
          Yes
        </Button>
        <Button
          size="sm"
          variant={!s.travel_days_required ? "default" : "outline"}
          onClick={() =>
            merge({ travel_days_required: false, number_of_travel_days: 0 })
          }
        >
          No
        </Button>
      </div>
      {s.travel_days_required && (
        <NumberField
          label="Number of travel days"
          step="1"
          value={s.number_of_travel_days}
          onChange={(v) => merge({ number_of_travel_days: Math.trunc(v) })}
        />
      )}
      <h3 className="font-semibold">Accommodation</h3>
      <div className="grid grid-cols-3 gap-2">
        <NumberField
          label="Number of Rooms"
          value={s.accommodation_rooms}
          onChange={(v) => merge({ accommodation_rooms: v })}
        />
        <NumberField
          label="Rate per Room (£)"
          value={s.accommodation_rate}
          onChange={(v) => merge({ accommodation_rate: v })}
        />
        <NumberField
          label="Number of Nights"
          value={s.accommodation_nights}
          onChange={(v) => merge({ accommodation_nights: v })}
        />
      </div>
      {s.accommodation_rooms * s.accommodation_rate * s.accommodation_nights >
        0 && (
        <p className="text-sm">
          {s.accommodation_rooms} rooms × {gbp(s.accommodation_rate)} ×{" "}
          {s.accommodation_nights} nights ={" "}
          {gbp(
            s.accommodation_rooms *
              s.accommodation_rate *
              s.accommodation_nights,
          )}
        </p>
      )}
      <h3 className="font-semibold">Travel Method</h3>
      <div
        className="grid grid-cols-3 gap-2"
        role="radiogroup"
        aria-label="Travel Method"
      >
        {TRAVEL_METHODS.map((m) => (
          <button
            type="button"
            role="radio"
            aria-checked={s.travel_method === m.value}
            key={m.value}
            className={`rounded border p-2 text-left text-sm ${s.travel_method === m.value ? "border-primary" : ""}`}
            onClick={() => chooseMethod(m.value)}
          >
            <strong>{m.label}</strong>
            <div className="text-xs">{m.caption}</div>
          </button>
        ))}
      </div>
      {s.travel_method === "splitter" && (
        <div>
          <Label htmlFor="rb-start">Where is the van starting from?</Label>
          <Input
            id="rb-start"
            placeholder="e.g., London, Manchester"
            value={s.splitter_start_location}
            onChange={(e) =>
              merge({
                splitter_start_location: e.target.value,
                crew_travel_costs: travelEntries("splitter", e.target.value),
              })
            }
          />
          <p className="text-xs">
            Crew within ~1 hour will be picked up. Others will need separate
            travel (shown below).
          </p>
        </div>
      )}
      {s.travel_method !== "none" && s.crew_travel_costs.length > 0 && (
        <div className="flex flex-col gap-2">
          <h3 className="font-semibold">Individual Crew Travel</h3>
          <p className="text-xs">Set travel costs per crew member</p>
          {s.crew_travel_costs.map((t, i) => {
            const patch = (p: Partial<typeof t>) =>
              merge({
                crew_travel_costs: s.crew_travel_costs.map((x, k) =>
                  k === i ? { ...x, ...p } : x,
                ),
              });
            return (
              <div
                key={t.crew_id}
                className="grid grid-cols-5 items-end gap-2 text-sm"
              >
                <div>
                  <strong>{t.crew_name}</strong>
                  <div className="text-xs">{t.home_location}</div>
                  {s.travel_method === "splitter" &&
                    t.within_pickup_radius !== null && (
                      <span className="text-xs">
                        {t.within_pickup_radius
                          ? "Van Pickup"
                          : "Needs Own Travel"}
                      </span>
                    )}
                </div>
                <select
                  aria-label={`Method for ${t.crew_name}`}
                  className="border"
                  value={t.travel_method}
                  onChange={(e) => patch({ travel_method: e.target.value })}
                >
                  {CREW_TRAVEL_METHODS.map((m) => (
                    <option key={m.value} value={m.value}>
                      {m.label}
                    </option>
                  ))}
                </select>
                <Input
                  aria-label={`Cost (£) for ${t.crew_name}`}
                  type="number"
                  value={t.travel_cost}
                  onChange={(e) => patch({ travel_cost: num(e.target.value) })}
                />
                <Button
                  size="sm"
                  variant="outline"
                  title={`Apply £${t.travel_cost} to all crew with ${t.travel_method}`}
                  onClick={() =>
                    merge({
                      crew_travel_costs: s.crew_travel_costs.map((x) =>
                        x.travel_method === t.travel_method
                          ? { ...x, travel_cost: t.travel_cost }
                          : x,
                      ),
                    })
                  }
                >
                  Apply to All
                </Button>
                <Input
                  aria-label={`Note for ${t.crew_name}`}
                  placeholder="Note (e.g., Off-peak train, taxi from station)"
                  value={t.note}
                  onChange={(e) => patch({ note: e.target.value })}
                />
              </div>
            );
          })}
          <p className="text-sm">
            Total Individual Crew Travel: {gbp(travelTotal)}
          </p>
        </div>
      )}
      <h3 className="font-semibold">Shared Travel Costs</h3>
      <p className="text-xs">
        Costs shared by the group (transfers, vehicle hire, etc.)
      </p>
      {s.travel_costs.map((c, i) => (
        <div key={c.id} className="flex items-center gap-2">
          <Input
            aria-label="Shared cost description"
            value={c.description}
            onChange={(e) =>
              merge({
                travel_costs: s.travel_costs.map((x, k) =>
                  k === i ? { ...x, description: e.target.value } : x,
                ),
              })
            }
          />
          £
          <Input
            aria-label="Shared cost amount"
            type="number"
            value={c.amount}
            onChange={(e) =>
              merge({
                travel_costs: s.travel_costs.map((x, k) =>
                  k === i ? { ...x, amount: num(e.target.value) } : x,
                ),
              })
            }
          />
          <Button
            size="sm"
            variant="ghost"
            aria-label="Remove cost"
            onClick={() =>
              merge({
                travel_costs: s.travel_costs.filter((_, k) => k !== i),
              })
            }
          >
            ×
          </Button>
        </div>
      ))}
      <Button
        size="sm"
        variant="outline"
        onClick={() =>
          merge({
            travel_costs: [
              ...s.travel_costs,
              { id: String(Date.now()), description: "", amount: 0 },
            ],
          })
        }
      >
        Add Cost
      </Button>
      <div className="text-sm">
        <div>Individual Crew Travel: {gbp(travelTotal)}</div>
        <div>Shared Travel Costs: {gbp(sharedTotal)}</div>
        <div>Total All Travel Costs: {gbp(travelTotal + sharedTotal)}</div>
      </div>
    </Card>
  );
}
