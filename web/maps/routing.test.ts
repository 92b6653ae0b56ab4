import { afterEach, describe, expect, it, vi } from "vitest";
import { calculateRoute, fuelAndTolls } from "./routing";

afterEach(() => vi.unstubAllGlobals());

/** A place search and a road router answering from tables; every request is recorded. */
function services(
  places: Record<string, [number, number]>,
  metres: number,
  status = 200,
) {
  const asked: string[] = [];
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string) => {
      const u = new URL(url);
      asked.push(u.pathname + u.search);
      if (u.pathname === "/search") {
        const hit = places[u.searchParams.get("q")!];
        return Response.json(
          hit ? [{ lat: `${hit[0]}`, lon: `${hit[1]}` }] : [],
        );
      }
      return Response.json(
        {
          routes: [
            {
              distance: metres,
              geometry: {
                coordinates: [
                  [1, 2],
                  [3, 4],
                ],
              },
            },
          ],
        },
        { status },
      );
    }),
  );
  return asked;
}

describe("the tour route", () => {
  it("gives 18.9 litres and £15.00 of tolls for 100 miles", () => {
    const { litres, estimatedTollCost } = fuelAndTolls(100);
    expect(litres.toFixed(1)).toBe("18.9");
    expect(estimatedTollCost.toFixed(2)).toBe("15.00");
  });

  it("routes only pairs placed at both ends, stores what it found, and never searches a placeholder", async () => {
    const asked = services(
      { "Roundhouse, London, GB": [51.54, -0.15] },
      160_934,
    );
    const save = vi.fn().mockResolvedValue(undefined);
    const result = await calculateRoute(
      [
        {
          id: "c",
          date: "2026-06-03",
          city: "Leeds",
          latitude: 53.8,
          longitude: -1.57,
        },
        {
          id: "a",
          date: "2026-06-01",
          name: "Roundhouse",
          city: "London",
          country: "GB",
        },
        { id: "b", date: "2026-06-02", name: "TBC", city: "tbc" },
        {
          id: "d",
          date: "2026-06-04",
          city: "York",
          latitude: 53.96,
          longitude: -1.08,
        },
      ],
      save,
    );
    expect(save).toHaveBeenCalledExactlyOnceWith("a", {
      latitude: 51.54,
      longitude: -0.15,
    });
    // London → (TBC) → Leeds has no leg at all; Leeds → York is one leg of 100.0 miles.
    expect(result.legs.map((l) => [l.from, l.to, l.miles.toFixed(1)])).toEqual([
      ["Leeds", "York", "100.0"],
    ]);
    expect(result.legs[0].geometry).toEqual([
      [2, 1],
      [4, 3],
    ]);
    expect(result.totalMiles.toFixed(1)).toBe("100.0");
    expect(asked.filter((q) => q.startsWith("/search"))).toHaveLength(1);
    expect(asked).toContain(
      "/route/v1/driving/-1.57,53.8;-1.08,53.96?overview=full&geometries=geojson",
    );
  });

  it("fails the whole calculation when the router fails", async () => {
    services({}, 0, 500);
    await expect(
      calculateRoute(
        [
          { id: "a", date: "1", latitude: 1, longitude: 1 },
          { id: "b", date: "2", latitude: 2, longitude: 2 },
        ],
        vi.fn(),
      ),
    ).rejects.toThrow(/500/);
  });
});
