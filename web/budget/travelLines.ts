// Accommodation nights and bus and trucking lines: how their forms price a row and which rows a
// multi-night booking becomes. Each night is its own row carrying the night's figures, never the
// stay's; consolidated nights share a group id and show as one line.
import { mulMoney, num, sumBy, applyVat } from "../money";

/** Calendar dates "YYYY-MM-DD" from start to end inclusive, whatever the device's time zone. */
export function nightDates(start: string, end: string): string[] {
  const day = (s: string) => {
    const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(s);
    return m ? Date.UTC(+m[1], +m[2] - 1, +m[3]) : NaN;
  };
  const from = day(start);
  const to = day(end);
  if (!Number.isFinite(from) || !Number.isFinite(to) || to < from) return [];
  const out: string[] = [];
  for (let t = from; t <= to; t += 86_400_000)
    out.push(new Date(t).toISOString().slice(0, 10));
  return out;
}

export interface AccommodationForm {
  date: string;
  start_date: string;
  end_date: string;
  location: string;
  hotel_name: string;
  number_of_rooms: string;
  rate_per_room: string;
  vat_treatment: string;
  notes: string;
  use_range: boolean;
  consolidate: boolean;
}

export const EMPTY_ACCOMMODATION: AccommodationForm = {
  date: "",
  start_date: "",
  end_date: "",
  location: "",
  hotel_name: "",
  number_of_rooms: "",
  rate_per_room: "",
  vat_treatment: "no_vat",
  notes: "",
  use_range: false,
  consolidate: true,
};

/** The figures every row of the form stores: one night's. */
export function accommodationNight(f: AccommodationForm) {
  const rooms = num(f.number_of_rooms);
  const rate = num(f.rate_per_room);
  return {
    location: f.location,
    hotel_name: f.hotel_name,
    number_of_rooms: rooms,
    rate_per_room: rate,
    vat_treatment: f.vat_treatment,
    notes: f.notes,
    ...applyVat(rooms * rate, f.vat_treatment),
  };
}

/** The rows a new booking makes: one night, or one per date of the range. */
export function newAccommodationRows(
  f: AccommodationForm,
  firstOrder: number,
  newGroupId: () => string,
): Record<string, unknown>[] {
  const night = accommodationNight(f);
  if (!f.use_range)
    return [{ ...night, date: f.date || null, order: firstOrder }];
  const group = f.consolidate ? newGroupId() : null;
  return nightDates(f.start_date, f.end_date).map((date, i) => ({
    ...night,
    date,
    order: firstOrder + i,
    bulk_group_id: group,
    is_consolidated: !!group,
  }));
}

/**
 * The writes that make a group's rows (sorted by date) match the form: rows kept are updated with
 * the night's figures and the date of their position, surplus rows deleted, missing dates added
 * to the group.
 */
export function groupEdit(
  rows: readonly Record<string, unknown>[],
  f: AccommodationForm,
  nextOrder: number,
) {
  const sorted = [...rows].sort((a, b) =>
    String(a.date ?? "").localeCompare(String(b.date ?? "")),
  );
  const dates =
    f.start_date && f.end_date
      ? nightDates(f.start_date, f.end_date)
      : sorted.map((r) => String(r.date ?? ""));
  const night = accommodationNight(f);
  const kept = Math.min(sorted.length, dates.length);
  const group = sorted[0]?.bulk_group_id ?? null;
  return {
    updates: sorted.slice(0, kept).map((r, i) => ({
      id: String(r.id),
      data: { ...night, date: dates[i] },
    })),
    deletes: sorted.slice(kept).map((r) => String(r.id)),
    creates: dates.slice(kept).map((date, i) => ({
      ...night,
      date,
      bulk_group_id: group,
      is_consolidated: true,
      order: nextOrder + i,
    })),
  };
}

// A type alias, not an interface, so a group reads as a plain record wherever rows are expected.
export type AccommodationGroup = {
  id: string;
  bulk_group_id: string;
  is_consolidated: true;
  is_group: true;
  /** The group's rows, earliest night first. */
  ids: string[];
  nights: number;
  start_date: string;
  end_date: string;
  date: string;
  hotel_name: unknown;
  location: unknown;
  number_of_rooms: unknown;
  rate_per_room: unknown;
  vat_treatment: unknown;
  notes: unknown;
  vat_amount: number;
  total_cost: number;
  order: number;
};

