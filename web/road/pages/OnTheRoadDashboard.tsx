import { useQueryClient } from "@tanstack/react-query";
import { ArrowLeft, Loader2 } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useNavigate } from "react-router";
import {
  Button,
  getTourIdFromUrl,
  normalizeTourIdParam,
  Tabs,
  TabsContent,
  TabsList,
  TabsTrigger,
  formatMoney,
} from "../../kit";
import { createLogger } from "../../data/logger";
import { auth, useModuleBackUrl } from "../../identity";
import { api } from "../../sync";
import {
  AllocateExpenseToBudgetModal,
  type AllocationRecord,
} from "../components/AllocateExpenseToBudgetModal";
import { CashTracker } from "../components/CashTracker";
import { ExpenseTracker } from "../components/ExpenseTracker";
import {
  ManualExpenseDialog,
  type ManualExpenseSave,
} from "../components/ManualExpenseDialog";
import {
  clearAllocations,
  deleteExpenseAndAllocations,
  drainSoon,
  refreshAfterMoneyWrite,
  roadKeys,
  useCashEntries,
  useExpenses,
  useFundingSourcesOf,
  useRefreshOnSyncEvents,
  useRoadScenarios,
  useRoadTour,
  useTourLines,
  type Row,
} from "../data";
import { saveDashboardExpense, sendWaitingReceipts } from "../dashboardSave";
import { utcToday, type ExpenseRow } from "../expenseMoney";
import { createLineFromExpense } from "../newLine";
import { readRoadFacts, roadRights, type RoadFacts } from "../rights";

const log = createLogger("OnTheRoad");

function Centered({ children }: { children: React.ReactNode }) {
  return (
    <div className="flex min-h-[50vh] flex-col items-center justify-center gap-3 p-6 text-center">
      {children}
    </div>
  );
}

type Facts = RoadFacts & { artistId: string | null };

