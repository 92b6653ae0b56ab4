import { describe, expect, it } from "vitest";
import { computeVenueDeal, type VenueDeal } from "../venueDeal";
import { dialogTotals } from "./dialogTotals";

const deal = (d: Partial<VenueDeal>): VenueDeal => ({
  currency: "GBP",
  exchange_rate: 1,
  ...d,
});

describe("dialog totals", () => {
  it.each<
    [
      string,
      VenueDeal[],
      { expected: number; potential: number; potentialFromWalkouts: boolean },
    ]
  >([
    [
      "no venues",
      [],
      { expected: 0, potential: 0, potentialFromWalkouts: false },
    ],
    [
      "net of one commissioned, taxed EUR deal with commissioned buyout",
      [
        deal({
          currency: "EUR",
          exchange_rate: 0.85,
          gross_fee: 1000,
          subject_to_agent_commission: true,
          agent_commission_rate: 10,
          subject_to_withholding_tax: true,
          withholding_tax_rate: 15,
          buyout_amount: 200,
          buyout_commissioned: true,
        }),
      ],
      { expected: 790.5, potential: 0, potentialFromWalkouts: false },
    ],
    [
      "sum of nets rounded to pennies",
      [
        deal({ gross_fee: 100.005 }),
        deal({ gross_fee: 0.001 }),
        deal({
          gross_fee: 33.333,
          subject_to_agent_commission: true,
          agent_commission_rate: 10,
        }),
      ],
      { expected: 130.01, potential: 0, potentialFromWalkouts: false },
    ],
    [
      "walk-outs above the fee, converted",
      [
        deal({ gross_fee: 1000, potential_walkout: 1500 }),
        deal({
          currency: "EUR",
          exchange_rate: 0.85,
          gross_fee: 100,
          potential_walkout: 300,
        }),
      ],
      { expected: 1085, potential: 670, potentialFromWalkouts: true },
    ],
    [
      "a walk-out equal to the fee makes the field read-only but adds nothing",
      [deal({ gross_fee: 500, potential_walkout: 500 })],
      { expected: 500, potential: 0, potentialFromWalkouts: true },
    ],
  ])("%s", (_name, deals, expected) => {
    expect(dialogTotals(deals, "GBP")).toEqual(expected);
  });

  it("the expected total is the sum of the listed nets", () => {
    const deals = [
      deal({
        gross_fee: 1234.56,
        subject_to_withholding_tax: true,
        withholding_tax_rate: 20.42,
      }),
      deal({
        currency: "USD",
        exchange_rate: 0.79,
        gross_fee: 777,
        buyout_amount: 50,
      }),
    ];
    const sum = deals.reduce(
      (s, d) => s + computeVenueDeal(d, "GBP").netBase,
      0,
    );
    expect(dialogTotals(deals).expected).toBe(Math.round(sum * 100) / 100);
  });
});
