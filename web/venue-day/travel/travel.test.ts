import { describe, expect, it } from "vitest";
import {
  TIME_ZONE_ABBREVIATIONS,
  arrivalFromDeparture,
  fillFromFlight,
  flightOutcome,
  guessZoneFromAddress,
  legLine,
  legTypeForVehicleKind,
  linkedScheduleItem,
  offeredZoneOfDate,
  sortLegs,
  type FlightFields,
} from "./legs";
import {
  copiedStayNights,
  distanceText,
  hiddenStaysForDate,
  hotelForDate,
  newStayNights,
  staysForDate,
  withExcluded,
} from "./stays";
import { legMinutes } from "./TravelInfo";
import { matchCanonicalVenue } from "./venueMatch";
import { arrivalAfter, legEndpoints, vehicleProfile } from "./routing";

describe("travel legs", () => {
  it("offers the 60 zone abbreviations, sorted", () => {
    expect(TIME_ZONE_ABBREVIATIONS).toHaveLength(60);
    expect(TIME_ZONE_ABBREVIATIONS).toContain("CST-CN");
    expect([...TIME_ZONE_ABBREVIATIONS].sort()).toEqual(
      TIME_ZONE_ABBREVIATIONS,
    );
  });

  it.each([
    ["Europe/London", "2026-06-01", "BST"],
    ["Europe/London", "2026-01-15", "GMT"],
    ["Europe/Berlin", "2026-07-01", "CEST"],
    ["America/New_York", "2026-01-15", "EST"],
    ["America/Los_Angeles", "2026-08-01", "PDT"],
    // China's "CST" is not the American one.
    ["Asia/Shanghai", "2026-06-01", "CST-CN"],
    // Ireland's summer "IST" is not India's: an abbreviation with that day's offset.
    ["Europe/Dublin", "2026-07-01", "BST"],
    ["Asia/Kathmandu", "2026-06-01", "NPT"],
    ["Australia/Sydney", "2026-01-10", "AEDT"],
    [null, "2026-06-01", null],
    ["Not/AZone", "2026-06-01", null],
  ])("offers %s on %s as %s", (zone, day, expected) => {
    expect(offeredZoneOfDate(zone, day)).toBe(expected);
  });

  it.each([
    ["10 Downing St, London", "GMT"],
    ["Manchester, UK", "GMT"],
    // "washington dc" is tested before the state of Washington
    ["1600 Pennsylvania Ave, Washington DC", "EST"],
    ["Seattle, Washington", "PST"],
    ["Zénith, Paris", "CET"],
    ["Rua X, Rio de Janeiro", "BRT"],
    ["Reykjavik, Iceland", null],
  ])("guesses the zone of %s", (address, zone) => {
    expect(guessZoneFromAddress(address)).toBe(zone);
  });

  it.each([
    ["10:00", "day_of", 90, "11:30", "day_of"],
    ["22:30", "day_of", 120, "00:30", "day_after"],
    ["23:00", "day_before", 180, "02:00", "day_of"],
    ["23:00", "day_after", 60, "00:00", "day_after"],
  ] as const)(
    "arrives after %s (%s) + %i min at %s (%s)",
    (dep, off, min, time, offset) => {
      expect(arrivalFromDeparture(dep, off, min)).toEqual({ time, offset });
    },
  );
  it("gives no arrival without a departure", () => {
    expect(arrivalFromDeparture("", "day_of", 60)).toBeNull();
  });

  it("sorts by departure day, then time; a missing day is the day of", () => {
    const legs = [
      { id: "a", departure_date_offset: "day_after", departure_time: "01:00" },
      { id: "b", departure_time: "09:00" },
      { id: "c", departure_date_offset: "day_of", departure_time: "07:00" },
      { id: "d", departure_date_offset: "day_before", departure_time: "23:00" },
    ];
    expect(sortLegs(legs).map((l) => l.id)).toEqual(["d", "c", "b", "a"]);
  });

  it("mirrors a leg in a travel schedule item", () => {
    expect(
      linkedScheduleItem({
        id: "l",
        travel_type: "car",
        origin_name: "Hotel",
        departure_time: "10:00",
        arrival_time: "12:30",
        estimated_duration_minutes: 150,
        visibility_mode: "selected_users",
        visible_user_ids: ["u1"],
      }),
    ).toMatchObject({
      title: "Drive: Hotel → Destination",
      start_time: "10:00",
      end_time: "12:30",
      item_type: "travel",
      date_offset: "day_of",
      visible_user_ids: ["u1"],
    });
    expect(
      linkedScheduleItem({
        id: "x",
        travel_type: "other",
        arrival_time: "08:00",
      }),
    ).toMatchObject({
      title: "Travel: Origin → Destination",
      start_time: "08:00",
    });
  });

  it.each([
    ["van", "splitter_van"],
    ["box_truck", "gear_van"],
    ["artic", "gear_van"],
    ["coach", "bus"],
    ["car", "car"],
    ["hovercraft", "other"],
  ])("takes the leg type %s -> %s from a vehicle", (kind, type) => {
    expect(legTypeForVehicleKind(kind)).toBe(type);
  });

  const form: FlightFields = {
    airline_name: "",
    origin_name: "Typed origin",
    origin_address: "Typed address",
    destination_name: "",
    destination_address: "",
    departure_time: "",
    arrival_time: "",
    departure_timezone: "CET",
    arrival_timezone: "CET",
    estimated_duration_minutes: null,
    timezone_difference: null,
  };
  it("fills a flight, keeping fields the lookup leaves empty and unknown zones out", () => {
    const filled = fillFromFlight(form, {
      id: "",
      airline_name: "British Airways",
      arrival_airport: "JFK",
      arrival_city: "New York",
      arrival_country: "US",
      departure_timezone: "Europe/London",
      arrival_timezone: "EST",
      departure_time: "2026-05-01T09:35:00+01:00",
      arrival_time: "2026-05-01T12:40",
      duration_minutes: 485,
      timezone_difference: -5,
    });
    expect(filled).toEqual({
      ...form,
      airline_name: "British Airways",
      destination_name: "JFK",
      destination_address: "JFK - New York, US",
      arrival_timezone: "EST",
      departure_time: "09:35",
      arrival_time: "12:40",
      estimated_duration_minutes: 485,
      timezone_difference: -5,
    });
  });

  it.each([
    [{ status: "not_found" }, false, "Flight not found"],
    [{ status: "error", message: "Quota" }, false, "Quota"],
    [{ error: "Bad number" }, false, "Bad number"],
    [
      { status: "route_only" },
      true,
      "Times not available - please enter manually",
    ],
    [{ status: "scheduled" }, true, null],
  ])("reads the lookup answer %j", (answer, fill, message) => {
    expect(flightOutcome({ id: "", ...answer })).toEqual({ fill, message });
  });

  it.each([
    // Stated estimate wins.
    [{ estimated_duration_minutes: 95 }, 95],
    // London 09:00 -> New York 12:00 is 8 hours across five zones.
    [
      {
        departure_time: "09:00",
        arrival_time: "12:00",
        departure_timezone: "GMT",
        arrival_timezone: "EST",
      },
      480,
    ],
    // Sydney 22:00 -> Los Angeles 18:00 the same calendar day (crosses the date line).
    [
      {
        departure_time: "22:00",
        arrival_time: "18:00",
        departure_timezone: "AEST",
        arrival_timezone: "PST",
      },
      840,
    ],
    // Overnight in one zone: the arrival day counts.
    [
      {
        departure_time: "22:00",
        arrival_time: "06:00",
        departure_timezone: "CET",
        arrival_timezone: "CET",
        arrival_date_offset: "day_after",
      },
      480,
    ],
    [{ departure_time: "09:00" }, null],
  ])("gives the leg %j %s minutes", (leg, minutes) => {
    expect(legMinutes({ id: "l", ...leg })).toBe(minutes);
  });
});

