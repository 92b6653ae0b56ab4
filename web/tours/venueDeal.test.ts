import { describe, expect, it } from "vitest";
import {
  amountPrefix,
  budgetCurrencyLabel,
  computeVenueDeal,
  dealCurrencyLabel,
  totalNet,
  totalPotential,
  WITHHOLDING_TAX_RATES,
  type VenueDeal,
} from "./venueDeal";
import { TOUR_CURRENCIES } from "../money";

const euroDeal: VenueDeal = {
  gross_fee: 1000,
  currency: "EUR",
  exchange_rate: 0.85,
  subject_to_agent_commission: true,
  agent_commission_rate: 10,
  subject_to_withholding_tax: true,
  withholding_tax_rate: 15,
  buyout_amount: 200,
  buyout_commissioned: true,
};

describe("computeVenueDeal", () => {
  const cases: Array<[string, VenueDeal, Record<string, number | string>]> = [
    [
      "commission on fee and buyout, WHT on fee only",
      euroDeal,
      {
        grossBase: 850,
        buyoutBase: 170,
        agentCommissionBase: 102,
        whtBase: 127.5,
        netBase: 790.5,
      },
    ],
    [
      "buyout not commissioned",
      { ...euroDeal, buyout_commissioned: false },
      {
        grossBase: 850,
        buyoutBase: 170,
        agentCommissionBase: 85,
        whtBase: 127.5,
        netBase: 807.5,
      },
    ],
    [
      "switches off: rates typed but not applied",
      {
        ...euroDeal,
        subject_to_agent_commission: false,
        subject_to_withholding_tax: false,
      },
      {
        agentCommissionRate: 0,
        whtRate: 0,
        agentCommissionBase: 0,
        whtBase: 0,
        netBase: 1020,
      },
    ],
    [
      "commissioned flag with zero buyout adds nothing",
      { ...euroDeal, buyout_amount: 0 },
      { buyoutBase: 0, agentCommissionBase: 85, netBase: 637.5 },
    ],
    [
      "strings parsed, missing rate counts as 1, currency falls back to the base",
      {
        gross_fee: "500",
        buyout_amount: "",
        subject_to_agent_commission: true,
        agent_commission_rate: "10",
      },
      {
        grossLocal: 500,
        exchangeRate: 1,
        currency: "GBP",
        agentCommissionBase: 50,
        netBase: 450,
      },
    ],
    [
      "empty and invalid amounts count as 0, empty rate as 1",
      {
        gross_fee: "abc",
        buyout_amount: null,
        exchange_rate: "",
        subject_to_withholding_tax: true,
        withholding_tax_rate: "x",
      },
      {
        grossLocal: 0,
        exchangeRate: 1,
        whtRate: 0,
        netBase: 0,
        displayNetBase: "£0.00",
      },
    ],
    [
      "empty deal",
      {},
      {
        grossBase: 0,
        buyoutBase: 0,
        netBase: 0,
        displayNetBase: "£0.00",
        currency: "GBP",
      },
    ],
    [
      "display text: British grouping, two decimals",
      { gross_fee: 1234567.891, currency: "GBP" },
      { netBase: 1234567.891, displayNetBase: "£1,234,567.89" },
    ],
    [
      "negative net still formats",
      {
        gross_fee: 100,
        subject_to_agent_commission: true,
        agent_commission_rate: 150,
      },
      { netBase: -50, displayNetBase: "£-50.00" },
    ],
  ];
  it.each(cases)("%s", (_label, deal, expected) => {
    const r = computeVenueDeal(deal);
    for (const [key, value] of Object.entries(expected)) {
      const actual = r[key as keyof typeof r];
      if (typeof value === "number") expect(actual, key).toBeCloseTo(value, 9);
      else expect(actual, key).toBe(value);
    }
  });

  it("uses the given base currency when the deal has none", () => {
    expect(computeVenueDeal({ gross_fee: 1 }, "USD").currency).toBe("USD");
    expect(
      computeVenueDeal({ gross_fee: 1, currency: "EUR" }, "USD").currency,
    ).toBe("EUR");
  });

  it("totals: net of the list and potential above the guarantees", () => {
    const deals: VenueDeal[] = [
      euroDeal,
      { gross_fee: 100, potential_walkout: 150, exchange_rate: 2 },
      { gross_fee: 100, potential_walkout: 80 }, // walk-out below the fee adds nothing
    ];
    expect(totalNet(deals)).toBeCloseTo(790.5 + 200 + 100, 9);
    expect(totalPotential(deals)).toBeCloseTo(100, 9);
  });
});

describe("currencies, prefixes and the withholding table", () => {
  it("lists 35 currencies in order with symbols and English names", () => {
    expect(TOUR_CURRENCIES).toHaveLength(35);
    expect(TOUR_CURRENCIES.map((c) => c.code).slice(0, 4)).toEqual([
      "GBP",
      "USD",
      "EUR",
      "CAD",
    ]);
    expect(TOUR_CURRENCIES.at(-1)).toEqual({
      code: "RON",
      symbol: "lei",
      name: "Romanian Leu",
    });
    expect(new Set(TOUR_CURRENCIES.map((c) => c.code)).size).toBe(35);
  });

  it.each([
    ["GBP", "£ GBP", "£ British Pound (GBP)"],
    ["USD", "$ USD", "$ US Dollar (USD)"],
    ["CNY", "¥ CNY", "¥ Chinese Yuan (CNY)"],
    ["AED", "dh AED", "dh UAE Dirham (AED)"],
    ["SAR", "﷼ SAR", "﷼ Saudi Riyal (SAR)"],
  ])("%s labels", (code, deal, budget) => {
    const c = TOUR_CURRENCIES.find((x) => x.code === code)!;
    expect(dealCurrencyLabel(c)).toBe(deal);
    expect(budgetCurrencyLabel(c)).toBe(budget);
  });

  it.each([
    ["GBP", "£"],
    ["USD", "$"],
    ["EUR", "€"],
    ["CAD", "CAD"],
    ["JPY", "JPY"],
    ["", ""],
  ])("amount prefix of %s is %s", (code, prefix) => {
    expect(amountPrefix(code)).toBe(prefix);
  });

  it.each([
    ["US", 30],
    ["JP", 20.42],
    ["AU", 5],
    ["ES", 24],
    ["GB", undefined],
    ["IE", undefined],
  ])("withholding rate of %s", (country, rate) => {
    expect(WITHHOLDING_TAX_RATES[country]).toBe(rate);
  });
});
