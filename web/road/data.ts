// The on-the-road pages' reads and writes, all through the api's repositories, with the query
// keys the budget page reads so that a saved expense or allocation shows there at once.
import { useQuery, type QueryClient } from "@tanstack/react-query";
import { createLogger } from "../data/logger";
import { loadScenarios } from "../money";
import { api, processQueue, useReadAgainAfterSync } from "../sync";
import type { ExpenseRow } from "./expenseMoney";
import type { LineRow, TourLines } from "./allocation";

export type Row = Record<string, unknown> & { id: string };

const log = createLogger("OnTheRoad");

const repo = (entity: string) =>
  (api.entities as unknown as Record<string, typeof api.entities.Tour>)[entity];

async function byTour(entity: string, tourId: string): Promise<Row[]> {
  return (await repo(entity).filter({ tour_id: tourId })) as Row[];
}

/** Expenses and cash entries are re-read this often while the dashboard is open. */
export const REFRESH_MS = 15_000;
/** At most this many expenses and cash entries are read. */
export const ROW_LIMIT = 500;

export const roadKeys = {
  tour: (tourId: string) => ["road", "tour", tourId],
  expenses: (tourId: string) => ["road", "expenses", tourId],
  cash: (tourId: string) => ["road", "cash", tourId],
  scenarios: (tourId: string) => ["road", "scenarios", tourId],
  lines: (tourId: string) => ["road", "lines", tourId],
  allocations: (tourId: string) => ["road", "allocations", tourId],
};

export function useRoadTour(tourId: string) {
  return useQuery({
    queryKey: roadKeys.tour(tourId),
    queryFn: async () =>
      ((await api.entities.Tour.get(tourId)) as Row | null) ?? null,
    enabled: !!tourId,
    networkMode: "offlineFirst",
  });
}

export function useExpenses(tourId: string) {
  return useQuery({
    queryKey: roadKeys.expenses(tourId),
    queryFn: async () =>
      (await api.entities.Expense.filter(
        { tour_id: tourId },
        "-expense_date",
        ROW_LIMIT,
      )) as ExpenseRow[],
    enabled: !!tourId,
    networkMode: "offlineFirst",
    refetchInterval: REFRESH_MS,
  });
}

export function useCashEntries(tourId: string) {
  return useQuery({
    queryKey: roadKeys.cash(tourId),
    queryFn: async () =>
      (await api.entities.CashEntry.filter(
        { tour_id: tourId },
        "-date",
        ROW_LIMIT,
      )) as Row[],
    enabled: !!tourId,
    networkMode: "offlineFirst",
    refetchInterval: REFRESH_MS,
  });
}

export function useRoadScenarios(tourId: string) {
  return useQuery({
    queryKey: roadKeys.scenarios(tourId),
    queryFn: () => loadScenarios(tourId),
    enabled: !!tourId,
    networkMode: "offlineFirst",
    staleTime: 60_000,
  });
}

export interface TourLineData extends TourLines {
  customCategories: Row[];
}

export function useTourLines(tourId: string, enabled = true) {
  return useQuery({
    queryKey: roadKeys.lines(tourId),
    queryFn: async (): Promise<TourLineData> => {
      const [salaries, accommodations, budgetLineItems, busExpenses, custom] =
        await Promise.all([
          byTour("SalaryLineItem", tourId),
          byTour("AccommodationLineItem", tourId),
          byTour("BudgetLineItem", tourId),
          byTour("BusExpenseLineItem", tourId),
          byTour("CustomBudgetCategory", tourId),
        ]);
      return {
        salaries: salaries as LineRow[],
        accommodations: accommodations as LineRow[],
        budgetLineItems: budgetLineItems as LineRow[],
        busExpenses: busExpenses as LineRow[],
        customCategories: custom,
      };
    },
    enabled: !!tourId && enabled,
    networkMode: "offlineFirst",
  });
}

export function useFundingSourcesOf(scenarioId: string | null) {
  return useQuery({
    queryKey: ["road", "fundingSources", scenarioId],
    queryFn: async () =>
      scenarioId
        ? ((await api.entities.FundingSource.filter({
            budget_id: scenarioId,
          })) as Row[])
        : [],
    networkMode: "offlineFirst",
    staleTime: 30_000,
  });
}

/** The tour's expenses and cash are read again when sync finishes or offline data is refreshed. */
export function useRefreshOnSyncEvents(tourId: string) {
  useReadAgainAfterSync(roadKeys.expenses(tourId));
  useReadAgainAfterSync(roadKeys.cash(tourId));
}

/** Every query an expense, line or allocation write makes stale, here and on the budget page. */
export function refreshAfterMoneyWrite(qc: QueryClient, tourId: string) {
  for (const key of [
    roadKeys.expenses(tourId),
    roadKeys.lines(tourId),
    roadKeys.allocations(tourId),
  ])
    void qc.invalidateQueries({ queryKey: key });
  for (const key of [
    "budgetAllocations",
    "salaries",
    "accommodations",
    "budgetLineItems",
    "busExpenses",
    "manualActuals",
    "expenses",
  ])
    void qc.invalidateQueries({ queryKey: [key, tourId] });
}

/** Drains the sync queue at once after a write while the browser reports being online. */
export function drainSoon(): void {
  if (navigator.onLine)
    void processQueue().catch((e) => log.warn("queue drain failed", e));
}

/** Every allocation of one expense. */
export async function allocationsOf(expenseId: string): Promise<Row[]> {
  return (await api.entities.BudgetAllocation.filter({
    expense_id: expenseId,
  })) as Row[];
}

/** Deletes every allocation of an expense, one after another; failures are only warned. */
export async function clearAllocations(expenseId: string): Promise<void> {
  for (const a of await allocationsOf(expenseId).catch(() => [] as Row[]))
    await api.entities.BudgetAllocation.delete(a.id).catch((e) =>
      log.warn("Could not clear prior allocations before re-allocating:", e),
    );
}

/** Deletes an expense with its allocations, so that no budget line keeps counting it. */
export async function deleteExpenseAndAllocations(
  expenseId: string,
): Promise<void> {
  await clearAllocations(expenseId);
  await api.entities.Expense.delete(expenseId);
}

export const ENTITY_OF_LINE: Record<string, string> = {
  salary: "SalaryLineItem",
  accommodation: "AccommodationLineItem",
  budget_line_item: "BudgetLineItem",
  bus_expense: "BusExpenseLineItem",
};

export { repo as entityRepo };
