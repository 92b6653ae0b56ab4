import { describe, expect, it } from "vitest";
import { shareView } from "./shareView";

// Two nights of one stay (shown as one line), a salary and a category line; actuals from a
// manual override, an allocation on the second night and a signed adjustment.
const body = {
  tour: { name: "Spring Run", artist_name: "The Band" },
  scenario: {
    name: "Main",
    contingency_type: "percentage",
    contingency_value: 10,
  },
  salary_line_items: [
    { id: "s1", crew_name: "Sam", role: "TM", total_cost: 1000 },
  ],
  accommodation_line_items: [
    {
      id: "a1",
      date: "2026-03-01",
      hotel_name: "Inn",
      bulk_group_id: "g",
      is_consolidated: true,
      total_cost: 100.1,
    },
    {
      id: "a2",
      date: "2026-03-02",
      hotel_name: "Inn",
      bulk_group_id: "g",
      is_consolidated: true,
      total_cost: 100.2,
    },
  ],
  budget_items: [
    {
      id: "b1",
      category: "misc_expenses",
      description: "Laminates",
      total_cost: 80.5,
    },
    {
      id: "b2",
      category: "merch_stands",
      description: "Stand",
      total_cost: 20,
    },
  ],
  income: [{ id: "i1", amount_gbp: 5000, net_income_gbp: 4500 }],
  budget_allocations: [
    {
      budget_line_type: "accommodation",
      budget_line_id: "a2",
      allocated_amount: 90.05,
    },
  ],
  manual_actuals: [{ line_type: "salary", line_item_id: "s1", amount: 950 }],
  actual_adjustments: [
    { line_type: "accommodation", line_item_id: "a1", amount: -0.05 },
  ],
};

describe("shareView", () => {
  it("groups lines by section with the actual-cost rule and the page's totals", () => {
    const v = shareView(body);
    expect(v.sections.map((s) => [s.title, s.budgeted, s.actual])).toEqual([
      ["Salaries", 1000, 950],
      ["Accommodation", 200.3, 90],
      ["Misc Expenses", 80.5, 0],
      ["merch_stands", 20, 0],
    ]);
    expect(v.sections[1].lines[0].detail).toBe(
      "2026-03-01 – 2026-03-02 (2 nights)",
    );
    expect(v.summary.subtotal).toBe(1300.8);
    expect(v.summary.contingency).toBe(130.08);
    expect(v.summary.income.guaranteedNet).toBe(4500);
    expect(v.showActuals).toBe(true);
    expect(v.expenses).toBeNull();
    expect(v.cash).toBeNull();
  });

  it("follows the link's options and keeps cash per currency", () => {
    const v = shareView(
      {
        ...body,
        expenses: [],
        starting_cash: 200,
        cash_entries: [
          { id: "c1", amount: 10.1, currency: "EUR" },
          { id: "c2", amount: 20.2, currency: "EUR" },
          { id: "c3", amount: -5, currency: "GBP" },
        ],
      },
      { hide_actuals: true },
    );
    expect(v.showActuals).toBe(false);
    expect(v.expenses).toEqual([]);
    expect(v.cash?.byCurrency).toEqual([
      ["EUR", 30.3],
      ["GBP", -5],
    ]);
  });
});
