import { describe, expect, it } from "vitest";
import {
  FAILED_RATE,
  INVALID_RATE,
  incomeActualFields,
  incomeDealFigures,
  incomeRate,
  whtRateFor,
} from "./incomeDeal";

const deal = {
  guaranteed: 0,
  potential: 0,
  whtRate: 0,
  applyWht: false,
  commissionRate: 0,
  buyout: 0,
  buyoutCommissioned: false,
  rate: 1,
};

describe("income deal figures", () => {
  it("takes tax, commission and a commissioned buyout off a guaranteed fee", () => {
    const f = incomeDealFigures({
      ...deal,
      guaranteed: 10_000,
      whtRate: 15,
      applyWht: true,
      commissionRate: 10,
      buyout: 500,
      buyoutCommissioned: true,
      rate: 0.85,
    });
    expect(f).toMatchObject({
      guaranteed_net_gbp: 6757.5,
      agent_commission_amount_gbp: 892.5,
      withholding_tax_amount_gbp: 1275,
      buyout_amount_gbp: 425,
      guaranteed_amount_gbp: 8500,
      amount_gbp: 8500,
      net_income_gbp: 6757.5,
      income_status: "guaranteed",
      amount: 10_000,
    });
  });

  it.each([
    // [case, input, expected subset]
    [
      "a buyout without a guaranteed fee adds nothing to the net but is stored",
      {
        potential: 1000,
        buyout: 200,
        commissionRate: 10,
        buyoutCommissioned: true,
      },
      {
        potential_net_gbp: 900,
        net_income_gbp: 900,
        buyout_amount_gbp: 200,
        agent_commission_amount_gbp: 100,
      },
    ],
    [
      "potential only is a potential income of that amount",
      { potential: 750 },
      {
        amount: 750,
        income_status: "potential",
        guaranteed_net_gbp: 0,
        amount_gbp: 750,
      },
    ],
    [
      "an unticked withholding rate is not applied",
      { guaranteed: 1000, whtRate: 30, applyWht: false },
      { withholding_tax_amount_gbp: 0, net_income_gbp: 1000 },
    ],
    [
      "empty inputs count as 0",
      { guaranteed: "", potential: "abc", commissionRate: "" },
      { net_income_gbp: 0, amount_gbp: 0 },
    ],
    [
      "both amounts are taxed and converted to the penny",
      {
        guaranteed: 333.33,
        potential: 100,
        whtRate: 20.42,
        applyWht: true,
        rate: 0.1,
      },
      {
        guaranteed_net_gbp: 26.53,
        potential_net_gbp: 7.96,
        net_income_gbp: 34.49,
        amount_gbp: 43.33,
      },
    ],
  ])("%s", (_, input, expected) => {
    expect(incomeDealFigures({ ...deal, ...input })).toMatchObject(expected);
  });

  it("suggests the table's withholding rate, 0 for an unknown country", () => {
    expect(
      [
        "Switzerland",
        "United Kingdom",
        "Germany",
        "Atlantis",
        "constructor",
      ].map(whtRateFor),
    ).toEqual([35, 0, 15, 0, 0]);
  });
});

describe("income rate", () => {
  it.each([
    [
      "the same currency needs no lookup",
      "GBP",
      () => Promise.reject(new Error("no")),
      { rate: 1 },
    ],
    [
      "a service rate is taken",
      "EUR",
      () => Promise.resolve(0.85),
      { rate: 0.85 },
    ],
    [
      "an unknown currency is an invalid rate",
      "XYZ",
      () => Promise.reject(new Error("Rate not found for GBP")),
      { error: INVALID_RATE },
    ],
    [
      "a refused base currency is an invalid rate",
      "XYZ",
      () => Promise.reject(new Error("API request failed: 404")),
      { error: INVALID_RATE },
    ],
    [
      "a zero rate is refused, never 1:1",
      "EUR",
      () => Promise.resolve(0),
      { error: INVALID_RATE },
    ],
    [
      "a failed call says so",
      "EUR",
      () => Promise.reject(new TypeError("Failed to fetch")),
      { error: FAILED_RATE },
    ],
  ])("%s", async (_, from, lookup, expected) => {
    expect(await incomeRate(lookup, from, "GBP")).toEqual(expected);
  });
});

describe("income actuals", () => {
  it.each([
    [
      "paid in euros on a day at 0.8531",
      "1000",
      { currency: "EUR", rate: 0.8531, rateDate: "2026-05-03" },
      {
        actual_received_gbp: 853.1,
        actual_received_local: 1000,
        actual_received_currency: "EUR",
        actual_received_rate: 0.8531,
        actual_received_rate_date: "2026-05-03",
      },
    ],
    [
      "paid in pounds",
      "12.5",
      { currency: "GBP" },
      {
        actual_received_gbp: 12.5,
        actual_received_local: 12.5,
        actual_received_currency: "GBP",
        actual_received_rate: 1,
        actual_received_rate_date: null,
      },
    ],
    ["not a number", "abc", { currency: "GBP" }, null],
    ["negative", "-1", { currency: "GBP" }, null],
    ["empty", " ", { currency: "GBP" }, null],
  ])("%s", (_, value, paid, expected) => {
    expect(incomeActualFields("actual_received", value, paid)).toEqual(
      expected,
    );
  });
});
