// A tour's budget: the page loads the tour and the user's rights to it, picks the scenario and
// works out the figures once; its header, toolbar, tabs and dialogs are sections of their own.
import { useQueryClient } from "@tanstack/react-query";
import { PiggyBank } from "lucide-react";
import { useEffect, useMemo, useState } from "react";
import {
  Button,
  Card,
  getTourIdFromUrl,
  getUrlParams,
  normalizeTourIdParam,
  Tabs,
  TabsContent,
  TabsList,
  TabsTrigger,
} from "../../kit";
import { useNavigate } from "react-router";
import { auth, useModuleBackUrl, useModuleGate } from "../../identity";
import { api } from "../../sync";
import {
  refreshBudget,
  type Row,
  useLineWrites,
  useScenarios,
  useTour,
} from "../data";
import type { LineType } from "../../money";
import { readBudgetRights, type BudgetAccess } from "../rights";
import { settingsPatch, type BudgetSettings } from "../settings";
import { useBudgetAutoSnapshot } from "../useBudgetAutoSnapshot";
import { useBudgetView } from "../useBudgetView";
import { BudgetHeader } from "../components/BudgetHeader";
import { BudgetToolbar } from "../components/BudgetToolbar";
import { CostTabs } from "../components/CostTabs";
import {
  BudgetAccessDenied,
  BudgetLoading,
  NoTourSelected,
  TourNotFound,
} from "../components/BudgetNotices";
import { ShareDialog } from "../components/ShareDialog";
import { SummaryTab } from "../components/SummaryTab";
import { IncomeTab } from "../components/IncomeTab";
import { BudgetExpenseDialog } from "../components/BudgetExpense";
import { FundingSourcesDialog } from "../components/FundingSourcesDialog";
import {
  BudgetReports,
  SummaryCards,
  SummarySnapshot,
} from "../reports/BudgetReports";
import { ReimbursementsPanel } from "../components/ReimbursementsPanel";
import { BudgetAssistant } from "../reports/BudgetAssistant";

const scenarioKey = (tourId: string) => `budget_scenario_${tourId}`;