/**
 * Rows with a group id and `is_consolidated` become one group row at the place of the group's
 * first row, carrying the earliest night's hotel and rate; the rest pass through. The budget
 * page and the budget documents both show stays through this one rule.
 */
export function consolidateAccommodationRows<T extends Record<string, unknown>>(
  rows: readonly T[],
): (T | AccommodationGroup)[] {
  const groups = new Map<string, T[]>();
  for (const r of rows)
    if (r.bulk_group_id && r.is_consolidated === true) {
      const key = String(r.bulk_group_id);
      groups.set(key, [...(groups.get(key) ?? []), r]);
    }
  const out: (T | AccommodationGroup)[] = [];
  const placed = new Set<string>();
  for (const r of rows) {
    const key =
      r.bulk_group_id && r.is_consolidated === true
        ? String(r.bulk_group_id)
        : null;
    if (!key) {
      out.push(r);
      continue;
    }
    if (placed.has(key)) continue;
    placed.add(key);
    const members = [...groups.get(key)!].sort((a, b) =>
      String(a.date ?? "").localeCompare(String(b.date ?? "")),
    );
    const first = members[0];
    const dates = members.map((m) => String(m.date ?? ""));
    out.push({
      id: `group:${key}`,
      bulk_group_id: key,
      is_consolidated: true,
      is_group: true,
      ids: members.map((m) => String(m.id)),
      nights: members.length,
      start_date: dates[0],
      end_date: dates[dates.length - 1],
      date: dates[0],
      hotel_name: first.hotel_name,
      location: first.location,
      number_of_rooms: first.number_of_rooms,
      rate_per_room: first.rate_per_room,
      vat_treatment: first.vat_treatment,
      notes: first.notes,
      vat_amount: sumBy(members, (m) => m.vat_amount),
      total_cost: sumBy(members, (m) => m.total_cost),
      order: Math.min(...members.map((m) => num(m.order))),
    });
  }
  return out;
}

export const MPG = 24;
export const LITRES_PER_GALLON = 4.54609;

type Pricing =
  "day_rate" | "fixed" | "mileage" | "parking" | "tolls" | "perishables";

export const BUS_EXPENSE_TYPES: readonly {
  key: string;
  label: string;
  pricing: Pricing;
}[] = [
  { key: "total_bus_hire", label: "Total Bus Hire", pricing: "day_rate" },
  { key: "splitter_day_rate", label: "Splitter Day Rate", pricing: "day_rate" },
  { key: "sleeper_bus", label: "Sleeper Bus", pricing: "day_rate" },
  { key: "day_bus", label: "Day Bus", pricing: "day_rate" },
  { key: "bus_driver", label: "Bus Driver", pricing: "day_rate" },
  { key: "truck_hire", label: "Truck Hire", pricing: "day_rate" },
  { key: "truck_driver", label: "Truck Driver", pricing: "day_rate" },
  { key: "articulated_truck", label: "Articulated Truck", pricing: "day_rate" },
  { key: "box_truck", label: "Box Truck", pricing: "day_rate" },
  { key: "trailer_hire", label: "Trailer Hire", pricing: "day_rate" },
  { key: "car_hire", label: "Car Hire", pricing: "day_rate" },
  { key: "van_hire", label: "Van Hire", pricing: "day_rate" },
  { key: "taxi_uber", label: "Taxi / Uber", pricing: "fixed" },
  { key: "shuttle_service", label: "Shuttle Service", pricing: "day_rate" },
  { key: "airport_transfer", label: "Airport Transfer", pricing: "fixed" },
  { key: "mileage", label: "Mileage", pricing: "mileage" },
  { key: "parking", label: "Parking", pricing: "parking" },
  { key: "tolls", label: "Tolls", pricing: "tolls" },
  { key: "ferry_crossing", label: "Ferry Crossing", pricing: "fixed" },
  {
    key: "tunnel_crossing",
    label: "Tunnel Crossing (Eurotunnel etc.)",
    pricing: "fixed",
  },
  { key: "congestion_charge", label: "Congestion Charge", pricing: "fixed" },
  {
    key: "perishables",
    label: "Perishables (Screen Wash, Oil etc.)",
    pricing: "perishables",
  },
  {
    key: "repairs_maintenance",
    label: "Repairs & Maintenance",
    pricing: "fixed",
  },
  { key: "cleaning", label: "Cleaning", pricing: "fixed" },
  { key: "custom", label: "Custom", pricing: "fixed" },
];

