import { describe, expect, it } from "vitest";
import { placeLine } from "./placeLine";

describe("a place's city and country on one line", () => {
  it.each([
    ["Hull", "GB", "Hull, GB"],
    ["Hull", "", "Hull"],
    ["Hull", null, "Hull"],
    ["", "GB", "GB"],
    [" Hull ", " ", "Hull"],
    [undefined, undefined, ""],
  ])("%o, %o → %o", (city, country, line) => {
    expect(placeLine(city, country)).toBe(line);
  });
});
