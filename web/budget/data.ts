// The budget page's reads and writes, all through the api's repositories and operations, with
// the shared query keys other pages invalidate after writing.
import {
  useMutation,
  useQuery,
  useQueryClient,
  type QueryClient,
} from "@tanstack/react-query";
import { api } from "../sync";
import { createLogger } from "../data/logger";
import { loadScenarios, BUDGET_LINE_TYPES, type LineType } from "../money";
import { autoIncomesFromDates } from "./income";

export type Row = Record<string, unknown> & { id: string };

const log = createLogger("TourBudget");
const FRESH = { staleTime: 300_000, gcTime: 1_800_000 };

const repo = (entity: string) =>
  (api.entities as unknown as Record<string, typeof api.entities.Tour>)[entity];

async function byTour(entity: string, tourId: string): Promise<Row[]> {
  return (await repo(entity).filter({ tour_id: tourId })) as Row[];
}

export const LINE_TYPE_OF_QUERY: Record<string, LineType> = {
  salaries: "salary",
  accommodations: "accommodation",
  budgetLineItems: "budget_line_item",
  busExpenses: "bus_expense",
};

export function useTourList(key: string, entity: string, tourId: string) {
  return useQuery({
    queryKey: [key, tourId],
    queryFn: () => byTour(entity, tourId),
    enabled: !!tourId,
    networkMode: "offlineFirst",
    ...FRESH,
  });
}

const seeding = new Map<string, Promise<Row[]>>();

/**
 * The tour's incomes. A budget opened for the first time (no income, a start date, no version
 * ever taken) starts with one income per show date; two readers at once seed it only once.
 */
export async function loadIncomes(tourId: string): Promise<Row[]> {
  const found = await byTour("Income", tourId);
  if (found.length > 0) return found;
  const pending = seeding.get(tourId);
  if (pending) return pending;
  const run = (async () => {
    const tour = (await api.entities.Tour.get(tourId)) as Row | null;
    if (!tour?.start_date) return found;
    const snapshots = await api.entities.BudgetSnapshot.filter(
      { tour_id: tourId },
      "-created_at",
      1,
    );
    if (snapshots.length > 0) return found;
    const dates = [...(await byTour("QuelvarTourDate", tourId))].sort((a, b) =>
      String(a.date ?? "").localeCompare(String(b.date ?? "")),
    );
    if (dates.length === 0) return found;
    await api.entities.Income.bulkCreate(autoIncomesFromDates(tour, dates));
    return byTour("Income", tourId);
  })();
  seeding.set(tourId, run);
  try {
    return await run;
  } catch (e) {
    log.warn("automatic incomes failed", e);
    return found;
  } finally {
    seeding.delete(tourId);
  }
}

export function useIncomes(tourId: string) {
  return useQuery({
    queryKey: ["incomes", tourId],
    queryFn: () => loadIncomes(tourId),
    enabled: !!tourId,
    networkMode: "offlineFirst",
    ...FRESH,
  });
}

export function useTour(tourId: string) {
  return useQuery({
    queryKey: ["tour", tourId],
    queryFn: async () =>
      ((await api.entities.Tour.get(tourId)) as Row | null) ?? null,
    enabled: !!tourId,
    networkMode: "offlineFirst",
    ...FRESH,
  });
}

export function useScenarios(tourId: string) {
  return useQuery({
    queryKey: ["scenarios", tourId],
    queryFn: () => loadScenarios(tourId),
    enabled: !!tourId,
    networkMode: "offlineFirst",
    staleTime: 60_000,
    gcTime: 120_000,
    refetchOnMount: false,
    refetchOnWindowFocus: false,
  });
}

export function useScenarioList(
  key: string,
  entity: string,
  tourId: string,
  scenarioId: string | null,
) {
  return useQuery({
    queryKey: [key, tourId, scenarioId],
    queryFn: async () => {
      const rows = await byTour(entity, tourId);
      return rows;
    },
    enabled: !!tourId,
    networkMode: "offlineFirst",
    ...FRESH,
  });
}

export function useFundingSources(scenarioId: string | null) {
  return useQuery({
    queryKey: ["fundingSources", scenarioId],
    queryFn: async () =>
      scenarioId
        ? ((await api.entities.FundingSource.filter({
            budget_id: scenarioId,
          })) as Row[])
        : [],
    networkMode: "offlineFirst",
    ...FRESH,
  });
}

/** Create, update and delete of one line kind; a create takes the selected scenario. */
export function useLineWrites(
  queryKey: string,
  tourId: string,
  scenarioId: string | null,
) {
  const qc = useQueryClient();
  const entity = BUDGET_LINE_TYPES[LINE_TYPE_OF_QUERY[queryKey]].entity;
  const refresh = () => {
    void qc.invalidateQueries({ queryKey: [queryKey, tourId] });
    if (queryKey === "salaries")
      void qc.invalidateQueries({ queryKey: ["budgetLineItems", tourId] });
  };
  const networkMode =
    queryKey === "budgetLineItems" || queryKey === "busExpenses"
      ? ("always" as const)
      : ("online" as const);
  const create = useMutation({
    networkMode,
    mutationFn: (record: Record<string, unknown>) =>
      repo(entity).create({
        ...record,
        tour_id: tourId,
        scenario_id: "scenario_id" in record ? record.scenario_id : scenarioId,
      }),
    onSuccess: refresh,
  });
  // An edit shows at once: the list takes the change before the write, which goes to the
  // device's store and then, when it can, to the backend (a round trip the screen need not
  // wait for). The list is read again from the store afterwards, failed or not.
  const shown = (change: (rows: Row[]) => Row[]) => {
    void qc.cancelQueries({ queryKey: [queryKey, tourId] });
    qc.setQueryData<Row[]>([queryKey, tourId], (rows) => rows && change(rows));
  };
  const update = useMutation({
    networkMode,
    mutationFn: ({ id, data }: { id: string; data: Record<string, unknown> }) =>
      repo(entity).update(id, data),
    onMutate: ({ id, data }) =>
      shown((rows) => rows.map((r) => (r.id === id ? { ...r, ...data } : r))),
    onSettled: refresh,
  });
  const remove = useMutation({
    networkMode,
    mutationFn: (id: string) => repo(entity).delete(id),
    onMutate: (id) => shown((rows) => rows.filter((r) => r.id !== id)),
    onSettled: refresh,
  });
  return { create, update, remove };
}

/** Every query of the budget that a restore or a scenario change makes stale. */
export function refreshBudget(qc: QueryClient, tourId: string) {
  for (const key of [
    "budgetLineItems",
    "salaries",
    "accommodations",
    "busExpenses",
    "incomes",
    "manualActuals",
    "actualAdjustments",
    "expenses",
    "budgetAllocations",
    "scenarios",
    "tour",
  ])
    void qc.invalidateQueries({ queryKey: [key, tourId] });
}

/** Every template the user may read (pre-built ones included), as the template dialogs list them. */
export function useBudgetTemplates() {
  return useQuery({
    queryKey: ["budget-templates"],
    queryFn: async () => (await api.entities.BudgetTemplate.list()) as Row[],
    networkMode: "offlineFirst",
    staleTime: 60_000,
  });
}

/** After a template is saved or deleted, every list of templates is stale. */
export function refreshTemplates(qc: QueryClient) {
  for (const key of [
    "budget-templates",
    "user-budget-templates",
    "system-budget-templates",
  ])
    void qc.invalidateQueries({ queryKey: [key] });
}
