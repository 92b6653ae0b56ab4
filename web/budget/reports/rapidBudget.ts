// The rapid budget of one offer: what it leaves after withholding tax, agent commission, crew,
// travel, hotel nights and a contingency, and the records that turn it into an offer tour.
import { fromPence, num, toPence } from "../../money";

export const RAPID_CURRENCIES = [
  { code: "GBP", symbol: "£", name: "British Pound" },
  { code: "USD", symbol: "$", name: "US Dollar" },
  { code: "EUR", symbol: "€", name: "Euro" },
  { code: "CAD", symbol: "C$", name: "Canadian Dollar" },
  { code: "AUD", symbol: "A$", name: "Australian Dollar" },
] as const;

/** This screen's withholding-tax table, percent by country. */
export const RAPID_WHT: Record<string, number> = {
  "United States": 30,
  Canada: 15,
  Germany: 15,
  France: 15,
  Spain: 24,
  Italy: 30,
  Netherlands: 20,
  Belgium: 27,
  Switzerland: 35,
  Austria: 20,
  Sweden: 30,
  Norway: 25,
  Denmark: 25,
  "United Kingdom": 0,
  Ireland: 20,
  Australia: 15,
  Japan: 20,
};

export const TRAVEL_METHODS = [
  {
    value: "none",
    label: "No Travel Required",
    caption: "Local show, no travel costs",
  },
  {
    value: "splitter",
    label: "Splitter Van",
    caption: "Van pickup with crew collection",
  },
  { value: "bus", label: "Tour Bus", caption: "Dedicated tour bus" },
  { value: "train", label: "Train", caption: "Rail travel" },
  { value: "flights", label: "Flights", caption: "Air travel" },
  { value: "ferry", label: "Ferry", caption: "Ferry crossing" },
] as const;
export type TravelMethod = (typeof TRAVEL_METHODS)[number]["value"];

export const CREW_TRAVEL_METHODS = [
  { value: "van_pickup", label: "Van Pickup" },
  { value: "train", label: "Train" },
  { value: "flight", label: "Flight" },
  { value: "self_drive", label: "Self Drive" },
  { value: "other", label: "Other" },
] as const;

export interface CrewEntry {
  id: string;
  crew_name: string;
  role: string;
  show_day_rate: number;
  travel_day_rate: number;
  per_diem_rate: number;
  home_location: string;
  home_latitude: number | null;
  home_longitude: number | null;
  nearest_major_station: string;
  show_cost?: number;
  travel_cost?: number;
  per_diem_cost?: number;
  total_cost?: number;
}

export interface CrewTravel {
  crew_id: string;
  crew_name: string;
  home_location: string;
  nearest_major_station: string;
  travel_method: string;
  travel_cost: number;
  note: string;
  within_pickup_radius: boolean | null;
}

export interface SharedCost {
  id: string;
  description: string;
  amount: number;
}

export interface RapidState {
  venue_name: string;
  venue_city: string;
  venue_country: string;
  show_date: string;
  offer_amount: number | "";
  offer_currency: string;
  buyout_amount: number;
  withholding_tax_rate: number;
  agent_commission_rate: number;
  offer_notes: string;
  artist_id: string;
  artist_name: string;
  selected_crew_ids: string[];
  crew_data: CrewEntry[];
  accommodation_rooms: number;
  accommodation_rate: number;
  accommodation_nights: number;
  budget_contingency: number;
  travel_days_required: boolean;
  number_of_travel_days: number;
  travel_method: TravelMethod;
  travel_costs: SharedCost[];
  crew_travel_costs: CrewTravel[];
  splitter_start_location: string;
  offer_amount_gbp: number;
  exchange_rate: number;
  withholding_tax_amount: number;
  agent_commission_amount: number;
  net_income_gbp: number;
  total_crew_costs: number;
  total_travel_costs: number;
  total_accommodation: number;
  contingency_amount: number;
  total_expenses: number;
  estimated_profit: number;
  buyout_amount_gbp?: number;
}

export const INITIAL_RAPID_STATE: RapidState = {
  venue_name: "",
  venue_city: "",
  venue_country: "",
  show_date: "",
  offer_amount: "",
  offer_currency: "GBP",
  buyout_amount: 0,
  withholding_tax_rate: 0,
  agent_commission_rate: 0,
  offer_notes: "",
  artist_id: "",
  artist_name: "",
  selected_crew_ids: [],
  crew_data: [],
  accommodation_rooms: 0,
  accommodation_rate: 0,
  accommodation_nights: 0,
  budget_contingency: 0,
  travel_days_required: false,
  number_of_travel_days: 0,
  travel_method: "none",
  travel_costs: [],
  crew_travel_costs: [],
  splitter_start_location: "",
  offer_amount_gbp: 0,
  exchange_rate: 1,
  withholding_tax_amount: 0,
  agent_commission_amount: 0,
  net_income_gbp: 0,
  total_crew_costs: 0,
  total_travel_costs: 0,
  total_accommodation: 0,
  contingency_amount: 0,
  total_expenses: 0,
  estimated_profit: 0,
};

