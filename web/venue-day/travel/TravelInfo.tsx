// The travel legs of a tour date: the cards, adding, editing (in `LegEditor`) and deleting them.
// Each saved leg with a time keeps one schedule item that mirrors it.
import { useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { Button, RichTextDisplay, StoredFileLink, useConfirm } from "../../kit";
import { createLogger } from "../../data/logger";
import { isManager, visibleByUser } from "../access";
import { repo, useDayList, useRefresh } from "../data";
import { useTourStays } from "./data";
import type { DayContext } from "../dayContext";
import { durationFromAbbreviations } from "../../places";
import type { Row } from "../vocabulary";
import type { Coordinates } from "../../maps/navigation";
import { legDuration, sortLegs } from "./legs";
import { legVehiclesKey, useFleet } from "./fleet/data";
import { RoutePanel } from "./fleet/RoutePanel";
import { NavigateButton } from "../../maps/NavigateButton";
import { CardActions, TravelSection } from "./TravelCard";
import { hm, text } from "./legForm";
import { LegEditor } from "./LegEditor";

const log = createLogger("QuelvarTravel");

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
              onDelete={() => remove(leg)}
            />
          )}
        </article>
      ))}
    </TravelSection>
  );
}
