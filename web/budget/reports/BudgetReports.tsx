// The summary's figures around the profit view — snapshot captions with their tints, funding
// cards, income and expense cards, category health — placed by the summary tab, and the
// "Export" menu that makes the budget PDF and the workbook, with progress and a cancel button
// while they are made.
import { useRef, useState } from "react";
import type { jsPDF } from "jspdf";
import {
  Button,
  Card,
  Checkbox,
  Dialog,
  DialogContent,
  DialogFooter,
  DialogHeader,
  DialogTitle,
  formatMoney,
  PdfPreviewDialog,
  saveExcel,
  savedOrThrow,
} from "../../kit";
import { getSignedUrl } from "../../sync";
import { createLogger, messageOf } from "../../data/logger";
import { useTourList } from "../data";
import type { BudgetSettings } from "../settings";
import type { BudgetSummary } from "../summary";
import { prepareBudgetDoc, type BudgetDocInput, type Row } from "./docData";
import { signDocumentLinks } from "./links";
import {
  healthTiles,
  perDayCaption,
  pounds,
  profitTint,
  signedPounds,
  snapshotLines,
  TINTS,
  type Tint,
} from "./summaryView";

const log = createLogger("budgetReports");
const ROUTING_KEY = "budgetPdfIncludeRouting";
const gradient = (t: Tint) =>
  `linear-gradient(90deg, ${TINTS[t].from}, ${TINTS[t].to})`;

/** The summary's top: the snapshot band with its tints and, when funded, the funding cards. */
export function SummarySnapshot({ summary: s }: { summary: BudgetSummary }) {
  const guaranteedTint = profitTint(
    s.guaranteed.net,
    s.income.guaranteedGross,
    s.totalExpenses,
  );
  const liveTint = profitTint(
    s.actual.net,
    s.income.guaranteedGross,
    s.totalExpenses,
  );
  return (
    <>
      {/* The tints are light in both modes, so the band's text is dark on them. */}
      <Card
        className="p-4 text-slate-900"
        data-testid="snapshot-band"
        data-tint={liveTint}
        style={{
          background: `${gradient(guaranteedTint)} left / 70% 100% no-repeat, ${gradient(liveTint)}`,
        }}
      >
        <div className="flex gap-6 text-sm">
          <span>
            Guaranteed P/L <strong>{signedPounds(s.guaranteed.net)}</strong>
          </span>
          <span>
            Live P/L <strong>{signedPounds(s.actual.net)}</strong>
          </span>
        </div>
        {snapshotLines(s).map((l) => (
          <div key={l} className="text-sm" data-testid="snapshot-line">
            {l}
          </div>
        ))}
      </Card>
      {s.externallyFunded > 0 && (
        <div className="grid grid-cols-3 gap-2">
          {(
            [
              ["Total Run Cost", s.totalExpenses],
              ["Externally Funded", s.externallyFunded],
              ["Band Cost", s.bandCost],
            ] as const
          ).map(([label, v]) => (
            <Card key={label} className="p-3">
              <div className="text-xs">{label}</div>
              <strong>{formatMoney(v)}</strong>
            </Card>
          ))}
        </div>
      )}
    </>
  );
}

/** The income and expense cards and the category health tiles. */
export function SummaryCards({
  summary: s,
  tour,
}: {
  summary: BudgetSummary;
  tour: Row;
}) {
  const perDay = perDayCaption(s.totalExpenses, tour.start_date, tour.end_date);
  const tiles = healthTiles(s);
  return (
    <>
      <div className="grid grid-cols-2 gap-2">
        <Card className="p-3" data-testid="income-card">
          <div className="text-xs">Guaranteed Income (Gross)</div>
          <strong>{formatMoney(s.income.guaranteedGross)}</strong>
          {s.income.potentialGross > 0 && (
            <div className="text-xs">
              + Potential: {formatMoney(s.income.potentialGross)}
            </div>
          )}
          <div className="text-xs">
            Net {formatMoney(s.income.projectedNet)} · Received{" "}
            {formatMoney(s.income.received)}
          </div>
        </Card>
        <Card className="p-3" data-testid="expenses-card">
          <div className="text-xs">Total Expenses</div>
          <strong>{formatMoney(s.totalExpenses)}</strong>
          <div className="text-xs">Actual spent {formatMoney(s.spent)}</div>
          {perDay && <div className="text-xs">{perDay}</div>}
        </Card>
      </div>
      {tiles.length > 0 && (
        <Card className="p-4">
          <h3 className="font-semibold">Category Health</h3>
          <div className="text-xs text-muted-foreground">
            Colour reflects % of budget spent
          </div>
          <div className="mt-2 grid grid-cols-2 gap-2 md:grid-cols-4">
            {tiles.map((t) => (
              <div
                key={t.key}
                className="rounded p-2 text-xs text-slate-900"
                style={{ background: gradient(t.tint) }}
                data-testid="health-tile"
              >
                <div className="text-lg font-semibold">{t.pct}%</div>
                <div>{t.label}</div>
                <div>{pounds(t.budgeted)}</div>
                <div className="h-1 rounded bg-white/60">
                  <div
                    className="h-1 rounded bg-slate-700"
                    style={{ width: `${t.pct}%` }}
                  />
                </div>
                <div>{t.caption}</div>
              </div>
            ))}
          </div>
        </Card>
      )}
    </>
  );
}