describe("a leg in one line", () => {
  it.each([
    [
      {
        travel_type: "flight",
        origin_name: "LGW",
        destination_name: "DOH",
        departure_time: "09:10:00",
        arrival_time: "18:40",
      },
      "Flight: LGW → DOH · 09:10 – 18:40",
    ],
    [
      {
        travel_type: "car",
        origin_name: "Hotel",
        destination_name: "Venue",
        departure_time: "14:00",
      },
      "Drive: Hotel → Venue · 14:00",
    ],
    [{ travel_type: "other" }, "Travel: Origin → Destination"],
  ])("%o → %s", (leg, line) => {
    expect(legLine({ id: "l", ...leg })).toBe(line);
  });
});

describe("hotel stays", () => {
  const stay = {
    id: "s",
    venue_id: "may1",
    property_name: "Hotel Arts",
    address: "Carrer de la Marina 19",
    check_in_date: "2026-05-01",
    check_out_date: "2026-05-03",
  };
  it.each([
    ["may1", "2026-05-01", [false]],
    ["may2", "2026-05-02", [true]],
    ["may3", "2026-05-03", []],
  ])("shows a 1-3 May stay on %s as %j (inherited)", (id, day, expected) => {
    expect(staysForDate([stay], id, day).map((s) => s.inherited)).toEqual(
      expected,
    );
  });

  it("hides and unhides a stay on one date", () => {
    const hiddenOn2 = {
      ...stay,
      excluded_dates: withExcluded(stay, "2026-05-02", true),
    };
    expect(staysForDate([hiddenOn2], "may2", "2026-05-02")).toEqual([]);
    expect(hiddenStaysForDate([hiddenOn2], "may2", "2026-05-02")).toEqual([
      hiddenOn2,
    ]);
    // Still shown where it is not hidden; unhiding removes only that date.
    expect(staysForDate([hiddenOn2], "may1", "2026-05-01")).toHaveLength(1);
    const both = withExcluded({ ...hiddenOn2 }, "2026-05-01", true);
    expect(both).toBe("2026-05-02,2026-05-01");
    expect(
      withExcluded({ ...stay, excluded_dates: both }, "2026-05-02", false),
    ).toBe("2026-05-01");
    // A list stored as JSON counts the same as the text form.
    expect(
      staysForDate(
        [{ ...stay, excluded_dates: ["2026-05-02"] }],
        "may2",
        "2026-05-02",
      ),
    ).toEqual([]);
  });

  it("copies a 1-3 May stay to 5 and 7 May as stays of those dates, not of 1 May", () => {
    const copies = ["may5", "may7"].map((id, i) => ({
      ...stay,
      id: `c${i}`,
      venue_id: id,
      ...copiedStayNights(stay, i === 0 ? "2026-05-05" : "2026-05-07"),
    }));
    expect(copies.map((c) => [c.check_in_date, c.check_out_date])).toEqual([
      ["2026-05-05", "2026-05-07"],
      ["2026-05-07", "2026-05-09"],
    ]);
    const all = [stay, ...copies];
    const on = (id: string, day: string) =>
      staysForDate(all, id, day).map((s) => [s.stay.id, s.inherited]);
    expect(on("may1", "2026-05-01")).toEqual([["s", false]]);
    expect(on("may5", "2026-05-05")).toEqual([["c0", false]]);
    expect(on("may6", "2026-05-06")).toEqual([["c0", true]]);
    expect(on("may7", "2026-05-07")).toEqual([["c1", false]]);
  });

  it.each([
    ["no dates", {}, "2026-05-05", [null, null]],
    [
      "a check-in only",
      { check_in_date: "2026-05-01" },
      "2026-05-05",
      ["2026-05-05", null],
    ],
    [
      "a night across a month end",
      { check_in_date: "2026-05-01", check_out_date: "2026-05-02" },
      "2026-05-31",
      ["2026-05-31", "2026-06-01"],
    ],
    [
      "a target date without a calendar day",
      { check_in_date: "2026-05-01", check_out_date: "2026-05-03" },
      "",
      ["2026-05-01", "2026-05-03"],
    ],
  ])("copies a stay with %s", (_name, source, day, expected) => {
    const c = copiedStayNights(source, day);
    expect([c.check_in_date, c.check_out_date]).toEqual(expected);
  });

  it.each([
    ["2026-05-01", ["2026-05-01", "2026-05-02"]],
    ["2026-05-31", ["2026-05-31", "2026-06-01"]],
    ["2026-12-31", ["2026-12-31", "2027-01-01"]],
    ["2028-02-28", ["2028-02-28", "2028-02-29"]],
    // The last night before the clocks go forward is still one night.
    ["2026-03-28", ["2026-03-28", "2026-03-29"]],
    ["", ["", ""]],
  ])("starts a new stay entered on %s with one night", (day, expected) => {
    const n = newStayNights(day);
    expect([n.check_in_date, n.check_out_date]).toEqual(expected);
  });

  it("shows only the date's own stays when the date has no calendar day", () => {
    expect(staysForDate([stay], "may1", "")).toHaveLength(1);
    expect(staysForDate([stay], "may2", "")).toHaveLength(0);
  });

  it.each([
    [
      { walk: 10, drive: 4, km: 12.4 },
      "EUR",
      "12.4 km from venue · 10 min walk · 4 min drive",
    ],
    [
      { walk: null, drive: 20, km: 12.4 },
      "USD",
      "7.7 mi from venue · 20 min drive",
    ],
    [
      { walk: 16, drive: 60, km: 5 },
      undefined,
      "3.1 mi from venue · 1hr drive",
    ],
    [{ walk: 15, drive: 75, km: null }, "GBP", "15 min walk · 1hr 15m drive"],
  ])("writes the distance %j in %s", (route, currency, line) => {
    expect(distanceText(route, currency)).toBe(line);
  });

  it("finds the date's hotel for a leg: its own, then one covering it, then any", () => {
    const own = { ...stay, id: "own", venue_id: "may2", check_in_date: null };
    const noAddress = { ...stay, id: "blank", venue_id: "may2", address: " " };
    expect(hotelForDate([noAddress, stay, own], "may2", "2026-05-02")?.id).toBe(
      "own",
    );
    expect(hotelForDate([noAddress, stay], "may2", "2026-05-02")?.id).toBe("s");
    expect(hotelForDate([stay], "june", "2026-06-01")?.id).toBe("s");
    expect(hotelForDate([noAddress], "may2", "2026-05-02")).toBeNull();
  });
});

