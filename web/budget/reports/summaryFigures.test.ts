import { describe, expect, it } from "vitest";
import type { BudgetSettings } from "../settings";
import { computeBudgetSummary, type SummaryInput } from "../summary";
import { prepareBudgetDoc } from "./docData";
import { docGbp, docVariance, truncateMoney } from "./format";
import { fixtureInput } from "./fixtures";
import {
  budgetUseTint,
  healthTiles,
  perDayCaption,
  profitTint,
  snapshotLines,
} from "./summaryView";

const settings = (over: Partial<BudgetSettings> = {}): BudgetSettings => ({
  commissionPct: 15,
  contingencyType: "none",
  contingencyValue: 0,
  notes: "",
  ...over,
});

function summary(over: Partial<SummaryInput>) {
  return computeBudgetSummary({
    lines: {
      salaries: [],
      accommodations: [],
      budgetLineItems: [],
      busExpenses: [],
    },
    incomes: [],
    allocations: [],
    manualActuals: [],
    adjustments: [],
    expenses: [],
    fundingSources: [],
    customCategories: [],
    settings: settings(),
    ...over,
  });
}

const grantLine = (amount: number, total = amount) => ({
  id: `g${amount}`,
  category: "production_expenses",
  total_cost: total,
  payer_allocations: [{ payer: "funding", funding_source_id: "grant", amount }],
});
const GRANT = [{ id: "grant", exclude_from_mgmt_comm: true }];

describe("summary figures on worked fixtures", () => {
  // Each case: lines, incomes and settings, then the expected view of the profit.
  it.each([
    {
      name: "the worked example: £10,000 of lines, a £2,000 excluded grant, 10% contingency",
      lines: [{ id: "s", total_cost: 8000 }],
      items: [grantLine(2000)],
      incomes: [
        {
          guaranteed_amount_gbp: 16000,
          guaranteed_net_gbp: 15000,
          potential_net_gbp: 3000,
        },
      ],
      settings: settings({
        contingencyType: "percentage",
        contingencyValue: 10,
      }),
      expect: {
        totalExpenses: 11000,
        bandCost: 9000,
        excluded: 2000,
        guaranteed: { gross: 6000, base: 4000, commission: 600, net: 5400 },
        potential: { gross: 9000, base: 7000, commission: 1050, net: 7950 },
      },
    },
    {
      name: "excluded funding above the gross gives no commission, never a negative one",
      lines: [{ id: "s", total_cost: 1500 }],
      items: [grantLine(2000)],
      incomes: [{ guaranteed_amount_gbp: 3000, guaranteed_net_gbp: 3000 }],
      settings: settings(),
      expect: {
        bandCost: 1500,
        guaranteed: { gross: 1500, base: -500, commission: 0, net: 1500 },
      },
    },
    {
      name: "a legacy income with only amount_gbp counts it as gross and net",
      lines: [],
      items: [],
      incomes: [{ amount_gbp: 5000, net_income_gbp: 0 }],
      settings: settings({ commissionPct: 10 }),
      expect: {
        guaranteed: { gross: 5000, base: 5000, commission: 500, net: 4500 },
      },
    },
    {
      name: "percentage contingency on £8,000 raises both total and band cost by £800",
      lines: [{ id: "s", total_cost: 8000 }],
      items: [],
      incomes: [],
      settings: settings({
        contingencyType: "percentage",
        contingencyValue: 10,
      }),
      expect: { contingency: 800, totalExpenses: 8800, bandCost: 8800 },
    },
    {
      name: "a fixed contingency of 0 adds nothing",
      lines: [{ id: "s", total_cost: 8000 }],
      items: [],
      incomes: [],
      settings: settings({ contingencyType: "fixed", contingencyValue: 0 }),
      expect: { contingency: 0, totalExpenses: 8000 },
    },
    {
      name: "commission on a penny base rounds to the penny without drift",
      lines: [
        { id: "s", total_cost: 0.1 },
        { id: "t", total_cost: 0.2 },
      ],
      items: [],
      incomes: [{ guaranteed_amount_gbp: 100.3, guaranteed_net_gbp: 100.3 }],
      settings: settings({ commissionPct: 20 }),
      expect: {
        subtotal: 0.3,
        guaranteed: { gross: 100, base: 100, commission: 20, net: 80 },
      },
    },
  ])("$name", (c) => {
    const s = summary({
      lines: {
        salaries: c.lines,
        accommodations: [],
        budgetLineItems: c.items,
        busExpenses: [],
      },
      incomes: c.incomes,
      fundingSources: GRANT,
      settings: c.settings,
    });
    expect(s).toMatchObject(c.expect);
  });

  it("takes funded spend and excluded actual out of the actual view", () => {
    const s = summary({
      lines: {
        salaries: [{ id: "s", total_cost: 1000 }],
        accommodations: [],
        budgetLineItems: [],
        busExpenses: [],
      },
      manualActuals: [{ line_type: "salary", line_item_id: "s", amount: 900 }],
      expenses: [
        {
          id: "e1",
          amount: 600,
          payer_allocations: [
            { payer: "funding", funding_source_id: "grant", amount: 400 },
          ],
        },
        { id: "e2", amount: 300 },
      ],
      incomes: [
        {
          actual_received_gbp: 2000,
          actual_agent_commission_gbp: 200,
          actual_wht_gbp: 100,
        },
      ],
      fundingSources: GRANT,
    });
    // band actual = 900 − 400; gross = (2000 − 200 − 100) − 500; base = 1200 − 400.
    expect([s.spent, s.fundedSpend, s.bandActual]).toEqual([900, 400, 500]);
    expect(s.actual).toEqual({
      gross: 1200,
      base: 800,
      commission: 120,
      net: 1080,
    });
  });

  it("with no expenses the actual gross is received less agent and WHT actuals", () => {
    const s = summary({
      incomes: [
        {
          actual_received_gbp: 1000,
          actual_agent_commission_gbp: 100,
          actual_wht_gbp: 50,
        },
      ],
      settings: settings({ commissionPct: 0 }),
    });
    expect(s.actual).toEqual({
      gross: 850,
      base: 850,
      commission: 0,
      net: 850,
    });
  });

  it("the documents reach the same figures as the page, with the tour's commission as fallback", () => {
    const input = fixtureInput();
    input.settings = { ...input.settings, commissionPct: undefined };
    const d = prepareBudgetDoc(input);
    expect(d.pct).toBe(15);
    expect(d.summary.guaranteed).toEqual({
      gross: 2176.19,
      base: 176.19,
      commission: 26.43,
      net: 2149.76,
    });
  });
});

