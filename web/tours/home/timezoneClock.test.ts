import { describe, expect, it } from "vitest";
import {
  clockRows,
  formatClockTime,
  msToNextMinute,
  resolveHomeZone,
  runtimeZone,
} from "../components/TimezoneClock";

// 2026-07-01 23:30:15 UTC: London is on summer time, Tokyo already on the next day.
const NOW = new Date(Date.UTC(2026, 6, 1, 23, 30, 15, 250));

describe("TimezoneClock", () => {
  it.each<
    [
      string,
      Parameters<typeof clockRows>[1],
      { label: string; time: string; abbr: string | null }[],
    ]
  >([
    [
      "local with abbreviation, home zone with its short name",
      { localIana: "Europe/London", localAbbr: "BST", homeIana: "Asia/Tokyo" },
      [
        { label: "Local", time: "00:30", abbr: "BST" },
        { label: "Home", time: "08:30", abbr: "GMT+9" },
      ],
    ],
    [
      "no abbreviation given for local",
      { localIana: "UTC", homeIana: "America/New_York" },
      [
        { label: "Local", time: "23:30", abbr: null },
        { label: "Home", time: "19:30", abbr: "GMT-4" },
      ],
    ],
    [
      "unknown local zone drops the local row",
      { localIana: "Mars/Olympus", homeIana: "UTC" },
      [{ label: "Home", time: "23:30", abbr: "UTC" }],
    ],
    [
      "neither zone usable shows nothing",
      { localIana: "Mars/Olympus", homeIana: "Venus/Base" },
      [],
    ],
  ])("%s", (_n, props, rows) => {
    expect(clockRows(NOW, props)).toEqual(rows);
  });

  it("home zone falls back to the runtime's zone, then UTC", () => {
    expect(resolveHomeZone("Asia/Tokyo")).toBe("Asia/Tokyo");
    expect(resolveHomeZone(null)).toBe(runtimeZone() ?? "UTC");
    expect(resolveHomeZone("")).toBe(runtimeZone() ?? "UTC");
  });

  it("writes 24-hour time with a leading zero", () => {
    expect(formatClockTime(new Date(Date.UTC(2026, 0, 1, 0, 5)), "UTC")).toBe(
      "00:05",
    );
    expect(formatClockTime(new Date(Date.UTC(2026, 0, 1, 13, 5)), "UTC")).toBe(
      "13:05",
    );
  });

  it("ticks at the next full minute", () => {
    expect(msToNextMinute(NOW)).toBe(60_000 - 15_250);
    expect(msToNextMinute(new Date(Date.UTC(2026, 0, 1, 0, 0, 0)))).toBe(
      60_000,
    );
  });
});