describe("shared venue matching", () => {
  const row = (name: string, city: string, extra = {}) => ({
    id: `${name}|${city}`,
    name,
    city,
    country: "GB",
    ...extra,
  });
  const date = (name: string, city: string, extra = {}) => ({
    id: "d",
    name,
    city,
    country: "GB",
    ...extra,
  });
  it.each([
    ["The Forum, London", "London", [row("Forum", "London")], "Forum|London"],
    [
      "O2 Academy Brixton",
      "London",
      [row("O2 Academy", "London")],
      "O2 Academy|London",
    ],
    [
      "London Palladium",
      "London",
      [row("Palladium", "London")],
      "Palladium|London",
    ],
    ["Paradiso", "Amsterdam", [row("Paradiso", "Amsterdam-Noord")], null],
    ["Leeds", "Leeds", [row("Leeds", "Leeds")], null],
    [
      "Roundhouse",
      "London",
      [row("Roundhouse", "London", { country: "FR" })],
      null,
    ],
    ["Roundhouse", "London", [row("Electric Ballroom", "London")], null],
  ])("matches %s in %s", (name, city, venues, id) => {
    expect(matchCanonicalVenue(date(name, city), venues)?.id ?? null).toBe(id);
  });
  it("matches by place id first and never matches a day off", () => {
    const venues = [
      row("Forum", "London"),
      row("Other", "Paris", { google_place_id: "P1" }),
    ];
    expect(
      matchCanonicalVenue(
        date("Forum", "London", { google_place_id: "P1" }),
        venues,
      )?.id,
    ).toBe("Other|Paris");
    expect(
      matchCanonicalVenue(
        date("Forum", "London", { day_type: "day_off" }),
        venues,
      ),
    ).toBeNull();
  });
});