export default function OnTheRoadDashboard() {
  const tourId = getTourIdFromUrl() ?? "";
  useEffect(() => normalizeTourIdParam(), []);
  const navigate = useNavigate();
  const qc = useQueryClient();
  const tour = useRoadTour(tourId);
  const expenses = useExpenses(tourId);
  const cash = useCashEntries(tourId);
  const scenarios = useRoadScenarios(tourId);
  const lines = useTourLines(tourId);
  useRefreshOnSyncEvents(tourId);
  const [facts, setFacts] = useState<Facts | null>(null);
  const [checked, setChecked] = useState(false);
  const [dialog, setDialog] = useState<{
    initial: Record<string, unknown> | null;
    file: File | null;
  } | null>(null);
  // The expense being allocated, with the scenario picked for it in the expense dialog.
  const [allocating, setAllocating] = useState<{
    expense: ExpenseRow;
    scenarioId: string | null;
  } | null>(null);

  const scenarioRows = scenarios.data ?? [];
  const defaultScenarioId =
    scenarioRows.find((s) => s.is_default)?.id ?? scenarioRows[0]?.id ?? null;
  const funding = useFundingSourcesOf(defaultScenarioId);
  const backUrl = useModuleBackUrl({
    tour: tour.data as { id?: string; artist_name?: string | null } | null,
  });

  // Who the user is does not depend on the tour: the first check asks beside the tour's read
  // instead of after it, since the page shows nothing until both are known. Later checks (the
  // tour read again) ask anew.
  const firstMe = useRef<ReturnType<typeof auth.me> | null>();
  if (firstMe.current === undefined) {
    firstMe.current = auth.me();
    firstMe.current.catch(() => undefined);
  }
  useEffect(() => {
    if (!tour.data) return;
    let live = true;
    const me = firstMe.current ?? auth.me();
    firstMe.current = null;
    void me
      .then((u) => readRoadFacts(u as never, tour.data!))
      .then((f) => live && setFacts(f))
      .catch((e) => log.error("Auth error:", e))
      .finally(() => live && setChecked(true));
    return () => {
      live = false;
    };
  }, [tour.data]);

  // A receipt photographed offline in an earlier run is sent as soon as the page is open online.
  useEffect(() => {
    void sendWaitingReceipts().then(() =>
      qc.invalidateQueries({ queryKey: roadKeys.expenses(tourId) }),
    );
  }, [qc, tourId]);

  if (!tourId)
    return (
      <Centered>
        <h2 className="text-xl font-semibold">No Tour ID in URL</h2>
        <Button onClick={() => navigate("/on-the-road")}>
          Back to Tour Selection
        </Button>
      </Centered>
    );
  // The read answered without a tour: an unknown id, or a tour the user may not read.
  if (!tour.data && (tour.isFetched || tour.isError))
    return (
      <Centered>
        <h2 className="text-xl font-semibold">Tour Not Found</h2>
        <p className="text-sm text-slate-400">
          The tour you&apos;re looking for doesn&apos;t exist or you don&apos;t
          have access to it.
        </p>
        <Button onClick={() => navigate("/")}>Back to Home</Button>
      </Centered>
    );
  if (!tour.data || !checked)
    return (
      <Centered>
        <Loader2 className="h-6 w-6 animate-spin" aria-label="Loading" />
      </Centered>
    );
  const rights = roadRights(
    facts ?? {
      isAdmin: false,
      permission: null,
      member: null,
      modules: [],
      assigned: false,
    },
  );
  const t = tour.data;
  if (!rights.canView)
    return (
      <Centered>
        <h2 className="text-xl font-semibold">Access Denied</h2>
        <p>You don&apos;t have permission to view On The Road for this tour.</p>
        <p>
          Contact your admin to request access to &quot;
          {String(t.artist_name ?? "")}&quot;.
        </p>
        <pre className="rounded bg-muted p-3 text-left text-xs">
          {[
            facts?.member
              ? `artistMembership: YES (role: ${String(facts.member.role)}, id: ${String(facts.member.id)})`
              : "artistMembership: NO",
            `moduleAccess: ${facts?.modules.length ? facts.modules.join(", ") : "NONE"}`,
            `hasOnTheRoadAccess: ${facts?.modules.includes("on_the_road") ? "YES" : "NO"}`,
            `resolvedArtistId: ${facts?.artistId ?? "NULL"}`,
          ].join("\n")}
        </pre>
        <Button onClick={() => navigate("/")}>Back to Home</Button>
      </Centered>
    );

  const expenseRows = expenses.data ?? [];
  const refresh = () => refreshAfterMoneyWrite(qc, tourId);

  /** Whether the expense was stored: a failed save keeps the dialog open with what was typed. */
  const saveExpense = async (s: ManualExpenseSave): Promise<boolean> => {
    let saved: ExpenseRow;
    try {
      saved = await saveDashboardExpense(
        s.data,
        tourId,
        s.pendingReceipt,
        s.newId,
      );
    } catch (e) {
      log.error("expense save failed", e);
      window.alert(
        `Failed to save expense: ${e instanceof Error ? e.message : String(e)}`,
      );
      return false;
    }
    refresh();
    drainSoon();
    if (s.newLineCategory) {
      try {
        const made = await createLineFromExpense({
          tourId,
          scenarioId: s.scenarioId ?? defaultScenarioId,
          category: s.newLineCategory,
          expense: saved,
          name: s.data.description || s.data.name || "New Budget Line",
          allocationAmount: s.allocationAmount,
        });
        refresh();
        window.alert(
          `✅ Created ${s.newLineCategory} line "${made.name}" and allocated ${formatMoney(made.allocated)}`,
        );
      } catch (e) {
        log.error("budget line from expense failed", e);
      }
    } else if (s.allocate)
      setAllocating({ expense: saved, scenarioId: s.scenarioId });
    return true;
  };

  const allocate = async (a: AllocationRecord) => {
    try {
      await clearAllocations(a.expense_id);
      await api.entities.BudgetAllocation.create({ ...a });
      refresh();
      drainSoon();
      window.alert("✅ Expense allocated to budget line successfully");
    } catch (e) {
      window.alert(
        `Failed to allocate: ${e instanceof Error ? e.message : String(e)}`,
      );
      throw e;
    }
  };

  const deleteExpense = async (e: ExpenseRow) => {
    await deleteExpenseAndAllocations(e.id);
    refresh();
    drainSoon();
  };

  return (
    <div className="mx-auto flex max-w-6xl flex-col gap-4 p-4">
      <div className="flex items-center gap-3">
        <Button
          variant="ghost"
          size="sm"
          aria-label="Back"
          onClick={() =>
            navigate(
              backUrl ??
                `/tour-dashboard?id=${encodeURIComponent(tourId)}&stay=true`,
            )
          }
        >
          <ArrowLeft className="h-4 w-4" />
        </Button>
        <div>
          <h1 className="text-2xl font-bold">{String(t.name ?? "")}</h1>
          <p className="text-sm text-muted-foreground">On The Road Dashboard</p>
        </div>
      </div>
      <Tabs defaultValue="expenses">
        <TabsList>
          <TabsTrigger value="expenses">Expense Tracker</TabsTrigger>
          <TabsTrigger value="cash">Cash Tracker</TabsTrigger>
        </TabsList>
        <TabsContent value="expenses">
          <ExpenseTracker
            tour={t}
            tourId={tourId}
            artistName={(t.artist_name as string) ?? null}
            expenses={expenseRows}
            cash={cash.data ?? []}
            canEdit={rights.canEdit}
            onOpenDialog={(initial, file) =>
              setDialog({ initial, file: file ?? null })
            }
            onDelete={deleteExpense}
            fundingSources={funding.data ?? []}
            onPayerSplit={async (e, entries) => {
              await api.entities.Expense.update(e.id, {
                payer_allocations: entries,
              });
              refresh();
              drainSoon();
            }}
          />
        </TabsContent>
        <TabsContent value="cash">
          <CashTracker
            tour={t}
            entries={cash.data ?? []}
            expenses={expenseRows}
            fundingSources={funding.data ?? []}
            canEdit={rights.canEdit}
            onStartingCash={async (v) => {
              await api.entities.Tour.update(tourId, { starting_cash: v });
              void qc.invalidateQueries({ queryKey: roadKeys.tour(tourId) });
              drainSoon();
            }}
            onSaveEntry={async (id, data) => {
              if (id) await api.entities.CashEntry.update(id, data);
              else
                await api.entities.CashEntry.create({
                  ...data,
                  tour_id: tourId,
                  date: utcToday(),
                  created_by: "user",
                });
              void qc.invalidateQueries({ queryKey: roadKeys.cash(tourId) });
              drainSoon();
            }}
            onDeleteEntry={async (id) => {
              await api.entities.CashEntry.delete(id);
              void qc.invalidateQueries({ queryKey: roadKeys.cash(tourId) });
              drainSoon();
            }}
            onEditExpense={(e) => setDialog({ initial: e, file: null })}
          />
        </TabsContent>
      </Tabs>
      <ManualExpenseDialog
        open={dialog !== null}
        onOpenChange={(open) => !open && setDialog(null)}
        onSave={saveExpense}
        initialData={dialog?.initial ?? null}
        initialFile={dialog?.file ?? null}
        scenarios={scenarioRows as Row[]}
        defaultScenarioId={defaultScenarioId}
        customCategories={lines.data?.customCategories ?? []}
      />
      {allocating && (
        <AllocateExpenseToBudgetModal
          open
          onOpenChange={(open) => !open && setAllocating(null)}
          tourId={tourId}
          expense={allocating.expense}
          onAllocate={allocate}
          defaultScenarioId={allocating.scenarioId ?? defaultScenarioId}
        />
      )}
    </div>
  );
}
