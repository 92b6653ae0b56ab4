// The budget PDF's first part: the title, the headline figures, the deductions and commission,
// the day counts, the budget's notes and the breakdown by category.
import { fromPence, toPence } from "../../money";
import type { BudgetDoc } from "./docData";
import {
  BudgetPage,
  C,
  signColor,
  varianceCells,
  type FigureBox,
} from "./budgetPdfPage";
import {
  calendarDates,
  docGbp as money,
  docVariance,
  longDate,
  moneyDigits,
  shortDate,
  tourDays,
} from "./format";

/** What every section of the budget PDF is written from. */
export interface BudgetPdfContext {
  p: BudgetPage;
  d: BudgetDoc;
  /** Stored file address → signed address; a missing entry prints "-". */
  links: ReadonlyMap<string, string>;
  includeRouting: boolean;
  now: Date;
}

export type BudgetPdfSection = (c: BudgetPdfContext) => void;

export const DAY_TYPES: Record<string, [string, string]> = {
  show: ["Show Day", "Show Days"],
  show_day: ["Show Day", "Show Days"],
  travel: ["Travel Day", "Travel Days"],
  travel_day: ["Travel Day", "Travel Days"],
  off: ["Day Off", "Days Off"],
  day_off: ["Day Off", "Days Off"],
  promo: ["Promo Day", "Promo Days"],
  promo_day: ["Promo Day", "Promo Days"],
  rehearsal: ["Rehearsal Day", "Rehearsal Days"],
  rehearsal_day: ["Rehearsal Day", "Rehearsal Days"],
};
const DAY_ORDER = [
  "Show Days",
  "Travel Days",
  "Days Off",
  "Promo Days",
  "Rehearsal Days",
  "Unassigned",
];

export const tourDayCount = (d: BudgetDoc) =>
  tourDays(d.tour.start_date, d.tour.end_date);

/** Whether the budget has funding to show: sources, or lines paid from funding. */
export const hasFunding = (d: BudgetDoc) =>
  (d.input.fundingSources ?? []).length > 0 || d.summary.externallyFunded > 0;

/** The incomes' budgeted agent commission and withholding tax, guaranteed and potential. */
export function deductionTotals(d: BudgetDoc) {
  const sumInc = (f: (i: (typeof d.incomes)[number]) => number) =>
    fromPence(d.incomes.reduce((p, i) => p + toPence(f(i)), 0));
  return {
    agentG: sumInc((i) => i.agentG),
    agentP: sumInc((i) => i.agentP),
    whtG: sumInc((i) => i.whtG),
    whtP: sumInc((i) => i.whtP),
  };
}

export const overview: BudgetPdfSection = (c) => {
  titleBlock(c);
  headlineBoxes(c);
  if (hasFunding(c.d)) fundingBoxes(c);
  deductionsTable(c);
  if (c.d.pct > 0) commissionTable(c);
  dayCounts(c);
  budgetNotes(c);
  generatedOn(c);
  breakdown(c);
};

function titleBlock({ p, d }: BudgetPdfContext) {
  const { pdf, width: W } = p;
  pdf.setFillColor(...C.primary);
  pdf.rect(0, 0, W, 50, "F");
  p.font(24, "bold", C.white);
  pdf.text(d.artistName, W / 2, 22, { align: "center" });
  p.font(16, "normal", C.white);
  pdf.text(d.tourName, W / 2, 32, { align: "center" });
  p.font(10, "normal", C.white);
  pdf.text(
    `${shortDate(d.tour.start_date)} – ${shortDate(d.tour.end_date)}`,
    W / 2,
    42,
    { align: "center" },
  );
  p.y = 60;
  const scenarioName = d.input.scenarioName;
  if (scenarioName) {
    p.font(9, "bold", C.text);
    const label = `Scenario: ${scenarioName}`;
    const w = pdf.getTextWidth(label) + 16;
    pdf.setFillColor(...C.light);
    pdf.roundedRect((W - w) / 2, p.y, w, 8, 4, 4, "F");
    pdf.text(label, W / 2, p.y + 5.5, { align: "center" });
    p.y += 13;
  }
}

function headlineBoxes({ p, d }: BudgetPdfContext) {
  const s = d.summary;
  const days = tourDayCount(d);
  p.boxes([
    {
      label: "Guaranteed (Gross)",
      value: money(s.income.guaranteedGross),
      color: C.green,
    },
    {
      label: "Potential (Gross)",
      value: money(s.income.potentialGross),
      color: C.amber,
    },
    {
      label: "Total Budgeted Costs",
      value: money(s.totalExpenses),
      color: C.red,
      caption:
        days !== null ? `${money(s.totalExpenses / days)}/day` : undefined,
    },
    {
      label: "Actual Received",
      value: money(s.income.received),
      color: C.cyan,
    },
  ]);
  const pl = (label: string, v: number, fill: FigureBox["fill"]) => ({
    label,
    value: money(v),
    color: signColor(v),
    fill,
  });
  p.boxes(
    [
      pl("Guaranteed P/L", s.guaranteed.net, [220, 252, 231]),
      pl("Potential P/L", s.potential.net, [254, 243, 199]),
      pl("Cash position to date", s.actual.net, [219, 234, 254]),
    ],
    22,
    14,
  );
}

