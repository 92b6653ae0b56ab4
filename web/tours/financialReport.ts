/**
 * The tour financial report: a cover and eight section pages comparing the chosen budget
 * scenario with actual income and expenses. Every page after the cover carries "Page n of N",
 * counted without the cover. Each page is a section writer over the report's page
 * (reportPage.ts); a new section is one more writer in `SECTIONS`.
 */
import { jsPDF } from "jspdf";
import { BUDGET_CATEGORIES, num, sumBy } from "../money";
import {
  C,
  dmy,
  kindTotal,
  money,
  pounds,
  reportContext,
  reportDate,
  ReportPage,
  str,
  words,
  type ReportContext,
  type ReportInput,
  type Row,
} from "./reportPage";

export { money, pounds, reportDate, type ReportInput };

type ReportSection = (c: ReportContext) => void;

/** A line's notes: its budget notes joined with " · ", else its own notes. */
function lineNotes(notes: readonly Row[], type: string, line: Row): string {
  const own = notes.filter(
    (n) => n.line_item_type === type && n.line_item_id === line.id,
  );
  return own.length ? own.map((n) => str(n.note)).join(" · ") : str(line.notes);
}

const OTHER_CATEGORIES: [string, string, string][] = [
  ["per_diems", "Per Diems", "Per Diems"],
  [
    "airfares_ground_transport",
    "Airfares & Transport",
    "Airfares & Ground Transport",
  ],
  ["misc_expenses", "Misc Expenses", "Miscellaneous Expenses"],
  ["production_expenses", "Production", "Production Expenses"],
  [
    "production_rehearsal_expenses",
    "Rehearsal",
    "Production Rehearsal Expenses",
  ],
];

/** The other categories and the tour's own: key, short label, title. */
const otherCategories = (c: ReportContext): [string, string, string][] => [
  ...OTHER_CATEGORIES,
  ...c.input.customCategories.map(
    (cc) =>
      [str(cc.key), str(cc.label), str(cc.label)] as [string, string, string],
  ),
];

const cover: ReportSection = ({ p, input }) => {
  const { pdf: doc, width: W, height: H } = p;
  const { tour } = input;
  doc.setFillColor(...C.primary);
  doc.rect(0, 0, W, H, "F");
  doc.setDrawColor(...C.white);
  doc.setLineWidth(0.1);
  for (let x = -H; x < W; x += 10) doc.line(x, 0, x + H, H);
  doc.setFillColor(...C.white);
  doc.circle(W / 2, 60, 20, "F");
  p.font(14, "bold", C.primary);
  p.centred("QVS", 63);
  p.font(36, "normal", C.white);
  p.centred("Tour Financial Report", 110);
  doc.setFontSize(20);
  const artist = str(tour.artist_name);
  p.centred(`${str(tour.name)}${artist ? ` • ${artist}` : ""}`, 125);
  doc.setFillColor(255, 255, 255);
  doc.setGState(doc.GState({ opacity: 0.15 }));
  doc.roundedRect((W - 140) / 2, 155, 140, 50, 4, 4, "F");
  doc.setGState(doc.GState({ opacity: 1 }));
  doc.setFontSize(12);
  const status = str(tour.status) || "active";
  p.centred(
    `Period: ${reportDate(tour.start_date, "TBD")} – ${reportDate(tour.end_date, "TBD")}`,
    170,
  );
  p.centred(`Status: ${status[0]!.toUpperCase()}${status.slice(1)}`, 183);
  p.centred(`Report Date: ${dmy.format(input.today ?? new Date())}`, 196);
};

