// The budget benchmarks' tour on the real local backend: 2,000 lines (500 in each of the four
// line tables, the items spread over four categories), 300 incomes and 1,000 actuals (expenses
// allocated in full to salary and item lines), all in one default scenario.
import { budgetWorld } from "../../tests/e2e/browser/budget-fixture.mjs";

export const LINES = 2000;
export const INCOMES = 300;
export const ACTUALS = 1000;
export const CATEGORIES = ["production_expenses", "misc_expenses", "per_diems", "airfares_ground_transport"];
/** The figures of one line of each table, in pounds. */
export const LINE_COST = { salary: 2500, accommodation: 181, bus: 400, item: 59.97 };
export const INCOME_NET = 4500;

export async function largeBudget(prefix) {
  const world = await budgetWorld(prefix);
  const t = { tour_id: world.tourId };
  const [scenario] = await world.insert("budgets", { ...t, name: "Default Budget", is_default: true });
  const s = { ...t, scenario_id: scenario.id };
  const n = LINES / 4;
  const day = (i) => new Date(Date.UTC(2031, 0, 1 + (i % 180))).toISOString().slice(0, 10);
  const salaries = await world.insert("salary_line_items", Array.from({ length: n }, (_, i) => ({ ...s, crew_name: `Crew ${i}`, role: "Tech", show_day_rate: 250, number_of_show_days: 10, total_cost: LINE_COST.salary, order: i })));
  await world.insert("accommodation_line_items", Array.from({ length: n }, (_, i) => ({ ...s, date: day(i), hotel_name: `Hotel ${i}`, location: "Leeds", number_of_rooms: 2, rate_per_room: 90.5, total_cost: LINE_COST.accommodation, order: i })));
  await world.insert("bus_expense_items", Array.from({ length: n }, (_, i) => ({ ...s, expense_type: "total_bus_hire", description: `Bus ${i}`, bus_day_rate: 400, number_of_days: 1, total_cost: LINE_COST.bus, order: i })));
  const items = await world.insert("budget_items", Array.from({ length: n }, (_, i) => ({ ...s, category: CATEGORIES[i % 4], description: `Item ${String(i).padStart(3, "0")}`, quantity: 3, unit_cost: 19.99, total_cost: LINE_COST.item, vat_treatment: "no_vat", order: i })));
  await world.insert("income", Array.from({ length: INCOMES }, (_, i) => ({ ...s, description: `Show ${i}`, date: day(i), currency: "GBP", guaranteed_amount_gbp: 5000, guaranteed_net_gbp: INCOME_NET, amount_gbp: 5000, agent_commission_rate: 10 })));
  const expenses = await world.insert("expenses", Array.from({ length: ACTUALS }, (_, i) => ({ ...t, vendor: `Vendor ${i}`, description: `Spend ${i}`, category: "misc_expenses", expense_date: day(i), payment_method: i % 2 ? "cash" : "credit_card", amount: 12.5, currency: "GBP", exchange_rate_to_gbp: 1 })));
  const lineOf = (i) => (i % 2 ? { budget_line_type: "salary", budget_line_id: salaries[i % n].id } : { budget_line_type: "budget_line_item", budget_line_id: items[i % n].id });
  await world.insert("budget_allocations", expenses.map((e, i) => ({ ...t, expense_id: e.id, allocated_amount: 12.5, ...lineOf(i) })));
  return { world, scenario, salaries, items };
}

/** Waits until the program's store holds the tour's rows (after sign-in's first sync). */
export async function waitForStore(app, tourId, waitFor) {
  const n = LINES / 4;
  const counts = { salary_line_items: n, budget_items: n, income: INCOMES, expenses: ACTUALS, budget_allocations: ACTUALS };
  return waitFor(async () => {
    const db = app.sqlite("quelvarsuite.db");
    try {
      return Object.entries(counts).every(([table, want]) => db.prepare(`SELECT count(*) AS c FROM ${table} WHERE json_extract(data, '$.tour_id') = ?`).get(tourId).c >= want);
    } finally {
      db.close();
    }
  }, 180_000);
}