export interface BudgetReportsProps {
  tourId: string;
  tour: Row;
  settings: BudgetSettings;
  /** The selected scenario, or null with none selected. */
  scenario: Row | null;
  docInput: Omit<
    BudgetDocInput,
    | "tour"
    | "cashEntries"
    | "tourDates"
    | "lineNotes"
    | "settings"
    | "scenarioName"
  >;
  /** One of the two buttons alone, for pages that place them apart (tour detail). */
  only?: "pdf" | "workbook";
}

type Job = { label: string; fraction: number; ctl: AbortController };

export function BudgetReports({
  tourId,
  tour,
  settings,
  scenario,
  docInput,
  only,
}: BudgetReportsProps) {
  const cash = useTourList("cashEntries", "CashEntry", tourId);
  const dates = useTourList("tourDates", "QuelvarTourDate", tourId);
  const lineNotes = useTourList("budgetNotes", "BudgetNote", tourId);
  const [optionsOpen, setOptionsOpen] = useState(false);
  const [includeRouting, setIncludeRouting] = useState(
    () => localStorage.getItem(ROUTING_KEY) !== "false",
  );
  const [job, setJob] = useState<Job | null>(null);
  const [preview, setPreview] = useState<jsPDF | null>(null);
  const busy = useRef(false);

  // A list that failed to load prints as empty rather than blocking the documents.
  const loaded = [cash, dates, lineNotes].every(
    (q) => q.isFetched || q.isError,
  );

  const input = (): BudgetDocInput => ({
    ...docInput,
    tour,
    cashEntries: cash.data ?? [],
    tourDates: dates.data ?? [],
    lineNotes: lineNotes.data ?? [],
    settings,
    notes: settings.notes,
  });

  /** Runs one export with progress; a cancel ends it quietly, any other failure alerts. */
  const run = async (
    label: string,
    failure: (e: unknown) => string,
    work: (j: Job) => Promise<void>,
  ) => {
    if (busy.current) return;
    busy.current = true;
    const j: Job = { label, fraction: 0, ctl: new AbortController() };
    setJob(j);
    try {
      await work(j);
    } catch (e) {
      if (j.ctl.signal.aborted) return;
      log.error(`${label} failed:`, e);
      window.alert(failure(e));
    } finally {
      busy.current = false;
      setJob(null);
    }
  };
  const step = (j: Job, fraction: number) => setJob({ ...j, fraction });

  const generatePdf = () => {
    localStorage.setItem(ROUTING_KEY, String(includeRouting));
    setOptionsOpen(false);
    void run(
      "Generating PDF…",
      (e) =>
        `Failed to export budget summary: ${e instanceof Error ? e.message : String(e)}`,
      async (j) => {
        if (!loaded)
          throw new Error(
            "Budget data is not available. Please wait for data to load.",
          );
        const data = input();
        const links = await signDocumentLinks(
          [
            ...(data.expenses ?? []).map((e) => e.receipt_url),
            ...(data.incomes ?? []).map((i) => i.settlement_url),
          ],
          getSignedUrl,
          {
            signal: j.ctl.signal,
            onProgress: (d, n) => step(j, (0.3 * d) / n),
          },
        );
        const { buildBudgetPdf } = await import("./budgetPdf");
        const doc = await buildBudgetPdf(
          prepareBudgetDoc({
            ...data,
            scenarioName: scenario
              ? String(scenario.name || "Custom Scenario")
              : "Default Budget",
          }),
          {
            includeRouting,
            links,
            signal: j.ctl.signal,
            onProgress: (f) => step(j, 0.3 + 0.7 * f),
          },
        );
        setPreview(doc);
      },
    );
  };

  const exportWorkbook = () =>
    void run(
      "Building spreadsheet…",
      (e) => `Failed to export budget spreadsheet: ${messageOf(e)}`,
      async (j) => {
        if (!loaded)
          throw new Error(
            "Budget data is not available. Please wait for data to load.",
          );
        const data = input();
        const links = await signDocumentLinks(
          (data.expenses ?? []).map((e) => e.receipt_url),
          getSignedUrl,
          {
            signal: j.ctl.signal,
            onProgress: (d, n) => step(j, (0.3 * d) / n),
          },
        );
        const { buildBudgetWorkbook, workbookName } =
          await import("./budgetWorkbook");
        const name = scenario?.name ? String(scenario.name) : null;
        const wb = await buildBudgetWorkbook(
          prepareBudgetDoc({ ...data, scenarioName: name }),
          {
            links,
            signal: j.ctl.signal,
            onProgress: (f) => step(j, 0.3 + 0.6 * f),
          },
        );
        const buffer = await wb.xlsx.writeBuffer();
        if (j.ctl.signal.aborted) return;
        await savedOrThrow(
          saveExcel(
            buffer as ArrayBuffer,
            workbookName(String(tour.name ?? ""), name),
          ),
        );
      },
    );

  const tourName = String(tour.name ?? "");
  const pdfButton = (
    <Button
      variant="outline"
      title="Polished close-out document — use after the tour finishes"
      // Like the workbook's: before the tour's lists are read, its export could only fail.
      disabled={!!job || !loaded}
      onClick={() => setOptionsOpen(true)}
    >
      Final Report (PDF)
    </Button>
  );
  const workbookButton = (
    <Button
      variant="outline"
      title="Multi-sheet workbook for modeling and what-if scenarios"
      // Pressed before the tour's lists are read, it could only fail.
      disabled={!!job || !loaded}
      onClick={exportWorkbook}
    >
      Spreadsheet (Excel)
    </Button>
  );
  const buttons =
    only === "pdf" ? (
      pdfButton
    ) : only === "workbook" ? (
      workbookButton
    ) : (
      <>
        <h3 className="font-semibold">Export</h3>
        <div className="flex flex-wrap gap-2">
          {pdfButton}
          {workbookButton}
        </div>
      </>
    );
  return (
    <div
      data-testid={only ? `budget-reports-${only}` : "budget-reports"}
      className={only ? "inline-block" : undefined}
    >
      <Card
        className={only ? "border-0 bg-transparent p-0 shadow-none" : "p-4"}
      >
        {buttons}
        {job && (
          <div className="mt-2 flex items-center gap-2 text-sm" role="status">
            <span>{job.label}</span>
            <progress
              max={1}
              value={job.fraction}
              aria-label="Export progress"
            />
            <Button size="sm" variant="ghost" onClick={() => job.ctl.abort()}>
              Cancel
            </Button>
          </div>
        )}
      </Card>
      <Dialog open={optionsOpen} onOpenChange={setOptionsOpen}>
        <DialogContent>
          <DialogHeader>
            <DialogTitle>Export options</DialogTitle>
          </DialogHeader>
          <label className="flex items-start gap-2">
            <Checkbox
              checked={includeRouting}
              onCheckedChange={(v) => setIncludeRouting(v === true)}
            />
            <span>
              Include routing page
              <span className="block text-xs text-muted-foreground">
                Adds a final page with every tour date, venue and day type.
              </span>
            </span>
          </label>
          <DialogFooter>
            <Button variant="outline" onClick={() => setOptionsOpen(false)}>
              Cancel
            </Button>
            <Button onClick={generatePdf}>Generate PDF</Button>
          </DialogFooter>
        </DialogContent>
      </Dialog>
      <PdfPreviewDialog
        open={!!preview}
        onClose={() => setPreview(null)}
        doc={preview}
        filename={
          tourName ? `${tourName} - Budget Summary.pdf` : "Budget Summary.pdf"
        }
        title="Budget summary — preview & export"
        lightMode
      />
    </div>
  );
}
