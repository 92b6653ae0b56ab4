// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import {
  createPageUrl,
  getTourIdFromUrl,
  getUrlParams,
  normalizeTourIdParam,
} from "./navigation";

describe("createPageUrl", () => {
  it.each([
    ["", "/"],
    ["Index", "/"],
    ["index", "/"],
    ["TourDetail", "/tour-detail"],
    ["OnTheRoadDashboard", "/on-the-road-dashboard"],
    ["Quelvar Tour", "/quelvar-tour"],
    ["Merch2Show", "/merch2-show"],
    ["TourBudget?Tour_Id=7", "/tour-budget?tour_id=7"],
  ])("%j → %j", (name, url) => expect(createPageUrl(name)).toBe(url));
});

describe("tour id in the address", () => {
  const cases: { address: string; id: string | null; after: string }[] = [
    // Hash routing (desktop host): the query lives inside the hash.
    {
      address: "/#/tour-budget?tour_id=7",
      id: "7",
      after: "/#/tour-budget?tourId=7",
    },
    {
      address: "/#/quelvar-tour?tour=9&date=2025-01-01",
      id: "9",
      after: "/#/quelvar-tour?date=2025-01-01&tourId=9",
    },
    // Path routing (browser): the address's own query.
    {
      address: "/tour-dashboard?id=3&x=1",
      id: "3",
      after: "/tour-dashboard?x=1&tourId=3",
    },
    {
      address: "/tour-detail?tourId=5&id=6",
      id: "5",
      after: "/tour-detail?tourId=5&id=6",
    },
    { address: "/tours", id: null, after: "/tours" },
  ];
  it.each(cases)("$address", ({ address, id, after }) => {
    window.history.replaceState(null, "", address);
    const before = window.history.length;
    expect(getTourIdFromUrl()).toBe(id);
    normalizeTourIdParam();
    expect(
      window.location.pathname + window.location.search + window.location.hash,
    ).toBe(after);
    expect(window.history.length).toBe(before);
    expect(getUrlParams().get("tourId")).toBe(id);
  });
});
