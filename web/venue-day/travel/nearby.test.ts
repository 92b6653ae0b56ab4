import { describe, expect, it } from "vitest";
import {
  directionLinks,
  formatDistance,
  groupPlaces,
  isStale,
  pickPlace,
  weatherRange,
  wmoLabel,
  type NearbyPlace,
} from "./nearby";

const place = (p: Partial<NearbyPlace>): NearbyPlace => ({
  id: "x",
  name: "x",
  category: "coffee",
  source: "google",
  ...p,
});

describe("nearby places", () => {
  it("puts user places first, then the nearest, places without a distance last", () => {
    const groups = groupPlaces([
      place({ name: "far", distance_m: 300 }),
      place({ name: "unknown", distance_m: null }),
      place({ name: "mine", source: "user" }),
      place({ name: "near", distance_m: 120 }),
      place({ name: "elsewhere", category: "casino" }),
    ]);
    expect(groups.coffee.map((p) => p.name)).toEqual([
      "mine",
      "near",
      "far",
      "unknown",
    ]);
    expect(Object.values(groups).flat()).toHaveLength(4);
  });

  it.each([
    [950, "950m"],
    [999, "999m"],
    [1000, "1.0km"],
    [1250, "1.3km"],
  ])("shows %i m as %s", (m, shown) => expect(formatDistance(m)).toBe(shown));

  it("counts a list older than 14 days as stale", () => {
    const now = Date.parse("2026-06-30T12:00:00Z");
    expect(isStale("2026-06-16T11:00:00Z", now)).toBe(true);
    expect(isStale("2026-06-17T12:00:00Z", now)).toBe(false);
    expect(isStale(null, now)).toBe(false);
  });

  it("leads to a place by its point, else by its name and address", () => {
    const venue = { id: "v", latitude: 51.5, longitude: -0.1 };
    const at = directionLinks(
      place({ id: "G1", name: "Café", lat: 51.6, lng: -0.2 }),
      venue,
    );
    const google = new URL(at.google).searchParams;
    expect(Object.fromEntries(google)).toEqual({
      api: "1",
      destination: "51.6,-0.2",
      destination_place_id: "G1",
      origin: "51.5,-0.1",
    });
    expect(at.apple).toContain("daddr=51.6,-0.2&q=Caf%C3%A9&dirflg=d");
    expect(at.waze).toContain("ll=51.6,-0.2&navigate=yes");
    const named = directionLinks(
      place({ source: "user", name: "Late Café", address: "Corner" }),
      null,
    );
    expect(new URL(named.google).searchParams.get("destination")).toBe(
      "Late Café Corner",
    );
    expect(new URL(named.google).searchParams.has("destination_place_id")).toBe(
      false,
    );
    expect(named.waze).toBe("https://waze.com/ul?q=Late%20Caf%C3%A9%20Corner");
  });
});

describe("weather", () => {
  it.each([
    [null, "Unknown"],
    [0, "Clear"],
    [3, "Partly cloudy"],
    [48, "Fog"],
    [55, "Drizzle"],
    [65, "Rain"],
    [75, "Snow"],
    [81, "Showers"],
    [86, "Snow showers"],
    [99, "Thunderstorm"],
    [4, "Unknown"],
  ])("names code %s %s", (code, label) => expect(wmoLabel(code)).toBe(label));

  it("asks the archive only for a show before today, across a month's start", () => {
    const today = new Date(2026, 5, 10);
    expect(weatherRange("2026-06-01", today)).toEqual({
      start: "2026-05-31",
      end: "2026-06-01",
      archive: true,
    });
    expect(weatherRange("2026-06-10", today).archive).toBe(false);
  });

  it("prefers the result in the date's country", () => {
    const results = [
      { latitude: 48.85, longitude: 2.35, country_code: "FR" },
      { latitude: 33.66, longitude: -95.55, country_code: "US" },
    ];
    expect(pickPlace(results, "us").latitude).toBe(33.66);
    expect(pickPlace(results, "").latitude).toBe(48.85);
    expect(pickPlace(results, "DE").latitude).toBe(48.85);
  });
});
