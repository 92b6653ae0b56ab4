import { describe, expect, it, vi } from "vitest";
import {
  computeLineActual,
  lineActualIndex,
  liveAllocations,
  sectionFigures,
} from "./actuals";
import {
  AUTO_SNAPSHOT_DELAY_MS,
  AutoSnapshotTimer,
  isBudgetChange,
  needsBaseline,
  type SnapshotClock,
} from "./autoSnapshot";
import { incomeFigures, sumIncomes } from "./income";
import {
  findPerDiemLine,
  itemRecord,
  orderPerDiems,
  perDiemFigures,
  salaryRecord,
} from "./lineForms";
import {
  formatGbp,
  formatSectionVariance,
  formatVariance,
  sumMoney,
  toPence,
  applyVat,
  belongsToScenario,
  categoryKeyTaken,
  deriveCategoryKey,
  nextOrder,
  rowsOfScenario,
  checkPayerAllocations,
  fundingSourceStatus,
  normalizePayerAllocations,
  splitLineByPayer,
  sumExcludedFromMgmtCommission,
} from "../money";
import { budgetSettings } from "./settings";
import { computeBudgetSummary, contingencyAmount } from "./summary";
import { versionAge, versionGroup, versionTitle } from "./versions";

describe("money", () => {
  it("sums to the penny where floating point drifts", () => {
    const tenths = Array.from({ length: 1000 }, () => 0.1);
    expect(tenths.reduce((a, b) => a + b, 0)).not.toBe(100);
    expect(sumMoney(tenths)).toBe(100);
    expect(sumMoney([0.1, 0.2])).toBe(0.3);
    expect(sumMoney([null, undefined, "", "abc", NaN, "2.5", 1])).toBe(3.5);
    expect(toPence(1.005)).toBe(101);
    expect(toPence(-1.005)).toBe(-101);
  });

  it.each([
    [1234.5, "£1,234.50", "+£1,234.50", "+£1,234.50"],
    [-12, "-£12.00", "-£12.00", "£-12.00"],
    [-1234.5, "-£1,234.50", "-£1,234.50", "£-1,234.50"],
    [0, "£0.00", "+£0.00", "+£0.00"],
  ])("formats %s", (v, money, variance, header) => {
    expect(formatGbp(v)).toBe(money);
    expect(formatVariance(v)).toBe(variance);
    expect(formatSectionVariance(v)).toBe(header);
  });

  it("sums a section's budget and actuals over its own lines of its own type", () => {
    const actualOf = lineActualIndex({
      allocations: [
        {
          budget_line_type: "salary",
          budget_line_id: "a",
          allocated_amount: 100.1,
        },
        {
          budget_line_type: "salary",
          budget_line_id: "b",
          allocated_amount: 0.2,
        },
        // Same id, another line type: not this section's.
        {
          budget_line_type: "accommodation",
          budget_line_id: "a",
          allocated_amount: 999,
        },
        // A line of another section.
        {
          budget_line_type: "salary",
          budget_line_id: "z",
          allocated_amount: 50,
        },
      ],
      manualActuals: [{ line_type: "salary", line_item_id: "c", amount: 400 }],
      adjustments: [{ line_type: "salary", line_item_id: "b", amount: -0.1 }],
    });
    expect(
      sectionFigures(
        "salary",
        [
          { id: "a", total_cost: 100.1 },
          { id: "b", total_cost: "0.2" },
          { id: "c", total_cost: 300 },
        ],
        actualOf,
      ),
    ).toEqual({ budgeted: 400.3, actual: 500.2, variance: -99.9 });
    expect(sectionFigures("salary", [], actualOf)).toEqual({
      budgeted: 0,
      actual: 0,
      variance: 0,
    });
  });
});

