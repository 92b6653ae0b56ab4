import { describe, expect, it } from "vitest";
import {
  dateQuery,
  legendFor,
  legTypes,
  sheetHeightAfter,
  tourShows,
} from "./tourMapModel";

const dates = [
  { id: "d3", date: "2026-06-03", day_type: "show_day" },
  { id: "d1", date: "2026-06-01", day_type: "" },
  { id: "d2", date: "2026-06-02", day_type: "travel_day" },
  { id: "d4", date: "2026-06-04", day_type: "show_day" },
  { id: "d5", date: "2026-06-05", day_type: "show_day" },
];

describe("tour map legs", () => {
  it("numbers the shows in date order and styles each leg by its strongest travel", () => {
    const { sorted, shows, number } = tourShows(dates);
    expect(shows.map((s) => s.id)).toEqual(["d1", "d3", "d4", "d5"]);
    expect(number.get("d4")).toBe(3);
    const types = legTypes(sorted, [
      // The travel day between shows 1 and 2 has a train and a flight: flight wins.
      { venue_id: "d2", travel_type: "train" },
      { venue_id: "d2", travel_type: "flight" },
      { venue_id: "d3", travel_type: "bus" },
      // Rows of the first show's own date belong to no leg.
      { venue_id: "d1", travel_type: "ferry" },
      // Equal priority: the earlier row stays.
      { venue_id: "d4", travel_type: "gear_van" },
      { venue_id: "d4", travel_type: "car" },
    ]);
    expect(types).toEqual(["flight", "gear_van", null]);
    expect(legendFor(types).map((r) => r.label)).toEqual([
      "Road",
      "Flight",
      "Unknown",
    ]);
  });

  it("counts a row without a type as other", () => {
    const { sorted } = tourShows(dates.slice(0, 2));
    expect(legTypes(sorted, [{ venue_id: "d3" }])).toEqual(["other"]);
  });
});

describe("tour map places and list", () => {
  it.each([
    [{ name: "TBC", city: "tbc", address: " 1 High St " }, "1 High St"],
    [{ name: "TBC", city: "tbc", country: "GB" }, "GB"],
    [{ name: "tbc", city: "" }, ""],
    [
      { name: "Roundhouse", city: "London", country: "GB" },
      "Roundhouse, London, GB",
    ],
  ])("looks %j up as %j", (d, q) => expect(dateQuery(d)).toBe(q));

  it("steps the list through its heights on taps and snaps after a drag", () => {
    let h = 45;
    const seen = [];
    for (let i = 0; i < 3; i += 1) seen.push((h = sheetHeightAfter(h, null)));
    expect(seen).toEqual([85, 10, 45]);
    expect(sheetHeightAfter(45, 70)).toBe(85);
    expect(sheetHeightAfter(45, 2)).toBe(10);
    expect(sheetHeightAfter(85, 30)).toBe(45);
  });
});
