import { afterEach, describe, expect, it, vi } from "vitest";
import { decodeFlexiblePolyline } from "./flexiblePolyline";
import {
  addressVariants,
  clearGeocodeCache,
  geocodeAddress,
  geocodeIfMissing,
} from "./geocode";
import { curvedPath, travelModeStyle } from "./travelModes";
import { dayLegs, dayPlaces, dayRoutes } from "./dayMapModel";

const FRANKFURT = [
  [50.10228, 8.69821],
  [50.10201, 8.69567],
  [50.10063, 8.6915],
  [50.09878, 8.68752],
];

// The encoder of the published format, used only to build inputs the examples do not cover.
const ALPHABET =
  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
function encodeUnsigned(v: bigint): string {
  let out = "";
  while (v > 0x1fn) {
    out += ALPHABET[Number((v & 0x1fn) | 0x20n)];
    v >>= 5n;
  }
  return out + ALPHABET[Number(v)];
}
const zigzag = (v: bigint) => (v < 0n ? ((-v - 1n) << 1n) | 1n : v << 1n);
function encode(points: [number, number][], precision: number): string {
  let out = encodeUnsigned(1n) + encodeUnsigned(BigInt(precision));
  let last = [0n, 0n];
  for (const p of points) {
    const now = p.map((x) => BigInt(Math.round(x * 10 ** precision))) as [
      bigint,
      bigint,
    ];
    out += encodeUnsigned(zigzag(now[0] - last[0]));
    out += encodeUnsigned(zigzag(now[1] - last[1]));
    last = now;
  }
  return out;
}

describe("decodeFlexiblePolyline", () => {
  it.each([
    ["the published two-dimensional example", "BFoz5xJ67i1B1B7PzIhaxL7Y"],
    ["the published example with altitudes", "BlBoz5xJ67i1BU1B7PUzIhaUxL7YU"],
  ])("decodes %s", (_, text) => {
    const got = decodeFlexiblePolyline(text);
    expect(got).toHaveLength(4);
    got.forEach(([lat, lng], i) => {
      expect(lat).toBeCloseTo(FRANKFURT[i][0], 9);
      expect(lng).toBeCloseTo(FRANKFURT[i][1], 9);
    });
  });

  it("keeps precision for values beyond 32 bits", () => {
    const points: [number, number][] = [
      [50.123456789, 179.987654321],
      [-33.868820001, -151.209295999],
    ];
    const got = decodeFlexiblePolyline(encode(points, 9));
    got.forEach(([lat, lng], i) => {
      expect(lat).toBeCloseTo(points[i][0], 9);
      expect(lng).toBeCloseTo(points[i][1], 9);
    });
  });

  it.each([[""], [null], [42], [undefined]])(
    "gives no points for %j",
    (input) => expect(decodeFlexiblePolyline(input)).toEqual([]),
  );

  it("refuses a string cut inside a value", () => {
    expect(() => decodeFlexiblePolyline("BFoz5xJ67i1B1B7PzIhaxL7")).toThrow();
  });
});

describe("curvedPath and styles", () => {
  it("bends a flight into 41 points from end to end, off the straight line", () => {
    const a = { lat: 51.47, lng: -0.45 };
    const b = { lat: 40.64, lng: -73.78 };
    const path = curvedPath(a, b);
    expect(path).toHaveLength(41);
    expect(path[0]).toEqual(a);
    expect(path[40].lat).toBeCloseTo(b.lat, 10);
    expect(path[40].lng).toBeCloseTo(b.lng, 10);
    // The control point is (mid.lat − dLng·0.15, mid.lng + dLat·0.15); the curve's middle
    // lies halfway between it and the midpoint.
    expect(path[20].lat).toBeCloseTo(
      (a.lat + b.lat) / 2 + 73.33 * 0.15 * 0.5,
      6,
    );
  });

  it.each([
    ["flight", "#7C3AED", true, true],
    ["train", "#059669", false, false],
    ["gear_van", "#2563EB", false, false],
    ["hovercraft", "#94A3B8", true, false],
    [undefined, "#94A3B8", true, false],
    ["toString", "#94A3B8", true, false],
  ])("draws %s in %s", (type, color, dashed, curved) =>
    expect(travelModeStyle(type)).toMatchObject({ color, dashed, curved }),
  );
});

