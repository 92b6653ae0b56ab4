// Per-vehicle road routing of travel legs: each fleet vehicle on a leg is routed with its own
// dimensions and avoidance, and the slowest one sets the leg's duration and arrival.
import { edgeFunctions } from "../../sync";
import { createLogger } from "../../data/logger";
import { repo } from "../data";
import type { Row } from "../vocabulary";
import type { DayOffset } from "./legs";

const log = createLogger("vehicleRouting");

export type Endpoint = { lat: number; lng: number } | { address: string };
export interface LegFlags {
  avoid_tolls: boolean;
  avoid_motorways: boolean;
  avoid_ferries: boolean;
}
export interface RouteResult {
  polyline: string;
  duration_sec: number;
  distance_m: number;
  warnings: unknown[];
}

const num = (v: unknown) =>
  v === null || v === undefined || v === "" || !Number.isFinite(Number(v))
    ? null
    : Number(v);

function endpoint(leg: Row, side: "origin" | "destination"): Endpoint | null {
  const lat = num(leg[`${side}_latitude`]);
  const lng = num(leg[`${side}_longitude`]);
  if (lat !== null && lng !== null) return { lat, lng };
  const address =
    String(leg[`${side}_address`] ?? "").trim() ||
    String(leg[`${side}_name`] ?? "").trim();
  return address ? { address } : null;
}

export const legEndpoints = (leg: Row) => ({
  origin: endpoint(leg, "origin"),
  destination: endpoint(leg, "destination"),
});

/** The routing profile of a fleet snapshot. */
export function vehicleProfile(snapshot: Row | null | undefined) {
  const s = snapshot ?? ({} as Row);
  return {
    type: String(s.vehicle_type || "van"),
    height_m: num(s.height_m),
    width_m: num(s.width_m),
    length_m: num(s.length_m),
    weight_t: num(s.weight_t),
    axles: num(s.axles),
    has_trailer: !!s.has_trailer,
  };
}

export async function routeVehicle({
  origin,
  destination,
  snapshot,
  override,
}: {
  origin: Endpoint | null;
  destination: Endpoint | null;
  snapshot: Row | null | undefined;
  override?: Partial<Record<keyof LegFlags, boolean | null>>;
}): Promise<RouteResult> {
  if (!origin || !destination)
    throw new Error("origin and destination required");
  const usable = (e: Endpoint) =>
    "lat" in e ? true : String(e.address ?? "").trim() !== "";
  if (!usable(origin) || !usable(destination))
    throw new Error(
      "Set an address or coordinates for both origin and destination",
    );
  const s = snapshot ?? ({} as Row);
  const pick = (own: boolean | null | undefined, fallback: unknown) =>
    own !== null && own !== undefined ? own : !!fallback;
  const r = await edgeFunctions.hereRoute({
    origin,
    destination,
    vehicle: vehicleProfile(s),
    avoidance: {
      tolls: pick(override?.avoid_tolls, s.default_avoid_tolls),
      motorways: pick(override?.avoid_motorways, s.default_avoid_motorways),
      ferries: pick(override?.avoid_ferries, s.default_avoid_ferries),
    },
  });
  if (r.error) throw new Error(r.error.message);
  const data = r.data as (RouteResult & { error?: string }) | null;
  if (!data || data.error) throw new Error(data?.error ?? "No route found");
  return data;
}

export async function routeLegVehicle({
  legVehicleId,
  origin,
  destination,
}: {
  legVehicleId: string;
  origin: Endpoint | null;
  destination: Endpoint | null;
}): Promise<RouteResult> {
  const row = await repo("TravelLegVehicle").get(legVehicleId);
  if (!row) throw new Error("travel_leg_vehicles row not found");
  const fleet = await repo("TourFleet").get(String(row.tour_fleet_id));
  if (!fleet) throw new Error("tour_fleet row not found");
  const result = await routeVehicle({
    origin,
    destination,
    snapshot: fleet.snapshot as Row,
    override: {
      avoid_tolls: row.avoid_tolls as boolean | null,
      avoid_motorways: row.avoid_motorways as boolean | null,
      avoid_ferries: row.avoid_ferries as boolean | null,
    },
  });
  await repo("TravelLegVehicle").update(legVehicleId, {
    route_polyline: result.polyline,
    route_duration_sec: result.duration_sec,
    route_distance_m: result.distance_m,
    route_warnings: result.warnings,
    route_fetched_at: new Date().toISOString(),
  });
  return result;
}

