// The fieldsets of the travel-leg editor: each end of the leg, the vehicles, the flight and the
// estimated duration.
import { useState } from "react";
import { Button, Input, Label } from "../../kit";
import { edgeFunctions } from "../../sync";
import type { Row } from "../vocabulary";
import { TIME_ZONE_ABBREVIATIONS, flightOutcome, type DayOffset } from "./legs";
import type { LegFlags } from "./routing";
import { VehicleIcon } from "./fleet/VehicleIcon";
import { fleetKind, fleetName } from "./fleet/RoutePanel";
import { LabelledInput } from "./TravelCard";
import type { LegForm } from "./legForm";

const OFFSETS: [DayOffset, string][] = [
  ["day_before", "Day Before"],
  ["day_of", "Day Of"],
  ["day_after", "Day After"],
];

export type SetLeg = (p: Partial<LegForm>) => void;

export function Endpoint({
  which,
  form,
  set,
  shortcuts,
}: {
  which: "origin" | "destination";
  form: LegForm;
  set: SetLeg;
  shortcuts: { label: string; name: string; address: string | null }[];
}) {
  const dep = which === "origin";
  const title = dep ? "Origin" : "Destination";
  const timeKey = dep ? "departure_time" : "arrival_time";
  const offsetKey = dep ? "departure_date_offset" : "arrival_date_offset";
  const zoneKey = dep ? "departure_timezone" : "arrival_timezone";
  const id = (k: string) => `leg-${which}-${k}`;
  return (
    <fieldset className="space-y-1 rounded border p-2">
      <legend className="font-medium">{title}</legend>
      <div className="flex flex-wrap gap-1">
        {shortcuts.map((s) => (
          <Button
            key={s.label}
            type="button"
            size="sm"
            variant="outline"
            disabled={!s.address}
            title={
              s.address
                ? `Use: ${s.name}`
                : `No ${s.label.toLowerCase()} address available`
            }
            onClick={() =>
              set({
                [`${which}_name`]: s.name,
                [`${which}_address`]: s.address ?? "",
              } as Partial<LegForm>)
            }
          >
            {s.label}
          </Button>
        ))}
      </div>
      <LabelledInput
        id={id("name")}
        label={`${title} name`}
        value={form[`${which}_name`]}
        onValue={(v) => set({ [`${which}_name`]: v } as Partial<LegForm>)}
      />
      <LabelledInput
        id={id("address")}
        label={`${title} address`}
        value={form[`${which}_address`]}
        onValue={(v) => set({ [`${which}_address`]: v } as Partial<LegForm>)}
      />
      <div className="flex flex-wrap gap-2">
        <span>
          <Label htmlFor={id("time")}>
            {dep ? "Departure time" : "Arrival time"}
          </Label>
          <Input
            id={id("time")}
            type="time"
            value={form[timeKey]}
            onChange={(e) =>
              set(
                dep
                  ? { departure_time: e.target.value }
                  : {
                      arrival_time: e.target.value,
                      manual_arrival_override: true,
                    },
              )
            }
          />
        </span>
        <span>
          <Label htmlFor={id("offset")}>Day</Label>
          <select
            id={id("offset")}
            className="block rounded border p-1"
            value={form[offsetKey]}
            onChange={(e) =>
              set({ [offsetKey]: e.target.value } as Partial<LegForm>)
            }
          >
            {OFFSETS.map(([v, l]) => (
              <option key={v} value={v}>
                {l}
              </option>
            ))}
          </select>
        </span>
        <span>
          <Label htmlFor={id("zone")}>Time zone</Label>
          <select
            id={id("zone")}
            className="block rounded border p-1"
            value={form[zoneKey]}
            onChange={(e) =>
              set({ [zoneKey]: e.target.value } as Partial<LegForm>)
            }
          >
            {TIME_ZONE_ABBREVIATIONS.map((z) => (
              <option key={z}>{z}</option>
            ))}
          </select>
        </span>
      </div>
    </fieldset>
  );
}

/** The tour's vehicles to put on a road leg, and what the leg avoids once one is chosen. */
export function VehicleFields({
  fleet,
  chosen,
  onToggle,
  flags,
  setFlags,
}: {
  fleet: Row[];
  chosen: string[];
  onToggle: (id: string) => void;
  flags: LegFlags;
  setFlags: (f: (flags: LegFlags) => LegFlags) => void;
}) {
  return (
    <fieldset className="space-y-1 rounded border p-2">
      <legend className="font-medium">Vehicle</legend>
      {fleet.length === 0 && (
        <p className="text-slate-500">
          No vehicles on this tour yet. Open the Fleet pill at the top of the
          tour page to add them.
        </p>
      )}
      {fleet.map((f) => (
        <label key={f.id} className="mr-3 inline-flex items-center gap-1">
          <input
            type="checkbox"
            checked={chosen.includes(f.id)}
            onChange={() => onToggle(f.id)}
          />
          <VehicleIcon kind={fleetKind(f)} />
          {fleetName(f)}
        </label>
      ))}
      {chosen.length > 0 && (
        <div role="group" aria-label="Avoid on this leg">
          <span className="font-medium">Avoid on this leg: </span>
          {(
            [
              ["avoid_tolls", "Tolls"],
              ["avoid_motorways", "Motorways"],
              ["avoid_ferries", "Ferries"],
            ] as const
          ).map(([k, label]) => (
            <Button
              key={k}
              type="button"
              size="sm"
              variant={flags[k] ? "default" : "outline"}
              aria-pressed={flags[k]}
              onClick={() => setFlags((f) => ({ ...f, [k]: !f[k] }))}
            >
              {flags[k] ? "✓ " : ""}
              {label}
            </Button>
          ))}
          <p className="text-slate-500">
            Overrides the vehicle&apos;s library defaults for this leg only.
            Low-bridge avoidance is automatic when the vehicle&apos;s height is
            set.
          </p>
        </div>
      )}
    </fieldset>
  );
}

