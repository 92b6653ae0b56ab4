// The rules of a travel leg that need no page: zones offered and guessed, the arrival that
// follows the departure, what a flight lookup fills, the schedule item that mirrors a leg, and
// how legs sort and show their duration.
import {
  TZ_ABBREVIATION_OFFSETS,
  minutesOfDay,
  zoneAbbreviation,
  zoneOffsetMinutes,
} from "../../places";
import type { Row } from "../vocabulary";

export const TIME_ZONE_ABBREVIATIONS = Object.keys(
  TZ_ABBREVIATION_OFFSETS,
).sort();

/** A zone from any automatic source is kept only when the form offers it. */
export const knownZone = (z: unknown): string | null =>
  typeof z === "string" && TIME_ZONE_ABBREVIATIONS.includes(z) ? z : null;

/**
 * The form's abbreviation for a tour date's own zone (IANA) at noon of the day: the zone's
 * abbreviation when the form offers it with that day's offset (China's "CST" is "CST-CN"),
 * else the first offered abbreviation with that day's offset; null for no or an unknown zone.
 */
export function offeredZoneOfDate(
  iana: string | null | undefined,
  day: string,
): string | null {
  if (!iana) return null;
  const noon = new Date(`${day}T12:00:00Z`);
  const at = Number.isNaN(noon.getTime()) ? new Date() : noon;
  const abbr = zoneAbbreviation(iana, at);
  if (!abbr) return null;
  const hours = zoneOffsetMinutes(iana, at) / 60;
  const offered = TIME_ZONE_ABBREVIATIONS.filter(
    (z) => TZ_ABBREVIATION_OFFSETS[z] === hours,
  );
  return (
    offered.find((z) => z === abbr || z.startsWith(`${abbr}-`)) ??
    offered[0] ??
    null
  );
}

const ZONE_GUESSES: [string, string[]][] = [
  [
    "EST",
    [
      "new york",
      "boston",
      "philadelphia",
      "miami",
      "atlanta",
      "washington dc",
      "charlotte",
    ],
  ],
  [
    "CST",
    [
      "chicago",
      "dallas",
      "houston",
      "austin",
      "nashville",
      "minneapolis",
      "new orleans",
    ],
  ],
  ["MST", ["denver", "phoenix", "salt lake", "albuquerque"]],
  [
    "PST",
    [
      "los angeles",
      "san francisco",
      "seattle",
      "portland",
      "san diego",
      "las vegas",
      "california",
      "oregon",
      "washington",
    ],
  ],
  [
    "GMT",
    [
      "london",
      "manchester",
      "birmingham",
      "glasgow",
      "dublin",
      "lisbon",
      " uk",
      "united kingdom",
      "ireland",
      "portugal",
    ],
  ],
  [
    "CET",
    [
      "paris",
      "berlin",
      "amsterdam",
      "rome",
      "madrid",
      "barcelona",
      "munich",
      "milan",
      "vienna",
      "zurich",
      "brussels",
      "copenhagen",
      "stockholm",
      "oslo",
      "germany",
      "france",
      "italy",
      "spain",
      "netherlands",
      "belgium",
      "switzerland",
      "austria",
      "sweden",
      "norway",
      "denmark",
      "poland",
      "czech",
    ],
  ],
  [
    "EET",
    [
      "helsinki",
      "athens",
      "istanbul",
      "bucharest",
      "sofia",
      "kiev",
      "finland",
      "greece",
      "turkey",
      "romania",
      "bulgaria",
      "ukraine",
    ],
  ],
  ["JST", ["tokyo", "osaka", "japan"]],
  ["KST", ["seoul", "korea"]],
  ["HKT", ["beijing", "shanghai", "hong kong", "china"]],
  ["SGT", ["singapore"]],
  ["ICT", ["bangkok", "thailand", "vietnam"]],
  ["IST", ["mumbai", "delhi", "india"]],
  ["GST", ["dubai", "abu dhabi", "uae"]],
  ["AEST", ["sydney", "melbourne", "brisbane", "australia"]],
  ["NZST", ["auckland", "wellington", "new zealand"]],
  ["BRT", ["sao paulo", "rio", "brazil"]],
  ["ART", ["buenos aires", "argentina"]],
];

/** The zone named by the first place word found in the address, or null. */
export function guessZoneFromAddress(address: string): string | null {
  const text = address.toLowerCase();
  for (const [zone, words] of ZONE_GUESSES)
    if (words.some((w) => text.includes(w))) return zone;
  return null;
}

export type DayOffset = "day_before" | "day_of" | "day_after";

const pad = (n: number) => String(n).padStart(2, "0");

/**
 * The arrival that follows a departure and a duration: the clock time (hours mod 24) and the
 * day, which moves on by one when the journey passes midnight.
 */
export function arrivalFromDeparture(
  departure: string,
  departureOffset: DayOffset,
  minutes: number,
): { time: string; offset: DayOffset } | null {
  const start = minutesOfDay(departure);
  if (start === null || !(minutes >= 0)) return null;
  const total = start + Math.round(minutes);
  const time = `${pad(Math.floor(total / 60) % 24)}:${pad(total % 60)}`;
  if (total < 1440) return { time, offset: departureOffset };
  return {
    time,
    offset: departureOffset === "day_before" ? "day_of" : "day_after",
  };
}

