import { describe, expect, it } from "vitest";
import { formatAmount, formatMoney } from "./money";

describe("money as screens show it", () => {
  it.each([
    // value, options, shown
    [1802.4, {}, "£1,802.40"],
    [3400, {}, "£3,400.00"],
    [1180, {}, "£1,180.00"],
    [1234567.891, {}, "£1,234,567.89"],
    [0.1 + 0.2, {}, "£0.30"],
    [2.675, {}, "£2.68"],
    [1.005, {}, "£1.01"],
    [-12, {}, "-£12.00"],
    [-0.004, {}, "£0.00"],
    ["45.6", {}, "£45.60"],
    ["", {}, "£0.00"],
    ["lots", {}, "£0.00"],
    [null, {}, "£0.00"],
    [Number.NaN, {}, "£0.00"],
    [Number.POSITIVE_INFINITY, {}, "£0.00"],
    [1801.5, { decimals: 0 }, "£1,802"],
    [-1801.5, { decimals: 0 }, "-£1,802"],
    [-0.4, { decimals: 0 }, "£0"],
    [650, { symbol: "€" }, "€650.00"],
    [-2.5, { symbol: "NOK" }, "-NOK2.50"],
  ] as const)("%s with %o shows %s", (value, options, shown) => {
    expect(formatMoney(value, options)).toBe(shown);
  });

  it.each([
    [10000, 2, "10,000.00"],
    [0.854, 4, "0.8540"],
    [-1234.5, 2, "-1,234.50"],
    [7.5, 0, "8"],
    [undefined, 2, "0.00"],
  ] as const)("the number %s to %i places is %s", (value, places, shown) => {
    expect(formatAmount(value, places)).toBe(shown);
  });
});
