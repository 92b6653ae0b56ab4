import { describe, expect, it } from "vitest";
import { countedLabel, routingCounts, routingTiles } from "./routing";

const labels: Record<string, string> = {
  show_day: "Show Day",
  travel_day: "Travel Day",
  day_off: "Day Off",
};
const labelOf = (k: string) => labels[k] ?? null;

describe("routing strip", () => {
  it("makes one tile per calendar date across a month end, named by income or day type", () => {
    const tiles = routingTiles(
      { start_date: "2026-03-30", end_date: "2026-04-02" },
      [
        { id: "d1", date: "2026-03-30", day_type: "show_day" },
        { id: "d2", date: "2026-03-31", day_type: "travel_day" },
        { id: "d3", date: "2026-04-01", day_type: "show_day" },
        { id: "d4", date: "2026-04-02", day_type: "mystery" },
      ],
      [
        {
          date: "2026-03-30",
          description: "Roundhouse",
          location: "London",
          country: "GB",
        },
      ],
      labelOf,
    );
    expect(
      tiles.map((t) => [t.date, t.number, t.dayType, t.title, t.subtitle]),
    ).toEqual([
      ["2026-03-30", 1, "show_day", "Roundhouse", "London, GB"],
      ["2026-03-31", 2, "travel_day", "Travel Day", ""],
      ["2026-04-01", 3, "show_day", "Show Day", "Location TBC"],
      ["2026-04-02", 4, "unassigned", "TBC", ""],
    ]);
    expect(routingCounts(tiles, labelOf).map((c) => c.text)).toEqual([
      "2 Show Days",
      "1 Travel Day",
      "1 Unassigned",
    ]);
  });

  it("counts ten dates without a day type as Unassigned, never Unassigneds", () => {
    const tiles = routingTiles(
      { start_date: "2026-06-01", end_date: "2026-06-12" },
      [
        { id: "a", date: "2026-06-01", day_type: "day_off" },
        { id: "b", date: "2026-06-02", day_type: "day_off" },
      ],
      [],
      labelOf,
    );
    expect(routingCounts(tiles, labelOf).map((c) => c.text)).toEqual([
      "2 Days Off",
      "10 Unassigned",
    ]);
  });

  it.each([
    [1, "Show Day", "1 Show Day"],
    [0, "Show Day", "0 Show Days"],
    [3, "Rehearsal Day", "3 Rehearsal Days"],
    [1, "Day Off", "1 Day Off"],
    [4, "Day Off", "4 Days Off"],
    [1, "Unassigned", "1 Unassigned"],
    [10, "Unassigned", "10 Unassigned"],
  ])("%i × %s reads %s", (n, label, text) => {
    expect(countedLabel(n, label)).toBe(text);
  });

  it.each([
    ["no start date", { end_date: "2026-04-02" }, 0],
    ["start date alone", { start_date: "2026-05-01" }, 1],
    [
      "end before start",
      { start_date: "2026-05-03", end_date: "2026-05-01" },
      1,
    ],
  ])("%s", (_name, tour, count) => {
    expect(routingTiles(tour, [], [], labelOf)).toHaveLength(count);
  });
});