describe("geocodeAddress", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    clearGeocodeCache();
  });
  const answering = (hits: Record<string, { lat: string; lon: string }>) => {
    const asked: string[] = [];
    vi.stubGlobal(
      "fetch",
      vi.fn(async (url: string) => {
        const q = new URL(url).searchParams.get("q")!;
        asked.push(q);
        return new Response(JSON.stringify(hits[q] ? [hits[q]] : []), {
          status: 200,
        });
      }),
    );
    return asked;
  };

  it("tries the full address, then without its name, then with the number run cut, then its last two parts", () => {
    expect(addressVariants("Venue, 10, 20, Main Road")).toEqual([
      "Venue, 10, 20, Main Road",
      "10, 20, Main Road",
      "10, Main Road",
      "20, Main Road",
    ]);
    expect(addressVariants("Roundhouse")).toEqual(["Roundhouse"]);
    expect(addressVariants("Roundhouse, London")).toEqual([
      "Roundhouse, London",
      "London",
    ]);
  });

  it("takes the first variant that answers, and answers again from the cache however spaced", async () => {
    const asked = answering({ "20, Main Road": { lat: "1.5", lon: "2.5" } });
    expect(await geocodeAddress("Venue, 10, 20, Main Road")).toEqual({
      lat: 1.5,
      lng: 2.5,
    });
    expect(asked).toHaveLength(4);
    expect(await geocodeAddress("  venue,  10, 20, MAIN road ")).toEqual({
      lat: 1.5,
      lng: 2.5,
    });
    expect(asked).toHaveLength(4);
  });

  it("remembers a miss, never asks about a placeholder, and forgets a failed request", async () => {
    const asked = answering({ x: { lat: "nope", lon: "1" } });
    expect(await geocodeAddress("x")).toBeNull();
    expect(await geocodeAddress("X")).toBeNull();
    expect(await geocodeAddress(" TBC ")).toBeNull();
    expect(await geocodeAddress("")).toBeNull();
    expect(asked).toEqual(["x"]);

    vi.stubGlobal("fetch", vi.fn().mockRejectedValue(new TypeError("offline")));
    expect(await geocodeAddress("Somewhere")).toBeNull();
    const later = answering({ Somewhere: { lat: "3", lon: "4" } });
    expect(await geocodeAddress("Somewhere")).toEqual({ lat: 3, lng: 4 });
    expect(later).toEqual(["Somewhere"]);
  });

  it("writes coordinates back only for a record without them, ignoring the writer's failure", async () => {
    answering({ Hall: { lat: "5", lon: "6" } });
    const write = vi.fn().mockRejectedValue(new Error("offline"));
    await geocodeIfMissing({
      address: "Hall",
      latitude: 1,
      longitude: 2,
      onResolved: write,
    });
    expect(write).not.toHaveBeenCalled();
    await geocodeIfMissing({ address: "Hall", onResolved: write });
    expect(write).toHaveBeenCalledWith({ lat: 5, lng: 6 });
  });
});

describe("day map contents", () => {
  it("places the venue and hotels, leaving placeholders out of made-up addresses", () => {
    const date = { name: "TBC", city: "Leeds", country: "GB" };
    const places = dayPlaces(
      date,
      [],
      [
        { property_name: "Premier Inn", city: "Leeds" },
        { property_name: "", address: "" },
      ],
    );
    expect(places).toEqual([
      { kind: "venue", address: "Leeds, GB", label: "Leeds" },
      { kind: "hotel", address: "Premier Inn, Leeds", label: "Premier Inn" },
    ]);
    expect(
      dayPlaces(date, [{ address: "33 Queens Road" }], [])[0].address,
    ).toBe("33 Queens Road");
    expect(dayPlaces({ name: "tbc", city: "TBC" }, [], [])).toEqual([]);
  });

  it("keeps legs with both ends, labelled by name before address", () => {
    expect(
      dayLegs([
        { id: "a", origin_name: "LHR", destination_address: "JFK Airport" },
        { id: "b", origin_name: "LHR" },
      ]),
    ).toEqual([
      {
        id: "a",
        mode: "other",
        from: "LHR",
        to: "JFK Airport",
        fromLabel: "LHR",
        toLabel: "JFK Airport",
      },
    ]);
  });

  it("colours usable routes in turn and skips short or damaged ones", () => {
    const line = "BFoz5xJ67i1B1B7PzIhaxL7Y";
    const routes = dayRoutes([
      { travel_info_id: "a", route_polyline: line },
      { travel_info_id: "a", route_polyline: "BFoz5xJ67i1B" },
      { travel_info_id: "a", route_polyline: "B!" },
      { travel_info_id: "b", route_polyline: line },
    ]);
    expect(routes.map((r) => [r.legId, r.color])).toEqual([
      ["a", "#2563EB"],
      ["b", "#A855F7"],
    ]);
  });
});
