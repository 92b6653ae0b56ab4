import { describe, expect, it } from "vitest";
import { computeVenueDeal } from "../venueDeal";
import { importedVenuesToDeals, type RateLookup } from "./importedVenues";

const RATES: Record<string, number> = {
  "EUR>GBP": 0.85,
  "USD>GBP": 0.8,
  "EUR>USD": 1.1,
};

/** A rate table that records every lookup; "XXX" fails like an unreachable service. */
function rateTable() {
  const calls: string[] = [];
  const lookup: RateLookup = async (from, to) => {
    calls.push(`${from}>${to}`);
    if (from === "XXX") throw new Error("service down");
    return RATES[`${from}>${to}`] ?? 1;
  };
  return { calls, lookup };
}

describe("imported venues become deals", () => {
  it.each([
    // [case, imported venue, expected fields, rate lookups]
    [
      "EUR fee is converted",
      { currency: "EUR", gross_fee: 1000 },
      { exchange_rate: 0.85, currency: "EUR" },
      ["EUR>GBP"],
    ],
    [
      "GBP needs no rate",
      { currency: "GBP", gross_fee: 500 },
      { exchange_rate: 1 },
      [],
    ],
    [
      "no fee, no lookup",
      { currency: "EUR" },
      { exchange_rate: 1, gross_fee: 0 },
      [],
    ],
    [
      "failed rate is 1",
      { currency: "XXX", gross_fee: 10 },
      { exchange_rate: 1 },
      ["XXX>GBP"],
    ],
    [
      "lower-case currency",
      { currency: "usd", gross_fee: 10 },
      { currency: "USD", exchange_rate: 0.8 },
      ["USD>GBP"],
    ],
    [
      "currency defaults to GBP",
      { gross_fee: 10 },
      { currency: "GBP", exchange_rate: 1 },
      [],
    ],
    [
      "commission on above 0",
      { gross_fee: 1, agent_commission_rate: 12.5 },
      { subject_to_agent_commission: true, agent_commission_rate: 12.5 },
      [],
    ],
    [
      "commission off at 0",
      { gross_fee: 1, agent_commission_rate: 0 },
      { subject_to_agent_commission: false, agent_commission_rate: 0 },
      [],
    ],
    [
      "own WHT kept",
      { gross_fee: 1, country: "DE", withholding_tax_rate: 20 },
      { subject_to_withholding_tax: true, withholding_tax_rate: 20 },
      [],
    ],
    [
      "WHT from table",
      { gross_fee: 1, country: "de", withholding_tax_rate: 0 },
      {
        country: "DE",
        subject_to_withholding_tax: true,
        withholding_tax_rate: 15,
      },
      [],
    ],
    [
      "JP table rate",
      { gross_fee: 1, country: "JP" },
      { subject_to_withholding_tax: true, withholding_tax_rate: 20.42 },
      [],
    ],
    [
      "no WHT outside table",
      { gross_fee: 1, country: "GB" },
      { subject_to_withholding_tax: false, withholding_tax_rate: 0 },
      [],
    ],
    [
      "defaults and walk-out split",
      {
        venue_name: " Paradiso ",
        city: "Amsterdam",
        date: "2026-05-01",
        gross_fee: "800",
        potential_walkout: "1000",
        deal_notes: "80/20 after costs",
      },
      {
        venue_name: "Paradiso",
        guaranteed_amount: 800,
        potential_amount: 200,
        potential_walkout: 1000,
        buyout_amount: 0,
        buyout_commissioned: false,
        notes: "80/20 after costs",
      },
      [],
    ],
    [
      "garbage numbers are 0",
      { gross_fee: "lots", buyout_amount: null, potential_walkout: {} },
      {
        gross_fee: 0,
        buyout_amount: 0,
        potential_walkout: 0,
        potential_amount: 0,
      },
      [],
    ],
  ])("%s", async (_name, venue, expected, lookups) => {
    const { calls, lookup } = rateTable();
    const [deal] = await importedVenuesToDeals(
      [venue],
      lookup,
      "GBP",
      1_700_000_000_000,
    );
    expect(deal).toMatchObject(expected);
    expect(calls).toEqual(lookups);
  });

  it("rates go to the budget currency, and the budget currency itself needs none", async () => {
    const { calls, lookup } = rateTable();
    const deals = await importedVenuesToDeals(
      [
        { currency: "EUR", gross_fee: 100 },
        { currency: "USD", gross_fee: 100 },
      ],
      lookup,
      "USD",
    );
    expect(deals.map((d) => d.exchange_rate)).toEqual([1.1, 1]);
    expect(calls).toEqual(["EUR>USD"]);
  });

  it("fetches all rates at once, keeps the answer's order and gives each row its own id", async () => {
    const pending: Array<() => void> = [];
    let started = 0;
    const slow: RateLookup = (from) =>
      new Promise((resolve) => {
        started++;
        pending.push(() => resolve(from === "EUR" ? 0.85 : 0.8));
      });
    const result = importedVenuesToDeals(
      [
        { venue_name: "A", currency: "EUR", gross_fee: 1 },
        { venue_name: "B", currency: "USD", gross_fee: 1 },
        { venue_name: "C", currency: "EUR", gross_fee: 1 },
      ],
      slow,
      "GBP",
      42,
    );
    await Promise.resolve();
    expect(started).toBe(3); // every lookup is in flight before any has answered
    pending.reverse().forEach((answer) => answer());
    const deals = await result;
    expect(deals.map((d) => [d.id, d.venue_name, d.exchange_rate])).toEqual([
      ["42-0", "A", 0.85],
      ["42-1", "B", 0.8],
      ["42-2", "C", 0.85],
    ]);
  });

  it("a deal read from a document computes like a typed one", async () => {
    const { lookup } = rateTable();
    const [deal] = await importedVenuesToDeals(
      [
        {
          currency: "EUR",
          gross_fee: 1000,
          agent_commission_rate: 10,
          withholding_tax_rate: 15,
          buyout_amount: 200,
        },
      ],
      lookup,
    );
    // The import never commissions the buyout: commission 85, WHT 127.5, buyout 170.
    expect(computeVenueDeal(deal!, "GBP").netBase).toBeCloseTo(807.5, 9);
  });

  it.each([
    [null],
    [undefined],
    ["venues"],
    [{ venues: [] }],
    [[null, 3, "x"]],
  ])("no venues from %j", async (answer) => {
    expect(await importedVenuesToDeals(answer, rateTable().lookup)).toEqual([]);
  });
});
