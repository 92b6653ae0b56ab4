// A tour's fleet: snapshots of the artist's library vehicles taken when they join the tour, so
// that later edits of the library do not silently change the routes of a tour already planned;
// refreshing a snapshot and routing every leg still missing a route.
import { Bus, Car, Truck, type LucideIcon } from "lucide-react";
import { createLogger, messageOf } from "../../../data/logger";
import { vehicleKind, vehicleLabel } from "../../../tours";
import { repo } from "../../data";
import type { Row } from "../../vocabulary";
import {
  legEndpoints,
  routeLegVehicle,
  syncLegTimesFromRoutes,
} from "../routing";

const log = createLogger("vehicleRouting");

export { VEHICLE_TYPES, vehicleSummary } from "../../../tours";

/** The fields a fleet entry copies from its library vehicle, in this order. */
export const SNAPSHOT_FIELDS = [
  "name",
  "vehicle_reg",
  "vehicle_type",
  "height_m",
  "width_m",
  "length_m",
  "weight_t",
  "axles",
  "has_trailer",
  "default_avoid_tolls",
  "default_avoid_motorways",
  "default_avoid_ferries",
] as const;

/** The icon and short label of a vehicle kind; an unknown or missing kind reads as a van. */
export function getVehicleMeta(kind: unknown): {
  icon: LucideIcon;
  label: string;
} {
  const k = vehicleKind(kind);
  return {
    icon: k === "coach" ? Bus : k === "car" ? Car : Truck,
    label: vehicleLabel(k),
  };
}

export function makeVehicleSnapshot(vehicle: Row): Record<string, unknown> {
  const snapshot: Record<string, unknown> = {};
  for (const f of SNAPSHOT_FIELDS) snapshot[f] = vehicle[f] ?? null;
  snapshot.snapshotted_at = new Date().toISOString();
  snapshot.source_artist_vehicle_id = vehicle.id ?? null;
  return snapshot;
}

const same = (a: unknown, b: unknown) => {
  const x = a ?? null;
  const y = b ?? null;
  // A number may come back from a store as its text.
  return x === y || (x !== null && y !== null && String(x) === String(y));
};

/** Whether the library vehicle (when it still exists) differs from the entry's snapshot. */
export function snapshotIsStale(
  entry: Row,
  library: Row | null | undefined,
): boolean {
  if (!library) return false;
  const snapshot = (entry.snapshot ?? {}) as Record<string, unknown>;
  return SNAPSHOT_FIELDS.some((f) => !same(snapshot[f], library[f]));
}

/** "Avoids: tolls, ferries" for the defaults a snapshot sets, or "". */
export function vehicleAvoids(
  snapshot: Record<string, unknown> | null | undefined,
): string {
  const s = snapshot ?? {};
  const names = (["tolls", "motorways", "ferries"] as const).filter(
    (k) => s[`default_avoid_${k}`] === true,
  );
  return names.length ? `Avoids: ${names.join(", ")}` : "";
}

/** Takes a fresh snapshot from the library and routes again every leg that uses the entry. */
export async function refreshSnapshot(
  entry: Row,
): Promise<{ rerouted: number; total: number }> {
  const vehicle = await repo("ArtistVehicle").get(
    String(entry.artist_vehicle_id ?? ""),
  );
  if (!vehicle)
    throw new Error("Source vehicle no longer exists in artist library");
  await repo("TourFleet").update(String(entry.id), {
    snapshot: makeVehicleSnapshot(vehicle),
  });
  const rows = await repo("TravelLegVehicle").filter({
    tour_fleet_id: entry.id,
  });
  const routedLegs = new Set<string>();
  let rerouted = 0;
  await Promise.allSettled(
    rows.map(async (row) => {
      const leg = await repo("QuelvarTravelInfo").get(
        String(row.travel_info_id),
      );
      if (!leg) return;
      try {
        await routeLegVehicle({ legVehicleId: row.id, ...legEndpoints(leg) });
        rerouted += 1;
        routedLegs.add(leg.id);
      } catch (e) {
        log.warn("Vehicle not rerouted:", messageOf(e));
      }
    }),
  );
  for (const legId of routedLegs) await syncLegTimesFromRoutes(legId);
  return { rerouted, total: rows.length };
}