describe("actual cost of a line", () => {
  const allocations = [
    {
      expense_id: "e1",
      budget_line_type: "salary",
      budget_line_id: "L",
      allocated_amount: 100.1,
    },
    {
      expense_id: "e2",
      budget_line_type: "salary",
      budget_line_id: "L",
      allocated_amount: "50.2",
    },
    {
      expense_id: "e3",
      budget_line_type: "bus_expense",
      budget_line_id: "L",
      allocated_amount: 999,
    },
    {
      expense_id: "e4",
      budget_line_type: "salary",
      budget_line_id: "other",
      allocated_amount: 999,
    },
    {
      expense_id: "e5",
      budget_line_type: "salary",
      budget_line_id: "L",
      allocated_amount: null,
    },
  ];
  const adjustments = [
    { line_type: "salary", line_item_id: "L", amount: -20.3 },
    { line_type: "salary", line_item_id: "L", amount: 5 },
    { line_type: "accommodation", line_item_id: "L", amount: 1000 },
  ];
  it.each([
    ["allocations plus signed adjustments", [], 135],
    [
      "a manual actual wins",
      [{ line_type: "salary", line_item_id: "L", amount: 42 }],
      42,
    ],
    [
      "a manual actual of 0 still wins",
      [{ line_type: "salary", line_item_id: "L", amount: 0 }],
      0,
    ],
    [
      "a manual actual without amount is ignored",
      [{ line_type: "salary", line_item_id: "L", amount: null }],
      135,
    ],
    [
      "another line's manual actual is ignored",
      [{ line_type: "bus_expense", line_item_id: "L", amount: 1 }],
      135,
    ],
  ])("%s", (_about, manualActuals, expected) => {
    expect(
      computeLineActual({
        allocations,
        manualActuals,
        adjustments,
        lineType: "salary",
        lineId: "L",
      }),
    ).toBe(expected);
  });

  it("gives the same answers indexed as line by line", () => {
    const manualActuals = [
      { line_type: "salary", line_item_id: "M", amount: null },
      { line_type: "salary", line_item_id: "M", amount: 7 },
      { line_type: "salary", line_item_id: "M", amount: 9 },
    ];
    const actualOf = lineActualIndex({
      allocations,
      manualActuals,
      adjustments,
    });
    for (const [t, id] of [
      ["salary", "L"],
      ["salary", "M"],
      ["bus_expense", "L"],
      ["accommodation", "L"],
      ["salary", "none"],
    ] as const)
      expect(actualOf(t, id)).toBe(
        computeLineActual({
          allocations,
          manualActuals,
          adjustments,
          lineType: t,
          lineId: id,
        }),
      );
  });

  it("counts an allocation only while its expense exists", () => {
    expect(
      liveAllocations(allocations, [{ id: "e1" }]).map((a) => a.expense_id),
    ).toEqual(["e1"]);
  });
});

describe("model", () => {
  it.each([
    ["no_vat", 100, 100, 0],
    [undefined, 100, 100, 0],
    ["plus_vat", 100, 120, 20],
    ["inclusive", 120, 120, 20],
    ["plus_vat", 33.33, 40, 6.67],
  ])("VAT %s on %s", (treatment, net, total, vat) => {
    expect(applyVat(net, treatment)).toEqual({
      total_cost: total,
      vat_amount: vat,
    });
  });

  it.each([
    ["Set Build", "set_build"],
    ["  Merch  Stand! ", "merch_stand"],
    ["Café 2", "caf_2"],
  ])("derives the key of %j", (name, key) => {
    expect(deriveCategoryKey(name)).toBe(key);
  });

  it("refuses keys of standard and custom categories", () => {
    expect(categoryKeyTaken(deriveCategoryKey("Salaries"), [])).toBe(true);
    expect(categoryKeyTaken("set_build", [{ key: "set_build" }])).toBe(true);
    expect(categoryKeyTaken("set_build", [{ key: "other" }])).toBe(false);
  });

  it.each([
    // row scenario, selected, default, belongs
    ["S", "S", "D", true],
    [null, "D", "D", true],
    [null, "S", "D", false],
    ["S", "D", "D", false],
    [null, null, "D", true],
    ["S", null, "D", false],
  ])("row %s in selection %s (default %s): %s", (row, sel, def, expected) => {
    expect(belongsToScenario(row, sel, def)).toBe(expected);
  });

  it("lists a scenario's rows by order, and orders a new line after the last", () => {
    const rows = [
      { id: "a", scenario_id: null, order: 2 },
      { id: "b", scenario_id: "D", order: 0 },
      { id: "c", scenario_id: "S", order: 1 },
    ];
    const scenarios = [{ id: "D", is_default: true }, { id: "S" }];
    expect(rowsOfScenario(rows, "D", scenarios).map((r) => r.id)).toEqual([
      "b",
      "a",
    ]);
    expect(nextOrder(rowsOfScenario(rows, "D", scenarios))).toBe(3);
    expect(nextOrder([])).toBe(0);
  });
});