export default function TourBudget() {
  const tourId = getTourIdFromUrl() ?? "";
  useEffect(() => normalizeTourIdParam(), []);
  const gate = useModuleGate("budgeting", tourId);
  const qc = useQueryClient();
  const [user, setUser] = useState<{
    id: string;
    email?: string | null;
    role?: string;
  } | null>(null);
  const [rights, setRights] = useState<BudgetAccess | null>(null);
  const [scenarioId, setScenarioId] = useState<string | null>(() =>
    getUrlParams().get("scenario"),
  );
  const [tab, setTab] = useState("summary");
  const [shareOpen, setShareOpen] = useState(false);
  const [fundingOpen, setFundingOpen] = useState(false);
  const [expense, setExpense] = useState<{ file: File | null } | null>(null);

  const tour = useTour(tourId);
  const navigate = useNavigate();
  const backUrl = useModuleBackUrl({
    tour: tour.data as { id?: string; artist_name?: string | null } | null,
  });
  const goBack = () =>
    navigate(
      backUrl ?? `/tour-dashboard?id=${encodeURIComponent(tourId)}&stay=true`,
    );
  const scenarios = useScenarios(tourId);

  useBudgetAutoSnapshot({ tourId, enabled: !!tourId });

  useEffect(() => {
    void auth
      .me()
      .then((u) => setUser(u as typeof user))
      .catch(() => setUser(null));
  }, []);
  useEffect(() => {
    if (!user || !tour.data) return;
    void readBudgetRights(user, tour.data).then(setRights);
  }, [user, tour.data]);

  // The scenario: the stored choice when it still exists, else the default one, else the first.
  const scenarioRows = useMemo(() => scenarios.data ?? [], [scenarios.data]);
  useEffect(() => {
    if (!tourId || scenarioRows.length === 0) return;
    if (scenarioId && scenarioRows.some((s) => s.id === scenarioId)) return;
    const stored = localStorage.getItem(scenarioKey(tourId));
    const pick =
      scenarioRows.find((s) => s.id === stored) ??
      scenarioRows.find((s) => s.is_default) ??
      scenarioRows[0];
    setScenarioId(pick.id);
  }, [tourId, scenarioRows, scenarioId]);
  useEffect(() => {
    if (tourId && scenarioId)
      localStorage.setItem(scenarioKey(tourId), scenarioId);
  }, [tourId, scenarioId]);

  const canEdit = !!rights?.canEdit;
  const { loading, view, selected, mine, raw } = useBudgetView({
    tourId,
    tour: tour.data,
    scenarioId,
    scenarioRows,
    user,
    rights,
    ready:
      !tour.isLoading &&
      !scenarios.isLoading &&
      !!user &&
      gate.allowed === true,
  });

  const writes = {
    salaries: useLineWrites("salaries", tourId, scenarioId),
    budgetLineItems: useLineWrites("budgetLineItems", tourId, scenarioId),
    accommodations: useLineWrites("accommodations", tourId, scenarioId),
    busExpenses: useLineWrites("busExpenses", tourId, scenarioId),
  };

  const saveSettings = async (change: Partial<BudgetSettings>) => {
    if (!canEdit) return;
    const patch = settingsPatch(!!selected, change);
    if (selected) {
      await api.entities.BudgetScenario.update(selected.id, patch);
      void qc.invalidateQueries({ queryKey: ["scenarios", tourId] });
    } else {
      await api.entities.Tour.update(tourId, patch);
      void qc.invalidateQueries({ queryKey: ["tour", tourId] });
    }
  };

  if (!tourId) return <NoTourSelected />;
  if (loading && !(tour.isFetched && !tour.data)) return <BudgetLoading />;
  if (!tour.data) return <TourNotFound />;
  if (!rights || (scenarioRows.length > 0 && !scenarioId))
    return <BudgetLoading />;
  if (!rights.canView)
    return (
      <BudgetAccessDenied
        tourId={tourId}
        tour={tour.data}
        user={user}
        rights={rights}
        onBack={goBack}
      />
    );

  if (!view) return null; // not reached: the budget shows whenever the checks above pass
  const { lines, pointers, summary } = view;
  const custom = (raw.customCategories ?? []) as Row[];

  return (
    <div className="mx-auto flex max-w-6xl flex-col gap-4 p-4">
      <BudgetHeader
        tourId={tourId}
        tour={tour.data}
        summary={summary}
        incomes={mine(raw.incomes)}
        canEdit={canEdit}
        onBack={goBack}
      />
      <BudgetToolbar
        tourId={tourId}
        tour={tour.data}
        scenarioId={scenarioId}
        onScenarioChange={setScenarioId}
        canEdit={canEdit}
        existingItemCount={
          lines.salaries.length +
          lines.accommodations.length +
          lines.busExpenses.length +
          lines.budgetLineItems.length
        }
        customCategories={custom}
        onAddExpense={() => setExpense({ file: null })}
      />
      <Tabs value={tab} onValueChange={setTab}>
        <TabsList>
          <TabsTrigger value="summary">Summary</TabsTrigger>
          <TabsTrigger value="income">Income</TabsTrigger>
          <TabsTrigger value="salaries">Salaries</TabsTrigger>
          <TabsTrigger value="accommodation">
            <span className="hidden sm:inline">
              Accommodation &amp; Transport
            </span>
            <span className="sm:hidden">Accom</span>
          </TabsTrigger>
          <TabsTrigger value="other">
            <span className="hidden sm:inline">Other Expenses</span>
            <span className="sm:hidden">Other</span>
          </TabsTrigger>
          {scenarioId && (
            <Button
              variant="outline"
              size="sm"
              className="ml-2 rounded-full"
              onClick={() => setFundingOpen(true)}
            >
              <PiggyBank className="h-4 w-4" /> Funding
            </Button>
          )}
        </TabsList>
        {canEdit && tab !== "summary" && (
          <BudgetAssistant
            tourId={tourId}
            tour={tour.data}
            scenarioId={scenarioId}
            lists={{
              salaries: raw.salaries ?? [],
              accommodations: raw.accommodations ?? [],
              budget_items: raw.budgetLines ?? [],
              bus_expenses: raw.busLines ?? [],
              incomes: raw.incomes ?? [],
            }}
            onWritten={() => refreshBudget(qc, tourId)}
            onActualExpense={(file) => setExpense({ file })}
          />
        )}
        <TabsContent value="summary">
          <SummaryTab
            summary={summary}
            settings={view.settings}
            canEdit={canEdit}
            onSaveSettings={(c) => void saveSettings(c)}
            onShare={() => setShareOpen(true)}
            slots={{
              snapshot: <SummarySnapshot summary={summary} />,
              reimbursements: (
                <ReimbursementsPanel
                  linesByType={[
                    ["salary", lines.salaries],
                    ["accommodation", lines.accommodations],
                    ["bus_expense", lines.busExpenses],
                    ["budget_line_item", lines.budgetLineItems],
                  ]}
                  fundingSources={raw.funding ?? []}
                  onWrite={
                    canEdit
                      ? (lineType, id, split) =>
                          ({
                            salary: writes.salaries,
                            accommodation: writes.accommodations,
                            bus_expense: writes.busExpenses,
                            budget_line_item: writes.budgetLineItems,
                          })[lineType as LineType].update.mutateAsync({
                            id,
                            data: { payer_allocations: split },
                          })
                      : undefined
                  }
                />
              ),
              cards: <SummaryCards summary={summary} tour={tour.data} />,
              exports: (
                <BudgetReports
                  tourId={tourId}
                  tour={tour.data}
                  settings={view.settings}
                  scenario={selected}
                  docInput={{
                    lines,
                    incomes: mine(raw.incomes),
                    ...pointers,
                    expenses: raw.expenses ?? [],
                    customCategories: custom,
                    fundingSources: raw.funding ?? [],
                  }}
                />
              ),
            }}
          />
        </TabsContent>
        <TabsContent value="income">
          <IncomeTab
            tourId={tourId}
            scenarioId={scenarioId}
            incomes={mine(raw.incomes)}
            canEdit={canEdit}
            isAdmin={user?.role === "admin"}
            budgetCurrency={
              String(
                (tour.data as { budget_currency?: string | null } | null)
                  ?.budget_currency ?? "",
              ) || "GBP"
            }
          />
        </TabsContent>
        <CostTabs
          tourId={tourId}
          lines={lines}
          pointers={pointers}
          customCategories={custom}
          canEdit={canEdit}
          writes={writes}
        />
      </Tabs>
      {!canEdit && (
        <Card className="p-2 text-sm text-muted-foreground">View only</Card>
      )}
      {scenarioId && (
        <FundingSourcesDialog
          open={fundingOpen}
          onOpenChange={setFundingOpen}
          tourId={tourId}
          scenarioId={scenarioId}
          defaultScenarioId={scenarioRows.find((s) => s.is_default)?.id ?? null}
          canEdit={canEdit}
          lines={{
            salary: (raw.salaries ?? []) as Row[],
            accommodation: (raw.accommodations ?? []) as Row[],
            bus_expense: (raw.busLines ?? []) as Row[],
            budget_line_item: (raw.budgetLines ?? []) as Row[],
          }}
          expenses={(raw.expenses ?? []) as Row[]}
        />
      )}
      <BudgetExpenseDialog
        open={!!expense}
        onOpenChange={(o) => !o && setExpense(null)}
        tour={tour.data}
        scenarios={scenarioRows}
        scenarioId={scenarioId}
        customCategories={custom}
        file={expense?.file}
      />
      <ShareDialog
        open={shareOpen}
        onOpenChange={setShareOpen}
        tourId={tourId}
        scenarios={scenarioRows}
        selectedScenarioId={scenarioId}
      />
    </div>
  );
}
