import { afterAll, describe, expect, it, vi } from "vitest";
import { DAY_FORMAT, formatDate, parseLocalDate } from "./dates";

// Node re-reads TZ when it changes, so one run covers both sides of the date line.
const ZONES = ["Pacific/Auckland", "America/Los_Angeles"];
const original = process.env.TZ;
afterAll(() => {
  if (original === undefined) delete process.env.TZ;
  else process.env.TZ = original;
});

describe.each(ZONES)("date helpers in %s", (zone) => {
  it("reads calendar dates as local days and formats them back", () => {
    process.env.TZ = zone;
    expect(new Date(2025, 0, 1).getTimezoneOffset()).not.toBe(0); // the zone is really in effect
    for (const text of [
      "2025-01-01",
      "2024-02-29",
      "2025-03-30",
      "2025-11-02",
    ]) {
      const d = parseLocalDate(text)!;
      expect([
        d.getFullYear(),
        d.getMonth() + 1,
        d.getDate(),
        d.getHours(),
        d.getMinutes(),
      ]).toEqual([...text.split("-").map(Number), 0, 0]);
      expect(formatDate(text, "yyyy-MM-dd")).toBe(text);
    }
    expect(formatDate("2025-03-14")).toBe("Mar 14, 2025");
    // The day as users read it, on both sides of the date line.
    expect(
      ["2025-09-12", "2024-02-29", "2025-01-01"].map((t) =>
        formatDate(t, DAY_FORMAT),
      ),
    ).toEqual(["12 Sep 2025", "29 Feb 2024", "1 Jan 2025"]);
  });

  it("handles empty, invalid, date objects and other texts", () => {
    process.env.TZ = zone;
    const date = new Date(2025, 5, 7, 13, 30);
    expect(parseLocalDate(date)).toBe(date);
    expect(parseLocalDate("")).toBeNull();
    expect(parseLocalDate(null)).toBeNull();
    expect(parseLocalDate("2025-06-07T12:00:00Z")!.toISOString()).toBe(
      "2025-06-07T12:00:00.000Z",
    );
    expect(parseLocalDate("2025-6-7")!.getTime()).toBe(
      new Date("2025-6-7").getTime(),
    );
    const cases: [Parameters<typeof formatDate>, string][] = [
      [[null], "—"],
      [[""], "—"],
      [[undefined, "yyyy", "n/a"], "n/a"],
      [["not a date"], "—"],
      [[date, "HH:mm d/M"], "13:30 7/6"],
      [["2025-06-07T00:00:00", "d MMM"], "7 Jun"],
    ];
    for (const [args, out] of cases) expect(formatDate(...args)).toBe(out);
  });

  it("logs a bad pattern and gives the fallback", () => {
    process.env.TZ = zone;
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    expect(formatDate("2025-01-01", "yyyy-MM-dd j", "?")).toBe("?");
    expect(warn).toHaveBeenCalledWith(
      "[dates] Date formatting error:",
      expect.any(Error),
      "2025-01-01",
    );
    warn.mockRestore();
  });
});