describe("summary screen rules", () => {
  it.each([
    [-1, 1000, 1000, "rose"],
    [20, 1000, 1000, "red"],
    [50, 1000, 1000, "orange"],
    [100, 1000, 1000, "yellow"],
    [150, 1000, 1000, "green"],
    [100, 0, 0, "grey"],
    [100, 2000, 500, "orange"],
  ])("profit %s on income %s and costs %s is %s", (p, g, t, tint) => {
    expect(profitTint(p, g, t)).toBe(tint);
  });

  it.each([
    [95, "red"],
    [90, "red"],
    [65, "orange"],
    [40, "yellow"],
    [39, "green"],
  ])("budget use %s%% is %s", (pct, tint) =>
    expect(budgetUseTint(pct)).toBe(tint),
  );

  it("writes the snapshot captions, the per-day figure and the health tiles", () => {
    const d = prepareBudgetDoc(fixtureInput());
    expect(snapshotLines(d.summary)).toEqual([
      "£6,000 income · £4,924 budgeted · £20 spent · 0% used",
      "£2,000 externally funded · band's share £2,924 · mgmt comm excludes £2,000",
    ]);
    expect(perDayCaption(1000, "2025-06-01", "2025-06-10")).toBe(
      "£100.00/day over 10 days",
    );
    expect(perDayCaption(3400, "2025-06-01", "2025-06-03")).toBe(
      "£1,133.33/day over 3 days",
    );
    expect(perDayCaption(1000, "2025-06-01", null)).toBeNull();
    const empty = summary({});
    expect(snapshotLines(empty)).toEqual([
      "£0 income · £0 budgeted · £0 spent",
    ]);
    expect(profitTint(empty.actual.net, 0, empty.totalExpenses)).toBe("grey");
    const tiles = healthTiles(
      summary({
        lines: {
          salaries: [{ id: "s", total_cost: 100 }],
          accommodations: [{ id: "a", total_cost: 100 }],
          budgetLineItems: [],
          busExpenses: [],
        },
        manualActuals: [
          { line_type: "salary", line_item_id: "s", amount: 130 },
          { line_type: "accommodation", line_item_id: "a", amount: 40 },
        ],
      }),
    );
    expect(tiles.map((t) => [t.label, t.pct, t.tint, t.caption])).toEqual([
      ["Salaries", 100, "red", "£130 spent · −£30"],
      ["Accommodation", 40, "yellow", "£40 spent · +£60"],
    ]);
  });
});

describe("document money", () => {
  it.each([
    [19.99, "£19.99"],
    [12.349, "£12.34"],
    [0.29, "£0.29"],
    [1234567.891, "£1,234,567.89"],
    [-12.349, "-£12.34"],
    [1.005, "£1.00"],
  ])("%s prints as %s", (v, s) => expect(docGbp(v)).toBe(s));

  it.each([
    [-0.005, "-£0.00"],
    [-0.004, "£0.00"],
    [0.004, "£0.00"],
    [5.559, "+£5.55"],
  ])("variance %s prints as %s", (v, s) => expect(docVariance(v)).toBe(s));

  it("truncates every two-decimal amount to itself", () => {
    for (let p = 0; p < 100_000; p += 7)
      expect(truncateMoney(p / 100)).toBe(p / 100);
  });
});