/**
 * A flight's number with its look-up (which fills the leg from the flight found), the booking
 * reference, and the airline and time difference the look-up brought.
 */
export function FlightFields({
  form,
  set,
  date,
  onFound,
}: {
  form: LegForm;
  set: SetLeg;
  date: string;
  onFound: (found: Row) => void;
}) {
  const [flightNote, setFlightNote] = useState<string | null>(null);
  const [looking, setLooking] = useState(false);
  const lookup = async () => {
    setLooking(true);
    setFlightNote(null);
    try {
      const r = await edgeFunctions.lookupFlight({
        flight_number: form.flight_number.toUpperCase().replace(/\s+/g, ""),
        date,
      });
      if (r.error || !r.data) {
        setFlightNote(r.error?.message || "Flight lookup failed");
        return;
      }
      const found = r.data as Row;
      const outcome = flightOutcome(found);
      setFlightNote(outcome.message);
      if (!outcome.fill) return;
      onFound(found);
    } catch (e) {
      setFlightNote(
        (e instanceof Error && e.message) || "Failed to look up flight",
      );
    } finally {
      setLooking(false);
    }
  };
  return (
    <fieldset className="space-y-1 rounded border p-2">
      <legend className="font-medium">Flight Details</legend>
      <Label htmlFor="leg-flight-number">Flight Number</Label>
      <div className="flex gap-1">
        <Input
          id="leg-flight-number"
          placeholder="e.g. BA123"
          value={form.flight_number}
          onChange={(e) => set({ flight_number: e.target.value })}
        />
        <Button
          type="button"
          size="sm"
          disabled={!form.flight_number.trim() || looking}
          onClick={() => lookup()}
        >
          {looking ? "Looking up..." : "Look up"}
        </Button>
      </div>
      {flightNote && (
        <p role="status" className="text-amber-700">
          {flightNote}
        </p>
      )}
      <LabelledInput
        id="leg-booking"
        label="Booking Reference"
        placeholder="e.g. ABC123"
        value={form.booking_reference}
        onValue={(v) => set({ booking_reference: v.toUpperCase() })}
      />
      {form.airline_name && <p>Airline: {form.airline_name}</p>}
      {form.timezone_difference !== null && (
        <p>
          Time difference: {form.timezone_difference >= 0 ? "+" : ""}
          {form.timezone_difference} hours
        </p>
      )}
    </fieldset>
  );
}

/** The leg's duration in hours and minutes, worked out by a drive estimate or typed. */
export function DurationFields({
  form,
  set,
  flight,
  calculating,
  routingHere,
  routed,
  onCalculate,
}: {
  form: LegForm;
  set: SetLeg;
  flight: boolean;
  calculating: boolean;
  routingHere: boolean;
  /** Whether vehicles route the leg (their slowest route sets the estimate). */
  routed: boolean;
  onCalculate: () => Promise<void>;
}) {
  const hours =
    form.estimated_duration_minutes === null
      ? ""
      : String(Math.floor(form.estimated_duration_minutes / 60));
  const minutes =
    form.estimated_duration_minutes === null
      ? ""
      : String(form.estimated_duration_minutes % 60);
  const typeDuration = (h: string, m: string) =>
    set({
      estimated_duration_minutes:
        Math.min(99, Math.max(0, Number(h) || 0)) * 60 +
        Math.min(59, Math.max(0, Number(m) || 0)),
      manual_duration_override: true,
    });
  return (
    <fieldset className="space-y-1 rounded border p-2">
      <legend className="font-medium">
        Estimated Duration{calculating ? " (calculating...)" : ""}
        {routingHere ? " (routing via HERE…)" : ""}
        {routed && form.estimated_duration_minutes !== null && (
          <span className="ml-2 rounded bg-sky-100 px-1 text-xs text-sky-800">
            HERE
          </span>
        )}
      </legend>
      {!flight && (
        <Button
          type="button"
          size="sm"
          variant="outline"
          title="Calculate duration via Google Maps"
          disabled={
            !form.origin_address.trim() ||
            !form.destination_address.trim() ||
            calculating
          }
          onClick={() => onCalculate()}
        >
          Calculate duration via Google Maps
        </Button>
      )}
      <div className="flex items-center gap-2">
        <Label htmlFor="leg-hours">Hours</Label>
        <Input
          id="leg-hours"
          type="number"
          min={0}
          max={99}
          className="w-20"
          value={hours}
          onChange={(e) => typeDuration(e.target.value, minutes)}
        />
        <Label htmlFor="leg-minutes">Minutes</Label>
        <Input
          id="leg-minutes"
          type="number"
          min={0}
          max={59}
          className="w-20"
          value={minutes}
          onChange={(e) => typeDuration(hours, e.target.value)}
        />
      </div>
      {form.estimated_duration_minutes === null && (
        <p className="text-slate-500">
          Click the button above to calculate driving time via Google Maps
        </p>
      )}
    </fieldset>
  );
}