const executiveSummary: ReportSection = ({ p, input, f }) => {
  const { pdf: doc, width: W } = p;
  const { tour } = input;
  p.section("Executive Summary");
  const actualResult = f.live;
  const cardW = (W - 40) / 3;
  const cards: [string, number, [number, number, number]][] = [
    ["Gross Income", f.gross, C.text],
    ["Total Expenses", f.spent, C.red],
    [
      `Net ${actualResult < 0 ? "Loss" : "Profit"}`,
      Math.abs(actualResult),
      actualResult < 0 ? C.red : C.green,
    ],
  ];
  const y = p.y;
  cards.forEach(([label, value, colour], i) => {
    const x = p.margin + i * (cardW + 5);
    doc.setFillColor(...C.light);
    doc.rect(x, y, cardW, 30, "F");
    doc.setDrawColor(...C.border);
    doc.setLineWidth(1);
    doc.line(x, y, x, y + 30);
    p.font(8, "bold", C.muted);
    doc.text(label.toUpperCase(), x + 4, y + 8);
    doc.setFontSize(16).setTextColor(...colour);
    doc.text(pounds(value), x + 4, y + 20);
  });
  p.y += 40;
  p.heading("Financial Overview");
  const totalBudget = f.budgetCost;
  const over = f.spent > totalBudget;
  const overview: [string, string][] = [
    ["Gross Show Income", pounds(f.gross)],
    ["Less: Tax Withheld", `(${pounds(f.tax)})`],
    ["Net Show Income", pounds(f.net)],
    ["", ""],
    ["Budgeted Expenses", pounds(totalBudget)],
    ["Actual Expenses", pounds(f.spent)],
    [
      "Budget Variance",
      `${over ? "Over" : "Under"} by ${pounds(Math.abs(totalBudget - f.spent))}`,
    ],
    ["", ""],
    [
      `Net ${actualResult < 0 ? "Actual Loss" : "Actual Profit"}`,
      pounds(Math.abs(actualResult)),
    ],
    ["Projected Net Profit (Budget vs Income)", pounds(f.projected)],
  ];
  if (f.commission > 0)
    overview.push([
      `Less: Management Commission (${num(tour.management_commission_percent)}%)`,
      `(${pounds(f.commission)})`,
    ]);
  p.summaryTable({
    startY: p.y + 4,
    head: [["Financial Metric", "Amount (GBP)"]],
    body: overview,
    columnStyles: { 0: { cellWidth: 100 }, 1: { halign: "right" } },
    didParseCell: (d) => {
      const label = String((d.row.raw as string[])[0] ?? "");
      if (d.section !== "body") return;
      if (label === "") d.cell.styles.minCellHeight = 3;
      if (/Net|Projected/.test(label)) {
        d.cell.styles.fontStyle = "bold";
        d.cell.styles.fillColor = C.light;
      }
    },
  });
};

const budgetVsActual: ReportSection = (c) => {
  const { p, input, f, spentIn, catLines } = c;
  const { lines, tour } = input;
  p.section("Budget vs Actual Analysis");
  const expected = num(tour.expected_income_gbp);
  const kind = (label: string, rows: readonly Row[], cat: string) =>
    [label, kindTotal(rows), spentIn(cat), kindTotal(rows) - spentIn(cat)] as [
      string,
      number,
      number,
      number,
    ];
  const bva: [string, number, number, number][] = [
    ["Show Income", expected, f.net, f.net - expected],
    kind("Salaries", lines.salaries, "salaries"),
    kind("Accommodation", lines.accommodations, "accommodation"),
    kind("Bus and Trucking Expenses", lines.busExpenses, "bus_expenses"),
  ];
  for (const [key, label] of otherCategories(c)) {
    const b = kindTotal(catLines(key));
    const a = spentIn(key);
    if (b > 0 || a > 0) bva.push([label, b, a, b - a]);
  }
  const totalBudget = f.budgetCost;
  p.summaryTable({
    startY: p.y,
    head: [["Category", "Budgeted", "Actual", "Variance"]],
    body: bva.map(([l, b, a, v]) => [l, money(b), money(a), money(v)]),
    foot: [
      [
        "TOTAL EXPENSES",
        pounds(totalBudget),
        pounds(f.spent),
        pounds(totalBudget - f.spent),
      ],
    ],
    columnStyles: {
      1: { halign: "right" },
      2: { halign: "right" },
      3: { halign: "right" },
    },
    didParseCell: (d) => {
      if (d.section === "body" && d.column.index === 3)
        d.cell.styles.textColor = bva[d.row.index]![3] >= 0 ? C.green : C.red;
    },
  });
};

const ITEM_HEAD = ["Description", "Qty", "Unit Cost", "Total", "Notes"];
const ITEM_WIDTHS = [40, 15, 22, 22];