describe("payer split", () => {
  it("normalises stored entries and keeps a paid reimbursement", () => {
    expect(normalizePayerAllocations("not json")).toBeNull();
    expect(normalizePayerAllocations("[]")).toBeNull();
    expect(normalizePayerAllocations({ payer: "band" })).toBeNull();
    const entries = normalizePayerAllocations(
      JSON.stringify([
        {
          amount: "10",
          paid_upfront_by: "individual",
          reimbursement_paid: true,
        },
        { payer: "funding", funding_source_id: "f", amount: 0 },
      ]),
    );
    expect(entries).toEqual([
      {
        payer: "band",
        funding_source_id: null,
        amount: 10,
        paid_upfront_by: "individual",
        paid_upfront_by_name: null,
        reimbursement_paid: true,
      },
    ]);
  });

  it.each([
    [
      "no split: all band",
      null,
      100,
      { band: 100, funding: 0, promoter: 0, isDefault: true },
    ],
    [
      "remainder goes to the band",
      [{ payer: "funding", funding_source_id: "f", amount: 60 }],
      100,
      { band: 40, funding: 60, promoter: 0, isDefault: false },
    ],
    [
      "half a penny stays unassigned",
      [{ payer: "promoter", amount: 99.999 }],
      100,
      { band: 0, funding: 0, promoter: 100, isDefault: false },
    ],
    [
      "over-allocation is left as is",
      [{ payer: "promoter", amount: 150 }],
      100,
      { band: 0, funding: 0, promoter: 150, isDefault: false },
    ],
  ])("%s", (_about, allocations, amount, expected) => {
    const s = splitLineByPayer({ payer_allocations: allocations }, amount);
    expect({
      band: s.bandAmount,
      funding: s.fundingAmount,
      promoter: s.promoterAmount,
      isDefault: s.isDefault,
    }).toEqual(expected);
  });

  it("checks a split against its line to the penny", () => {
    expect(checkPayerAllocations([{ amount: 100.004 }], 100)).toBeNull();
    expect(checkPayerAllocations([{ amount: 60 }], 100)).toEqual({
      sum: 60,
      lineTotal: 100,
      delta: -40,
      over: false,
    });
  });

  it("excludes only funding marked so and reports a source's status", () => {
    const sources = [
      {
        id: "a",
        exclude_from_mgmt_comm: true,
        amount_agreed_gbp: 100,
        amount_received_gbp: 30,
      },
      { id: "b", exclude_from_mgmt_comm: false },
    ];
    expect(
      sumExcludedFromMgmtCommission(sources, { a: 10.1, b: 5, c: 7 }),
    ).toBe(10.1);
    expect(sumExcludedFromMgmtCommission([], { a: 10 })).toBe(0);
    expect(fundingSourceStatus(sources[0], 100.01)).toMatchObject({
      outstanding: 70,
      overAllocated: false,
    });
    expect(fundingSourceStatus(sources[0], 100.02).overAllocated).toBe(true);
  });
});

