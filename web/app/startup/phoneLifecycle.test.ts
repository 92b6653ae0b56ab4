import { describe, expect, it } from "vitest";
import { deepLinkRoute } from "./phoneLifecycle";

describe("deepLinkRoute", () => {
  it.each([
    [
      "quelvarsuite://quelvar-tour?tour=t1&date=2025-05-01",
      "/quelvar-tour?tourId=t1&date=2025-05-01",
    ],
    [
      "https://app.example.org/quelvar-tour?tourId=t%202",
      "/quelvar-tour?tourId=t+2",
    ],
    ["quelvarsuite://quelvar-tour?date=2025-05-01", null],
    ["quelvarsuite://tour-budget?tour=t1", null],
    ["not a url", null],
  ])("%s → %s", (url, route) => expect(deepLinkRoute(url)).toBe(route));
});
