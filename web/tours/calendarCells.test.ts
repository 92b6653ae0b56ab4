import { describe, expect, it } from "vitest";
import {
  byDate,
  dayCell,
  entryLook,
  entryTitle,
  personalEntries,
  tourEntries,
  type CalendarEntry,
} from "./calendarEntries";

const artists = [{ id: "a1", name: "Larks" }];
const tours = [{ id: "t1", artist_id: "a1", name: "Spring", status: "active" }];
const show = (id: string, date: string) => ({
  id,
  tour_id: "t1",
  date,
  name: `Hall ${id}`,
});
const event = (id: string, day: string) => ({
  id,
  title: `Event ${id}`,
  all_day: true,
  starts_at: new Date(`${day}T00:00`).toISOString(),
  ends_at: null,
});

describe("a day of the month grid", () => {
  it("lists the day's personal events before its tour dates, each kind in its own order", () => {
    const entries = [
      ...tourEntries(artists, tours, [
        show("s1", "2031-05-03"),
        show("s2", "2031-05-03"),
      ]),
      ...personalEntries([
        event("p1", "2031-05-03"),
        event("p2", "2031-05-03"),
      ]),
      ...tourEntries(artists, tours, [show("s3", "2031-05-04")]),
    ];
    const days = byDate(entries);
    expect(days.get("2031-05-03")?.map((e) => e.id.slice(0, 2))).toEqual([
      "p1",
      "p2",
      "s1",
      "s2",
    ]);
    expect(days.get("2031-05-04")?.map((e) => e.id)).toEqual(["s3"]);
  });

  const five = Array.from(
    { length: 5 },
    (_, i) => ({ id: `e${i}` }) as CalendarEntry,
  );
  it.each([
    // entries, expanded, narrow → ids shown, toggle
    [5, false, false, 3, "+2 more"],
    [5, true, false, 5, "Show less"],
    [3, false, false, 3, null],
    [4, false, false, 3, "+1 more"],
    [5, false, true, 2, "+3"],
    [3, false, true, 2, "+1"],
    [3, true, true, 3, "Show less"],
    [2, false, true, 2, null],
    [0, false, true, 0, null],
  ])(
    "%i entries, expanded %s, narrow %s: %i shown, toggle %j",
    (n, expanded, narrow, shown, toggle) => {
      const cell = dayCell(five.slice(0, n), expanded, narrow);
      expect(cell.shown).toEqual(five.slice(0, shown));
      expect(cell.toggle).toBe(toggle);
    },
  );
});

describe("a tour date's entry in the month", () => {
  const entry = (dayType: string, dayTitle: string, city: string) =>
    ({ dayType, dayTitle, city }) as CalendarEntry;
  it.each([
    ["show_day", "Roundhouse", "London", "Roundhouse", true],
    ["show_day", "", "London", "London", true],
    ["show_day", "", "", "TBC", true],
    ["festival_day", "Glastonbury", "Pilton", "Glastonbury", true],
    ["travel_day", "TBC", "TBC", "Travel", false],
    ["travel_day", "", "Leeds", "Travel · Leeds", false],
    ["travel_day", "Ferry to Dublin", "", "Ferry to Dublin", false],
    ["day_off", "", "", "Day Off", false],
    ["rehearsal_day", " tbc ", "Bristol", "Rehearsal · Bristol", false],
  ])("%s %j in %j reads %j, solid %s", (type, title, city, shown, solid) => {
    const e = entry(type, title, city);
    expect(entryTitle(e)).toBe(shown);
    const look = entryLook(e, "#2563eb");
    expect(look.solid).toBe(solid);
    // Only a show fills its chip with the artist's own colour.
    expect(look.style.background === "#2563eb").toBe(solid);
  });
});