describe("income and settings helpers", () => {
  it.each([
    [
      "new-style with net fields",
      {
        guaranteed_amount_gbp: 1000,
        guaranteed_net_gbp: 700,
        net_income_gbp: 1,
      },
      1000,
      700,
    ],
    [
      "new-style without net fields falls back to net_income_gbp",
      { guaranteed_amount_gbp: 500, net_income_gbp: 500 },
      500,
      500,
    ],
    [
      "older record with net",
      { amount_gbp: 5000, net_income_gbp: 4000 },
      5000,
      4000,
    ],
    [
      "older record without net counts its gross",
      { amount_gbp: 5000, net_income_gbp: 0 },
      5000,
      5000,
    ],
    ["empty record", {}, 0, 0],
  ])("%s", (_about, income, gross, net) => {
    const f = incomeFigures(income);
    expect([f.guaranteedGross, f.guaranteedNet]).toEqual([gross, net]);
  });

  it("sums incomes with projected net and received", () => {
    const t = sumIncomes([
      {
        guaranteed_amount_gbp: 100,
        potential_amount_gbp: 50,
        guaranteed_net_gbp: 80,
        potential_net_gbp: 40.1,
        actual_received_gbp: 70.2,
      },
      { amount_gbp: 10.1 },
    ]);
    expect([
      t.guaranteedNet,
      t.projectedNet,
      t.received,
      t.grossIncome,
    ]).toEqual([90.1, 130.2, 70.2, 10.1]);
  });

  const tour = {
    management_commission_percent: 15,
    contingency_type: "fixed",
    contingency_value: 500,
    budget_notes: "tour notes",
  };
  it.each([
    [
      "no scenario: the tour's",
      null,
      {
        commissionPct: 15,
        contingencyType: "fixed",
        contingencyValue: 500,
        notes: "tour notes",
      },
    ],
    [
      "a scenario's 0 commission is kept",
      {
        management_commission_pct: 0,
        contingency_type: "percentage",
        contingency_value: 10,
        notes: "s",
      },
      {
        commissionPct: 0,
        contingencyType: "percentage",
        contingencyValue: 10,
        notes: "s",
      },
    ],
    [
      "unset scenario fields fall back",
      {
        management_commission_pct: null,
        contingency_type: "",
        contingency_value: 0,
      },
      {
        commissionPct: 15,
        contingencyType: "fixed",
        contingencyValue: 500,
        notes: "",
      },
    ],
  ])("%s", (_about, scenario, expected) => {
    expect(budgetSettings(scenario, tour)).toEqual(expected);
  });
  it("defaults without tour settings", () => {
    expect(budgetSettings(undefined, {})).toEqual({
      commissionPct: 0,
      contingencyType: "none",
      contingencyValue: 0,
      notes: "",
    });
  });
});

describe("summary", () => {
  const none = {
    allocations: [],
    manualActuals: [],
    adjustments: [],
    expenses: [],
    customCategories: [],
  };
  it("matches the worked example: grant excluded from commission, 10% contingency", () => {
    const s = computeBudgetSummary({
      ...none,
      lines: {
        salaries: [{ id: "s1", total_cost: 8000 }],
        accommodations: [],
        busExpenses: [],
        budgetLineItems: [
          {
            id: "b1",
            category: "production_expenses",
            total_cost: 2000,
            payer_allocations: [
              { payer: "funding", funding_source_id: "g", amount: 2000 },
            ],
          },
        ],
      },
      incomes: [
        {
          guaranteed_amount_gbp: 20000,
          guaranteed_net_gbp: 15000,
          potential_net_gbp: 3000,
        },
      ],
      fundingSources: [{ id: "g", exclude_from_mgmt_comm: true }],
      settings: {
        commissionPct: 15,
        contingencyType: "percentage",
        contingencyValue: 10,
        notes: "",
      },
    });
    expect([
      s.subtotal,
      s.contingency,
      s.totalExpenses,
      s.bandCost,
      s.excluded,
    ]).toEqual([10000, 1000, 11000, 9000, 2000]);
    expect(s.guaranteed).toEqual({
      gross: 6000,
      base: 4000,
      commission: 600,
      net: 5400,
    });
    expect(s.potential).toEqual({
      gross: 9000,
      base: 7000,
      commission: 1050,
      net: 7950,
    });
  });

  it("gives no negative commission and reads actuals by the one rule", () => {
    const s = computeBudgetSummary({
      ...none,
      lines: {
        salaries: [{ id: "s1", total_cost: 100 }],
        accommodations: [{ id: "a1", total_cost: 50 }],
        busExpenses: [],
        budgetLineItems: [{ id: "b1", category: "salaries", total_cost: 10 }],
      },
      allocations: [
        {
          expense_id: "e",
          budget_line_type: "salary",
          budget_line_id: "s1",
          allocated_amount: 80,
        },
      ],
      adjustments: [{ line_type: "salary", line_item_id: "s1", amount: -5 }],
      manualActuals: [
        { line_type: "accommodation", line_item_id: "a1", amount: 60 },
      ],
      incomes: [
        {
          actual_received_gbp: 200,
          actual_agent_commission_gbp: 20,
          actual_wht_gbp: 10,
        },
      ],
      fundingSources: [],
      settings: {
        commissionPct: 10,
        contingencyType: "fixed",
        contingencyValue: 0,
        notes: "",
      },
    });
    expect([s.subtotal, s.contingency, s.spent]).toEqual([160, 0, 135]);
    const salaries = s.rows.find((r) => r.key === "salaries")!;
    expect([salaries.budgeted, salaries.actual, salaries.variance]).toEqual([
      100, 75, 25,
    ]);
    expect(s.actual).toEqual({
      gross: 35,
      base: 35,
      commission: 3.5,
      net: 31.5,
    });
    expect(s.guaranteed.commission).toBe(0);
  });

  it.each([
    ["percentage", 10, 8000, 800],
    ["fixed", 0, 8000, 0],
    ["fixed", 250.5, 8000, 250.5],
    ["none", 10, 8000, 0],
  ] as const)("contingency %s %s on %s", (type, value, subtotal, expected) => {
    expect(contingencyAmount(subtotal, type, value)).toBe(expected);
  });
});

