// A new budget line made from a saved expense, with the expense allocated to it.
import { api } from "../sync";
import type { LineType } from "../money";
import { clearAllocations, ENTITY_OF_LINE } from "./data";

/** The line record and its type for a category, worth `amount` GBP. */
export function lineFromExpense(
  category: string,
  name: string,
  amount: number,
  expenseId: string,
): { lineType: LineType; record: Record<string, unknown> } {
  const notes = `Auto-created from expense: ${name}`;
  if (category === "accommodation")
    return {
      lineType: "accommodation",
      record: {
        hotel_name: name,
        location: "",
        number_of_rooms: 1,
        rate_per_room: amount,
        total_cost: amount,
        notes,
      },
    };
  if (category === "bus_expenses")
    return {
      lineType: "bus_expense",
      record: {
        expense_type: "other",
        description: name,
        total_cost: amount,
        notes,
      },
    };
  if (category === "salaries")
    return {
      lineType: "salary",
      record: {
        crew_name: name,
        role: "Other",
        show_day_rate: amount,
        number_of_show_days: 1,
        total_cost: amount,
        notes,
      },
    };
  return {
    lineType: "budget_line_item",
    record: {
      category,
      description: name,
      quantity: 1,
      unit_cost: amount,
      total_cost: amount,
      source_expense_id: expenseId,
      notes,
    },
  };
}

export async function createLineFromExpense(a: {
  tourId: string;
  scenarioId: string | null;
  category: string;
  expense: { id: string; amount?: unknown };
  name: string;
  allocationAmount: number | null;
}): Promise<{ name: string; allocated: number }> {
  const amount = Number(a.expense.amount) || 0;
  const { lineType, record } = lineFromExpense(
    a.category,
    a.name,
    amount,
    a.expense.id,
  );
  const repo = (
    api.entities as unknown as Record<string, typeof api.entities.Tour>
  )[ENTITY_OF_LINE[lineType]!]!;
  const line = await repo.create({
    ...record,
    tour_id: a.tourId,
    scenario_id: a.scenarioId,
  });
  const allocated = a.allocationAmount ?? amount;
  await clearAllocations(a.expense.id);
  await api.entities.BudgetAllocation.create({
    tour_id: a.tourId,
    expense_id: a.expense.id,
    budget_line_type: lineType,
    budget_line_id: String(line.id),
    allocated_amount: allocated,
  });
  return { name: a.name, allocated };
}
