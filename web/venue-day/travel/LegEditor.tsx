// The editor of one travel leg: its type, vehicles or flight, both ends, the duration and the
// tail of notes, visibility and document. Saving keeps the leg's mirroring schedule item and
// routes its vehicles in the background.
import { useCallback, useState } from "react";
import { Button } from "../../kit";
import { createLogger } from "../../data/logger";
import { repo } from "../data";
import type { DayContext } from "../dayContext";
import type { Row } from "../vocabulary";
import {
  SELECT_SOMEONE,
  visibilityComplete,
} from "../components/VisibilitySelector";
import { ROAD_TYPES, fillFromFlight, offeredZoneOfDate } from "./legs";
import { keepLinkedScheduleItem } from "./data";
import { syncLegVehicles } from "./routing";
import { dayBefore, hotelForDate, stayCovering } from "./stays";
import { TravelDocumentUpload } from "./TravelDocumentUpload";
import { EditorTail } from "./TravelCard";
import { emptyLeg, formOfLeg, storedType, text, type LegForm } from "./legForm";
import { useLegEstimates, useVehicleChoice } from "./legEditorHooks";
import {
  DurationFields,
  Endpoint,
  FlightFields,
  VehicleFields,
} from "./LegFields";

const log = createLogger("QuelvarTravel");

const TYPE_BUTTONS: [string, string][] = [
  ["flight", "Plane"],
  ["train", "Train"],
  ["ferry", "Ferry"],
  ["road", "Road"],
  ["other", "Other"],
];

export function LegEditor({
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
  const set = useCallback(
    (p: Partial<LegForm>) => setForm((f) => ({ ...f, ...p })),
    [],
  );
  const isNew = !leg;
  const flight = form.travel_type === "flight";
  const {
    fleet,
    existing,
    chosen,
    toggleVehicle,
    clearVehicles,
    flags,
    setFlags,
  } = useVehicleChoice(ctx.tourId, leg, set);
  const road = chosen.length > 0 || ROAD_TYPES.includes(form.travel_type);
  const { calculate, calculating, routingHere } = useLegEstimates({
    ctx,
    form,
    set,
    isNew,
    venueKnown,
    venueAddress,
    dateZone,
    chosen,
    fleet,
    flags,
  });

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

  const pickType = (type: string) => {
    if (type !== "road") clearVehicles();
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
        <VehicleFields
          fleet={fleet}
          chosen={chosen}
          onToggle={toggleVehicle}
          flags={flags}
          setFlags={setFlags}
        />
      )}
      {flight && (
        <FlightFields
          form={form}
          set={set}
          date={ctx.date.date}
          onFound={(found) =>
            setForm((f) => ({
              ...fillFromFlight(f, found),
              manual_duration_override: true,
              manual_arrival_override: true,
            }))
          }
        />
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
        <DurationFields
          form={form}
          set={set}
          flight={flight}
          calculating={calculating}
          routingHere={routingHere}
          routed={chosen.length > 0}
          onCalculate={calculate}
        />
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