function fundingBoxes({ p, d }: BudgetPdfContext) {
  const s = d.summary;
  p.boxes(
    [
      {
        label: "Total Run Cost",
        value: money(s.totalExpenses),
        color: C.text,
      },
      {
        label: "Externally Funded",
        value: money(s.externallyFunded),
        color: C.green,
        fill: [220, 252, 231],
      },
      { label: "Band Cost", value: money(s.bandCost), color: C.text },
    ],
    20,
  );
  if (s.excluded > 0) {
    p.font(8, "italic", C.muted);
    const t = p.pdf.splitTextToSize(
      `Mgmt commission base excludes ${money(s.excluded)} of funding so the manager isn't paid commission on grant/sponsor money.`,
      p.width - 2 * p.margin,
    );
    p.room(t.length * 4 + 2);
    p.pdf.text(t, p.margin, p.y + 3);
    p.y += t.length * 4 + 3;
  }
}

function deductionsTable({ p, d }: BudgetPdfContext) {
  const s = d.summary;
  const { agentG, agentP, whtG, whtP } = deductionTotals(d);
  const vRow = (label: string, b: number, a: number | null): string[] => [
    label,
    money(b),
    a === null ? "—" : money(a),
    a === null ? "—" : docVariance(b - a),
  ];
  p.grid(
    ["", "Budgeted", "Actual", "Variance"],
    [
      vRow("Agent Comms (Guaranteed)", agentG, s.income.actualAgentCommission),
      vRow("Agent Comms (Potential)", agentP, null),
      vRow("WHT (Guaranteed)", whtG, s.income.actualWht),
      vRow("WHT (Potential)", whtP, null),
      vRow(
        "Mgmt Comm (Guaranteed)",
        s.guaranteed.commission,
        s.actual.commission,
      ),
      vRow("Mgmt Comm (Potential)", s.potential.commission, null),
    ],
    { cellHook: varianceCells([3]) },
  );
}

function commissionTable({ p, d }: BudgetPdfContext) {
  const s = d.summary;
  const row = (label: string, v: typeof s.guaranteed) => [
    label,
    money(v.gross),
    `-£${moneyDigits(v.commission)}`,
    money(v.net),
  ];
  p.grid(
    ["", "Before Commission", `Commission (${d.pct}%)`, "After Commission"],
    [
      row("Guaranteed P/L", s.guaranteed),
      row("Potential P/L", s.potential),
      row("Actual P/L", s.actual),
    ],
    {
      cellHook: (data) => {
        if (data.column.index === 2) data.cell.styles.textColor = C.amber;
        else if (data.column.index > 0)
          data.cell.styles.textColor = String(data.cell.raw).startsWith("-")
            ? C.red
            : C.green;
      },
    },
  );
}

function dayCounts({ p, d }: BudgetPdfContext) {
  const dates = d.input.tourDates ?? [];
  if (tourDayCount(d) === null || dates.length === 0) return;
  const typeOf = new Map(
    dates.map((t) => [
      String(t.date ?? "").slice(0, 10),
      String(t.day_type ?? ""),
    ]),
  );
  const counts: Record<string, number> = {};
  for (const day of calendarDates(d.tour.start_date, d.tour.end_date)) {
    const label = DAY_TYPES[typeOf.get(day) ?? ""]?.[1] ?? "Unassigned";
    counts[label] = (counts[label] ?? 0) + 1;
  }
  p.line(
    `Days: ${DAY_ORDER.filter((k) => counts[k])
      .map((k) => `${counts[k]} ${k}`)
      .join("  ·  ")}`,
    C.text,
  );
}

function budgetNotes({ p, d }: BudgetPdfContext) {
  const notes = d.settings.notes || d.input.notes || "";
  if (!notes.trim()) return;
  const { pdf, margin: M } = p;
  const t = pdf.splitTextToSize(notes, p.width - 2 * M - 6);
  const h = 10 + t.length * 4;
  p.room(h + 4);
  pdf.setFillColor(...C.light);
  pdf.rect(M, p.y, p.width - 2 * M, h, "F");
  p.font(8, "bold", C.muted);
  pdf.text("BUDGET NOTES", M + 3, p.y + 5);
  p.font(8, "normal", C.text);
  pdf.text(t, M + 3, p.y + 10);
  p.y += h + 4;
}

function generatedOn({ p, now }: BudgetPdfContext) {
  p.room(8);
  p.font(8, "normal", C.muted);
  const hm = `${String(now.getHours()).padStart(2, "0")}:${String(now.getMinutes()).padStart(2, "0")}`;
  p.pdf.text(`Generated on ${longDate(now)} at ${hm}`, p.width / 2, p.y + 3, {
    align: "center",
  });
  p.y += 8;
}

function breakdown({ p, d }: BudgetPdfContext) {
  const s = d.summary;
  const rows: string[][] = s.rows.map((r) => [
    r.label,
    money(r.budgeted),
    money(r.actual),
    docVariance(r.budgeted - r.actual),
  ]);
  const totalsFrom = rows.length;
  rows.push([
    "Subtotal",
    money(s.subtotal),
    money(s.spent),
    docVariance(s.subtotal - s.spent),
  ]);
  if (s.contingency > 0)
    rows.push([
      d.settings.contingencyType === "percentage"
        ? `Contingency (${d.settings.contingencyValue}%)`
        : "Contingency",
      money(s.contingency),
      "—",
      "—",
    ]);
  rows.push([
    "Total Expenses",
    money(s.totalExpenses),
    money(s.spent),
    docVariance(s.totalExpenses - s.spent),
  ]);
  const totals = BudgetPage.boldFrom(totalsFrom);
  p.grid(["", "Budgeted", "Actual", "Variance"], rows, {
    fontSize: 9,
    cellHook: (data) => {
      varianceCells([3])(data);
      totals(data);
    },
  });
}