/** "<h>h <m>m", or "<m>m" under an hour. */
export function legDuration(minutes: number): string {
  const h = Math.floor(minutes / 60);
  const m = minutes % 60;
  return h > 0 ? `${h}h ${m}m` : `${m}m`;
}

const OFFSET_ORDER: Record<string, number> = {
  day_before: 0,
  day_of: 1,
  day_after: 2,
};

/** By departure day (missing = day of), then departure time as text. */
export function sortLegs<T extends Row>(legs: T[]): T[] {
  const rank = (l: Row) => OFFSET_ORDER[String(l.departure_date_offset)] ?? 1;
  return [...legs].sort(
    (a, b) =>
      rank(a) - rank(b) ||
      String(a.departure_time ?? "").localeCompare(
        String(b.departure_time ?? ""),
      ),
  );
}

const MODE_WORDS: Record<string, string> = {
  flight: "Flight",
  train: "Train",
  bus: "Bus",
  splitter_van: "Splitter Van",
  gear_van: "Gear Van",
  car: "Drive",
  ferry: "Ferry",
};

/** The schedule item that mirrors a saved leg. */
export function linkedScheduleItem(leg: Row): Record<string, unknown> {
  const word = MODE_WORDS[String(leg.travel_type)] ?? "Travel";
  return {
    title: `${word}: ${String(leg.origin_name || "Origin")} → ${String(leg.destination_name || "Destination")}`,
    start_time: leg.departure_time || leg.arrival_time || null,
    end_time: leg.arrival_time || null,
    estimated_duration_minutes: leg.estimated_duration_minutes ?? null,
    description: leg.details ?? "",
    item_type: "travel",
    date_offset: leg.departure_date_offset || "day_of",
    visibility_mode: leg.visibility_mode ?? "everyone",
    visible_user_ids: leg.visible_user_ids ?? [],
  };
}

/**
 * A leg in one line, for a place that shows legs by their details when a leg has none:
 * "Flight: LGW → DOH · 09:10 – 12:40" (the times it has, seconds dropped).
 */
export function legLine(leg: Row): string {
  const times = [leg.departure_time, leg.arrival_time]
    .map((t) => String(t ?? "").slice(0, 5))
    .filter(Boolean)
    .join(" – ");
  const title = String(linkedScheduleItem(leg).title);
  return times ? `${title} · ${times}` : title;
}

/** The leg type a vehicle kind implies. */
export function legTypeForVehicleKind(kind: unknown): string {
  switch (kind) {
    case "van":
      return "splitter_van";
    case "box_truck":
    case "artic":
      return "gear_van";
    case "coach":
      return "bus";
    case "car":
      return "car";
    default:
      return "other";
  }
}

export const ROAD_TYPES = ["road", "bus", "splitter_van", "gear_van", "car"];

/** The editor's fields that a flight lookup can fill. */
export interface FlightFields {
  airline_name: string;
  origin_name: string;
  origin_address: string;
  destination_name: string;
  destination_address: string;
  departure_time: string;
  arrival_time: string;
  departure_timezone: string;
  arrival_timezone: string;
  estimated_duration_minutes: number | null;
  timezone_difference: number | null;
}

/** "HH:MM" of a returned date-time ("2026-05-01T09:35", with or without seconds or zone). */
function clockOf(v: unknown): string | null {
  const m = /T(\d{2}):(\d{2})/.exec(String(v ?? ""));
  return m ? `${m[1]}:${m[2]}` : null;
}

function placeOf(airport: unknown, city: unknown, country: unknown) {
  if (!airport || !city) return null;
  return `${String(airport)} - ${String(city)}${country ? `, ${String(country)}` : ""}`;
}

/** The form after a flight lookup: fields the answer gives replace, the rest stay. */
export function fillFromFlight<T extends FlightFields>(form: T, found: Row): T {
  const num = (v: unknown) =>
    typeof v === "number" && Number.isFinite(v) ? v : null;
  return {
    ...form,
    airline_name: String(found.airline_name || form.airline_name),
    origin_name: String(found.departure_airport || form.origin_name),
    origin_address:
      placeOf(
        found.departure_airport,
        found.departure_city,
        found.departure_country,
      ) ?? form.origin_address,
    destination_name: String(found.arrival_airport || form.destination_name),
    destination_address:
      placeOf(
        found.arrival_airport,
        found.arrival_city,
        found.arrival_country,
      ) ?? form.destination_address,
    departure_timezone:
      knownZone(found.departure_timezone) ?? form.departure_timezone,
    arrival_timezone:
      knownZone(found.arrival_timezone) ?? form.arrival_timezone,
    departure_time: clockOf(found.departure_time) ?? form.departure_time,
    arrival_time: clockOf(found.arrival_time) ?? form.arrival_time,
    estimated_duration_minutes:
      num(found.duration_minutes) ?? form.estimated_duration_minutes,
    timezone_difference:
      num(found.timezone_difference) ?? form.timezone_difference,
  };
}

/** What a lookup answer means for the page: stop with a message, go on with a note, or go on. */
export function flightOutcome(found: Row): {
  fill: boolean;
  message: string | null;
} {
  const status = found.status;
  if (status === "not_found" || status === "error")
    return {
      fill: false,
      message: String(found.message || found.error || "Flight not found"),
    };
  if (found.error) return { fill: false, message: String(found.error) };
  if (status === "route_only")
    return {
      fill: true,
      message: String(
        found.message || "Times not available - please enter manually",
      ),
    };
  return { fill: true, message: null };
}