export interface RouteAllResult {
  attempted: number;
  routed: number;
  orphans: number;
  failures: string[];
}

/**
 * A read that found no row, as the backend and its client word it: the code PGRST116 comes in
 * the error's own field, beside a message that varies between backend versions.
 */
export function isNoRowError(e: unknown): boolean {
  const code = (e as { code?: unknown } | null)?.code;
  return /Cannot coerce|PGRST116|No rows/.test(
    `${messageOf(e)} ${typeof code === "string" ? code : ""}`,
  );
}

/** The reason a leg cannot be routed for want of an end, or null when it has both. */
export function missingEndReason(leg: Row): string | null {
  const { origin, destination } = legEndpoints(leg);
  const missing = [!origin && "origin", !destination && "destination"].filter(
    Boolean,
  );
  if (missing.length === 0) return null;
  const name = (v: unknown) => String(v ?? "").trim() || "(unnamed)";
  return `missing ${missing.join(" + ")} on "${name(leg.origin_name)}" → "${name(leg.destination_name)}"`;
}

/**
 * Routes every vehicle row of the tour's fleet that has no route yet, all at once. Rows whose leg
 * is gone are removed; every other failure is kept with its reason and the rest still run.
 */
export async function routeAllLegs(tourId: string): Promise<RouteAllResult> {
  const fleet = await repo("TourFleet").filter({ tour_id: tourId });
  const rows = (
    await Promise.all(
      fleet.map((f) =>
        repo("TravelLegVehicle").filter({ tour_fleet_id: f.id }),
      ),
    )
  )
    .flat()
    .filter((r) => !r.route_polyline);
  const result: RouteAllResult = {
    attempted: rows.length,
    routed: 0,
    orphans: 0,
    failures: [],
  };
  const routedLegs = new Set<string>();
  const removeOrphan = async (row: Row) => {
    try {
      await repo("TravelLegVehicle").delete(row.id);
      result.orphans += 1;
    } catch (e) {
      result.failures.push(`orphan cleanup failed: ${messageOf(e)}`);
    }
  };
  await Promise.all(
    rows.map(async (row) => {
      let leg: Row | null;
      try {
        leg = await repo("QuelvarTravelInfo").get(String(row.travel_info_id));
      } catch (e) {
        if (isNoRowError(e)) leg = null;
        else {
          result.failures.push(`travel_info lookup failed: ${messageOf(e)}`);
          return;
        }
      }
      if (!leg) return removeOrphan(row);
      const missing = missingEndReason(leg);
      if (missing) {
        result.failures.push(missing);
        return;
      }
      try {
        await routeLegVehicle({ legVehicleId: row.id, ...legEndpoints(leg) });
        result.routed += 1;
        routedLegs.add(leg.id);
      } catch (e) {
        result.failures.push(`HERE routing failed: ${messageOf(e)}`);
      }
    }),
  );
  for (const legId of routedLegs) await syncLegTimesFromRoutes(legId);
  for (const f of result.failures) log.warn("Route all:", f);
  return result;
}

export interface Notice {
  title: string;
  description?: string;
  variant?: "destructive";
}

/** The notice that reports a "Route all" run. */
export function routeAllNotice(r: RouteAllResult): Notice {
  if (r.attempted === 0 && r.orphans === 0)
    return { title: "All legs already have routes" };
  const parts = [
    r.routed > 0 ? `${r.routed} routed` : "",
    r.orphans > 0
      ? `${r.orphans} ${r.orphans === 1 ? "orphan removed" : "orphans removed"}`
      : "",
  ].filter(Boolean);
  if (r.failures.length === 0)
    return { title: parts.join(", ") || "Nothing to do" };
  return {
    title: parts.join(", ") || "No routes calculated",
    description: `${r.failures.length} still failing — first: ${r.failures[0] || "see console"}`,
    variant: "destructive",
  };
}
