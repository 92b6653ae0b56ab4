import { describe, expect, it } from "vitest";
import { rowWindow } from "./cardWindow";

describe("rowWindow", () => {
  // 100 rows 100 px apart with 10 px gaps: 9,990 px in all; a 500 px view with 250 px margins.
  it.each([
    ["at the top", 0, 0, 8],
    ["in the middle", 5000, 47, 58],
    ["at the end", 9490, 92, 100],
    ["above the grid", -2000, 0, 0],
    ["below the grid", 20000, 100, 100],
  ])(
    "%s draws the rows met and keeps the whole height",
    (_, top, first, last) => {
      const w = rowWindow(100, 100, 10, top, top + 500, 250);
      expect([w.first, w.last]).toEqual([first, last]);
      const drawn = last > first ? (last - first) * 100 - 10 : 0;
      expect(w.above + drawn + w.below).toBe(9990);
      expect(w.above).toBeGreaterThanOrEqual(0);
      expect(w.below).toBeGreaterThanOrEqual(0);
    },
  );

  it("an empty list draws nothing and takes no space", () => {
    expect(rowWindow(0, 100, 10, 0, 500, 250)).toEqual({
      first: 0,
      last: 0,
      above: 0,
      below: 0,
    });
  });
});
