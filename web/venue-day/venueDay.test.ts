import { describe, expect, it } from "vitest";
import { exportFileName, guestCsv, guestFigures, parseCap } from "./guestList";
import { csvField, localFileName } from "../kit";
import { normalisePhoneForMessaging } from "./phone";
import {
  emptyScheduleForm,
  formatDuration,
  itemDuration,
  nowLine,
  sameRecord,
  sameRecords,
  scheduleRecord,
  sortSchedule,
} from "./schedule";
import {
  crossZoneMinutes,
  durationFromTitle,
  parseRouteAirports,
  resolveZone,
  zoneAbbreviation,
  zoneFromAbbreviation,
  zoneFromCity,
  resolveDayTypes,
} from "../places";
import { broadcastRequest } from "./broadcast";
import { type Row } from "./vocabulary";
import { isPreviousTour } from "./landing";
import { otherCoveredDate, toTourDate } from "./data";
import { pickDefaultDate, shiftedStay } from "./tourDates";

const item = (id: string, start: string, extra: Partial<Row> = {}): Row => ({
  id,
  start_time: start,
  ...extra,
});

describe("schedule", () => {
  it("sorts by date offset, then start text; no start sorts first", () => {
    const sorted = sortSchedule([
      item("a", "08:00"),
      item("b", "23:00", { date_offset: "day_before" }),
      item("c", "", {}),
      item("d", "01:00", { date_offset: "day_after" }),
      item("e", "07:00", { date_offset: "bogus" }),
    ]);
    expect(sorted.map((i) => i.id)).toEqual(["b", "c", "e", "a", "d"]);
  });

  it.each([
    [{ start_time: "23:30", end_time: "01:15", item_type: "travel" }, "1h 45m"],
    [{ start_time: "10:00", end_time: "10:45" }, "45 mins"],
    [{ start_time: "10:00", end_time: "12:00" }, "2h"],
    [
      {
        start_time: "10:00",
        end_time: "13:00",
        item_type: "travel",
        title: "LHR → JFK",
      },
      "8h",
    ],
    [
      {
        start_time: "10:00",
        end_time: "12:00",
        estimated_duration_minutes: 95,
      },
      "1h 35m",
    ],
    [
      {
        start_time: "10:00",
        end_time: "12:00",
        item_type: "travel",
        departure_timezone: "CET",
        arrival_timezone: "GMT",
      },
      "3h",
    ],
  ])("duration of %o is %s", (fields, text) => {
    const d = itemDuration({ id: "x", ...fields }, []);
    expect(d && formatDuration(d)).toBe(text);
  });

  it("takes a linked travel leg's duration, and shows none for equal start and end", () => {
    const leg = {
      id: "t",
      linked_schedule_item_id: "x",
      estimated_duration_minutes: 200,
    };
    expect(itemDuration(item("x", "09:00", { end_time: "10:00" }), [leg])).toBe(
      200,
    );
    expect(
      itemDuration(item("y", "09:00", { end_time: "09:00" }), []),
    ).toBeNull();
  });

  it.each([
    // now (minutes), expected states of 08:00, 12:00, day_before 23:00, and the progress
    [6 * 60, ["current", "upcoming", undefined], 0],
    [10 * 60, ["current", "upcoming", undefined], 0.5],
    [12 * 60 + 30, ["done", "current", undefined], 0.5],
    [14 * 60, ["done", "done", undefined], 0],
  ])("the now line at minute %i", (now, states, progress) => {
    const list = sortSchedule([
      item("a", "08:00"),
      item("b", "12:00"),
      item("c", "23:00", { date_offset: "day_before" }),
    ]);
    const line = nowLine(list, now);
    expect(["a", "b", "c"].map((id) => line.states.get(id))).toEqual(states);
    expect(line.progress).toBeCloseTo(progress);
  });

  it("writes a cleared end time as null when editing, and omits it when adding", () => {
    const form = {
      ...emptyScheduleForm(),
      title: "Doors",
      start_time: "19:00",
    };
    expect(scheduleRecord(form, "t", "v", true).end_time).toBeNull();
    expect("end_time" in scheduleRecord(form, "t", "v", false)).toBe(false);
    const travel = { ...form, item_type: "travel", hours: "0", minutes: "0" };
    expect(
      scheduleRecord(travel, "t", "v", false).estimated_duration_minutes,
    ).toBeNull();
    const timed = { ...form, item_type: "travel", hours: "2", minutes: "" };
    expect(
      scheduleRecord(timed, "t", "v", false).estimated_duration_minutes,
    ).toBe(120);
  });
});