const money = (v: number) => fromPence(toPence(v));

/** A crew member as the wizard copies it from the artist's crew. */
export function crewEntry(c: Record<string, unknown>): CrewEntry {
  const coord = (v: unknown) =>
    v === null || v === undefined || v === "" ? null : num(v);
  return {
    id: String(c.id),
    crew_name: String(c.crew_name ?? c.name ?? ""),
    role: String(c.role ?? ""),
    show_day_rate: num(c.show_day_rate),
    travel_day_rate: num(c.travel_day_rate),
    per_diem_rate: num(c.per_diem_rate),
    home_location: String(c.home_location ?? ""),
    home_latitude: coord(c.home_latitude),
    home_longitude: coord(c.home_longitude),
    nearest_major_station: String(c.nearest_major_station ?? ""),
  };
}

/** The shared costs a travel method starts with. */
export function defaultSharedCosts(
  method: TravelMethod,
  now = Date.now(),
): SharedCost[] {
  const rows: Record<TravelMethod, [string, number][]> = {
    flights: [["Airport transfers", 300]],
    bus: [
      ["Bus hire (per day)", 0],
      ["Fuel estimate", 0],
    ],
    ferry: [
      ["Ferry crossing", 0],
      ["Vehicle hire", 0],
    ],
    splitter: [
      ["Van hire", 0],
      ["Fuel", 0],
    ],
    train: [],
    none: [],
  };
  return rows[method].map(([description, amount], i) => ({
    id: String(now + i),
    description,
    amount,
  }));
}

/** The crew travel method a shared travel method implies. */
export function crewMethodFor(method: TravelMethod): string {
  return method === "splitter"
    ? "van_pickup"
    : method === "train"
      ? "train"
      : method === "flights"
        ? "flight"
        : "other";
}

/**
 * Whether the van picks a crew member up: stored home coordinates always count; otherwise the
 * start place contains the first part of the home location, or the home location contains the
 * first part of the start place (place names only, no distance is computed).
 */
export function withinPickup(
  start: string,
  crew: Pick<CrewEntry, "home_location" | "home_latitude" | "home_longitude">,
): boolean {
  if (!crew.home_location) return false;
  if (crew.home_latitude !== null && crew.home_longitude !== null) return true;
  const s = start.trim().toLowerCase();
  const home = crew.home_location.toLowerCase();
  const homeFirst = home.split(",")[0]!.trim();
  const startFirst = s.split(",")[0]!.trim();
  if (!s) return false;
  return (
    (homeFirst !== "" && s.includes(homeFirst)) ||
    (startFirst !== "" && home.includes(startFirst))
  );
}

/**
 * The exchange rate from a model's answer. Anything that is not a positive number is refused
 * (null) rather than taken as 1, which would treat a foreign offer as pounds.
 */
export function parseRateAnswer(answer: unknown): number | null {
  const text =
    typeof answer === "number"
      ? String(answer)
      : typeof answer === "string"
        ? answer
        : answer && typeof answer === "object" && "response" in answer
          ? String((answer as { response: unknown }).response)
          : "";
  const m = text.trim().match(/^[^\d-]*?(\d+(?:\.\d+)?)/);
  const n = m ? Number(m[1]) : NaN;
  return Number.isFinite(n) && n > 0 ? n : null;
}

/** Step 4's figures for a rate. */
export function computeRapid(state: RapidState, rate: number): RapidState {
  const m = num(state.offer_amount);
  const b = num(state.buyout_amount);
  const tax = (m * num(state.withholding_tax_rate)) / 100;
  const commission = (m * num(state.agent_commission_rate)) / 100;
  // The buyout is added in full and never commissioned.
  const net = m - tax - commission + b;
  const v = num(state.number_of_travel_days);
  const crew = state.crew_data.map((c) => {
    const show_cost = money(c.show_day_rate);
    const travel_cost = money(c.travel_day_rate * v);
    const per_diem_cost = money(c.per_diem_rate * (1 + v));
    return {
      ...c,
      show_cost,
      travel_cost,
      per_diem_cost,
      total_cost: money(show_cost + travel_cost + per_diem_cost),
    };
  });
  const total_crew_costs = fromPence(
    crew.reduce((p, c) => p + toPence(c.total_cost), 0),
  );
  const total_travel_costs = fromPence(
    state.travel_costs.reduce((p, c) => p + toPence(c.amount), 0) +
      state.crew_travel_costs.reduce((p, c) => p + toPence(c.travel_cost), 0),
  );
  const total_accommodation = money(
    num(state.accommodation_rooms) *
      num(state.accommodation_rate) *
      num(state.accommodation_nights),
  );
  return withContingency(
    {
      ...state,
      crew_data: crew,
      exchange_rate: rate,
      offer_amount_gbp: money(m * rate),
      buyout_amount_gbp: money(b * rate),
      withholding_tax_amount: money(tax * rate),
      agent_commission_amount: money(commission * rate),
      net_income_gbp: money(net * rate),
      total_crew_costs,
      total_travel_costs,
      total_accommodation,
    },
    state.budget_contingency,
  );
}

