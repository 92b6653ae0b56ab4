import { describe, expect, it } from "vitest";
import {
  bookingsFromAnswer,
  forDates,
  groupBookingsByDate,
  showTime,
  stayDates,
} from "./bookings";
import type { Row } from "./model";

const b = (id: string, extra: Record<string, unknown>): Row => ({
  id,
  ...extra,
});

describe("bookings", () => {
  it("lists a booking under each of its dates, undated ones last, by time inside a date", () => {
    const groups = groupBookingsByDate([
      b("late", { booking_date: "2031-07-05", departure_time: "18:00" }),
      b("none", { booking_date: "" }),
      b("both", {
        booking_date: "2031-07-05,2031-07-06",
        departure_time: "08:15",
      }),
    ]);
    expect(groups.map((g) => [g.date, g.bookings.map((x) => x.id)])).toEqual([
      ["2031-07-05", ["both", "late"]],
      ["2031-07-06", ["both"]],
      ["unassigned", ["none"]],
    ]);
  });
  it.each([
    // chosen dates -> the groups exported, each with its bookings
    [["2031-07-05"], ["2031-07-05:both,late", "unassigned:none"]],
    [["2031-07-06"], ["2031-07-06:both", "unassigned:none"]],
    [
      ["2031-07-05", "2031-07-06"],
      ["2031-07-05:both,late", "2031-07-06:both", "unassigned:none"],
    ],
    [[], ["unassigned:none"]],
  ])("exports only the chosen dates' groups: %j", (chosen, groups) => {
    const list = [
      b("late", { booking_date: "2031-07-05", departure_time: "18:00" }),
      b("none", { booking_date: "" }),
      b("both", {
        booking_date: "2031-07-05,2031-07-06",
        departure_time: "08:15",
      }),
    ];
    expect(
      groupBookingsByDate(list, new Set(chosen)).map(
        (g) => `${g.date}:${g.bookings.map((x) => x.id).join(",")}`,
      ),
    ).toEqual(groups);
  });
  it("keeps undated bookings whatever dates are chosen", () => {
    const list = [
      b("a", { booking_date: "2031-07-05" }),
      b("u", {}),
      b("c", { booking_date: "2031-07-06" }),
    ];
    expect(forDates(list, new Set(["2031-07-06"])).map((x) => x.id)).toEqual([
      "u",
      "c",
    ]);
  });
  it.each([
    ["08:15", "08:15"],
    ["2031-07-05T17:40:00", "17:40"],
    ["soon", "soon"],
  ])("shows %s as %s", (v, shown) => expect(showTime(v)).toBe(shown));
  it("reads a fenced answer and fills the defaults", () => {
    const [one] = bookingsFromAnswer(
      '```json\n{"booking_type":"hotel","bookings":[{"property_name":"Zeta","check_in_date":"2031-07-06"}]}\n```',
      { file_url: "booking-docs/1-x.pdf", file_name: "x.pdf" },
    );
    expect(one).toMatchObject({
      booking_type: "hotel",
      booking_date: "2031-07-06",
      number_of_rooms: 1,
      transport_type: "transfer",
      passengers: [],
      file_url: "booking-docs/1-x.pdf",
    });
    expect(() =>
      bookingsFromAnswer('{"bookings":[]}', { file_url: null, file_name: "y" }),
    ).toThrow("No bookings found in document");
  });
});

describe("a hotel booking's stay on its card", () => {
  it.each([
    ["2031-07-05", "2031-07-07", "5 Jul 2031 → 7 Jul 2031"],
    ["", "2031-07-07", "→ 7 Jul 2031"],
    ["2031-12-31T00:00:00Z", null, "31 Dec 2031 →"],
    ["late May", "", "late May →"],
    [null, "", ""],
  ])("%j to %j reads %j", (from, to, shown) => {
    expect(stayDates(b("h", { check_in_date: from, check_out_date: to }))).toBe(
      shown,
    );
  });
});
