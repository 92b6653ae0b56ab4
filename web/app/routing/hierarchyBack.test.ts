import { createElement } from "react";
import { createMemoryRouter } from "react-router";
import { describe, expect, it, vi } from "vitest";
import {
  hierarchyBack,
  isAtParent,
  parentRoute,
  type HistoryRouter,
} from "./hierarchyBack";

const artists: Record<string, string | null> = { t1: "a1", t2: null };
const lookup = async (id: string) => {
  if (!(id in artists)) throw new Error("no such tour");
  return artists[id];
};

describe("parentRoute", () => {
  it.each([
    // Every alias the pages accept leads to the same dashboard.
    ["/quelvar-tour", "?tour_id=t1&date=2025-01-01", "/tour-dashboard?id=t1"],
    ["/quelvar-tour", "?tourId=t1", "/tour-dashboard?id=t1"],
    ["/quelvar-tour", "?tour=t1", "/tour-dashboard?id=t1"],
    ["/tour-map", "?id=t1", "/tour-dashboard?id=t1"],
    ["/tour-budget", "?id=a%20b", "/tour-dashboard?id=a%20b"],
    ["/rider-detail", "", "/"],
    ["/tour-dashboard", "?id=t1", "/artist-tours?artist_id=a1"],
    ["/tour-dashboard", "?id=t2", "/"],
    ["/tour-dashboard", "?id=gone", "/"],
    ["/tour-dashboard", "", "/"],
    ["/riders", "", "/"],
    ["/on-the-road-dashboard", "?x=1", "/"],
    ["/profile", "", null],
    ["/", "", null],
  ])("%s%s → %s", async (pathname, search, parent) => {
    const log = vi.fn();
    expect(await parentRoute({ pathname, search }, lookup, log)).toBe(parent);
    expect(log).toHaveBeenCalledTimes(search === "?id=gone" ? 1 : 0);
  });

  it.each([
    [
      { pathname: "/tour-dashboard", search: "?id=t1&tab=x" },
      "/tour-dashboard?id=t1",
      true,
    ],
    [
      { pathname: "/tour-dashboard", search: "?id=t2" },
      "/tour-dashboard?id=t1",
      false,
    ],
    [{ pathname: "/", search: "" }, "/", true],
    [
      { pathname: "/artist-tours", search: "?artist_id=a1" },
      "/artist-tours?artist_id=a2",
      false,
    ],
  ])("isAtParent(%j, %s) is %s", (arrived, parent, expected) => {
    expect(isAtParent(arrived, parent)).toBe(expected);
  });
});

describe("hierarchyBack on a real router", () => {
  const settle = () => new Promise((r) => setTimeout(r, 20));
  const route = (path: string) => ({ path, element: createElement("div") });
  const routes = [
    "/",
    "/quelvar-tour",
    "/tour-dashboard",
    "/artist-tours",
    "/profile",
  ].map(route);
  const where = (r: ReturnType<typeof createMemoryRouter>) =>
    r.state.location.pathname + r.state.location.search;

  it("rewrites Back up the hierarchy without adding history", async () => {
    const router = createMemoryRouter(routes, { initialEntries: ["/"] });
    const remove = hierarchyBack(
      router as unknown as HistoryRouter,
      lookup,
      true,
    );
    await router.navigate("/profile");
    await router.navigate("/quelvar-tour?tourId=t1");
    await router.navigate(-1); // left the venue-day page: its tour's dashboard, not /profile
    await settle();
    expect(where(router)).toBe("/tour-dashboard?id=t1");
    await router.navigate(-1); // leaving the dashboard climbs to its artist's tours
    await settle();
    expect(where(router)).toBe("/artist-tours?artist_id=a1");
    remove();
    await router.navigate("/profile");
    await router.navigate(-1);
    await settle();
    expect(where(router)).toBe("/artist-tours?artist_id=a1");
  });

  it("does nothing when inactive or when the pop already reached the parent", async () => {
    const router = createMemoryRouter(routes, {
      initialEntries: ["/tour-dashboard?id=t1"],
    });
    hierarchyBack(router as unknown as HistoryRouter, lookup, false);
    await router.navigate("/quelvar-tour?tour_id=t1");
    await router.navigate(-1);
    await settle();
    expect(where(router)).toBe("/tour-dashboard?id=t1");
    const active = createMemoryRouter(routes, {
      initialEntries: ["/tour-dashboard?id=t1"],
    });
    const navigate = vi.spyOn(active, "navigate");
    hierarchyBack(active as unknown as HistoryRouter, lookup, true);
    await active.navigate("/quelvar-tour?tour_id=t1");
    await active.navigate(-1);
    await settle();
    expect(where(active)).toBe("/tour-dashboard?id=t1");
    expect(navigate).toHaveBeenCalledTimes(2); // only the test's own two calls
  });
});
