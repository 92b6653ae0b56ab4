// The travel legs of a tour date: the cards, and the editor with its flight lookup, driving
// estimate, guessed zones and the arrival that follows the departure. Each saved leg with a time
// keeps one schedule item that mirrors it.
import { useEffect, useRef, useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import {
  Button,
  Input,
  Label,
  RichTextDisplay,
  StoredFileLink,
  useConfirm,
} from "../../kit";
import { edgeFunctions } from "../../sync";
import { createLogger } from "../../data/logger";
import { isManager, visibleByUser } from "../access";
import { repo, useDayList, useRefresh } from "../data";
import { keepLinkedScheduleItem, useTourStays } from "./data";
import type { DayContext } from "../dayContext";
import { durationFromAbbreviations } from "../../places";
import type { Row } from "../vocabulary";
import type { Coordinates } from "../../maps/navigation";
import {
  SELECT_SOMEONE,
  visibilityComplete,
  type Visibility,
} from "../components/VisibilitySelector";
import {
  ROAD_TYPES,
  TIME_ZONE_ABBREVIATIONS,
  arrivalFromDeparture,
  fillFromFlight,
  offeredZoneOfDate,
  flightOutcome,
  legDuration,
  legTypeForVehicleKind,
  sortLegs,
  type DayOffset,
  type FlightFields,
} from "./legs";
import { estimateDrive, guessTimeZone } from "./estimates";
import { routeVehicle, syncLegVehicles, type LegFlags } from "./routing";
import { legVehiclesKey, useFleet, useLegVehicles } from "./fleet/data";
import { VehicleIcon } from "./fleet/VehicleIcon";
import { RoutePanel, fleetKind, fleetName } from "./fleet/RoutePanel";
import { dayBefore, hotelForDate, stayCovering } from "./stays";
import { TravelDocumentUpload } from "./TravelDocumentUpload";
import { NavigateButton } from "../../maps/NavigateButton";
import {
  CardActions,
  EditorTail,
  LabelledInput,
  TravelSection,
} from "./TravelCard";

const log = createLogger("QuelvarTravel");

interface LegForm extends FlightFields, Visibility {
  travel_type: string;
  flight_number: string;
  booking_reference: string;
  departure_date_offset: DayOffset;
  arrival_date_offset: DayOffset;
  details: string;
  manual_duration_override: boolean;
  manual_arrival_override: boolean;
}

/** A new leg; both ends start in the given zone, the date's own when known. */
const emptyLeg = (zone = "CET"): LegForm => ({
  travel_type: "flight",
  flight_number: "",
  booking_reference: "",
  airline_name: "",
  origin_name: "",
  origin_address: "",
  destination_name: "",
  destination_address: "",
  departure_time: "",
  arrival_time: "",
  departure_date_offset: "day_of",
  arrival_date_offset: "day_of",
  departure_timezone: zone,
  arrival_timezone: zone,
  estimated_duration_minutes: null,
  timezone_difference: null,
  details: "",
  manual_duration_override: false,
  manual_arrival_override: false,
  visibility_mode: "everyone",
  visible_user_ids: [],
});

const text = (v: unknown) => (v === null || v === undefined ? "" : String(v));
const hm = (v: unknown) => text(v).slice(0, 5);

function formOfLeg(leg: Row): LegForm {
  const base = emptyLeg();
  const out: Record<string, unknown> = { ...base };
  for (const k of Object.keys(base)) {
    const v = leg[k];
    if (v !== null && v !== undefined) out[k] = v;
  }
  return {
    ...(out as unknown as LegForm),
    departure_time: hm(leg.departure_time),
    arrival_time: hm(leg.arrival_time),
    visible_user_ids: Array.isArray(leg.visible_user_ids)
      ? (leg.visible_user_ids as string[])
      : [],
    manual_arrival_override: !!leg.arrival_time,
    manual_duration_override: !!leg.manual_duration_override,
  };
}

const TYPE_BUTTONS: [string, string][] = [
  ["flight", "Plane"],
  ["train", "Train"],
  ["ferry", "Ferry"],
  ["road", "Road"],
  ["other", "Other"],
];
const OFFSETS: [DayOffset, string][] = [
  ["day_before", "Day Before"],
  ["day_of", "Day Of"],
  ["day_after", "Day After"],
];
const ICONS: Record<string, string> = {
  flight: "✈️",
  train: "🚆",
  ferry: "⛴️",
  bus: "🚌",
  splitter_van: "🚐",
  gear_van: "🚚",
  car: "🚗",
};

/** The minutes a leg takes: its estimate, else the clock times across the two zones. */
export function legMinutes(leg: Row): number | null {
  const own = Number(leg.estimated_duration_minutes);
  if (own > 0) return own;
  const rank = { day_before: -1, day_of: 0, day_after: 1 } as Record<
    string,
    number
  >;
  const extra =
    (rank[text(leg.arrival_date_offset)] ?? 0) -
    (rank[text(leg.departure_date_offset)] ?? 0);
  return durationFromAbbreviations(
    hm(leg.departure_time),
    hm(leg.arrival_time),
    text(leg.departure_timezone),
    text(leg.arrival_timezone),
    extra,
  );
}

function Endpoint({
  which,
  form,
  set,
  shortcuts,
}: {
  which: "origin" | "destination";
  form: LegForm;
  set: (p: Partial<LegForm>) => void;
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

/** "Road" without a vehicle is only a choice of the form; it is stored as "other". */
const storedType = (type: string) => (type === "road" ? "other" : type);

const NO_FLAGS: LegFlags = {
  avoid_tolls: false,
  avoid_motorways: false,
  avoid_ferries: false,
};

function LegEditor({
  ctx,
  leg,
  venueAddress,
  venueKnown,
  stays,
  onDone,
  onRouted,
}: {
  ctx: DayContext;
  leg: Row | null;
  venueAddress: { name: string; address: string | null };
  /** Whether the date's venue details have been read (so a missing address is truly missing). */
  venueKnown: boolean;
  stays: Row[];
  onDone: () => Promise<void>;
  onRouted: (legId: string) => Promise<void>;
}) {
  // The date's own zone is where a new leg starts and what a failed detection leaves.
  const dateZone = offeredZoneOfDate(ctx.zone, ctx.date.date);
  const [form, setForm] = useState<LegForm>(() =>
    leg ? formOfLeg(leg) : emptyLeg(dateZone ?? undefined),
  );
  const [flightNote, setFlightNote] = useState<string | null>(null);
  const [looking, setLooking] = useState(false);
  const [calculating, setCalculating] = useState(false);
  const set = (p: Partial<LegForm>) => setForm((f) => ({ ...f, ...p }));
  const isNew = !leg;
  const flight = form.travel_type === "flight";
  const fleet = useFleet(ctx.tourId).data ?? [];
  const existing = useLegVehicles(leg?.id ?? null);
  const [vehicleIds, setVehicleIds] = useState<string[] | null>(null);
  const [flags, setFlags] = useState<LegFlags>(NO_FLAGS);
  // An existing leg opens with its vehicles and the first one's flags.
  useEffect(() => {
    if (vehicleIds !== null || !existing.data) return;
    setVehicleIds(existing.data.map((v) => String(v.tour_fleet_id)));
    const first = existing.data[0];
    if (first)
      setFlags({
        avoid_tolls: !!first.avoid_tolls,
        avoid_motorways: !!first.avoid_motorways,
        avoid_ferries: !!first.avoid_ferries,
      });
  }, [existing.data, vehicleIds]);
  const chosen = vehicleIds ?? [];
  const road = chosen.length > 0 || ROAD_TYPES.includes(form.travel_type);
  const toggleVehicle = (id: string) => {
    const next = chosen.includes(id)
      ? chosen.filter((x) => x !== id)
      : [...chosen, id];
    if (chosen.length === 0 && next.length === 1) {
      const s = (fleet.find((f) => f.id === id)?.snapshot ?? {}) as Row;
      setFlags({
        avoid_tolls: !!s.default_avoid_tolls,
        avoid_motorways: !!s.default_avoid_motorways,
        avoid_ferries: !!s.default_avoid_ferries,
      });
    }
    setVehicleIds(next);
    const firstKind = fleetKind(fleet.find((f) => f.id === next[0]));
    set({
      travel_type: next.length > 0 ? legTypeForVehicleKind(firstKind) : "road",
    });
  };

  const hotel = hotelForDate(stays, ctx.venueId, ctx.date.date);
  const lastHotel = stayCovering(stays, dayBefore(ctx.date.date));
  const shortcut = (label: string, stay: Row | null) => ({
    label,
    name: text(stay?.property_name) || "Hotel",
    address: text(stay?.address) || null,
  });
  const venueShortcut = { label: "Venue", ...venueAddress };
  const originShortcuts = [venueShortcut, shortcut("Hotel", hotel)];
  if (lastHotel) originShortcuts.push(shortcut("Last Hotel", lastHotel));

  // A new leg starts in the zone of the date's venue.
  const opened = useRef(false);
  useEffect(() => {
    if (!isNew || !venueKnown || opened.current) return;
    opened.current = true;
    const where =
      venueAddress.address || ctx.date.raw.name || ctx.date.raw.city;
    void guessTimeZone(text(where)).then((guessed) => {
      const z = guessed ?? dateZone;
      if (z) set({ departure_timezone: z, arrival_timezone: z });
    });
  }, [isNew, venueKnown, venueAddress.address, ctx.date.raw, dateZone]);

  // Each address names its end's zone, a second after the last keystroke (new legs only).
  useEffect(() => {
    if (!isNew || !form.origin_address) return;
    const t = setTimeout(
      () =>
        void guessTimeZone(form.origin_address).then(
          (z) => z && set({ departure_timezone: z }),
        ),
      1000,
    );
    return () => clearTimeout(t);
  }, [isNew, form.origin_address]);
  useEffect(() => {
    if (!isNew || !form.destination_address) return;
    const t = setTimeout(
      () =>
        void guessTimeZone(form.destination_address).then(
          (z) => z && set({ arrival_timezone: z }),
        ),
      1000,
    );
    return () => clearTimeout(t);
  }, [isNew, form.destination_address]);

  const calculate = async () => {
    setCalculating(true);
    try {
      const minutes = await estimateDrive(
        form.origin_address,
        form.destination_address,
      );
      if (minutes !== null)
        set({
          estimated_duration_minutes: minutes,
          manual_duration_override: false,
        });
    } finally {
      setCalculating(false);
    }
  };
  // A new road, train or ferry leg without vehicles is estimated 800 ms after its addresses,
  // type or vehicles settle (taking the last vehicle off hands the estimate back here).
  const chosenKey = chosen.join(",");
  useEffect(() => {
    if (
      !isNew ||
      flight ||
      chosen.length > 0 ||
      form.manual_duration_override ||
      !form.origin_address.trim() ||
      !form.destination_address.trim()
    )
      return;
    const t = setTimeout(() => void calculate(), 800);
    return () => clearTimeout(t);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [
    isNew,
    form.origin_address,
    form.destination_address,
    form.travel_type,
    chosenKey,
  ]);

  // With vehicles, each is routed with its own profile 900 ms after the last change of the
  // endpoints, vehicles, flags or type, and the slowest sets the estimate; a newer change
  // cancels the pending run and a failure leaves the estimate as it was.
  const [routingHere, setRoutingHere] = useState(false);
  const originText = form.origin_address.trim() || form.origin_name.trim();
  const destinationText =
    form.destination_address.trim() || form.destination_name.trim();
  useEffect(() => {
    if (
      chosen.length === 0 ||
      !originText ||
      !destinationText ||
      form.manual_duration_override
    )
      return;
    let cancelled = false;
    const t = setTimeout(() => {
      setRoutingHere(true);
      void Promise.allSettled(
        chosen.map((id) =>
          routeVehicle({
            origin: { address: originText },
            destination: { address: destinationText },
            snapshot: fleet.find((f) => f.id === id)?.snapshot as Row,
            override: flags,
          }),
        ),
      )
        .then((results) => {
          const seconds = results.flatMap((r) =>
            r.status === "fulfilled" ? [Number(r.value.duration_sec)] : [],
          );
          for (const r of results)
            if (r.status === "rejected")
              log.warn("[vehicleRouting] Live estimate failed:", r.reason);
          if (cancelled || seconds.length === 0) return;
          set({
            estimated_duration_minutes: Math.round(Math.max(...seconds) / 60),
          });
        })
        .finally(() => !cancelled && setRoutingHere(false));
    }, 900);
    return () => {
      cancelled = true;
      clearTimeout(t);
      setRoutingHere(false);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [
    chosenKey,
    originText,
    destinationText,
    flags.avoid_tolls,
    flags.avoid_motorways,
    flags.avoid_ferries,
    form.travel_type,
    form.manual_duration_override,
  ]);

  // The arrival follows the departure and the estimate until it is typed.
  useEffect(() => {
    if (
      form.manual_arrival_override ||
      form.estimated_duration_minutes === null
    )
      return;
    const next = arrivalFromDeparture(
      form.departure_time,
      form.departure_date_offset,
      form.estimated_duration_minutes,
    );
    if (next)
      set({ arrival_time: next.time, arrival_date_offset: next.offset });
  }, [
    form.departure_time,
    form.departure_date_offset,
    form.estimated_duration_minutes,
    form.manual_arrival_override,
  ]);

  const lookup = async () => {
    setLooking(true);
    setFlightNote(null);
    try {
      const r = await edgeFunctions.lookupFlight({
        flight_number: form.flight_number.toUpperCase().replace(/\s+/g, ""),
        date: ctx.date.date,
      });
      if (r.error || !r.data) {
        setFlightNote(r.error?.message || "Flight lookup failed");
        return;
      }
      const found = r.data as Row;
      const outcome = flightOutcome(found);
      setFlightNote(outcome.message);
      if (!outcome.fill) return;
      setForm((f) => ({
        ...fillFromFlight(f, found),
        manual_duration_override: true,
        manual_arrival_override: true,
      }));
    } catch (e) {
      setFlightNote(
        (e instanceof Error && e.message) || "Failed to look up flight",
      );
    } finally {
      setLooking(false);
    }
  };

  const pickType = (type: string) => {
    if (type !== "road") {
      setVehicleIds([]);
      setFlags(NO_FLAGS);
    }
    set({
      travel_type:
        type === "road" && chosen.length > 0 ? form.travel_type : type,
    });
  };

  const save = async () => {
    if (!visibilityComplete(form)) {
      window.alert(SELECT_SOMEONE);
      return;
    }
    const {
      manual_arrival_override: _typed,
      travel_type,
      flight_number,
      booking_reference,
      ...rest
    } = form;
    void _typed;
    const record: Record<string, unknown> = {
      ...rest,
      tour_id: ctx.tourId,
      venue_id: ctx.venueId,
      date: ctx.date.date,
      travel_type: storedType(travel_type),
      flight_number: flight_number.trim().toUpperCase() || null,
      booking_reference: booking_reference.trim().toUpperCase() || null,
      departure_time: form.departure_time || null,
      arrival_time: form.arrival_time || null,
      visible_user_ids:
        form.visibility_mode === "selected_users" ? form.visible_user_ids : [],
      uploaded_by: ctx.user.id,
    };
    try {
      const saved = leg
        ? await repo("QuelvarTravelInfo").update(leg.id, record)
        : await repo("QuelvarTravelInfo").create(record);
      const full = { ...leg, ...saved, ...record, id: saved.id } as Row;
      await keepLinkedScheduleItem(full);
      // Vehicles are routed in the background: a routing failure never undoes the save.
      if (chosen.length > 0 || (existing.data ?? []).length > 0)
        void syncLegVehicles(full, chosen, flags)
          .catch((e) => log.warn("Vehicle routing failed:", e))
          .finally(() => void onRouted(saved.id));
      await onDone();
    } catch (e) {
      log.error("Error saving travel info:", e);
    }
  };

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
    <form
      aria-label="Travel Info"
      className="space-y-2 rounded border p-3 text-sm"
      onSubmit={(e) => {
        e.preventDefault();
        void save();
      }}
    >
      <div role="group" aria-label="Travel type" className="flex gap-1">
        {TYPE_BUTTONS.map(([type, label]) => (
          <Button
            key={type}
            type="button"
            size="sm"
            variant={
              (type === "road" ? road : form.travel_type === type)
                ? "default"
                : "outline"
            }
            aria-pressed={type === "road" ? road : form.travel_type === type}
            onClick={() => pickType(type)}
          >
            {label}
          </Button>
        ))}
      </div>
      {road && (
        <fieldset className="space-y-1 rounded border p-2">
          <legend className="font-medium">Vehicle</legend>
          {fleet.length === 0 && (
            <p className="text-slate-500">
              No vehicles on this tour yet. Open the Fleet pill at the top of
              the tour page to add them.
            </p>
          )}
          {fleet.map((f) => (
            <label key={f.id} className="mr-3 inline-flex items-center gap-1">
              <input
                type="checkbox"
                checked={chosen.includes(f.id)}
                onChange={() => toggleVehicle(f.id)}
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
                Low-bridge avoidance is automatic when the vehicle&apos;s height
                is set.
              </p>
            </div>
          )}
        </fieldset>
      )}
      {flight && (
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
              onClick={() => void lookup()}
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
      )}
      <Endpoint
        which="origin"
        form={form}
        set={set}
        shortcuts={originShortcuts}
      />
      <Endpoint
        which="destination"
        form={form}
        set={set}
        shortcuts={[venueShortcut, shortcut("Hotel", hotel)]}
      />
      {(!flight || form.estimated_duration_minutes !== null) && (
        <fieldset className="space-y-1 rounded border p-2">
          <legend className="font-medium">
            Estimated Duration{calculating ? " (calculating...)" : ""}
            {routingHere ? " (routing via HERE…)" : ""}
            {chosen.length > 0 && form.estimated_duration_minutes !== null && (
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
              onClick={() => void calculate()}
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
      )}
      <EditorTail
        notesLabel="Additional Details"
        notes={form.details}
        onNotes={(details) => set({ details })}
        notesPlaceholder="Enter additional details..."
        visibility={form}
        users={ctx.users}
        onVisibility={(v) => set(v)}
        editing={!!leg}
        onCancel={() => void onDone()}
      >
        <TravelDocumentUpload
          ctx={ctx}
          leg={leg}
          travelType={storedType(form.travel_type)}
          visibility={form}
          onSaved={onDone}
        />
      </EditorTail>
    </form>
  );
}

const offsetText = (o: unknown) => text(o || "day_of").replace(/_/g, " ");

function LegCard({
  leg,
  onDestinationLocated,
}: {
  leg: Row;
  onDestinationLocated: (c: Coordinates) => Promise<void>;
}) {
  const minutes = legMinutes(leg);
  const diff = Number(leg.timezone_difference);
  const destination =
    text(leg.destination_name) || text(leg.destination_address);
  return (
    <div className="space-y-1">
      <div className="font-medium">
        <span aria-hidden>{ICONS[text(leg.travel_type)] ?? "🧭"} </span>
        {leg.travel_type === "flight" &&
          `${text(leg.airline_name)} ${text(leg.flight_number)}`.trim()}
      </div>
      {leg.travel_type === "flight" && !!leg.booking_reference && (
        <div>Ref: {text(leg.booking_reference)}</div>
      )}
      <div>
        {text(leg.origin_name)} → {text(leg.destination_name)}
      </div>
      {!!leg.departure_time && (
        <div>
          Depart: {hm(leg.departure_time)} {text(leg.departure_timezone)} (
          {offsetText(leg.departure_date_offset)})
        </div>
      )}
      {!!leg.arrival_time && (
        <div>
          Arrive: {hm(leg.arrival_time)} {text(leg.arrival_timezone)} (
          {offsetText(leg.arrival_date_offset)})
        </div>
      )}
      {minutes !== null && (
        <div>
          Est. duration: {legDuration(minutes)}
          {Number.isFinite(diff) &&
          diff !== 0 &&
          leg.timezone_difference !== null
            ? ` (Time diff: ${diff > 0 ? "+" : ""}${diff}h)`
            : ""}
        </div>
      )}
      {!!leg.details && <RichTextDisplay content={text(leg.details)} />}
      {!!leg.file_url && (
        <StoredFileLink url={text(leg.file_url)} fileName={text(leg.file_name)}>
          📎 {text(leg.file_name)}
        </StoredFileLink>
      )}
      {!!destination && (
        <NavigateButton
          compact
          address={text(leg.destination_address) || destination}
          label={destination}
          title={`Navigate to ${destination}`}
          latitude={leg.destination_latitude}
          longitude={leg.destination_longitude}
          onCoordsResolved={onDestinationLocated}
        />
      )}
    </div>
  );
}

export function TravelInfo({ ctx }: { ctx: DayContext }) {
  const { tourId, venueId, user, permission } = ctx;
  const manager = isManager(permission);
  const confirm = useConfirm();
  const refresh = useRefresh();
  const legs = useDayList("QuelvarTravelInfo", tourId, venueId, { live: true });
  const details = useDayList("QuelvarVenueDetail", tourId, venueId);
  const stays = useTourStays(tourId);
  const [editing, setEditing] = useState<Row | "new" | null>(null);
  const shown = sortLegs(
    (legs.data ?? []).filter((l) => visibleByUser(l, user.id, permission)),
  );
  const detail = details.data?.[0];
  const venueAddress = {
    name: text(ctx.date.raw.name) || text(detail?.name) || "Venue",
    address: text(detail?.address) || null,
  };
  const qc = useQueryClient();
  const fleet = useFleet(tourId).data ?? [];
  const done = async () => {
    setEditing(null);
    await refresh("QuelvarTravelInfo");
    await refresh("QuelvarScheduleItem");
  };
  const routed = async (legId: string) => {
    await qc.invalidateQueries({ queryKey: legVehiclesKey(legId) });
    await refresh("QuelvarTravelInfo");
    await refresh("QuelvarScheduleItem");
  };
  const remove = async (leg: Row) => {
    const ok = await confirm({
      title: "Delete Travel Info",
      message: "Delete this travel info?",
      confirmText: "Delete",
      destructive: true,
    });
    if (!ok) return;
    const itemId = text(leg.linked_schedule_item_id);
    const alsoItem =
      !!itemId &&
      (await confirm({
        title: "Delete Schedule Item",
        message: "Also delete the linked schedule item?",
        confirmText: "Yes, Delete",
        cancelText: "No, Keep It",
      }));
    await repo("QuelvarTravelInfo").delete(leg.id);
    if (alsoItem)
      await repo("QuelvarScheduleItem")
        .delete(itemId)
        .catch((e) => log.warn("Linked schedule item not deleted:", e));
    await done();
  };

  return (
    <TravelSection title="Travel Info">
      {manager && !editing && (
        <Button size="sm" onClick={() => setEditing("new")}>
          Add Travel Info
        </Button>
      )}
      {editing && (
        <LegEditor
          ctx={ctx}
          leg={editing === "new" ? null : editing}
          venueAddress={venueAddress}
          venueKnown={details.isFetched}
          stays={stays.data ?? []}
          onDone={done}
          onRouted={routed}
        />
      )}
      {shown.length === 0 && (
        <p className="text-sm text-slate-500">No travel info yet</p>
      )}
      {shown.map((leg) => (
        <article
          key={leg.id}
          data-testid="travel-leg"
          className="rounded border p-2 text-sm"
        >
          <LegCard
            leg={leg}
            onDestinationLocated={async (c) => {
              await repo("QuelvarTravelInfo").update(leg.id, {
                destination_latitude: c.latitude,
                destination_longitude: c.longitude,
              });
              await refresh("QuelvarTravelInfo");
            }}
          />
          <RoutePanel leg={leg} fleet={fleet} />
          {manager && (
            <CardActions
              onEdit={() => setEditing(leg)}
              onDelete={() => void remove(leg)}
            />
          )}
        </article>
      ))}
    </TravelSection>
  );
}