describe("automatic versions", () => {
  function fakeClock(): SnapshotClock & { advance(ms: number): void } {
    let now = 0;
    const timers = new Map<number, { at: number; fn: () => void }>();
    let next = 1;
    return {
      now: () => now,
      setTimeout(fn, ms) {
        timers.set(next, { at: now + ms, fn });
        return next++;
      },
      clearTimeout(h) {
        timers.delete(h as number);
      },
      advance(ms) {
        now += ms;
        for (const [id, t] of [...timers])
          if (t.at <= now) {
            timers.delete(id);
            t.fn();
          }
      },
    };
  }

  it("takes one version 180,000 ms after the last of a burst of changes", () => {
    const clock = fakeClock();
    const take = vi.fn(() => Promise.resolve());
    const timer = new AutoSnapshotTimer(take, clock);
    for (let i = 0; i < 10; i++) {
      timer.changed();
      clock.advance(12_000);
    }
    clock.advance(AUTO_SNAPSHOT_DELAY_MS - 12_001);
    expect(take).not.toHaveBeenCalled();
    clock.advance(1);
    expect(take).toHaveBeenCalledTimes(1);
    expect(take).toHaveBeenCalledWith(null);
    expect(timer.isPending).toBe(false);
  });

  it("flushes a pending version when hidden, and drops it when the page is left", () => {
    const clock = fakeClock();
    const take = vi.fn(() => Promise.resolve());
    const timer = new AutoSnapshotTimer(take, clock);
    timer.flush();
    expect(take).not.toHaveBeenCalled();
    timer.changed();
    timer.flush();
    expect(take).toHaveBeenCalledTimes(1);
    timer.changed();
    timer.cancel();
    clock.advance(AUTO_SNAPSHOT_DELAY_MS * 2);
    expect(take).toHaveBeenCalledTimes(1);
  });

  it("reports a failed version without throwing", async () => {
    const onError = vi.fn();
    const timer = new AutoSnapshotTimer(
      () => Promise.reject(new Error("offline")),
      fakeClock(),
      onError,
    );
    timer.changed();
    timer.flush();
    await Promise.resolve();
    await Promise.resolve();
    expect(onError).toHaveBeenCalled();
  });

  const now = Date.parse("2026-01-01T12:00:00.000Z");
  it.each([
    ["31 minutes old", "2026-01-01T11:29:00.000Z", true],
    ["29 minutes old", "2026-01-01T11:31:00.000Z", false],
    ["no version", null, true],
  ])("baseline when the newest is %s", (_about, createdAt, expected) => {
    expect(needsBaseline(createdAt, now)).toBe(expected);
  });

  it.each([
    [
      {
        type: "updated",
        action: { type: "success" },
        query: { queryKey: ["salaries", "t"] },
      },
      true,
    ],
    [
      {
        type: "updated",
        action: { type: "invalidate" },
        query: { queryKey: ["scenarios", "t"] },
      },
      true,
    ],
    [
      {
        type: "updated",
        action: { type: "fetch" },
        query: { queryKey: ["salaries", "t"] },
      },
      false,
    ],
    [
      {
        type: "added",
        action: { type: "success" },
        query: { queryKey: ["salaries", "t"] },
      },
      false,
    ],
    [
      {
        type: "updated",
        action: { type: "success" },
        query: { queryKey: ["tour", "t"] },
      },
      false,
    ],
  ])("change event %#", (event, expected) => {
    expect(isBudgetChange(event)).toBe(expected);
  });
});

