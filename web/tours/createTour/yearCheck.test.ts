import { describe, expect, it } from "vitest";
import type { VenueDeal } from "../venueDeal";
import {
  shiftDate,
  shiftDealYears,
  validDatesOf,
  yearCheckTexts,
  yearOptions,
} from "./yearCheck";

describe("year check", () => {
  it.each([
    // [date, years, expected]
    ["2024-06-10", 1, "2025-06-10"],
    ["2025-01-31", -2, "2023-01-31"],
    ["2024-02-29", 1, "2025-02-28"],
    ["2024-02-29", 4, "2028-02-29"],
    ["2023-03-01", 1, "2024-03-01"],
    ["2024-06-10", 0, "2024-06-10"],
    ["TBC", 1, "TBC"],
    ["10/06/2024", 1, "10/06/2024"],
    ["", 1, ""],
  ])("%s moved by %i years is %s", (date, years, expected) => {
    expect(shiftDate(date, years)).toBe(expected);
  });

  it("shifts every deal by chosen − found and keeps the rest of each deal", () => {
    const deals: VenueDeal[] = [
      { id: "1", venue_name: "A", date: "2024-12-30", gross_fee: 5 },
      { id: "2", venue_name: "B", date: "2025-01-02" },
      { id: "3", venue_name: "C" },
    ];
    const found = Number(validDatesOf(deals)[0]!.slice(0, 4));
    const shifted = shiftDealYears(deals, 2026 - found);
    expect(shifted.map((d) => d.date)).toEqual([
      "2026-12-30",
      "2027-01-02",
      undefined,
    ]);
    expect(shifted[0]).toMatchObject({
      id: "1",
      venue_name: "A",
      gross_fee: 5,
    });
    expect(deals[0]!.date).toBe("2024-12-30"); // the input list is not changed
  });

  it("valid dates are sorted and malformed ones left out", () => {
    const deals: VenueDeal[] = [
      { date: "2025-03-02" },
      { date: "2025-02-30" },
      { date: "soon" },
      { date: "2024-11-20" },
      {},
    ];
    expect(validDatesOf(deals)).toEqual(["2024-11-20", "2025-03-02"]);
  });

  it.each([
    [
      2024,
      2026,
      "These dates are from 2024 — is that right?",
      "Some or all extracted dates fall in 2024. If the document didn't show a year, pick the correct one — every venue date will shift with it.",
    ],
    [
      2026,
      2026,
      "Confirm the tour year",
      "Confirm the tour year. Every venue date will be adjusted to match.",
    ],
    [
      2027,
      2026,
      "Confirm the tour year",
      "Confirm the tour year. Every venue date will be adjusted to match.",
    ],
  ])("found %i in %i", (found, current, title, text) => {
    expect(yearCheckTexts(found, current)).toEqual({ title, text });
  });

  it("offers current − 3 to current + 5, and a found year outside that range too", () => {
    expect(yearOptions(2026, 2025)).toEqual([
      2023, 2024, 2025, 2026, 2027, 2028, 2029, 2030, 2031,
    ]);
    expect(yearOptions(2026, 2019)).toEqual([
      2019, 2023, 2024, 2025, 2026, 2027, 2028, 2029, 2030, 2031,
    ]);
  });
});
