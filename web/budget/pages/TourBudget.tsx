import { useQueryClient } from "@tanstack/react-query";
import {
  ArrowLeft,
  FolderPlus,
  History,
  LayoutTemplate,
  Loader2,
  Pencil,
  Receipt,
  PiggyBank,
  Trash2,
} from "lucide-react";
import { useEffect, useMemo, useState } from "react";
import {
  Button,
  Card,
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuTrigger,
  getTourIdFromUrl,
  getUrlParams,
  navigateToPage,
  normalizeTourIdParam,
  Tabs,
  TabsContent,
  TabsList,
  TabsTrigger,
  useConfirm,
} from "../../kit";
import { useNavigate } from "react-router";
import { auth, useModuleBackUrl, useModuleGate } from "../../identity";
import { api } from "../../sync";
import {
  lineActualIndex,
  lineDetailIndex,
  liveAllocations,
  sectionFigures,
} from "../actuals";
import {
  refreshBudget,
  type Row,
  useFundingSources,
  useLineWrites,
  useScenarioList,
  useScenarios,
  useTour,
  useIncomes,
  useTourList,
} from "../data";
import {
  formatGbp,
  BUDGET_CATEGORIES,
  rowsOfScenario,
  type LineType,
} from "../../money";
import { orderPerDiems } from "../lineForms";
import {
  budgetDebugLines,
  readBudgetRights,
  type BudgetAccess,
} from "../rights";
import {
  budgetSettings,
  settingsPatch,
  type BudgetSettings,
} from "../settings";
import { computeBudgetSummary } from "../summary";
import { useBudgetAutoSnapshot } from "../useBudgetAutoSnapshot";
import {
  CategorySection,
  SalariesSection,
  type Pointers,
} from "../components/Sections";
import { AccommodationSection, BusSection } from "../components/TravelSections";
import { ScenarioSelector } from "../components/ScenarioSelector";
import { ShareDialog } from "../components/ShareDialog";
import { SummaryTab } from "../components/SummaryTab";
import { VersionHistoryDialog } from "../components/VersionHistoryDialog";
import { IncomeTab } from "../components/IncomeTab";
import { ExpectedIncomeEditor } from "../components/ExpectedIncomeEditor";
import { RoutingStrip } from "../components/RoutingStrip";
import { CostSection } from "../components/CostSection";
import { BudgetExpenseDialog } from "../components/BudgetExpense";
import { useBudgetNotes } from "../components/LineNotes";
import { CustomCategoryDialog } from "../components/CustomCategoryDialog";
import { FundingSourcesDialog } from "../components/FundingSourcesDialog";
import {
  ApplyTemplateDialog,
  ManageTemplatesDialog,
} from "../components/TemplateDialogs";
import {
  BudgetReports,
  SummaryCards,
  SummarySnapshot,
} from "../reports/BudgetReports";
import { ReimbursementsPanel } from "../components/ReimbursementsPanel";
import { BudgetAssistant } from "../reports/BudgetAssistant";

/** The notes of each line, indexed once per render. */
function notesIndex(notes: Row[]) {
  const byLine = new Map<string, Row[]>();
  for (const n of notes) {
    const k = `${String(n.line_item_type)}\u0000${String(n.line_item_id)}`;
    byLine.set(k, [...(byLine.get(k) ?? []), n]);
  }
  return (type: string, id: string) => byLine.get(`${type}\u0000${id}`) ?? [];
}

const scenarioKey = (tourId: string) => `budget_scenario_${tourId}`;

function Centered({ children }: { children: React.ReactNode }) {
  return (
    <div className="flex min-h-[50vh] flex-col items-center justify-center gap-3 p-6 text-center">
      {children}
    </div>
  );
}