describe("a row drawn again only when its record changed", () => {
  const row: Row = {
    id: "i1",
    title: "Doors",
    start_time: "19:00",
    end_time: null,
    visible_to: ["u1", "u2"],
    meta: { colour: "red" },
  };
  it.each([
    ["a fresh read of the same values", { ...row }, true],
    [
      "nested values equal by content",
      { ...row, visible_to: ["u1", "u2"] },
      true,
    ],
    ["a changed title", { ...row, title: "Doors open" }, false],
    ["null becoming a time", { ...row, end_time: "20:00" }, false],
    ["a field gone", (({ end_time: _, ...r }) => r)(row), false],
    ["a field added", { ...row, notes: "x" }, false],
    [
      "undefined in place of a missing field",
      (({ end_time: _, ...r }) => ({ ...r, other: undefined }))(row),
      false,
    ],
    ["a nested list changed", { ...row, visible_to: ["u1"] }, false],
    ["a nested value changed", { ...row, meta: { colour: "blue" } }, false],
    ["an object in place of null", { ...row, end_time: {} }, false],
  ])("%s", (_, other, same) => {
    expect(sameRecord(row, other as Row)).toBe(same);
    expect(sameRecord(other as Row, row)).toBe(same);
  });
  it("compares lists record by record, in order", () => {
    const a = { ...row, id: "a" };
    const b = { ...row, id: "b" };
    expect(sameRecords([a, b], [{ ...a }, { ...b }])).toBe(true);
    expect(sameRecords([a, b], [b, a])).toBe(false);
    expect(sameRecords([a, b], [a])).toBe(false);
    expect(sameRecords([a], [{ ...a, title: "x" }])).toBe(false);
  });
});

describe("time zones", () => {
  it.each([
    ["10:00", "12:00", 0, 0, 0, 120],
    ["10:00", "12:00", 0, 0, 1, null],
    ["22:00", "06:00", 0, 0, 0, 480],
    ["22:00", "06:00", 0, 0, 1, 480],
    ["10:00", "13:00", 0, -5, 0, 480],
    ["bad", "13:00", 0, 0, 0, null],
  ])("crossZoneMinutes(%s, %s, %d, %d, %d) = %s", (s, e, d, a, x, want) => {
    expect(crossZoneMinutes(s, e, d, a, x)).toBe(want);
  });

  it("reads upper-case airport pairs only", () => {
    expect(parseRouteAirports("Flight DXB-LHR")).toEqual({
      dep: "DXB",
      arr: "LHR",
    });
    expect(parseRouteAirports("flight dxb-lhr")).toBeNull();
    expect(durationFromTitle("LHR to JFK", "10:00", "13:00")).toBe(480);
  });

  it.each([
    ["Europe/London", "2026-07-01T12:00:00Z", "BST"],
    ["Europe/London", "2026-01-15T12:00:00Z", "GMT"],
    ["Australia/Sydney", "2026-01-15T12:00:00Z", "AEDT"],
    ["Australia/Sydney", "2026-07-01T12:00:00Z", "AEST"],
    ["Pacific/Auckland", "2026-12-14T12:00:00Z", "NZDT"],
  ])("%s at %s is %s", (zone, at, abbr) => {
    expect(zoneAbbreviation(zone, new Date(at))).toBe(abbr);
  });

  it("maps CST in January back to Chicago and resolves zones without the cities data", () => {
    expect(zoneFromAbbreviation("cst", new Date("2026-01-15T12:00:00Z"))).toBe(
      "America/Chicago",
    );
    expect(zoneFromCity(null, "Nashville", "US")).toBe("America/Chicago");
    expect(zoneFromCity(null, "Springfield", "US")).toBeNull();
    expect(
      resolveZone(null, {
        venueCity: "Nowhere",
        venueCountry: "United Kingdom",
      }),
    ).toBeNull();
    expect(
      resolveZone(null, { venueCity: "Nowhere", venueCountry: "GB" }),
    ).toBe("Europe/London");
    expect(resolveZone(null, { accCity: "Tokyo", accCountry: "Japan" })).toBe(
      "Asia/Tokyo",
    );
  });
});

describe("guest list", () => {
  it("counts confirmed, seats and pending, with the cap defaulting to 10", () => {
    const g = (status: string, plus = 0): Row => ({
      id: status + plus,
      status,
      plus_ones: plus,
    });
    const entries = [
      g("confirmed"),
      g("collected", 2),
      g("pending"),
      g("declined", 1),
    ];
    expect(guestFigures(entries, null)).toEqual({
      confirmed: 2,
      seats: 7,
      pending: 1,
      cap: 10,
    });
    expect(guestFigures(entries, { id: "l", max_guests: 0 }).cap).toBe(10);
    expect(guestFigures(entries, { id: "l", max_guests: 3 }).cap).toBe(3);
  });

  it.each([
    ["5", 5],
    [" 12 ", 12],
    ["0", null],
    ["-1", null],
    ["2.5", null],
    ["abc", null],
  ])("cap %j gives %s", (text, want) => expect(parseCap(text)).toBe(want));

  it.each([
    ["=SUM(A1)", `"'=SUM(A1)"`],
    // A phone number in international form is written as typed: it cannot run anything.
    ["+44 7700 900123", `"+44 7700 900123"`],
    ["+44 (20) 7946-0958", `"+44 (20) 7946-0958"`],
    ["+44+HYPERLINK(1)", `"'+44+HYPERLINK(1)"`],
    ["\t=1+1", `"'\t=1+1"`],
    ["-2", `"'-2"`],
    ["@cmd", `"'@cmd"`],
    ['Say "hi"', `"Say ""hi"""`],
    ["plain", `"plain"`],
  ])("CSV cell %j is %s", (value, cell) =>
    expect(csvField(value, "always")).toBe(cell),
  );

  it("writes the CSV layout and file names", () => {
    const csv = guestCsv(
      [
        {
          id: "1",
          guest_name: "Ann",
          plus_ones: 1,
          status: "confirmed",
          notes: "<p>VIP</p><p>door</p>",
        },
        {
          id: "2",
          guest_name: "Tom O'Neil",
          status: "pending",
          contact_phone: "+44 1",
          notes:
            "<p>Side &amp; stage door&nbsp;&lt;left&gt;</p><p>&amp;lt; as typed &#x2014; ok</p>",
        },
      ],
      "now",
    );
    expect(csv.split("\n")).toEqual([
      "#,Name,+1s,Pass Type,Status,Payment,Email,Phone,Notes,Requested By",
      `"1","Ann","1","Guest List","Confirmed","Comp","","","VIP door",""`,
      `"2","Tom O'Neil","0","Guest List","Pending","Comp","","+44 1","Side & stage door <left> &lt; as typed — ok",""`,
      "",
      `,"Exported from Quelvar Suite - now"`,
    ]);
    expect(exportFileName("Spring '26", "Hall", "csv")).toBe(
      "Guest_List_Spring__26_Hall.csv",
    );
  });
});

