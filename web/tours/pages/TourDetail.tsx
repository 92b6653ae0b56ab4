import { Loader2 } from "lucide-react";
import {
  Suspense,
  useCallback,
  useEffect,
  useMemo,
  useState,
  type ComponentProps,
} from "react";
import { useNavigate } from "react-router";
import {
  Button,
  createPageUrl,
  getUrlParams,
  Tabs,
  TabsContent,
  TabsList,
  TabsTrigger,
  toast,
  useConfirm,
} from "../../kit";
import {
  budgetSettings,
  BudgetReports,
  type BudgetSettings,
} from "../../budget";
import { openingScenarioId, type ScenarioRow } from "../../money";
import { createLogger, messageOf } from "../../data/logger";
import { TourReceiptsDialog } from "../../road/index";
import { auth, type CurrentUser } from "../../identity";
import { api } from "../../sync/index";
import { budgetDates } from "../components/BudgetTourCard";
import { DetailFigures, TourStatusFields } from "../components/DetailHeadline";
import { DetailSummary } from "../components/DetailSummary";
import {
  DetailExpenses,
  DetailIncomeList,
  DetailMoneyForm,
  type DetailForm,
} from "../components/DetailMoney";
import { TourFinancialReportButton } from "../components/TourFinancialReportButton";
import { TravelPlans } from "../components/TravelPlans";
import { VenuesAndRoute } from "../components/VenuesAndRoute";
import { filterOf } from "../budgetingData";
import {
  detailAccess,
  detailFigures,
  summaryRows,
  workbookCommission,
} from "../tourDetail";
import { scenarioChoices, scenarioLines, type TourRow } from "../tourLists";

const logger = createLogger("TourDetail");
type ReportInput = ComponentProps<typeof BudgetReports>["docInput"];
type Row = Record<string, unknown>;

interface DetailData {
  tour: TourRow | null;
  scenarios: ScenarioRow[];
  expenses: (Row & { id: string })[];
  incomes: (Row & { id: string })[];
  salaries: Row[];
  accommodations: Row[];
  budgetLineItems: Row[];
  busExpenses: Row[];
  customCategories: Row[];
  notes: Row[];
  permissions: Row[];
}

async function readDetail(
  tourId: string,
  me: CurrentUser,
): Promise<DetailData> {
  const byTour = (name: string) => filterOf(name, { tour_id: tourId });
  const tours = (await api.entities.Tour.list().catch(() => [])) as TourRow[];
  const [
    scenarios,
    expenses,
    incomes,
    salaries,
    accommodations,
    budgetLineItems,
    busExpenses,
    customCategories,
    notes,
  ] = await Promise.all(
    [
      "BudgetScenario",
      "Expense",
      "Income",
      "SalaryLineItem",
      "AccommodationLineItem",
      "BudgetLineItem",
      "BusExpenseLineItem",
      "CustomBudgetCategory",
      "BudgetNote",
    ].map(byTour),
  );
  const permissions =
    me.role === "admin"
      ? []
      : await filterOf("ArtistUserPermission", { user_email: me.email ?? "" });
  return {
    tour: tours.find((t) => t.id === tourId) ?? null,
    scenarios: scenarios as ScenarioRow[],
    expenses: expenses as (Row & { id: string })[],
    incomes: incomes as (Row & { id: string })[],
    salaries: salaries!,
    accommodations: accommodations!,
    budgetLineItems: budgetLineItems!,
    busExpenses: busExpenses!,
    customCategories: customCategories!,
    notes: notes!,
    permissions,
  };
}

