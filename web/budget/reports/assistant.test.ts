import { describe, expect, it } from "vitest";
import {
  applyActions,
  budgetContext,
  budgetInstructionPrompt,
  combinedLine,
  editQuantity,
  knownIds,
  preTicked,
  resolveEntity,
  screenProposal,
  type Action,
  type Writer,
} from "./assistant";

const ctx = budgetContext(
  { name: "Spring Run", start_date: "2025-04-01", end_date: "2025-04-20" },
  {
    salaries: [
      { id: "sal-1", crew_name: "Ann", total_cost: 100, created_by: "x" },
    ],
    accommodations: [],
    budget_items: [{ id: "item-1", description: "Backline", total_cost: 50 }],
    bus_expenses: [],
    incomes: [],
  },
);

describe("assistant proposals", () => {
  it.each([
    ["SalaryLineItem", "SalaryLineItem"],
    ["hotel", "AccommodationLineItem"],
    ["Budget_Item", "BudgetLineItem"],
    ["Budget Item", null],
    ["transport", "BusExpenseLineItem"],
    ["INCOME", "Income"],
    ["hotels", null],
    ["Tour", null],
    ["User", null],
    [7, null],
  ])("entity %j resolves to %s", (name, entity) =>
    expect(resolveEntity(name)).toBe(entity),
  );

  it("keeps budget actions and refuses other entities, unknown types and records it was not shown", () => {
    const { actions, refused } = screenProposal(
      {
        summary: "s",
        actions: [
          {
            type: "create",
            entity: "hotel",
            data: {
              id: "forged",
              tour_id: "other-tour",
              scenario_id: "x",
              created_by: "evil",
              created_at: "2020",
              hotel_name: "Inn",
              total_cost: 90,
            },
            confidence: 90,
          },
          {
            type: "update",
            entity: "SalaryLineItem",
            id: "sal-1",
            data: { total_cost: 120, tour_id: "other" },
          },
          {
            type: "delete",
            entity: "BudgetLineItem",
            id: "item-from-another-tour",
          },
          { type: "delete", entity: "SalaryLineItem", id: "item-1" },
          { type: "update", entity: "BudgetLineItem", data: { total_cost: 1 } },
          { type: "create", entity: "Tour", data: { name: "x" } },
          { type: "create", entity: "User", data: { role: "admin" } },
          { type: "drop", entity: "Income" },
        ],
      },
      knownIds(ctx),
    );
    expect(actions).toEqual([
      {
        type: "create",
        entity: "AccommodationLineItem",
        data: { hotel_name: "Inn", total_cost: 90 },
        confidence: 90,
        is_alternative: false,
        source_snippet: undefined,
      },
      {
        type: "update",
        entity: "SalaryLineItem",
        id: "sal-1",
        data: { total_cost: 120 },
        confidence: undefined,
        is_alternative: false,
        source_snippet: undefined,
      },
    ]);
    expect(refused.map((r) => r.reason)).toEqual([
      "BudgetLineItem: not a record of this tour",
      "SalaryLineItem: not a record of this tour",
      "BudgetLineItem: not a record of this tour",
      'Unknown entity "Tour"',
      'Unknown entity "User"',
      'Unknown action type "drop"',
    ]);
  });

  it("shows the model only the context fields, with this year in the prompt", () => {
    expect(ctx.salaries[0]).not.toHaveProperty("created_by");
    const p = budgetInstructionPrompt("Add a merch seller", ctx, 2031);
    expect(p).toContain('"Add a merch seller"');
    expect(p).toContain("2031-04-10");
    expect(p.trimEnd().endsWith("RESPOND WITH ONLY JSON (no markdown).")).toBe(
      true,
    );
  });

  it.each([
    [{ confidence: 65 }, false],
    [{ confidence: 70 }, true],
    [{}, true],
    [{ confidence: 95, is_alternative: true }, false],
  ])("an action %j is ticked: %s", (over, ticked) => {
    expect(
      preTicked({ type: "create", entity: "BudgetLineItem", ...over }),
    ).toBe(ticked);
  });

  it("a quantity edit from 1 to 3 at £45 sets the total to £135", () => {
    const a: Action = {
      type: "create",
      entity: "BudgetLineItem",
      data: { quantity: 1, unit_cost: 45, total_cost: 45 },
    };
    expect(editQuantity(a, 3).data).toMatchObject({
      quantity: 3,
      total_cost: 135,
    });
  });
});

describe("applying reviewed actions", () => {
  const writes: unknown[][] = [];
  const writer: Writer = {
    create: async (e, r) => {
      if (r.description === "boom") throw new Error("refused");
      writes.push(["create", e, r]);
    },
    update: async (e, id, d) => void writes.push(["update", e, id, d]),
    remove: async (e, id) => void writes.push(["delete", e, id]),
  };
  const acts: Action[] = [
    {
      type: "create",
      entity: "BudgetLineItem",
      data: { description: "Flights", total_cost: 112 },
    },
    {
      type: "create",
      entity: "AccommodationLineItem",
      data: { total_cost: 300 },
    },
    {
      type: "create",
      entity: "Income",
      data: { net_income_gbp: 1000, amount: 1200 },
    },
    { type: "create", entity: "BudgetLineItem", data: { description: "boom" } },
    { type: "delete", entity: "SalaryLineItem", id: "sal-1" },
  ];

  it("writes ticked actions with the selected scenario, or none, and counts failures", async () => {
    writes.length = 0;
    const r = await applyActions(
      acts,
      [true, false, false, true, true],
      { tourId: "t", scenarioId: "sc" },
      writer,
    );
    expect(r.message).toBe(
      "Added 2 item(s) (1 failed — BudgetLineItem: refused)",
    );
    expect(writes).toEqual([
      [
        "create",
        "BudgetLineItem",
        {
          description: "Flights",
          total_cost: 112,
          tour_id: "t",
          scenario_id: "sc",
        },
      ],
      ["delete", "SalaryLineItem", "sal-1"],
    ]);
    writes.length = 0;
    await applyActions(acts, [true], { tourId: "t", scenarioId: null }, writer);
    expect(writes[0]![2]).not.toHaveProperty("scenario_id");
  });

  it("combines £112, £300 and an income of net £1,000 into one line of £1,412", () => {
    expect(
      combinedLine(acts, [true, true, true], "", "production_expenses", {
        tourId: "t",
        scenarioId: null,
      }),
    ).toEqual({
      tour_id: "t",
      category: "production_expenses",
      description: "Grouped quote",
      quantity: 1,
      unit_cost: 1412,
      total_cost: 1412,
    });
  });
});