describe("small rules", () => {
  it.each([
    ["07700 900123", "447700900123"],
    ["+1 (555) 123-4567", "15551234567"],
    ["0044 20 7946 0000", "442079460000"],
    ["12345", "4412345"],
    ["   ", null],
  ])("phone %j for messaging is %s", (phone, want) =>
    expect(normalisePhoneForMessaging(phone)).toBe(want),
  );

  it.each([
    ["Rider_v2_(final).pdf", "Rider_v2__final_.pdf"],
    [".", "file"],
    ["..", "file"],
    ["", "file"],
    ["../../etc/passwd", ".._.._etc_passwd"],
  ])("local file name of %j is %s", (name, want) =>
    expect(localFileName(name)).toBe(want),
  );

  it("builds a broadcast body from the message, else the date's name", () => {
    const tour = { id: "t", name: "Tour" };
    expect(
      broadcastRequest("  ", tour, {
        id: "d",
        name: "Roundhouse",
        date: "2026-01-01",
      }).body,
    ).toBe("Update · Roundhouse");
    expect(broadcastRequest("", { id: "t" }, null)).toMatchObject({
      title: "Tour update",
      body: "Tour update",
      data: { kind: "broadcast", venue_id: "", venue_date: "" },
    });
  });

  it("resolves day-type overrides: label only keeps colours; No colour is plain", () => {
    const types = resolveDayTypes([
      { id: "1", type_key: "show_day", label: "Gig" },
      {
        id: "2",
        type_key: "day_off",
        color_from: "#475569",
        color_to: "#64748B",
      },
    ]);
    expect(types[0]).toMatchObject({
      label: "Gig",
      gradient: "linear-gradient(135deg, #9A3412 0%, #EA580C 100%)",
    });
    expect(types[2].noColour).toBe(true);
  });

  it("splits current and previous tours a week after the end", () => {
    const now = new Date("2026-06-20T12:00:00");
    expect(isPreviousTour({ id: "a", end_date: "2026-06-14" }, now)).toBe(
      false,
    );
    expect(isPreviousTour({ id: "b", end_date: "2026-06-12" }, now)).toBe(true);
    expect(isPreviousTour({ id: "c" }, now)).toBe(false);
  });

  it("opens on today, else the next date, else the last; keeps stays covering another date", () => {
    const dates = ["2026-01-01", "2026-01-05", "2026-01-09"].map((date, i) =>
      toTourDate({ id: `d${i}`, tour_id: "t", date }),
    );
    expect(pickDefaultDate(dates, "2026-01-05")?.id).toBe("d1");
    expect(pickDefaultDate(dates, "2026-01-06")?.id).toBe("d2");
    expect(pickDefaultDate(dates, "2026-02-01")?.id).toBe("d2");
    const stay = {
      id: "s",
      check_in_date: "2026-01-05",
      check_out_date: "2026-01-10",
    };
    expect(otherCoveredDate(stay, "d1", dates)?.id).toBe("d2");
    expect(
      otherCoveredDate({ ...stay, excluded_dates: "2026-01-09" }, "d1", dates),
    ).toBeUndefined();
  });
});

describe("moving a show date", () => {
  it.each([
    // stay (in, out), move +3 from 2026-03-10 → expected (in, out)
    [
      ["2026-03-10", "2026-03-12"],
      ["2026-03-13", "2026-03-15"],
    ],
    [
      ["2026-03-08", "2026-03-10"],
      ["2026-03-11", "2026-03-13"],
    ],
    [["2026-03-01", "2026-03-05"], null],
  ])("a stay %j moves to %j", ([inDate, outDate], want) => {
    const moved = shiftedStay(
      { check_in_date: inDate, check_out_date: outDate },
      "2026-03-10",
      "2026-03-13",
    );
    expect(moved && [moved.check_in_date, moved.check_out_date]).toEqual(want);
  });
});
