/** Bookings: vocabulary, grouping by date, reading confirmations and writing venue-day records. */
import { insertRow, updateRow } from "./data";
import type { Row } from "./model";

export const BOOKING_TYPES = [
  ["flight", "Flight"],
  ["hotel", "Hotel"],
  ["transport", "Transport"],
] as const;
export const TRANSPORT_TYPES = [
  ["car_hire", "Car Hire"],
  ["train", "Train"],
  ["transfer", "Transfer"],
  ["bus", "Bus"],
  ["ferry", "Ferry"],
] as const;
export const BOOKING_STATUSES = [
  ["confirmed", "Confirmed"],
  ["pending", "Pending"],
  ["cancelled", "Cancelled"],
] as const;

const LEG_LABELS: Record<string, string> = {
  flight: "Flight",
  train: "Train",
  bus: "Bus",
  splitter_van: "Splitter Van",
  gear_van: "Gear Van",
  car: "Drive",
  ferry: "Ferry",
  car_hire: "Car Hire",
  transfer: "Transfer",
};
export const legLabel = (type: string) => LEG_LABELS[type] ?? "Travel";
export const transportLabel = (type: unknown) =>
  TRANSPORT_TYPES.find(([v]) => v === type)?.[1] ?? null;

/** "HH:MM" unchanged; a date-time as 24-hour "HH:MM"; anything else unchanged. */
export function showTime(value: unknown): string {
  const text = String(value ?? "");
  if (!text || /^\d{1,2}:\d{2}$/.test(text)) return text;
  const d = new Date(text);
  if (Number.isNaN(d.getTime())) return text;
  return d.toLocaleTimeString("en-GB", {
    hour: "2-digit",
    minute: "2-digit",
    hour12: false,
  });
}

const STAY_DAY = new Intl.DateTimeFormat("en-GB", {
  day: "numeric",
  month: "short",
  year: "numeric",
});
/** A stay's day as people read it ("7 Jul 2031"); a text that is no calendar date as typed. */
function stayDay(value: unknown): string {
  const text = String(value ?? "").trim();
  const day = /^\d{4}-\d{2}-\d{2}/.test(text)
    ? new Date(`${text.slice(0, 10)}T00:00:00`)
    : null;
  return day && !Number.isNaN(day.getTime()) ? STAY_DAY.format(day) : text;
}

/** A hotel booking's "<check-in> → <check-out>" in readable days; empty with neither. */
export function stayDates(b: Row): string {
  const from = stayDay(b.check_in_date);
  const to = stayDay(b.check_out_date);
  return from || to ? `${from} → ${to}`.trim() : "";
}

export const bookingDates = (b: Row) =>
  String(b.booking_date ?? "")
    .split(",")
    .map((d) => d.trim())
    .filter(Boolean);

export function bookingTitle(b: Row): string {
  if (b.booking_type === "hotel") return String(b.property_name || "Hotel");
  if (b.booking_type === "transport")
    return `${transportLabel(b.transport_type) ?? "Transport"} — ${String(b.transport_provider ?? "")}`;
  return `${String(b.airline_name || "Flight")} ${String(b.flight_number ?? "")}`.trim();
}

export interface DateGroup {
  date: string; // "unassigned" for bookings without a date
  bookings: Row[];
}

const sortKey = (b: Row) =>
  String(b.departure_time || b.pickup_time || b.check_in_date || "");

/**
 * A booking under every date it lists; undated ones last; by time inside a date. With `only`,
 * just the groups of those dates (and the undated group): a booking of two dates exported for
 * one of them is listed under that one only.
 */
export function groupBookingsByDate(
  bookings: Row[],
  only?: ReadonlySet<string>,
): DateGroup[] {
  const groups = new Map<string, Row[]>();
  for (const b of bookings) {
    const dates = bookingDates(b);
    for (const d of dates.length ? dates : ["unassigned"]) {
      if (only && d !== "unassigned" && !only.has(d)) continue;
      groups.set(d, [...(groups.get(d) ?? []), b]);
    }
  }
  return [...groups.entries()]
    .sort(([a], [b]) =>
      a === "unassigned" ? 1 : b === "unassigned" ? -1 : a.localeCompare(b),
    )
    .map(([date, list]) => ({
      date,
      bookings: [...list].sort((x, y) => sortKey(x).localeCompare(sortKey(y))),
    }));
}