describe("vehicle routing", () => {
  it.each([
    ["22:30", "day_of", 150, "01:00", "day_after"],
    ["22:30", "day_after", 150, "01:00", "day_after"],
    ["23:00", "day_before", 120, "01:00", "day_of"],
    ["09:00", "someday", 242, "13:02", "day_of"],
  ])(
    "arrives from %s (%s) after %i min at %s (%s)",
    (dep, off, min, time, offset) => {
      expect(arrivalAfter(dep, off, min)).toEqual({ time, offset });
    },
  );
  it("routes by coordinates before the address, and by the name when no address", () => {
    expect(
      legEndpoints({
        id: "l",
        origin_latitude: 51.5,
        origin_longitude: -0.1,
        origin_address: "",
        destination_name: " Roundhouse ",
      }),
    ).toEqual({
      origin: { lat: 51.5, lng: -0.1 },
      destination: { address: "Roundhouse" },
    });
    expect(legEndpoints({ id: "l", origin_latitude: 51.5 }).origin).toBeNull();
  });
  it("sends the snapshot's profile with missing measures as null", () => {
    expect(vehicleProfile({ id: "", height_m: 3.9, has_trailer: 1 })).toEqual({
      type: "van",
      height_m: 3.9,
      width_m: null,
      length_m: null,
      weight_t: null,
      axles: null,
      has_trailer: true,
    });
  });
});
