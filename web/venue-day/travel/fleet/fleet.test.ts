import { describe, expect, it } from "vitest";
import {
  SNAPSHOT_FIELDS,
  getVehicleMeta,
  isNoRowError,
  makeVehicleSnapshot,
  missingEndReason,
  routeAllNotice,
  snapshotIsStale,
  vehicleAvoids,
  vehicleSummary,
  type RouteAllResult,
} from "./fleet";
import { routeDuration, warningLines } from "./RoutePanel";

const library = {
  id: "veh-1",
  artist_id: "a",
  name: "Big Box",
  vehicle_reg: "AB12 CDE",
  vehicle_type: "box_truck",
  height_m: 3.9,
  width_m: 2.5,
  length_m: 12,
  weight_t: 18,
  axles: 3,
  has_trailer: true,
  default_avoid_tolls: true,
  default_avoid_motorways: false,
  default_avoid_ferries: true,
  is_archived: false,
  notes: "not part of a snapshot",
};

describe("fleet snapshots", () => {
  it("copies exactly the snapshot fields, missing ones as null, and stamps its source", () => {
    const { vehicle_reg: _r, ...noReg } = library;
    void _r;
    const s = makeVehicleSnapshot(noReg);
    expect(Object.keys(s)).toEqual([
      ...SNAPSHOT_FIELDS,
      "snapshotted_at",
      "source_artist_vehicle_id",
    ]);
    expect(s.vehicle_reg).toBeNull();
    expect(s.height_m).toBe(3.9);
    expect(s.source_artist_vehicle_id).toBe("veh-1");
    expect(Date.now() - Date.parse(String(s.snapshotted_at))).toBeLessThan(
      5000,
    );
  });

  it.each([
    ["unchanged", {}, false],
    ["height edited", { height_m: 4.1 }, true],
    ["renamed", { name: "Bigger Box" }, true],
    ["a default avoid turned off", { default_avoid_ferries: false }, true],
    ["number read back as text", { height_m: "3.9" }, false],
    ["missing and null are equal", { vehicle_reg: undefined }, false],
    ["a field outside the snapshot", { notes: "changed" }, false],
  ])("library %s: stale is %s", (_name, change, stale) => {
    const entry = {
      id: "f1",
      snapshot: { ...makeVehicleSnapshot(library), vehicle_reg: null },
    };
    const edited = { ...library, vehicle_reg: null, ...change };
    expect(snapshotIsStale(entry, edited)).toBe(stale);
  });

  it("is never stale once the library vehicle is gone", () => {
    expect(snapshotIsStale({ id: "f", snapshot: { name: "x" } }, null)).toBe(
      false,
    );
  });
});

describe("fleet texts", () => {
  it.each([
    [library, "Box truck · 3.9m × 2.5m × 12m · 18t · 3 ax · + trailer"],
    [{ vehicle_type: "car" }, "Car"],
    [{ vehicle_type: "van", height_m: 2.6, width_m: 2 }, "Van"],
    [{ vehicle_type: "spaceship", weight_t: 3.5 }, "Van · 3.5t"],
  ])("summarises %o as %s", (v, text) => {
    expect(vehicleSummary(v)).toBe(text);
  });

  it.each([
    ["van", "Van", "Truck"],
    ["box_truck", "Box truck", "Truck"],
    ["artic", "Artic", "Truck"],
    ["coach", "Coach", "Bus"],
    ["car", "Car", "Car"],
    [undefined, "Van", "Truck"],
    ["tractor", "Van", "Truck"],
  ])("kind %s reads %s with the %s icon", (kind, label, icon) => {
    const meta = getVehicleMeta(kind);
    expect(meta.label).toBe(label);
    expect(meta.icon.displayName).toBe(icon);
  });

  it("names the avoided defaults, or nothing", () => {
    expect(vehicleAvoids(library)).toBe("Avoids: tolls, ferries");
    expect(vehicleAvoids({ default_avoid_motorways: true })).toBe(
      "Avoids: motorways",
    );
    expect(vehicleAvoids({})).toBe("");
    expect(vehicleAvoids(null)).toBe("");
  });
});

describe("route all", () => {
  it.each([
    [{ origin_name: "Leeds", destination_name: "York" }, null],
    [
      { origin_name: "Manchester", destination_address: "  " },
      'missing destination on "Manchester" → "(unnamed)"',
    ],
    [
      { destination_latitude: 53.9, destination_longitude: -1.08 },
      'missing origin on "(unnamed)" → "(unnamed)"',
    ],
    [{}, 'missing origin + destination on "(unnamed)" → "(unnamed)"'],
  ])("a leg %o is refused with %s", (leg, reason) => {
    expect(missingEndReason({ id: "l", ...leg })).toBe(reason);
  });

  it.each([
    [new Error("Cannot coerce the result to a single JSON object"), true],
    [
      {
        code: "PGRST116",
        message: "JSON object requested, multiple (or no) rows returned",
      },
      true,
    ],
    ["No rows found", true],
    [{ code: "42501", message: "permission denied for table x" }, false],
    [new Error("Failed to fetch"), false],
  ])("%o is a missing row: %s", (error, missing) => {
    expect(isNoRowError(error)).toBe(missing);
  });

  const run = (r: Partial<RouteAllResult>): RouteAllResult => ({
    attempted: 1,
    routed: 0,
    orphans: 0,
    failures: [],
    ...r,
  });
  it.each([
    [run({ attempted: 0 }), { title: "All legs already have routes" }],
    [run({ attempted: 3, routed: 3 }), { title: "3 routed" }],
    [run({ orphans: 1 }), { title: "1 orphan removed" }],
    [
      run({ attempted: 4, routed: 2, orphans: 2 }),
      { title: "2 routed, 2 orphans removed" },
    ],
    [
      run({ failures: ['missing destination on "A" → "(unnamed)"'] }),
      {
        title: "No routes calculated",
        description:
          '1 still failing — first: missing destination on "A" → "(unnamed)"',
        variant: "destructive",
      },
    ],
    [
      run({
        attempted: 3,
        routed: 1,
        failures: ["", "HERE routing failed: x"],
      }),
      {
        title: "1 routed",
        description: "2 still failing — first: see console",
        variant: "destructive",
      },
    ],
  ])("reports %o as %o", (result, notice) => {
    expect(routeAllNotice(result)).toEqual(notice);
  });
});

describe("route panel texts", () => {
  it.each([
    [14_520, "4h 2m"],
    [11_400, "3h 10m"],
    [2_700, "45m"],
    [3_629, "1h 0m"],
    [5_369, "1h 29m"],
  ])("%i seconds read %s", (seconds, text) => {
    expect(routeDuration(seconds)).toBe(text);
  });

  it.each([
    [
      {
        title: "Low bridge avoided",
        code: "lowBridge",
        severity: "info",
        details: [{ cause: "height 4.0 m" }],
      },
      "Low bridge avoided",
      ["height 4.0 m"],
    ],
    [
      {
        code: "violatedVehicleRestriction",
        severity: "critical",
        details: [{ type: "restriction" }, { maxHeight: 380 }],
      },
      "violatedVehicleRestriction · critical",
      ["restriction", '{"maxHeight":380}'],
    ],
    [{ title: "", details: null }, "Route warning", []],
  ])("lists warning %o as %s", (w, heading, details) => {
    expect(warningLines(w as never)).toEqual({ heading, details });
  });
});