/** Contingency, total expenses and profit for a contingency percentage, from the current totals. */
export function withContingency(state: RapidState, pct: number): RapidState {
  const subtotal =
    state.total_crew_costs +
    state.total_travel_costs +
    state.total_accommodation;
  const contingency_amount = money((subtotal * pct) / 100);
  const total_expenses = money(subtotal + contingency_amount);
  return {
    ...state,
    budget_contingency: pct,
    contingency_amount,
    total_expenses,
    estimated_profit: money(state.net_income_gbp - total_expenses),
  };
}

/** "<venue> - Jun 2025" from the show date. */
export function rapidTourName(
  state: Pick<RapidState, "venue_name" | "show_date">,
): string {
  const months = [
    "Jan",
    "Feb",
    "Mar",
    "Apr",
    "May",
    "Jun",
    "Jul",
    "Aug",
    "Sep",
    "Oct",
    "Nov",
    "Dec",
  ];
  const m = state.show_date.match(/^(\d{4})-(\d{2})/);
  return m
    ? `${state.venue_name} - ${months[Number(m[2]) - 1]} ${m[1]}`
    : state.venue_name;
}

/** The saved estimate: every field of the state except the van's start place. */
export function rapidRecord(state: RapidState): Record<string, unknown> {
  const {
    splitter_start_location: _start,
    buyout_amount_gbp: _b,
    ...rest
  } = state;
  void _start;
  void _b;
  return {
    ...rest,
    status: "completed",
    offer_amount: num(state.offer_amount),
  };
}

export interface TourRecords {
  tour: Record<string, unknown>;
  tourDate: Record<string, unknown>;
  income: Record<string, unknown>;
  salaries: Record<string, unknown>[];
  budgetLines: Record<string, unknown>[];
  accommodation: Record<string, unknown> | null;
}

/** What "Convert to Standard Tour" writes (the tour id is filled in after the tour exists). */
export function tourRecords(state: RapidState): TourRecords {
  const v = num(state.number_of_travel_days);
  const methodLabel = (m: string) =>
    CREW_TRAVEL_METHODS.find((c) => c.value === m)?.label ?? m;
  return {
    tour: {
      name: rapidTourName(state),
      artist_name: state.artist_name,
      start_date: state.show_date,
      end_date: state.show_date,
      status: "offer",
      budget_currency: "GBP",
      notes: state.offer_notes,
    },
    tourDate: {
      name: state.venue_name,
      city: state.venue_city,
      country: state.venue_country,
      date: state.show_date,
      order: 0,
    },
    income: {
      description: state.venue_name,
      date: state.show_date,
      amount: num(state.offer_amount),
      currency: state.offer_currency,
      exchange_rate_to_gbp: state.exchange_rate,
      amount_gbp: state.offer_amount_gbp,
      country: state.venue_country,
      location: state.venue_city,
      withholding_tax_rate: state.withholding_tax_rate,
      withholding_tax_amount_gbp: state.withholding_tax_amount,
      agent_commission_rate: state.agent_commission_rate,
      agent_commission_amount_gbp: state.agent_commission_amount,
      buyout_amount: state.buyout_amount,
      buyout_amount_gbp:
        state.buyout_amount_gbp ??
        money(num(state.buyout_amount) * state.exchange_rate),
      net_income_gbp: state.net_income_gbp,
      deal_notes: state.offer_notes,
    },
    salaries: state.crew_data.map((c) => ({
      crew_name: c.crew_name,
      role: c.role,
      show_day_rate: c.show_day_rate,
      travel_day_rate: c.travel_day_rate,
      number_of_show_days: 1,
      number_of_travel_days: v,
      total_cost: money(c.show_day_rate + c.travel_day_rate * v),
    })),
    budgetLines: [
      ...state.crew_data
        .filter((c) => c.per_diem_rate > 0)
        .map((c) => ({
          category: "per_diems",
          description: `Per Diems - ${c.crew_name}`,
          quantity: 1 + v,
          unit_cost: c.per_diem_rate,
          total_cost: money(c.per_diem_rate * (1 + v)),
        })),
      ...state.travel_costs.map((t) => ({
        category: "airfares_ground_transport",
        description: t.description,
        quantity: 1,
        unit_cost: t.amount,
        total_cost: t.amount,
      })),
      ...state.crew_travel_costs
        .filter((t) => t.travel_cost > 0)
        .map((t) => ({
          category: "airfares_ground_transport",
          description: `Travel - ${t.crew_name} (${methodLabel(t.travel_method)})${t.note ? `: ${t.note}` : ""}`,
          quantity: 1,
          unit_cost: t.travel_cost,
          total_cost: t.travel_cost,
        })),
    ],
    accommodation:
      state.accommodation_rooms > 0 && state.accommodation_nights > 0
        ? {
            date: state.show_date,
            location: state.venue_city,
            number_of_rooms: state.accommodation_rooms,
            rate_per_room: state.accommodation_rate,
            total_cost: money(
              state.accommodation_rooms *
                state.accommodation_rate *
                state.accommodation_nights,
            ),
          }
        : null,
  };
}
