// A travel leg as its editor holds it, and how a stored leg becomes one.
import type { Row } from "../vocabulary";
import type { Visibility } from "../components/VisibilitySelector";
import type { DayOffset, FlightFields } from "./legs";
import type { LegFlags } from "./routing";

export interface LegForm extends FlightFields, Visibility {
  travel_type: string;
  flight_number: string;
  booking_reference: string;
  departure_date_offset: DayOffset;
  arrival_date_offset: DayOffset;
  details: string;
  manual_duration_override: boolean;
  manual_arrival_override: boolean;
}

/** A new leg; both ends start in the given zone, the date's own when known. */
export const emptyLeg = (zone = "CET"): LegForm => ({
  travel_type: "flight",
  flight_number: "",
  booking_reference: "",
  airline_name: "",
  origin_name: "",
  origin_address: "",
  destination_name: "",
  destination_address: "",
  departure_time: "",
  arrival_time: "",
  departure_date_offset: "day_of",
  arrival_date_offset: "day_of",
  departure_timezone: zone,
  arrival_timezone: zone,
  estimated_duration_minutes: null,
  timezone_difference: null,
  details: "",
  manual_duration_override: false,
  manual_arrival_override: false,
  visibility_mode: "everyone",
  visible_user_ids: [],
});

export const text = (v: unknown) =>
  v === null || v === undefined ? "" : String(v);
export const hm = (v: unknown) => text(v).slice(0, 5);

export function formOfLeg(leg: Row): LegForm {
  const base = emptyLeg();
  const out: Record<string, unknown> = { ...base };
  for (const k of Object.keys(base)) {
    const v = leg[k];
    if (v !== null && v !== undefined) out[k] = v;
  }
  return {
    ...(out as unknown as LegForm),
    departure_time: hm(leg.departure_time),
    arrival_time: hm(leg.arrival_time),
    visible_user_ids: Array.isArray(leg.visible_user_ids)
      ? (leg.visible_user_ids as string[])
      : [],
    manual_arrival_override: !!leg.arrival_time,
    manual_duration_override: !!leg.manual_duration_override,
  };
}

/** "Road" without a vehicle is only a choice of the form; it is stored as "other". */
export const storedType = (type: string) => (type === "road" ? "other" : type);

export const NO_FLAGS: LegFlags = {
  avoid_tolls: false,
  avoid_motorways: false,
  avoid_ferries: false,
};
