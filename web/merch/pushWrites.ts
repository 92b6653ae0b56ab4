/**
 * Writing a pushed night: the cash-tracker roll-ups (updated in place when the tag is found),
 * then the budget's income and expenses, each expense allocated to the budget line the user chose
 * (an existing one, a new one made once per name and category, or none).
 */
import { merchRepo as repo } from "./data";
import type { Row } from "./inventory";
import type { CardProcessor } from "./settlement";
import {
  cashTag,
  sellerOfLabel,
  showTag,
  type Payment,
  type PushLine,
} from "./push";

export const NEW = "__new__";
export const NONE = "__none__";

/** What the user picked for one line of the push. */
export interface Choice {
  ticked: boolean;
  target: string;
  name: string;
  category: string;
  payment: Payment;
}

const LINE_ENTITY: Record<string, [string, string]> = {
  salaries: ["SalaryLineItem", "salary"],
  accommodation: ["AccommodationLineItem", "accommodation"],
  bus_expenses: ["BusExpenseLineItem", "bus_expense"],
};

type LineRef = { id: string; type: string; category: string };

export interface PushPlan {
  tourId: string;
  tourDate: Row;
  day: string;
  venue: string;
  cardProcessor: CardProcessor | null;
  ticked: PushLine[];
  choices: Record<string, Choice>;
  existingLines: Row[];
  cashEntries: Row[];
  scenarioId: string | null;
  rateOf: (cur: string) => number | null;
  gbpOf: (l: PushLine) => number | null;
}

/** Writes the plan; says which of the two places were written to. */
export async function writePush(p: PushPlan) {
  const { tourId, tourDate, day, venue, choices, existingLines } = p;
  let wroteCash = false;
  let wroteBudget = false;
  if (!tourId || !tourDate.id) throw new Error("Missing tour / show id");
  const when = day || new Date().toISOString().slice(0, 10);
  const label = day
    ? new Intl.DateTimeFormat("en-GB", {
        day: "numeric",
        month: "short",
        year: "numeric",
        timeZone: "UTC",
      }).format(new Date(`${day}T00:00:00Z`))
    : "";
  const budgetTicked = p.ticked.filter((l) => l.kind !== "cash");
  for (const l of p.ticked.filter((x) => x.kind === "cash")) {
    const tag = cashTag(tourDate.id, l.currency);
    const description = `Merch — ${venue}${label ? `, ${label}` : ""} ${tag}`;
    const found = p.cashEntries.find((c) =>
      String(c.description ?? "").includes(tag),
    );
    const body = {
      amount: l.amount,
      currency: l.currency,
      description,
      date: when,
    };
    if (found) await repo("CashEntry").update(found.id, body);
    else
      await repo("CashEntry").create({
        tour_id: tourId,
        ...body,
        created_by: "merch_push",
      });
    wroteCash = true;
  }
  for (const l of budgetTicked.filter((x) => x.kind === "expense")) {
    const c = choices[l.key]!;
    if (c.target === NEW && !c.name.trim())
      throw new Error(
        `Give "${l.label}" a budget line name, or switch to unallocated.`,
      );
    if (
      c.target !== NEW &&
      c.target !== NONE &&
      !existingLines.some((x) => x.id === c.target)
    )
      throw new Error(
        `Pick an existing budget line for "${l.label}", or switch to a new line.`,
      );
  }
  const made = new Map<string, LineRef>();
  const tag = showTag(tourDate);
  const incomeRows = budgetTicked.filter((l) => l.kind === "income");
  const expenseRows = budgetTicked.filter((l) => l.kind === "expense");
  for (const l of [...incomeRows, ...expenseRows]) {
    const gbp = p.gbpOf(l);
    if (gbp === null)
      throw new Error(`FX rate missing for ${l.currency} — can't push`);
    const rate = p.rateOf(l.currency)!;
    if (l.kind === "income") {
      await repo("Income").create({
        tour_id: tourId,
        description: `Merch · ${l.label} · ${venue}`,
        guaranteed_amount: l.amount,
        potential_amount: 0,
        guaranteed_amount_gbp: gbp,
        potential_amount_gbp: 0,
        currency: l.currency,
        date: when,
        location: venue,
        exchange_rate_to_gbp: rate,
        amount: l.amount,
        amount_gbp: gbp,
        income_status: "guaranteed",
        net_income_gbp: gbp,
        guaranteed_net_gbp: gbp,
        potential_net_gbp: 0,
        actual_received_gbp: gbp,
        notes: `Pushed from Merch module ${tag}`,
      });
      wroteBudget = true;
      continue;
    }
    const c = choices[l.key]!;
    const line = await budgetLineFor(c, p, made, tag);
    const vendor =
      l.vendorKind === "venue"
        ? venue || "Venue"
        : l.vendorKind === "processor"
          ? p.cardProcessor?.name || "Card processor"
          : sellerOfLabel(l.label);
    const exp = (await repo("Expense").create({
      tour_id: tourId,
      category: line?.category ?? "misc_expenses",
      description: `Merch · ${l.label} · ${venue}`,
      name: vendor,
      vendor,
      amount: gbp,
      currency: l.currency,
      exchange_rate_to_gbp: rate,
      expense_date: when,
      payment_method: c.payment === "deducted" ? "other" : c.payment,
      custom_payment_method:
        c.payment === "deducted" ? "Deducted at source" : null,
      notes: `Pushed from Merch module ${tag}`,
    })) as Row;
    if (line)
      await repo("BudgetAllocation").create({
        tour_id: tourId,
        expense_id: exp.id,
        budget_line_type: line.type,
        budget_line_id: line.id,
        allocated_amount: gbp,
      });
    wroteBudget = true;
  }
  if (budgetTicked.length)
    await repo("QuelvarTourDate").update(String(tourDate.id), {
      merch_pushed_to_budget_at: new Date().toISOString(),
    });
  return { wroteCash, wroteBudget };
}

/** The budget line an expense is allocated to: the chosen one, or a new one made once. */
async function budgetLineFor(
  c: Choice,
  p: PushPlan,
  made: Map<string, LineRef>,
  tag: string,
): Promise<LineRef | null> {
  if (c.target === NONE) return null;
  if (c.target !== NEW) {
    const x = p.existingLines.find((e) => e.id === c.target)!;
    return {
      id: x.id,
      type: "budget_line_item",
      category: String(x.category ?? "misc_expenses"),
    };
  }
  const key = `${c.name.trim().toLowerCase()}|${c.category}`;
  const known = made.get(key);
  if (known) return known;
  const common = {
    tour_id: p.tourId,
    scenario_id: p.scenarioId,
    description: c.name.trim(),
    notes: `Auto-created from Merch push ${tag}`,
  };
  const [entity, type] = LINE_ENTITY[c.category] ?? [
    "BudgetLineItem",
    "budget_line_item",
  ];
  const extra =
    c.category === "salaries"
      ? {
          crew_name: c.name.trim(),
          role: "Merch seller",
          show_day_rate: 0,
          number_of_show_days: 1,
          total_cost: 0,
        }
      : c.category === "accommodation"
        ? {
            hotel_name: c.name.trim(),
            location: "",
            number_of_rooms: 1,
            rate_per_room: 0,
            total_cost: 0,
          }
        : c.category === "bus_expenses"
          ? { expense_type: "other", total_cost: 0 }
          : {
              category: c.category,
              quantity: 1,
              unit_cost: 0,
              total_cost: 0,
            };
  const created = (await repo(entity).create({ ...common, ...extra })) as Row;
  const line = { id: created.id, type, category: c.category };
  made.set(key, line);
  return line;
}