const OFFSETS: DayOffset[] = ["day_before", "day_of", "day_after"];

/** The arrival after `minutes` from a departure "HH:MM": clock time and day, clamped to the day after. */
export function arrivalAfter(
  departure: unknown,
  departureOffset: unknown,
  minutes: number,
): { time: string; offset: DayOffset } | null {
  const m = /^(\d{1,2}):(\d{2})/.exec(String(departure ?? ""));
  if (!m) return null;
  const total = Number(m[1]) * 60 + Number(m[2]) + minutes;
  const pad = (n: number) => String(n).padStart(2, "0");
  const clock = total % 1440;
  const shift = Math.floor(total / 1440);
  const from = OFFSETS.includes(departureOffset as DayOffset)
    ? (departureOffset as DayOffset)
    : "day_of";
  const offset =
    shift > 0 ? OFFSETS[Math.min(2, OFFSETS.indexOf(from) + shift)] : from;
  return { time: `${pad(Math.floor(clock / 60))}:${pad(clock % 60)}`, offset };
}

/** The slowest routed vehicle sets the leg's duration, arrival and schedule item end. */
export async function syncLegTimesFromRoutes(legId: string) {
  const leg = await repo("QuelvarTravelInfo").get(legId);
  if (!leg) return { changed: false };
  const seconds = (
    await repo("TravelLegVehicle").filter({ travel_info_id: legId })
  )
    .map((v) => Number(v.route_duration_sec))
    .filter((s) => s > 0);
  if (seconds.length === 0) return { changed: false };
  const minutes = Math.round(Math.max(...seconds) / 60);
  const arrival = arrivalAfter(
    leg.departure_time,
    leg.departure_date_offset || "day_of",
    minutes,
  );
  await repo("QuelvarTravelInfo").update(legId, {
    estimated_duration_minutes: minutes,
    ...(arrival
      ? { arrival_time: arrival.time, arrival_date_offset: arrival.offset }
      : {}),
  });
  const itemId = String(leg.linked_schedule_item_id ?? "");
  if (itemId)
    await repo("QuelvarScheduleItem")
      .update(itemId, {
        estimated_duration_minutes: minutes,
        end_time: arrival?.time ?? leg.arrival_time ?? null,
      })
      .catch((e) => log.warn("Schedule item not updated:", e));
  return { changed: true, minutes, arrivalTime: arrival?.time ?? null };
}

/** Brings a leg's vehicle rows in line with the editor's choice, then routes what needs it. */
export async function syncLegVehicles(
  leg: Row,
  fleetIds: string[],
  flags: LegFlags,
) {
  const rows = await repo("TravelLegVehicle").filter({
    travel_info_id: leg.id,
  });
  const added: string[] = [];
  for (const id of fleetIds)
    if (!rows.some((r) => r.tour_fleet_id === id))
      added.push(
        (
          await repo("TravelLegVehicle").create({
            travel_info_id: leg.id,
            tour_fleet_id: id,
            ...flags,
          })
        ).id,
      );
  const kept: Row[] = [];
  for (const r of rows) {
    if (!fleetIds.includes(String(r.tour_fleet_id))) {
      await repo("TravelLegVehicle").delete(r.id);
      continue;
    }
    const differs = (Object.keys(flags) as (keyof LegFlags)[]).some(
      (k) => !!r[k] !== flags[k],
    );
    if (differs) {
      await repo("TravelLegVehicle").update(r.id, {
        ...flags,
        route_polyline: null,
        route_duration_sec: null,
        route_distance_m: null,
        route_warnings: null,
        route_fetched_at: null,
      });
      kept.push({ ...r, route_polyline: null, route_duration_sec: null });
    } else kept.push(r);
  }
  const toRoute = [
    ...added,
    ...kept.filter((r) => !r.route_polyline).map((r) => r.id),
  ];
  const { origin, destination } = legEndpoints(leg);
  if (toRoute.length > 0) {
    if (!origin || !destination) return;
    await Promise.allSettled(
      toRoute.map((id) =>
        routeLegVehicle({ legVehicleId: id, origin, destination }).catch((e) =>
          log.warn("Vehicle not routed:", e),
        ),
      ),
    );
    await syncLegTimesFromRoutes(leg.id);
  } else if (kept.some((r) => Number(r.route_duration_sec) > 0))
    await syncLegTimesFromRoutes(leg.id);
}