/** Bookings kept by an export: undated ones always, others when any of their dates is chosen. */
export const forDates = (bookings: Row[], chosen: Set<string>) =>
  bookings.filter((b) => {
    const dates = bookingDates(b);
    return dates.length === 0 || dates.some((d) => chosen.has(d));
  });

export function bookingDocumentPrompt(): string {
  return [
    "Read this booking confirmation and answer one JSON object:",
    '{"booking_type": "flight" | "hotel" | "transport" (the primary type of the document), "bookings": [...]}.',
    "Each entry carries booking_reference, passengers [{name, email}], and only the fields relevant to its type:",
    "flight: airline_name, flight_number, departure_airport and arrival_airport (3-letter IATA codes), departure_time and arrival_time (24-hour HH:MM), departure_timezone and arrival_timezone (abbreviations), baggage_allowance;",
    "booking_date: YYYY-MM-DD of the travel or check-in date;",
    "hotel: property_name, hotel_address, hotel_phone, hotel_website, check_in_date and check_out_date (YYYY-MM-DD), number_of_rooms, room_type;",
    "transport: transport_type (one of car_hire, train, transfer, bus, ferry), transport_provider, pickup_location, dropoff_location, pickup_time, dropoff_time, vehicle_details;",
    "and notes.",
    "One entry per unique combination. Two rows belong together only when flight number, departure airport, departure time and booking date are all equal; passengers of different flights, airports or dates are never merged.",
    "Read tabular itineraries row by row; each entry lists only the passengers of its own row; per-passenger details (baggage, dietary needs, costs) go into that entry's notes.",
    "A date header applies to every row below it until the next header; a shared booking reference is repeated in each entry.",
  ].join("\n");
}

const TEXT_FIELDS = [
  "booking_reference",
  "notes",
  "airline_name",
  "flight_number",
  "departure_airport",
  "arrival_airport",
  "departure_time",
  "arrival_time",
  "departure_timezone",
  "arrival_timezone",
  "baggage_allowance",
  "property_name",
  "hotel_address",
  "hotel_phone",
  "hotel_website",
  "check_in_date",
  "check_out_date",
  "room_type",
  "transport_provider",
  "pickup_location",
  "dropoff_location",
  "pickup_time",
  "dropoff_time",
  "vehicle_details",
];