/** One tour's financial overview: figures, budget summary, venues, income and expenses. */
export default function TourDetail() {
  const navigate = useNavigate();
  const confirm = useConfirm();
  const tourId = getUrlParams().get("id") ?? "";
  const [me, setMe] = useState<CurrentUser | null>(null);
  const [data, setData] = useState<DetailData | null>(null);
  const [scenario, setScenario] = useState<string | null>(
    () => getUrlParams().get("scenario") || null,
  );
  const [form, setForm] = useState<DetailForm>(null);
  const [tab, setTab] = useState("overview");

  const reload = useCallback(
    async (user: CurrentUser) => setData(await readDetail(tourId, user)),
    [tourId],
  );
  useEffect(() => {
    void (async () => {
      try {
        const user = await auth.me();
        setMe(user);
        await reload(user);
      } catch (e) {
        logger.error("[TourDetail] Failed to load:", e);
      }
    })();
  }, [reload]);

  const lines = useMemo(
    () => (data ? scenarioLines(data, scenario, data.scenarios) : null),
    [data, scenario],
  );

  if (!me || !data || !lines) {
    return (
      <div className="flex min-h-[50vh] items-center justify-center">
        <Loader2 className="h-8 w-8 animate-spin text-purple-500" />
      </div>
    );
  }
  const back = (
    <Button onClick={() => navigate(createPageUrl("Tours"))}>
      Back to Tours
    </Button>
  );
  const { tour } = data;
  if (!tour)
    return (
      <div className="py-16 text-center" data-testid="tour-not-found">
        <h1 className="mb-4 text-xl font-semibold">Tour not found</h1>
        {back}
      </div>
    );
  const access = detailAccess(tour, me, data.permissions);
  if (!access.view)
    return (
      <div className="py-16 text-center" data-testid="access-denied">
        <h1 className="mb-4 text-xl font-semibold">Access denied</h1>
        {back}
      </div>
    );

  const f = detailFigures(tour, lines, data.incomes, data.expenses);
  // With none chosen, the scenario the budget page opens on.
  const shown = scenario ?? openingScenarioId(data.scenarios);
  const chosen = data.scenarios.find((s) => s.id === shown);
  // Every stored record has its id; the line lists are typed more loosely here.
  const reportInput = {
    lines: lines as unknown as ReportInput["lines"],
    incomes: data.incomes,
    expenses: data.expenses,
    customCategories: data.customCategories,
  };
  const baseSettings = budgetSettings(chosen, tour);
  const pdfSettings: BudgetSettings = {
    ...baseSettings,
    notes: String(chosen?.notes || tour.budget_notes || ""),
  };
  const pct = workbookCommission(data.scenarios, shown);
  const workbookSettings: BudgetSettings = {
    ...baseSettings,
    commissionPct: pct ?? Number(tour.management_commission_percent ?? 0),
  };
  const budgetUrl = `${createPageUrl("TourBudget")}?id=${encodeURIComponent(tour.id)}${shown ? `&scenario=${encodeURIComponent(shown)}` : ""}`;
  const update = async (changes: Row) => {
    try {
      await api.entities.Tour.update(tour.id, changes);
      await reload(me);
    } catch (e) {
      logger.error("[TourDetail] Update failed:", e);
    }
  };
  const refresh = () => reload(me);
  const openForm = (next: DetailForm) => {
    setForm(next);
    if (next?.editing) setTab(next.kind === "income" ? "income" : "expenses");
  };
  const moveToBin = async () => {
    const yes = await confirm({
      title: "Move to Bin",
      message: `Move "${String(tour.name ?? "")}" to the bin? It will be permanently deleted after 14 days.`,
      confirmText: "Move to Bin",
      cancelText: "Cancel",
      destructive: true,
    });
    if (!yes) return;
    try {
      await api.entities.Tour.update(tour.id, {
        status: "deleted",
        deleted_at: new Date().toISOString(),
      });
    } catch (e) {
      logger.error("[TourDetail] Move to bin failed:", e);
      toast({
        title: "Could not move the tour to the bin",
        description: messageOf(e),
        variant: "destructive",
      });
      return;
    }
    navigate(createPageUrl("Tours"));
  };

  return (
    <div
      className="mx-auto w-full max-w-6xl space-y-6 px-4 py-6"
      data-testid="tour-detail"
    >
      <div className="flex flex-wrap items-start justify-between gap-4">
        <div className="space-y-1">
          <Button
            variant="outline"
            size="sm"
            onClick={() =>
              navigate(
                `${createPageUrl("Tours")}?artist=${encodeURIComponent(String(tour.artist_name ?? ""))}`,
              )
            }
          >
            Back
          </Button>
          <h1 className="text-2xl font-bold">{String(tour.name ?? "")}</h1>
          <p className="text-sm text-slate-500">
            {String(tour.artist_name ?? "")}
          </p>
          <p className="text-sm text-slate-500">
            {budgetDates(tour.start_date, tour.end_date)}
          </p>
        </div>
        <div className="flex flex-wrap items-center gap-2">
          <TourStatusFields
            tour={tour}
            canEdit={access.edit}
            onUpdate={update}
          />
          <Button onClick={() => navigate(budgetUrl)}>
            {access.edit ? "Manage Budget" : "View Budget Details"}
          </Button>
          {access.edit && (
            <>
              <Button
                variant="outline"
                onClick={() => openForm({ kind: "income", editing: null })}
              >
                Add Income
              </Button>
              <Button
                variant="outline"
                onClick={() => openForm({ kind: "expense", editing: null })}
              >
                Add Expense
              </Button>
            </>
          )}
          <TourReceiptsDialog expenses={data.expenses} />
          <Suspense fallback={null}>
            <BudgetReports
              only="workbook"
              tourId={tour.id}
              tour={tour}
              scenario={chosen ?? null}
              settings={workbookSettings}
              docInput={reportInput}
            />
          </Suspense>
          <TourFinancialReportButton
            tour={tour}
            lines={lines}
            incomes={data.incomes}
            expenses={data.expenses}
            customCategories={data.customCategories}
            notes={data.notes}
          />
          {access.edit && (
            <Button variant="destructive" onClick={() => moveToBin()}>
              Move to Bin
            </Button>
          )}
        </div>
      </div>

      <DetailMoneyForm
        form={form}
        tourId={tour.id}
        scenarioId={scenario}
        budgetCurrency={String(tour.budget_currency ?? "") || "GBP"}
        onClose={() => setForm(null)}
        onSaved={refresh}
      />

      <DetailFigures figures={f} />

      <Tabs value={tab} onValueChange={setTab}>
        <TabsList>
          <TabsTrigger value="overview">Overview</TabsTrigger>
          <TabsTrigger value="venues">Venues &amp; Route</TabsTrigger>
          <TabsTrigger value="travel">Travel Plans</TabsTrigger>
          <TabsTrigger value="income">
            Income ({data.incomes.length})
          </TabsTrigger>
          <TabsTrigger value="expenses">
            Expenses ({data.expenses.length})
          </TabsTrigger>
        </TabsList>
        <TabsContent value="overview" className="space-y-3">
          <div className="flex flex-wrap items-center gap-3">
            <h2 className="text-lg font-semibold">Budget Summary</h2>
            <select
              aria-label="Budget scenario"
              className="h-8 rounded border px-2 text-sm"
              value={shown ?? ""}
              onChange={(e) => setScenario(e.target.value || null)}
            >
              {scenarioChoices(data.scenarios).map((c) => (
                <option key={c.value} value={c.value}>
                  {c.label}
                </option>
              ))}
            </select>
            <Suspense fallback={null}>
              <BudgetReports
                only="pdf"
                tourId={tour.id}
                tour={tour}
                scenario={chosen ?? null}
                settings={pdfSettings}
                docInput={reportInput}
              />
            </Suspense>
          </div>
          {chosen?.notes || tour.budget_notes ? (
            <div className="rounded border p-3 text-sm">
              <p className="font-semibold">
                {chosen?.notes ? "Scenario Notes" : "Budget Notes"}
              </p>
              <p>{String(chosen?.notes || tour.budget_notes)}</p>
            </div>
          ) : null}
          <DetailSummary
            rows={summaryRows(lines, data.incomes, data.expenses)}
            figures={f}
            commissionPercent={Number(tour.management_commission_percent ?? 0)}
            canEdit={access.edit}
            onCommission={(p) =>
              void update({ management_commission_percent: p })
            }
          />
          <p className="text-sm text-slate-500">
            View and edit detailed budget breakdown
          </p>
          <Button variant="outline" onClick={() => navigate(budgetUrl)}>
            View Budget Details
          </Button>
        </TabsContent>
        <TabsContent value="venues">
          <VenuesAndRoute
            tourId={tour.id}
            homeCountry={String(tour.home_country ?? "")}
            canEdit={access.edit}
          />
        </TabsContent>
        <TabsContent value="travel">
          <TravelPlans tourId={tour.id} tourName={String(tour.name ?? "")} />
        </TabsContent>
        <TabsContent value="income">
          <DetailIncomeList
            incomes={data.incomes}
            canEdit={access.edit}
            onEdit={(i) => openForm({ kind: "income", editing: i })}
            onChanged={refresh}
          />
        </TabsContent>
        <TabsContent value="expenses">
          <DetailExpenses
            tourId={tour.id}
            expenses={data.expenses}
            canEdit={access.edit}
            onEdit={(e) => openForm({ kind: "expense", editing: e })}
            onChanged={refresh}
          />
        </TabsContent>
      </Tabs>
    </div>
  );
}