const detailedBreakdown: ReportSection = (c) => {
  const { p, input, catLines } = c;
  const { lines, notes, expenses } = input;
  p.section("Detailed Budget Breakdown");
  p.detailTable(
    "Salaries",
    ["Crew Member", "Role", "Budgeted", "Actual", "Variance", "Notes"],
    lines.salaries.map((l) => {
      const name = str(l.crew_name);
      // An expense of the salaries category naming the crew member is theirs.
      const actual = sumBy(
        expenses.filter(
          (e) =>
            e.category === "salaries" &&
            name &&
            str(e.description).includes(name),
        ),
        (e) => e.amount,
      );
      return [
        name,
        str(l.role) || "—",
        money(l.total_cost),
        money(actual),
        money(Math.abs(num(l.total_cost) - actual)),
        lineNotes(notes, "salary", l),
      ];
    }),
    [30, 25, 22, 22, 22],
  );
  const itemRows = (cat: string) =>
    catLines(cat).map((l) => [
      str(l.description),
      str(l.quantity),
      money(l.unit_cost),
      money(l.total_cost),
      lineNotes(notes, "budget_line_item", l),
    ]);
  p.detailTable("Per Diems", ITEM_HEAD, itemRows("per_diems"), ITEM_WIDTHS);
  p.detailTable(
    "Accommodation",
    ["Date", "Location", "Hotel", "Rooms", "Rate", "Total", "Notes"],
    lines.accommodations.map((l) => [
      reportDate(l.date),
      str(l.location),
      str(l.hotel_name),
      str(l.rooms),
      money(l.rate),
      money(l.total_cost),
      lineNotes(notes, "accommodation", l),
    ]),
  );
  p.detailTable(
    "Bus and Trucking Expenses",
    ["Type", "Description", "Date", "Total", "Notes"],
    lines.busExpenses.map((l) => [
      words(l.expense_type),
      str(l.description),
      reportDate(l.date),
      money(l.total_cost),
      lineNotes(notes, "bus_expense", l),
    ]),
  );
  for (const [key, , title] of OTHER_CATEGORIES.filter(
    ([k]) => k !== "per_diems",
  ))
    p.detailTable(title, ITEM_HEAD, itemRows(key), ITEM_WIDTHS);
  for (const cc of input.customCategories)
    p.detailTable(str(cc.label), ITEM_HEAD, itemRows(str(cc.key)), ITEM_WIDTHS);
};

const incomeDetail: ReportSection = ({ p, input, f }) => {
  p.section("Income Detail");
  if (input.incomes.length === 0) {
    p.nothing("No income records found", p.width / 2, 40, true);
    return;
  }
  p.summaryTable({
    startY: p.y,
    head: [
      [
        "Date",
        "Description",
        "Location",
        "Original",
        "GBP",
        "Tax %",
        "Net",
        "Notes",
      ],
    ],
    body: input.incomes.map((i) => [
      reportDate(i.date),
      str(i.description),
      str(i.location ?? i.city),
      `${str(i.currency) || "GBP"} ${money(i.amount)}`,
      money(i.amount_gbp ?? i.amount),
      `${num(i.withholding_tax_rate)}%`,
      money(i.net_income_gbp ?? i.amount_gbp ?? i.amount),
      str(i.notes),
    ]),
    foot: [["TOTAL NET INCOME", "", "", "", "", "", pounds(f.net), ""]],
  });
};

const expenseDetail: ReportSection = ({ p, input, f }) => {
  p.section("Expense Detail");
  if (input.expenses.length === 0) {
    p.nothing("No expense records found", p.width / 2, 40, true);
    return;
  }
  p.summaryTable({
    startY: p.y,
    styles: { fontSize: 7, cellPadding: 2, textColor: C.text },
    head: [
      [
        "Date",
        "Category",
        "Payment",
        "Description",
        "Location",
        "Amount",
        "Notes",
      ],
    ],
    body: input.expenses.map((e) => [
      reportDate(e.date),
      words(e.category),
      words(e.payment_method),
      str(e.description).slice(0, 25),
      str(e.location).slice(0, 15),
      money(e.amount),
      str(e.notes),
    ]),
    foot: [["TOTAL EXPENSES", "", "", "", "", pounds(f.spent), ""]],
  });
};

const budgetSummary: ReportSection = ({ p, input, f, catLines }) => {
  const { pdf: doc, width: W, margin: M } = p;
  const { lines } = input;
  p.section("Budget Summary");
  p.heading("Budgeted Expenses by Category");
  const summary: [string, readonly Row[]][] = [
    ["Salaries", lines.salaries],
    ["Accommodation", lines.accommodations],
    ["Bus and Trucking Expenses", lines.busExpenses],
    ["Per Diems", catLines("per_diems")],
    ["Airfares & Ground Transport", catLines("airfares_ground_transport")],
    ["Miscellaneous Expenses", catLines("misc_expenses")],
    ["Production Expenses", catLines("production_expenses")],
    ["Production Rehearsal", catLines("production_rehearsal_expenses")],
  ];
  const allLines =
    lines.salaries.length +
    lines.accommodations.length +
    lines.busExpenses.length +
    lines.budgetLineItems.length;
  p.summaryTable({
    startY: p.y + 4,
    head: [["Category", "Items", "Amount (GBP)"]],
    body: summary.map(([l, rows]) => [
      l,
      String(rows.length),
      money(kindTotal(rows)),
    ]),
    foot: [["TOTAL BUDGETED", String(allLines), pounds(f.budgetCost)]],
  });
  const y = p.tableEnd + 10;
  doc.setFillColor(240, 249, 255);
  doc.rect(M, y, W - 2 * M, 18, "F");
  doc.setDrawColor(2, 132, 199);
  doc.setLineWidth(0.5);
  doc.line(M, y, M, y + 18);
  doc.setTextColor(12, 74, 110).setFontSize(9).setFont("helvetica", "bold");
  doc.text("Note:", M + 4, y + 7);
  doc.setFont("helvetica", "normal");
  doc.text(
    "This report provides a comprehensive breakdown of all budgeted and actual expenses for the tour period.",
    M + 15,
    y + 7,
    { maxWidth: W - 2 * M - 20 },
  );
  doc.text(
    "All amounts are presented in British Pounds (GBP) unless otherwise noted.",
    M + 4,
    y + 14,
  );
};

