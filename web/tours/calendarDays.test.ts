import { describe, expect, it } from "vitest";
import {
  addDays,
  daysBetween,
  eachDate,
  isCalendarDate,
  shiftYear,
} from "./calendarDays";

// These run under the machine's zone; the suite is also run with TZ=Europe/London and
// TZ=America/Los_Angeles, where local midnights are 23 or 25 hours apart around a clock change.
describe("calendar-date arithmetic", () => {
  it.each([
    // [label, start, end, count, first, last]
    [
      "spring change in Europe",
      "2025-03-28",
      "2025-04-02",
      6,
      "2025-03-28",
      "2025-04-02",
    ],
    [
      "autumn change in Europe",
      "2025-10-24",
      "2025-10-28",
      5,
      "2025-10-24",
      "2025-10-28",
    ],
    [
      "spring change in the US",
      "2025-03-08",
      "2025-03-10",
      3,
      "2025-03-08",
      "2025-03-10",
    ],
    [
      "autumn change in the US",
      "2025-11-01",
      "2025-11-03",
      3,
      "2025-11-01",
      "2025-11-03",
    ],
    [
      "leap day inside",
      "2024-02-27",
      "2024-03-01",
      4,
      "2024-02-27",
      "2024-03-01",
    ],
    ["year end", "2025-12-30", "2026-01-02", 4, "2025-12-30", "2026-01-02"],
    ["one day", "2025-06-01", "2025-06-01", 1, "2025-06-01", "2025-06-01"],
  ])("eachDate over %s", (_l, start, end, count, first, last) => {
    const days = eachDate(start, end);
    expect(days).toHaveLength(count);
    expect(days[0]).toBe(first);
    expect(days.at(-1)).toBe(last);
    expect(new Set(days).size).toBe(count);
    expect(daysBetween(start, end)).toBe(count - 1);
  });

  it("an end before the start gives no dates", () => {
    expect(eachDate("2025-06-02", "2025-06-01")).toEqual([]);
  });

  it.each([
    ["2025-03-30", "2025-03-31", 1],
    ["2025-03-31", "2025-03-30", -1],
    ["2025-01-01", "2026-01-01", 365],
    ["2024-01-01", "2025-01-01", 366],
    ["2025-03-01", "2025-11-30", 274],
  ])("daysBetween(%s, %s) = %i", (a, b, n) => {
    expect(daysBetween(a, b)).toBe(n);
    expect(addDays(a, n)).toBe(b);
  });

  it.each([
    ["2024-02-29", 1, "2025-02-28"],
    ["2024-02-29", 4, "2028-02-29"],
    ["2024-02-29", -1, "2023-02-28"],
    ["2025-03-30", 1, "2026-03-30"],
    ["2025-12-31", -3, "2022-12-31"],
    ["2025-06-15", 0, "2025-06-15"],
  ])("shiftYear(%s, %i) = %s", (date, n, out) => {
    expect(shiftYear(date, n)).toBe(out);
  });

  it.each([
    ["2025-02-29", false],
    ["2024-02-29", true],
    ["1900-02-29", false],
    ["2000-02-29", true],
    ["2025-13-01", false],
    ["2025-04-31", false],
    ["2025-4-01", false],
    ["", false],
    [null, false],
    ["0050-01-01", true],
  ])("isCalendarDate(%s) is %s", (value, ok) => {
    expect(isCalendarDate(value)).toBe(ok);
  });

  it("rejects malformed dates instead of guessing", () => {
    expect(() => eachDate("2025-02-30", "2025-03-02")).toThrow(RangeError);
    expect(() => shiftYear("tomorrow", 1)).toThrow(RangeError);
  });

  it("years below 100 are not mapped onto the 1900s", () => {
    expect(addDays("0050-12-31", 1)).toBe("0051-01-01");
  });
});
