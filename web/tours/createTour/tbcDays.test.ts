import { describe, expect, it } from "vitest";
import { tbcDays } from "./tbcDays";

describe("TBC days of a tour without venues", () => {
  it.each([
    // [start, end, dates]
    ["2026-03-01", "2026-03-03", ["2026-03-01", "2026-03-02", "2026-03-03"]],
    ["2026-03-28", "2026-03-30", ["2026-03-28", "2026-03-29", "2026-03-30"]], // clocks go forward in Europe
    ["2026-10-24", "2026-10-26", ["2026-10-24", "2026-10-25", "2026-10-26"]], // and back
    ["2026-11-01", "2026-11-02", ["2026-11-01", "2026-11-02"]], // and in America
    ["2024-02-28", "2024-03-01", ["2024-02-28", "2024-02-29", "2024-03-01"]],
    ["2026-12-31", "2027-01-01", ["2026-12-31", "2027-01-01"]],
    ["2026-05-05", "", ["2026-05-05"]],
    ["2026-05-05", null, ["2026-05-05"]],
    ["2026-05-05", "2026-05-01", ["2026-05-05"]],
    ["", "2026-05-05", []],
    ["05/05/2026", "2026-05-06", []],
  ])("%s to %s", (start, end, dates) => {
    const days = tbcDays("t1", start, end, "DE");
    expect(days.map((d) => d.date)).toEqual(dates);
    for (const d of days) {
      expect(d).toEqual({
        tour_id: "t1",
        date: d.date,
        name: "TBC",
        city: "TBC",
        country: "DE",
        day_type: "show_day",
      });
    }
  });

  it("days without a home country get an empty country", () => {
    expect(tbcDays("t1", "2026-01-01", "2026-01-01", null)[0]!.country).toBe(
      "",
    );
  });

  it("whatever the machine's time zone, one day per calendar date", () => {
    const previous = process.env.TZ;
    try {
      for (const tz of [
        "Europe/London",
        "America/New_York",
        "Australia/Sydney",
        "Pacific/Apia",
      ]) {
        process.env.TZ = tz;
        expect(tbcDays("t", "2026-03-07", "2026-04-06", "").length, tz).toBe(
          31,
        );
      }
    } finally {
      process.env.TZ = previous;
    }
  });
});