const vatOf = (rows: readonly Row[]) => sumBy(rows, (l) => l.vat_amount);
const treatment = (l: Row) =>
  l.vat_treatment === "plus_vat" ? "Plus VAT" : "Inclusive";

/** Every line with VAT: what it is, its category, how VAT was treated and the amount. */
function vatItems({ input }: ReportContext): string[][] {
  const { lines } = input;
  const label = (cat: unknown) =>
    BUDGET_CATEGORIES.find((b) => b.key === cat)?.label ?? words(cat);
  const withVat = (rows: readonly Row[]) =>
    rows.filter((l) => num(l.vat_amount) > 0);
  return [
    ...withVat(lines.accommodations).map((l) => [
      `${str(l.hotel_name) || str(l.location) || "Accommodation"} (${reportDate(l.date)})`,
      "Accommodation",
      treatment(l),
      money(l.vat_amount),
    ]),
    ...withVat(lines.busExpenses).map((l) => [
      str(l.description) || words(l.expense_type),
      "Bus and Trucking Expenses",
      treatment(l),
      money(l.vat_amount),
    ]),
    ...withVat(lines.budgetLineItems).map((l) => [
      str(l.description),
      label(l.category),
      treatment(l),
      money(l.vat_amount),
    ]),
  ];
}

const vatBreakdown: ReportSection = (c) => {
  const { p, input, f, catLines } = c;
  const { lines } = input;
  p.section("VAT Breakdown");
  p.heading("VAT Summary by Category");
  const vatRows: [string, readonly Row[]][] = [
    ["Accommodation", lines.accommodations],
    ["Bus and Trucking Expenses", lines.busExpenses],
    ["Salaries", lines.salaries],
    ...otherCategories(c).map(
      ([k, l]) => [l, catLines(k)] as [string, readonly Row[]],
    ),
  ];
  const allVat = vatOf([
    ...lines.salaries,
    ...lines.accommodations,
    ...lines.busExpenses,
    ...lines.budgetLineItems,
  ]);
  const totalBudget = f.budgetCost;
  p.summaryTable({
    startY: p.y + 4,
    head: [["Category", "Net Amount", "VAT Amount", "Gross Amount"]],
    body: vatRows.map(([l, rows]) => [
      l,
      money(kindTotal(rows) - vatOf(rows)),
      money(vatOf(rows)),
      money(kindTotal(rows)),
    ]),
    foot: [
      [
        "TOTAL",
        pounds(totalBudget - allVat),
        pounds(allVat),
        pounds(totalBudget),
      ],
    ],
  });
  p.y = p.tableEnd + 10;
  p.heading("Detailed VAT Items");
  const items = vatItems(c);
  if (items.length === 0) p.nothing("No VAT items recorded", p.margin, p.y + 8);
  else
    p.summaryTable({
      startY: p.y + 4,
      head: [["Description", "Category", "VAT Treatment", "VAT Amount"]],
      body: items,
    });
};

const SECTIONS: ReportSection[] = [
  cover,
  executiveSummary,
  budgetVsActual,
  detailedBreakdown,
  incomeDetail,
  expenseDetail,
  budgetSummary,
  vatBreakdown,
];

export function buildFinancialReport(input: ReportInput): jsPDF {
  const doc = new jsPDF({ orientation: "portrait", unit: "mm", format: "a4" });
  const p = new ReportPage(doc);
  const context = reportContext(p, input);
  for (const write of SECTIONS) write(context);
  // Footers: every page but the cover, numbered without it.
  p.eachPage(2, (page, pages) => {
    p.font(8, "normal", C.muted);
    p.centred(`Page ${page - 1} of ${pages - 1}`, p.height - 8);
  });
  return doc;
}
