// The reads of a tour's budget page and the figures worked out from them: the scenario's lines,
// the records behind their actuals, the settings and the summary.
import { useQueryClient } from "@tanstack/react-query";
import { useMemo } from "react";
import { api } from "../sync";
import { rowsOfScenario } from "../money";
import { lineActualIndex, lineDetailIndex, liveAllocations } from "./actuals";
import {
  type Row,
  useFundingSources,
  useIncomes,
  useScenarioList,
  useTourList,
} from "./data";
import type { BudgetAccess } from "./rights";
import { budgetSettings } from "./settings";
import { computeBudgetSummary } from "./summary";
import { useBudgetNotes } from "./components/LineNotes";
import type { Pointers } from "./components/Sections";

/** The notes of each line, indexed once per render. */
function notesIndex(notes: Row[]) {
  const byLine = new Map<string, Row[]>();
  for (const n of notes) {
    const k = `${String(n.line_item_type)}\u0000${String(n.line_item_id)}`;
    byLine.set(k, [...(byLine.get(k) ?? []), n]);
  }
  return (type: string, id: string) => byLine.get(`${type}\u0000${id}`) ?? [];
}

export function useBudgetView({
  tourId,
  tour,
  scenarioId,
  scenarioRows,
  user,
  rights,
  ready,
}: {
  tourId: string;
  tour: Row | null | undefined;
  scenarioId: string | null;
  scenarioRows: Row[];
  user: { email?: string | null } | null;
  rights: BudgetAccess | null;
  /** Whether the page waits for nothing else (the user, the gate, the tour, the scenarios). */
  ready: boolean;
}) {
  const qc = useQueryClient();
  const salaries = useTourList("salaries", "SalaryLineItem", tourId);
  const accommodations = useTourList(
    "accommodations",
    "AccommodationLineItem",
    tourId,
  );
  const budgetLines = useTourList("budgetLineItems", "BudgetLineItem", tourId);
  const busLines = useTourList("busExpenses", "BusExpenseLineItem", tourId);
  const incomes = useIncomes(tourId);
  const expenses = useTourList("expenses", "Expense", tourId);
  const allocations = useTourList(
    "budgetAllocations",
    "BudgetAllocation",
    tourId,
  );
  const customCategories = useTourList(
    "customBudgetCategories",
    "CustomBudgetCategory",
    tourId,
  );
  const manualActuals = useScenarioList(
    "manualActuals",
    "ManualActual",
    tourId,
    scenarioId,
  );
  const adjustments = useScenarioList(
    "actualAdjustments",
    "ActualAdjustment",
    tourId,
    scenarioId,
  );
  const funding = useFundingSources(scenarioId);
  const notes = useBudgetNotes(tourId);

  const selected = scenarioRows.find((s) => s.id === scenarioId) ?? null;
  const mine = <T extends Row>(rows: T[] | undefined) =>
    rowsOfScenario(rows ?? [], scenarioId, scenarioRows);

  const loading =
    !ready ||
    salaries.isLoading ||
    accommodations.isLoading ||
    budgetLines.isLoading ||
    busLines.isLoading;
  // Whether the budget itself shows (each wait and refusal shows something else): its
  // figures are worked out only then, not again as each of the page's reads comes in while
  // it opens.
  const shown =
    !!tourId &&
    !loading &&
    !!tour &&
    !!rights?.canView &&
    !(scenarioRows.length > 0 && !scenarioId);

  const view = useMemo(() => {
    if (!shown) return null;
    const lines = {
      salaries: mine(salaries.data),
      accommodations: mine(accommodations.data),
      budgetLineItems: mine(budgetLines.data),
      busExpenses: mine(busLines.data),
    };
    const records = {
      allocations: liveAllocations(allocations.data ?? [], expenses.data ?? []),
      manualActuals: mine(manualActuals.data),
      adjustments: mine(adjustments.data),
    };
    const pointers: Pointers = {
      ...records,
      actualOf: lineActualIndex(records),
      detailOf: lineDetailIndex(records),
      writes: rights?.canEdit
        ? { tourId, scenarioId, userEmail: user?.email ?? null }
        : undefined,
      notesOf: notesIndex(notes.data ?? []),
      fundingSources: funding.data ?? [],
      expenses: expenses.data ?? [],
      saveExpenseSplit: rights?.canEdit
        ? async (expenseId, entries) => {
            await api.entities.Expense.update(expenseId, {
              payer_allocations: entries,
            });
            await qc.invalidateQueries({ queryKey: ["expenses", tourId] });
          }
        : undefined,
      noteContext:
        rights?.canComment && !rights.viewOnly && tour
          ? {
              tour,
              author: {
                name:
                  (user as { full_name?: string } | null)?.full_name ?? null,
                email: user?.email ?? null,
              },
            }
          : undefined,
    };
    const settings = budgetSettings(selected, tour);
    const summary = computeBudgetSummary({
      lines,
      incomes: mine(incomes.data),
      ...records,
      expenses: expenses.data ?? [],
      fundingSources: funding.data ?? [],
      customCategories: customCategories.data ?? [],
      settings,
    });
    return { lines, pointers, settings, summary };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [
    salaries.data,
    accommodations.data,
    budgetLines.data,
    busLines.data,
    incomes.data,
    expenses.data,
    allocations.data,
    manualActuals.data,
    adjustments.data,
    funding.data,
    customCategories.data,
    selected,
    tour,
    scenarioId,
    scenarioRows,
    rights,
    user,
    notes.data,
    shown,
  ]);

  return {
    loading,
    view,
    selected,
    mine,
    raw: {
      salaries: salaries.data,
      accommodations: accommodations.data,
      budgetLines: budgetLines.data,
      busLines: busLines.data,
      incomes: incomes.data,
      expenses: expenses.data,
      customCategories: customCategories.data,
      funding: funding.data,
    },
  };
}