export const pricingOf = (type: string): Pricing | null =>
  BUS_EXPENSE_TYPES.find((t) => t.key === type)?.pricing ?? null;

/**
 * A bus or trucking line's type as the page and the documents show it: the custom name for a
 * custom type, the type's label, else an unknown key in words ("night_liner" → "Night Liner").
 */
export function busTypeLabel(line: Record<string, unknown>): string {
  if (line.expense_type === "custom" && line.custom_expense_type)
    return String(line.custom_expense_type);
  const key = String(line.expense_type ?? "");
  return (
    BUS_EXPENSE_TYPES.find((t) => t.key === key)?.label ??
    key
      .split("_")
      .filter(Boolean)
      .map((w) => w[0]!.toUpperCase() + w.slice(1))
      .join(" ")
  );
}

export interface BusForm {
  expense_type: string;
  custom_expense_type: string;
  date: string;
  description: string;
  bus_day_rate: string;
  number_of_days: string;
  miles_driven: string;
  diesel_price_per_litre: string;
  parking_daily_rate: string;
  parking_num_days: string;
  toll_cost: string;
  perishables_cost: string;
  fixed_cost: string;
  vat_treatment: string;
  notes: string;
}

export const EMPTY_BUS: BusForm = {
  expense_type: "total_bus_hire",
  custom_expense_type: "",
  date: "",
  description: "",
  bus_day_rate: "",
  number_of_days: "1",
  miles_driven: "",
  diesel_price_per_litre: "1.50",
  parking_daily_rate: "",
  parking_num_days: "1",
  toll_cost: "",
  perishables_cost: "",
  fixed_cost: "",
  vat_treatment: "no_vat",
  notes: "",
};

/** Litres a distance uses at 24 miles per gallon. */
export const litresFor = (miles: unknown) =>
  (num(miles) / MPG) * LITRES_PER_GALLON;

const daysOrOne = (v: unknown) => num(v) || 1;

/** The net cost of a bus line by its type's pricing, before VAT. */
export function busNet(f: BusForm): number {
  switch (pricingOf(f.expense_type)) {
    case "day_rate":
      return num(f.bus_day_rate) * daysOrOne(f.number_of_days);
    case "mileage":
      return f.miles_driven && f.diesel_price_per_litre
        ? litresFor(f.miles_driven) * num(f.diesel_price_per_litre)
        : 0;
    case "parking":
      return num(f.parking_daily_rate) * daysOrOne(f.parking_num_days);
    case "tolls":
      return num(f.toll_cost);
    case "perishables":
      return num(f.perishables_cost);
    default:
      return num(f.fixed_cost);
  }
}

/** The stored record: every field that does not apply to the type is null. */
export function busRecord(f: BusForm, order: number) {
  const pricing = pricingOf(f.expense_type);
  // Stored money is whole pence; the VAT rule rounds the totals the same way.
  const net = mulMoney(busNet(f), 1);
  const when = <T>(p: Pricing, v: T) => (pricing === p ? v : null);
  return {
    expense_type: f.expense_type,
    custom_expense_type:
      f.expense_type === "custom" ? f.custom_expense_type.trim() : null,
    date: f.date || null,
    description: f.description,
    bus_day_rate: when("day_rate", num(f.bus_day_rate)),
    number_of_days: when("day_rate", daysOrOne(f.number_of_days)),
    miles_driven: when("mileage", num(f.miles_driven)),
    diesel_price_per_litre: when("mileage", num(f.diesel_price_per_litre)),
    calculated_diesel_cost: when("mileage", net),
    parking_daily_rate: when("parking", num(f.parking_daily_rate)),
    parking_num_days: when("parking", daysOrOne(f.parking_num_days)),
    parking_cost: when("parking", net),
    toll_cost: when("tolls", num(f.toll_cost)),
    perishables_cost: when("perishables", num(f.perishables_cost)),
    fixed_cost: when("fixed", num(f.fixed_cost)),
    vat_treatment: f.vat_treatment,
    notes: f.notes,
    ...applyVat(net, f.vat_treatment),
    order,
  };
}

/** Whether the form may be saved: a custom line needs its name. */
export const busFormValid = (f: BusForm) =>
  f.expense_type !== "custom" || f.custom_expense_type.trim() !== "";
