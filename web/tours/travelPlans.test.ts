import { describe, expect, it } from "vitest";
import {
  filterPlans,
  groupByDay,
  NO_FILTER,
  providerLine,
  summarise,
  type TravelPlan,
} from "./travelPlans";

const plans: TravelPlan[] = [
  {
    id: "late",
    crew_name: "Ann",
    travel_method: "flight",
    departs_at: "2030-06-07T18:05",
    provider: "BA",
    carrier_number: "BA117",
    booking_ref: "XY12",
  },
  {
    id: "early",
    crew_name: "Bo",
    travel_method: "train",
    departs_at: "2030-06-07T07:40",
    provider: "Eurostar",
  },
  {
    id: "before",
    crew_name: "Ann",
    travel_method: "boat",
    departs_at: "2030-06-05T23:00",
  },
  // Written by an older client without a method: counts as a flight.
  { id: "unset", crew_name: "Cy", departs_at: "2030-06-09T12:00" },
];

describe("travel plans", () => {
  it("groups days in date order and plans of a day in departure order", () => {
    expect(
      groupByDay(plans).map((g) => [g.day, g.plans.map((p) => p.id)]),
    ).toEqual([
      ["2030-06-05", ["before"]],
      ["2030-06-07", ["early", "late"]],
      ["2030-06-09", ["unset"]],
    ]);
  });

  it.each([
    [{ crew: "Ann" }, ["late", "before"]],
    [{ method: "flight" }, ["late", "unset"]],
    [{ day: "2030-06-07" }, ["late", "early"]],
    [{ crew: "Ann", method: "boat" }, ["before"]],
    [{ crew: "Bo", day: "2030-06-05" }, []],
  ])("filters by %o", (f, ids) => {
    expect(filterPlans(plans, { ...NO_FILTER, ...f }).map((p) => p.id)).toEqual(
      ids,
    );
  });

  it("summarises the filtered plans", () => {
    expect(summarise(plans)).toEqual({
      flights: 2,
      trains: 1,
      travellers: 3,
      dates: "Jun 5 - Jun 9",
    });
    expect(summarise([])).toMatchObject({ travellers: 0, dates: "No dates" });
  });

  it("writes the provider line with carrier and, for the PDF, the booking reference", () => {
    expect(providerLine(plans[0]!)).toBe("BA • BA117");
    expect(providerLine(plans[0]!, true)).toBe("BA • BA117 • Ref: XY12");
    expect(providerLine(plans[1]!, true)).toBe("Eurostar");
  });
});