/** The model's answer text as bookings of one document (fences removed). */
export function bookingsFromAnswer(
  text: string,
  source: { file_url: string | null; file_name: string },
): Row[] {
  const json = JSON.parse(text.replace(/```(?:json)?/g, "").trim()) as {
    booking_type?: string;
    bookings?: Record<string, unknown>[];
  };
  const entries = Array.isArray(json.bookings) ? json.bookings : [];
  if (entries.length === 0) throw new Error("No bookings found in document");
  return entries.map((e) => {
    const row: Row = {
      id: "",
      ...source,
      booking_type: json.booking_type || e.booking_type || "flight",
      booking_date: String(e.booking_date || e.check_in_date || ""),
      passengers: Array.isArray(e.passengers) ? e.passengers : [],
      number_of_rooms: Number(e.number_of_rooms) || 1,
      transport_type: String(e.transport_type || "transfer"),
      ai_parsed: true,
      status: "confirmed",
    };
    for (const f of TEXT_FIELDS)
      row[f] = e[f] === null || e[f] === undefined ? "" : String(e[f]);
    return row;
  });
}

const nullIfEmpty = (v: unknown) =>
  v === null || v === undefined || v === "" ? null : v;

/**
 * Writes a booking into the venue-day records of the chosen dates: a hotel stay for the first
 * date, or a travel leg (with its schedule item) per date. Answers the links to store.
 */
export async function syncBookingToQuelvar(
  booking: Row,
  chosenDates: string[],
  shows: Row[],
): Promise<number> {
  const now = new Date().toISOString();
  const showOn = (d: string) =>
    shows.find((s) => String(s.date).slice(0, 10) === d);
  const stored = booking.id && !String(booking.id).startsWith("temp_");
  const links: Record<string, unknown> = {};
  let synced = 0;
  if (booking.booking_type === "hotel") {
    const date = chosenDates[0];
    const show = showOn(date);
    if (show) {
      const stay = {
        tour_id: booking.tour_id,
        venue_id: show.id,
        property_name: booking.property_name ?? "",
        address: booking.hotel_address ?? "",
        phone: booking.hotel_phone ?? "",
        website: booking.hotel_website ?? "",
        booking_reference: booking.booking_reference ?? "",
        check_in_date: booking.check_in_date || date,
        check_out_date: booking.check_out_date || "",
        number_of_rooms: Number(booking.number_of_rooms) || 1,
        notes: booking.notes ?? "",
        visibility_mode: "everyone",
        updated_at: now,
      };
      if (booking.linked_accommodation_id)
        await updateRow(
          "accommodations",
          String(booking.linked_accommodation_id),
          stay,
        );
      else {
        const made = await insertRow("accommodations", {
          ...stay,
          id: crypto.randomUUID(),
          created_at: now,
        });
        links.linked_accommodation_id = made.id;
      }
      synced = 1;
    }
  } else {
    const type =
      booking.booking_type === "flight"
        ? "flight"
        : String(booking.transport_type || "other");
    const single = chosenDates.length === 1 && !!booking.linked_travel_info_id;
    for (const [i, date] of chosenDates.entries()) {
      const show = showOn(date);
      if (!show) continue;
      const origin = String(
        booking.departure_airport || booking.pickup_location || "",
      );
      const destination = String(
        booking.arrival_airport || booking.dropoff_location || "",
      );
      const departs = showTime(booking.departure_time || booking.pickup_time);
      const arrives = showTime(booking.arrival_time || booking.dropoff_time);
      const leg = {
        tour_id: booking.tour_id,
        venue_id: show.id,
        date,
        travel_type: type,
        flight_number: booking.flight_number ?? "",
        booking_reference: booking.booking_reference ?? "",
        airline_name: nullIfEmpty(booking.airline_name),
        origin_name: origin,
        destination_name: destination,
        origin_address: "",
        destination_address: "",
        departure_time: nullIfEmpty(departs),
        arrival_time: nullIfEmpty(arrives),
        departure_date_offset: "day_of",
        arrival_date_offset: "day_of",
        departure_timezone: booking.departure_timezone || "GMT",
        arrival_timezone: booking.arrival_timezone || "GMT",
        details: booking.notes ?? "",
        visibility_mode: "everyone",
        uploaded_by: null,
        updated_at: now,
      };
      if (single) {
        await updateRow(
          "quelvar_travel_info",
          String(booking.linked_travel_info_id),
          leg,
        );
      } else {
        const legId = crypto.randomUUID();
        await insertRow("quelvar_travel_info", {
          ...leg,
          id: legId,
          created_at: now,
        });
        if (departs || arrives) {
          const item = await insertRow("quelvar_schedule_items", {
            id: crypto.randomUUID(),
            tour_id: booking.tour_id,
            venue_id: show.id,
            title: `${legLabel(type)}: ${origin || "Origin"} → ${destination || "Destination"}`,
            start_time: departs || arrives,
            end_time: arrives || null,
            item_type: "travel",
            description: booking.notes ?? "",
            date_offset: "day_of",
            visibility_mode: "everyone",
            created_at: now,
            updated_at: now,
          });
          await updateRow("quelvar_travel_info", legId, {
            linked_schedule_item_id: item.id,
          });
        }
        if (i === 0) links.linked_travel_info_id = legId;
      }
      synced += 1;
    }
  }
  if (stored)
    await updateRow("advance_bookings", booking.id, {
      ...links,
      sync_status: "synced",
      last_synced_at: now,
      updated_at: now,
    });
  return synced;
}