function ProfitFigure({
  label,
  value,
  short,
}: {
  label: string;
  value: number;
  short: string;
}) {
  return (
    <div>
      <span className="hidden sm:inline">{label}</span>
      <span className="sm:hidden">{short}</span>{" "}
      <strong
        data-testid={`header-${short.toLowerCase()}`}
        className={value >= 0 ? "text-green-600" : "text-red-600"}
      >
        {formatGbp(value)}
      </strong>
    </div>
  );
}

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
  const [historyOpen, setHistoryOpen] = useState(false);
  const [shareOpen, setShareOpen] = useState(false);
  const [fundingOpen, setFundingOpen] = useState(false);
  const [applyOpen, setApplyOpen] = useState(false);
  const [manageOpen, setManageOpen] = useState(false);
  const [categoryOpen, setCategoryOpen] = useState(false);
  const [editingIncome, setEditingIncome] = useState(false);
  const [routingOpen, setRoutingOpen] = useState(false);
  const [expense, setExpense] = useState<{ file: File | null } | null>(null);
  const confirm = useConfirm();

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
  const tourDates = useTourList("venues", "QuelvarTourDate", tourId);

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

  const selected = scenarioRows.find((s) => s.id === scenarioId) ?? null;
  const canEdit = !!rights?.canEdit;
  const mine = <T extends Row>(rows: T[] | undefined) =>
    rowsOfScenario(rows ?? [], scenarioId, scenarioRows);

  const loading =
    tour.isLoading ||
    salaries.isLoading ||
    accommodations.isLoading ||
    budgetLines.isLoading ||
    busLines.isLoading ||
    scenarios.isLoading ||
    !user ||
    gate.allowed !== true;
  // Whether the budget itself shows (each wait and refusal below shows something else): its
  // figures are worked out only then, not again as each of the page's reads comes in while
  // it opens.
  const shown =
    !!tourId &&
    !loading &&
    !!tour.data &&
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
        rights?.canComment && !rights.viewOnly && tour.data
          ? {
              tour: tour.data,
              author: {
                name:
                  (user as { full_name?: string } | null)?.full_name ?? null,
                email: user?.email ?? null,
              },
            }
          : undefined,
    };
    const settings = budgetSettings(selected, tour.data);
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
    tour.data,
    scenarioId,
    scenarioRows,
    rights,
    user,
    notes.data,
    shown,
  ]);

  const salaryOps = useLineWrites("salaries", tourId, scenarioId);
  const itemOps = useLineWrites("budgetLineItems", tourId, scenarioId);
  const accommodationOps = useLineWrites("accommodations", tourId, scenarioId);
  const busOps = useLineWrites("busExpenses", tourId, scenarioId);
  const opsOf = (w: ReturnType<typeof useLineWrites>) =>
    canEdit
      ? {
          onAdd: (r: Record<string, unknown>) => w.create.mutateAsync(r),
          onUpdate: (id: string, data: Record<string, unknown>) =>
            w.update.mutateAsync({ id, data }),
          onDelete: (id: string) => w.remove.mutateAsync(id),
        }
      : {};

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

  if (!tourId)
    return (
      <Centered>
        <h2 className="text-xl font-semibold">No Tour Selected</h2>
        <p>
          This page requires a tour. Please open Budgeting from a tour
          dashboard.
        </p>
        <code className="text-xs">{window.location.href}</code>
        <code className="text-xs">tourId: NULL</code>
        <Button onClick={() => navigateToPage("Index")}>Return to Home</Button>
      </Centered>
    );
  if (loading && !(tour.isFetched && !tour.data))
    return (
      <Centered>
        <Loader2 className="h-8 w-8 animate-spin" aria-label="Loading" />
      </Centered>
    );
  if (!tour.data)
    return (
      <Centered>
        <h2 className="text-xl font-semibold">Tour Not Found</h2>
        <p>
          The tour you're looking for doesn't exist or you don't have access to
          it.
        </p>
        <Button onClick={() => navigateToPage("Index")}>Return to Home</Button>
      </Centered>
    );
  if (!rights || (scenarioRows.length > 0 && !scenarioId))
    return (
      <Centered>
        <Loader2 className="h-8 w-8 animate-spin" aria-label="Loading" />
      </Centered>
    );
  if (!rights.canView)
    return (
      <Centered>
        <div
          data-testid="budget-debug"
          className="w-full max-w-xl rounded border border-amber-300 bg-amber-50 p-3 text-left font-mono text-xs text-amber-900"
        >
          <div className="font-semibold">Budget Debug:</div>
          {budgetDebugLines({
            url: window.location.href,
            tourId,
            user,
            tour: tour.data,
            rights,
            facts: rights.facts,
          }).map(([label, value]) => (
            <div key={label} className="break-all">
              {label}: {value}
            </div>
          ))}
        </div>
        <h2 className="text-xl font-semibold">Access Denied</h2>
        <p>You don't have permission to view this budget.</p>
        <p>
          Contact your admin to request access to{" "}
          {String(tour.data.artist_name ?? "")}.
        </p>
        <Button onClick={() => goBack()}>Back to Tour Dashboard</Button>
      </Centered>
    );

  if (!view) return null; // not reached: `shown` holds whenever the checks above pass
  const { lines, pointers, summary } = view;
  const itemsOf = (key: string) =>
    lines.budgetLineItems.filter((l) => l.category === key);
  const custom = (customCategories.data ?? []) as Row[];
  const deleteCategory = async (c: Row) => {
    const ok = await confirm({
      title: "Delete Custom Category",
      message: `Delete custom category "${String(c.label ?? "")}"? Budget items in this category will remain but will need to be recategorized.`,
      confirmText: "Delete",
      destructive: true,
    });
    if (!ok) return;
    await api.entities.CustomBudgetCategory.delete(c.id);
    void qc.invalidateQueries({ queryKey: ["customBudgetCategories", tourId] });
  };
  const figures = (lineType: LineType, rows: Row[]) =>
    sectionFigures(lineType, rows, pointers.actualOf);
  const customSections = (parent: string) =>
    custom
      .filter((c) => (c.parent_tab || "other") === parent)
      .map((c) => (
        <CostSection
          key={c.id}
          name={String(c.label ?? "")}
          figures={figures("budget_line_item", itemsOf(String(c.key)))}
          extra={
            <>
              <span className="rounded bg-muted px-1 text-xs">Custom</span>
              {canEdit && (
                <Button
                  size="sm"
                  variant="ghost"
                  title="Delete custom category"
                  onClick={() => void deleteCategory(c)}
                >
                  <Trash2 className="h-4 w-4" />
                </Button>
              )}
            </>
          }
        >
          <CategorySection
            title=""
            category={String(c.key)}
            lines={itemsOf(String(c.key))}
            pointers={pointers}
            ops={opsOf(itemOps)}
          />
        </CostSection>
      ));
  const label = (key: string) =>
    BUDGET_CATEGORIES.find((c) => c.key === key)!.label;
  // A standard category's section; its inner title may differ from the tab's header name.
  const category = (key: string, title = label(key)) => {
    const rows =
      key === "per_diems"
        ? orderPerDiems(itemsOf(key), lines.salaries)
        : itemsOf(key);
    return (
      <CostSection
        key={key}
        name={label(key)}
        figures={figures("budget_line_item", rows)}
      >
        <CategorySection
          title={title}
          category={key}
          lines={rows}
          pointers={pointers}
          ops={opsOf(itemOps)}
        />
      </CostSection>
    );
  };

  return (
    <div className="mx-auto flex max-w-6xl flex-col gap-4 p-4">
      <header className="flex flex-wrap items-center justify-between gap-2">
        <div className="flex items-center gap-2">
          <Button
            variant="ghost"
            size="sm"
            title="Back"
            onClick={() => goBack()}
          >
            <ArrowLeft className="h-4 w-4" />
          </Button>
          <h1 className="text-xl font-semibold">
            {String(tour.data.name ?? "")} - Budget
          </h1>
        </div>
        {editingIncome && canEdit ? (
          <ExpectedIncomeEditor
            tour={tour.data}
            onClose={() => setEditingIncome(false)}
          />
        ) : (
          <div className="flex items-center gap-4">
            <ProfitFigure
              label="Guaranteed P/L:"
              short="P/L"
              value={summary.guaranteed.net}
            />
            <ProfitFigure
              label="Actual P/L:"
              short="Actual"
              value={summary.actual.net}
            />
            {canEdit && (
              <Button
                size="sm"
                variant="ghost"
                title="Edit expected income"
                onClick={() => setEditingIncome(true)}
              >
                <Pencil className="h-4 w-4" />
              </Button>
            )}
            <Button
              size="sm"
              variant={routingOpen ? "secondary" : "ghost"}
              aria-pressed={routingOpen}
              onClick={() => setRoutingOpen((o) => !o)}
            >
              Routing
            </Button>
          </div>
        )}
      </header>
      {routingOpen && (
        <RoutingStrip
          tour={tour.data}
          tourDates={tourDates.data ?? []}
          incomes={mine(incomes.data)}
          canEdit={canEdit}
        />
      )}
      <div className="flex flex-wrap items-center gap-2">
        {canEdit && (
          <>
            <Button
              variant="outline"
              size="sm"
              onClick={() => setExpense({ file: null })}
            >
              <Receipt className="h-4 w-4" /> Add Expense
            </Button>
            <Button
              variant="outline"
              size="sm"
              onClick={() => setCategoryOpen(true)}
            >
              <FolderPlus className="h-4 w-4" /> Add Category
            </Button>
            <DropdownMenu>
              <DropdownMenuTrigger asChild>
                <Button variant="outline" size="sm">
                  <LayoutTemplate className="h-4 w-4" /> Templates
                </Button>
              </DropdownMenuTrigger>
              <DropdownMenuContent>
                <DropdownMenuItem onSelect={() => setApplyOpen(true)}>
                  Apply Template
                </DropdownMenuItem>
                <DropdownMenuItem onSelect={() => setManageOpen(true)}>
                  Manage Templates
                </DropdownMenuItem>
              </DropdownMenuContent>
            </DropdownMenu>
            <Button
              variant="outline"
              size="sm"
              onClick={() => setHistoryOpen(true)}
            >
              <History className="h-4 w-4" /> History
            </Button>
          </>
        )}
        <ScenarioSelector
          tourId={tourId}
          currentScenarioId={scenarioId}
          onScenarioChange={setScenarioId}
          canEdit={canEdit}
        />
      </div>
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
              salaries: salaries.data ?? [],
              accommodations: accommodations.data ?? [],
              budget_items: budgetLines.data ?? [],
              bus_expenses: busLines.data ?? [],
              incomes: incomes.data ?? [],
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
                  fundingSources={funding.data ?? []}
                  onWrite={
                    canEdit
                      ? (lineType, id, split) =>
                          ({
                            salary: salaryOps,
                            accommodation: accommodationOps,
                            bus_expense: busOps,
                            budget_line_item: itemOps,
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
                    incomes: mine(incomes.data),
                    ...pointers,
                    expenses: expenses.data ?? [],
                    customCategories: custom,
                    fundingSources: funding.data ?? [],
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
            incomes={mine(incomes.data)}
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
        <TabsContent value="salaries" className="flex flex-col gap-4">
          <CostSection
            name={label("salaries")}
            figures={figures("salary", lines.salaries)}
          >
            <SalariesSection
              lines={lines.salaries}
              budgetLines={lines.budgetLineItems}
              pointers={pointers}
              ops={opsOf(salaryOps)}
              addBudgetLine={
                canEdit ? (r) => itemOps.create.mutateAsync(r) : undefined
              }
              updateBudgetLine={
                canEdit
                  ? (id, data) => itemOps.update.mutateAsync({ id, data })
                  : undefined
              }
            />
          </CostSection>
          {category("per_diems")}
          {customSections("salaries")}
        </TabsContent>
        <TabsContent value="accommodation" className="flex flex-col gap-4">
          <CostSection
            name={label("accommodation")}
            figures={figures("accommodation", lines.accommodations)}
          >
            <AccommodationSection
              lines={lines.accommodations}
              pointers={pointers}
              ops={opsOf(accommodationOps)}
            />
          </CostSection>
          {category(
            "airfares_ground_transport",
            "Airfares & Ground Transportation",
          )}
          <CostSection
            name={label("bus_expenses")}
            figures={figures("bus_expense", lines.busExpenses)}
          >
            <BusSection
              lines={lines.busExpenses}
              pointers={pointers}
              ops={opsOf(busOps)}
            />
          </CostSection>
          {customSections("accommodation")}
        </TabsContent>
        <TabsContent value="other" className="flex flex-col gap-4">
          {category("production_expenses")}
          {category("production_rehearsal_expenses")}
          {category("misc_expenses")}
          {customSections("other")}
        </TabsContent>
      </Tabs>
      {!canEdit && (
        <Card className="p-2 text-sm text-muted-foreground">View only</Card>
      )}
      <VersionHistoryDialog
        open={historyOpen}
        onOpenChange={setHistoryOpen}
        tourId={tourId}
        tourName={(tour.data.name as string) ?? null}
      />
      {scenarioId && (
        <FundingSourcesDialog
          open={fundingOpen}
          onOpenChange={setFundingOpen}
          tourId={tourId}
          scenarioId={scenarioId}
          defaultScenarioId={scenarioRows.find((s) => s.is_default)?.id ?? null}
          canEdit={canEdit}
          lines={{
            salary: (salaries.data ?? []) as Row[],
            accommodation: (accommodations.data ?? []) as Row[],
            bus_expense: (busLines.data ?? []) as Row[],
            budget_line_item: (budgetLines.data ?? []) as Row[],
          }}
          expenses={(expenses.data ?? []) as Row[]}
        />
      )}
      {canEdit && (
        <>
          <ApplyTemplateDialog
            open={applyOpen}
            onOpenChange={setApplyOpen}
            tourId={tourId}
            scenarioId={scenarioId}
            existingItemCount={
              lines.salaries.length +
              lines.accommodations.length +
              lines.busExpenses.length +
              lines.budgetLineItems.length
            }
          />
          <ManageTemplatesDialog
            open={manageOpen}
            onOpenChange={setManageOpen}
            artistId={(tour.data.artist_id as string | null) ?? null}
          />
          <CustomCategoryDialog
            open={categoryOpen}
            onOpenChange={setCategoryOpen}
            tourId={tourId}
            existing={custom.map((c) => ({ key: String(c.key ?? "") }))}
          />
        </>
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