describe("section forms", () => {
  const blank = {
    crew_name: "",
    role: "",
    show_day_rate: "",
    number_of_show_days: "",
    travel_day_rate: "",
    number_of_travel_days: "",
    per_diem_rate: "",
    notes: "",
  };
  it.each([
    [
      "10 show days at £250 and 2 travel days at £100",
      {
        show_day_rate: "250",
        number_of_show_days: "10",
        travel_day_rate: "100",
        number_of_travel_days: "2",
        per_diem_rate: "30",
      },
      2700,
      { quantity: 12, unit_cost: 30, total_cost: 360 },
    ],
    [
      "half days",
      { show_day_rate: "200", number_of_show_days: "2.5" },
      500,
      { quantity: 2.5, unit_cost: 0, total_cost: 0 },
    ],
    [
      "non-numeric figures count as 0",
      { show_day_rate: "abc", number_of_show_days: "3" },
      0,
      { quantity: 3, unit_cost: 0, total_cost: 0 },
    ],
  ])("salary: %s", (_about, fields, total, perDiem) => {
    const r = salaryRecord({ ...blank, crew_name: " Bea ", ...fields }, 0);
    expect(r.crew_name).toBe("Bea");
    expect(r.total_cost).toBe(total);
    expect(perDiemFigures(r)).toEqual(perDiem);
  });

  it("a rename finds the old per-diem line instead of adding a second", () => {
    const lines = [
      { id: "p1", category: "per_diems", description: "Per Diems - Bea" },
    ];
    expect(findPerDiemLine(lines, "Beatrice", "Bea")?.id).toBe("p1");
    expect(findPerDiemLine(lines, "Bea", null)?.id).toBe("p1");
    expect(findPerDiemLine(lines, "Alex", null)).toBeNull();
  });

  it.each([
    ["plus_vat", "3", "100", 360, 60, 3],
    ["inclusive", "3", "100", 300, 50, 3],
    ["no_vat", "", "40", 0, 0, 1],
  ])(
    "item with %s",
    (vat, quantity, unit, total, vatAmount, storedQuantity) => {
      const r = itemRecord(
        {
          description: "x",
          quantity,
          unit_cost: unit,
          date: "",
          vat_treatment: vat,
          notes: "",
        },
        "misc_expenses",
        0,
      );
      expect([r.total_cost, r.vat_amount, r.quantity]).toEqual([
        total,
        vatAmount,
        storedQuantity,
      ]);
    },
  );

  it("lists per diems crew by crew, unnamed last", () => {
    const salaries = [
      { crew_name: "Bea", order: 0 },
      { crew_name: "Alex", order: 1 },
    ];
    const perDiems = [
      { id: "x", description: "Per Diems - Nobody", order: 0 },
      { id: "a", description: "Per Diems - Alex", order: 1 },
      { id: "b", description: "Per Diems - Bea", order: 2 },
    ];
    expect(orderPerDiems(perDiems, salaries).map((l) => l.id)).toEqual([
      "b",
      "a",
      "x",
    ]);
  });
});

describe("version history", () => {
  const now = new Date(2026, 0, 8, 10, 0, 0);
  it.each([
    [
      "26 hours ago, previous calendar day",
      new Date(2026, 0, 7, 8, 0, 0),
      "1 day ago",
      "Yesterday",
    ],
    [
      "26 hours ago, two calendar days back",
      new Date(2026, 0, 6, 23, 0, 0),
      "1 day ago",
      "Earlier this week",
    ],
    ["30 seconds ago", new Date(2026, 0, 8, 9, 59, 30), "Just now", "Today"],
    ["1 minute ago", new Date(2026, 0, 8, 9, 59, 0), "1 min ago", "Today"],
    [
      "10 days ago",
      new Date(2025, 11, 29, 10, 0, 0),
      "29 Dec 2025",
      "Last week",
    ],
  ])("%s", (_about, then, age, group) => {
    expect(versionAge(then, now)).toBe(age);
    expect(versionGroup(then, now)).toBe(group);
  });
  it("titles a version by its note, else as an autosave, else untitled", () => {
    expect(versionTitle({ change_note: "Baseline", is_auto: true })).toBe(
      "Baseline",
    );
    expect(
      versionTitle({
        change_note: null,
        is_auto: true,
        created_at: "2026-01-08T10:05:00",
      }),
    ).toMatch(/^Autosave · \d\d:\d\d$/);
    expect(versionTitle({ change_note: null, is_auto: false })).toBe(
      "Untitled version",
    );
  });
});
