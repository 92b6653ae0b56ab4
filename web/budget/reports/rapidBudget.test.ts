import { describe, expect, it } from "vitest";
import {
  computeRapid,
  crewEntry,
  INITIAL_RAPID_STATE,
  parseRateAnswer,
  rapidRecord,
  tourRecords,
  withContingency,
  withinPickup,
  type RapidState,
} from "./rapidBudget";

const state = (over: Partial<RapidState>): RapidState => ({
  ...INITIAL_RAPID_STATE,
  ...over,
});
const crew = (id: string, over: Record<string, unknown> = {}) =>
  crewEntry({
    id,
    crew_name: `Crew ${id}`,
    role: "Tech",
    show_day_rate: 300,
    travel_day_rate: 100,
    per_diem_rate: 30,
    ...over,
  });

describe("rapid budget figures", () => {
  it("a €10,000 offer in Germany with agent 10% and a €500 buyout at 0.85", () => {
    const s = computeRapid(
      state({
        offer_amount: 10000,
        offer_currency: "EUR",
        withholding_tax_rate: 15,
        agent_commission_rate: 10,
        buyout_amount: 500,
      }),
      0.85,
    );
    expect([
      s.offer_amount_gbp,
      s.withholding_tax_amount,
      s.agent_commission_amount,
      s.net_income_gbp,
    ]).toEqual([8500, 1275, 850, 6800]);
  });

  it("two crew with 2 travel days cost £590 each; 10% contingency turns a £2,100 net into a loss", () => {
    const s = computeRapid(
      state({
        offer_amount: 2100,
        number_of_travel_days: 2,
        crew_data: [crew("a"), crew("b")],
      }),
      1,
    );
    expect(
      s.crew_data.map((c) => [
        c.show_cost,
        c.travel_cost,
        c.per_diem_cost,
        c.total_cost,
      ]),
    ).toEqual([
      [300, 200, 90, 590],
      [300, 200, 90, 590],
    ]);
    expect(s.total_crew_costs).toBe(1180);
    const costs = computeRapid(
      state({
        offer_amount: 2100,
        travel_costs: [{ id: "1", description: "Van", amount: 820 }],
        crew_data: [crew("a"), crew("b")],
        number_of_travel_days: 2,
      }),
      1,
    );
    const ten = withContingency(costs, 10);
    expect([
      ten.contingency_amount,
      ten.total_expenses,
      ten.estimated_profit,
    ]).toEqual([200, 2200, -100]);
  });

  it.each([
    ["0.79", 0.79],
    [" 1.17 ", 1.17],
    ["The rate is 0.8512", 0.8512],
    [{ response: "0.66" }, 0.66],
    ["unknown", null],
    ["", null],
    ["0", null],
    [null, null],
  ])("the rate answer %j reads as %s, never 1 by default", (answer, rate) => {
    expect(parseRateAnswer(answer)).toBe(rate);
  });

  it.each([
    ["Manchester", { home_location: "Manchester, UK" }, true],
    ["Manchester, UK", { home_location: "Manchester" }, true],
    ["London", { home_location: "Manchester, UK" }, false],
    [
      "London",
      { home_location: "Leeds", home_latitude: 53.8, home_longitude: -1.5 },
      true,
    ],
    ["London", { home_location: "" }, false],
  ])("a van from %s picks up %j: %s", (start, who, expected) => {
    expect(
      withinPickup(start, {
        home_latitude: null,
        home_longitude: null,
        ...who,
      }),
    ).toBe(expected);
  });
});

describe("rapid budget records", () => {
  it("saves every state field but the van's start, and converts to an offer tour without the contingency", () => {
    const s = computeRapid(
      state({
        venue_name: "O2 Academy",
        venue_city: "Leeds",
        venue_country: "United Kingdom",
        show_date: "2025-06-14",
        offer_amount: 5000,
        number_of_travel_days: 1,
        crew_data: [crew("a", { per_diem_rate: 0 }), crew("b")],
        travel_costs: [
          { id: "1", description: "Airport transfers", amount: 300 },
        ],
        crew_travel_costs: [
          {
            crew_id: "a",
            crew_name: "Crew a",
            home_location: "",
            nearest_major_station: "",
            travel_method: "train",
            travel_cost: 45,
            note: "Off-peak",
            within_pickup_radius: false,
          },
          {
            crew_id: "b",
            crew_name: "Crew b",
            home_location: "",
            nearest_major_station: "",
            travel_method: "train",
            travel_cost: 0,
            note: "",
            within_pickup_radius: false,
          },
        ],
        accommodation_rooms: 2,
        accommodation_rate: 80,
        accommodation_nights: 1,
        budget_contingency: 10,
        splitter_start_location: "Leeds",
      }),
      1,
    );
    const saved = rapidRecord(s);
    expect(saved).not.toHaveProperty("splitter_start_location");
    expect(saved).toMatchObject({
      status: "completed",
      offer_amount: 5000,
      budget_contingency: 10,
    });
    const r = tourRecords(s);
    expect(r.tour).toMatchObject({
      name: "O2 Academy - Jun 2025",
      status: "offer",
      start_date: "2025-06-14",
      end_date: "2025-06-14",
    });
    expect(r.salaries.map((l) => l.total_cost)).toEqual([400, 400]);
    expect(r.budgetLines.map((l) => [l.description, l.total_cost])).toEqual([
      ["Per Diems - Crew b", 60],
      ["Airport transfers", 300],
      ["Travel - Crew a (Train): Off-peak", 45],
    ]);
    expect(r.accommodation).toMatchObject({
      number_of_rooms: 2,
      total_cost: 160,
    });
    expect(
      r.budgetLines.some((l) => String(l.description).includes("ontingency")),
    ).toBe(false);
  });
});
