// Benchmark (run by hand, see README.md): recomputing every total of a large budget after one
// edit, against its floor. The floor is one pass over the same rows that only adds up
// total_cost, allocated amounts and incomes in pence — the least any recompute must do.
import { besideFloor, inMs, machine } from "../harness.mjs";
import { it } from "vitest";
import { computeBudgetSummary } from "../../web/budget/summary";

const LINES = 2_000;
const INCOMES = 300;
const ACTUALS = 1_000;
const RUNS = 7;

function fixture() {
  const kinds = ["salaries", "accommodations", "budgetLineItems", "busExpenses"] as const;
  const lines = { salaries: [], accommodations: [], budgetLineItems: [], busExpenses: [] } as Record<
    (typeof kinds)[number],
    Record<string, unknown>[]
  >;
  const types = { salaries: "salary", accommodations: "accommodation", budgetLineItems: "budget_line_item", busExpenses: "bus_expense" };
  const ids: [string, string][] = [];
  for (let i = 0; i < LINES; i++) {
    const kind = kinds[i % 4];
    const id = `l${i}`;
    lines[kind].push({ id, total_cost: 100 + (i % 97) * 1.11, category: "misc_expenses", payer_allocations: i % 10 === 0 ? [{ payer: "funding", funding_source_id: "f", amount: 20 }] : null });
    ids.push([types[kind], id]);
  }
  const allocations = [];
  const adjustments = [];
  for (let i = 0; i < ACTUALS; i++) {
    const [t, id] = ids[(i * 7) % ids.length];
    allocations.push({ expense_id: `e${i}`, budget_line_type: t, budget_line_id: id, allocated_amount: 12.34 });
    if (i % 5 === 0) adjustments.push({ line_type: t, line_item_id: id, amount: -1.01 });
  }
  const incomes = Array.from({ length: INCOMES }, (_, i) => ({ guaranteed_amount_gbp: 1000 + i, guaranteed_net_gbp: 800 + i, actual_received_gbp: 500 }));
  const expenses = Array.from({ length: ACTUALS }, (_, i) => ({ id: `e${i}`, amount: 12.34 }));
  return { lines, allocations, adjustments, incomes, expenses };
}

function floor(f: ReturnType<typeof fixture>) {
  let p = 0;
  for (const list of Object.values(f.lines)) for (const l of list) p += Math.round(Number(l.total_cost) * 100);
  for (const a of f.allocations) p += Math.round(a.allocated_amount * 100);
  for (const i of f.incomes) p += Math.round(i.guaranteed_net_gbp * 100);
  return p;
}

function time(fn: () => unknown): number {
  const t0 = performance.now();
  fn();
  return performance.now() - t0;
}


it("recomputes a 2,000-line budget's totals after one edit", () => {
  const f = fixture();
  const input = () => ({
    lines: f.lines as never,
    incomes: f.incomes,
    allocations: f.allocations,
    manualActuals: [],
    adjustments: f.adjustments,
    expenses: f.expenses,
    fundingSources: [{ id: "f", exclude_from_mgmt_comm: true }],
    customCategories: [],
    settings: { commissionPct: 15, contingencyType: "percentage" as const, contingencyValue: 10, notes: "" },
  });
  // Warm-up runs are dropped: they measure the JIT, not the code.
  for (let i = 0; i < 3; i++) { computeBudgetSummary(input()); floor(f); }
  const full: number[] = [];
  const base: number[] = [];
  for (let r = 0; r < RUNS; r++) {
    f.lines.budgetLineItems[r].total_cost = 200 + r; // the edit
    full.push(time(() => computeBudgetSummary(input())));
    base.push(time(() => floor(f)));
  }
  console.log(
    `[bench budget totals] ${LINES} lines, ${INCOMES} incomes, ${ACTUALS} actuals; ${RUNS} runs`,
  );
  besideFloor("recompute after one edit", full, base, { goal: 100, format: inMs(2) });
  console.log(machine());
});
