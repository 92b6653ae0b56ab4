/**
 * The tour financial report: a cover and eight section pages comparing the chosen budget
 * scenario with actual income and expenses. Every page after the cover carries "Page n of N",
 * counted without the cover.
 */
import { jsPDF } from "jspdf";
import autoTable, { type RowInput, type UserOptions } from "jspdf-autotable";
import { BUDGET_CATEGORIES, num, sumBy } from "../money";
import type { CardLines, TourRow } from "./tourLists";
import { detailFigures } from "./tourDetail";

type Row = Record<string, unknown>;
type RGB = [number, number, number];
const C = {
  primary: [30, 58, 138] as RGB,
  dark: [30, 41, 59] as RGB,
  text: [51, 65, 85] as RGB,
  muted: [100, 116, 139] as RGB,
  light: [241, 245, 249] as RGB,
  border: [226, 232, 240] as RGB,
  green: [22, 163, 74] as RGB,
  red: [220, 38, 38] as RGB,
  white: [255, 255, 255] as RGB,
};
const MARGIN = 15;

export interface ReportInput {
  tour: TourRow;
  lines: CardLines;
  incomes: readonly Row[];
  expenses: readonly Row[];
  customCategories: readonly Row[];
  notes: readonly Row[];
  today?: Date;
}

const gbp = new Intl.NumberFormat("en-GB", {
  minimumFractionDigits: 2,
  maximumFractionDigits: 2,
});
export const money = (v: unknown) => gbp.format(num(v));
export const pounds = (v: unknown) => `£${money(v)}`;
const dmy = new Intl.DateTimeFormat("en-GB", {
  day: "numeric",
  month: "short",
  year: "numeric",
});
export function reportDate(v: unknown, missing = "—"): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(typeof v === "string" ? v : "");
  return m
    ? dmy.format(new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3])))
    : missing;
}
const words = (v: unknown) =>
  String(v ?? "")
    .replace(/_/g, " ")
    .replace(/\b\w/g, (c) => c.toUpperCase());
const str = (v: unknown) => (v === null || v === undefined ? "" : String(v));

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

export function buildFinancialReport(input: ReportInput): jsPDF {
  const { tour, lines, incomes, expenses, notes, customCategories } = input;
  const doc = new jsPDF({ orientation: "portrait", unit: "mm", format: "a4" });
  const W = doc.internal.pageSize.getWidth();
  const H = doc.internal.pageSize.getHeight();
  const f = detailFigures(tour, lines, incomes, expenses);
  const totalBudget = f.budgetCost;
  const actualResult = f.live;
  const spentIn = (cat: string) =>
    sumBy(
      expenses.filter((e) => e.category === cat),
      (e) => e.amount,
    );
  const catLines = (cat: string) =>
    lines.budgetLineItems.filter((l) => l.category === cat);
  const kindTotal = (rows: readonly Row[]) => sumBy(rows, (l) => l.total_cost);

  // Cover.
  doc.setFillColor(...C.primary);
  doc.rect(0, 0, W, H, "F");
  doc.setDrawColor(...C.white);
  doc.setLineWidth(0.1);
  for (let x = -H; x < W; x += 10) doc.line(x, 0, x + H, H);
  doc.setFillColor(...C.white);
  doc.circle(W / 2, 60, 20, "F");
  doc
    .setFont("helvetica", "bold")
    .setFontSize(14)
    .setTextColor(...C.primary);
  doc.text("QVS", W / 2, 63, { align: "center" });
  doc
    .setTextColor(...C.white)
    .setFont("helvetica", "normal")
    .setFontSize(36);
  doc.text("Tour Financial Report", W / 2, 110, { align: "center" });
  doc.setFontSize(20);
  const artist = str(tour.artist_name);
  doc.text(`${str(tour.name)}${artist ? ` • ${artist}` : ""}`, W / 2, 125, {
    align: "center",
  });
  doc.setFillColor(255, 255, 255);
  doc.setGState(doc.GState({ opacity: 0.15 }));
  doc.roundedRect((W - 140) / 2, 155, 140, 50, 4, 4, "F");
  doc.setGState(doc.GState({ opacity: 1 }));
  doc.setFontSize(12);
  const status = str(tour.status) || "active";
  doc.text(
    `Period: ${reportDate(tour.start_date, "TBD")} – ${reportDate(tour.end_date, "TBD")}`,
    W / 2,
    170,
    { align: "center" },
  );
  doc.text(
    `Status: ${status[0]!.toUpperCase()}${status.slice(1)}`,
    W / 2,
    183,
    { align: "center" },
  );
  doc.text(
    `Report Date: ${dmy.format(input.today ?? new Date())}`,
    W / 2,
    196,
    { align: "center" },
  );

  const section = (title: string) => {
    doc.addPage();
    doc.setFillColor(...C.primary);
    doc.rect(0, 0, W, 20, "F");
    doc
      .setFont("helvetica", "bold")
      .setFontSize(14)
      .setTextColor(...C.white);
    doc.text(title, MARGIN, 13);
    return 30;
  };
  const lastY = () =>
    (doc as unknown as { lastAutoTable: { finalY: number } }).lastAutoTable
      .finalY;
  const sectionTable = (opts: UserOptions) =>
    autoTable(doc, {
      theme: "grid",
      margin: { left: MARGIN, right: MARGIN },
      styles: { fontSize: 9, cellPadding: 4, textColor: C.text },
      headStyles: {
        fillColor: C.primary,
        textColor: C.white,
        fontStyle: "bold",
      },
      footStyles: { fillColor: C.dark, textColor: C.white, fontStyle: "bold" },
      ...opts,
    });
  let firstOnPage = true;
  let y = 0;
  const detailTable = (
    title: string,
    head: string[],
    body: RowInput[],
    widths: number[] = [],
  ) => {
    if (body.length === 0) return;
    if (!firstOnPage && H - MARGIN - y < 50) {
      doc.addPage();
      y = 15;
    }
    doc
      .setFont("helvetica", "bold")
      .setFontSize(11)
      .setTextColor(...C.dark);
    doc.text(title, MARGIN, y + 5);
    autoTable(doc, {
      theme: "grid",
      startY: y + 8,
      margin: { left: MARGIN, right: MARGIN },
      head: [head],
      body,
      styles: {
        fontSize: 8,
        cellPadding: 3,
        textColor: C.text,
        overflow: "linebreak",
      },
      headStyles: { fillColor: C.light, textColor: C.text, fontStyle: "bold" },
      columnStyles: Object.fromEntries(
        widths.map((w, i) => [i, { cellWidth: w }]),
      ),
    });
    y = lastY() + 8;
    firstOnPage = false;
  };

  // Executive Summary.
  y = section("Executive Summary");
  const cardW = (W - 40) / 3;
  const cards: [string, number, RGB][] = [
    ["Gross Income", f.gross, C.text],
    ["Total Expenses", f.spent, C.red],
    [
      `Net ${actualResult < 0 ? "Loss" : "Profit"}`,
      Math.abs(actualResult),
      actualResult < 0 ? C.red : C.green,
    ],
  ];
  cards.forEach(([label, value, colour], i) => {
    const x = MARGIN + i * (cardW + 5);
    doc.setFillColor(...C.light);
    doc.rect(x, y, cardW, 30, "F");
    doc.setDrawColor(...C.border);
    doc.setLineWidth(1);
    doc.line(x, y, x, y + 30);
    doc
      .setFont("helvetica", "bold")
      .setFontSize(8)
      .setTextColor(...C.muted);
    doc.text(label.toUpperCase(), x + 4, y + 8);
    doc.setFontSize(16).setTextColor(...colour);
    doc.text(pounds(value), x + 4, y + 20);
  });
  y += 40;
  doc
    .setFont("helvetica", "bold")
    .setFontSize(12)
    .setTextColor(...C.dark);
  doc.text("Financial Overview", MARGIN, y);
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
  sectionTable({
    startY: y + 4,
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

  // Budget vs Actual Analysis.
  y = section("Budget vs Actual Analysis");
  const expected = num(tour.expected_income_gbp);
  const bva: [string, number, number, number][] = [
    ["Show Income", expected, f.net, f.net - expected],
    [
      "Salaries",
      kindTotal(lines.salaries),
      spentIn("salaries"),
      kindTotal(lines.salaries) - spentIn("salaries"),
    ],
    [
      "Accommodation",
      kindTotal(lines.accommodations),
      spentIn("accommodation"),
      kindTotal(lines.accommodations) - spentIn("accommodation"),
    ],
    [
      "Bus and Trucking Expenses",
      kindTotal(lines.busExpenses),
      spentIn("bus_expenses"),
      kindTotal(lines.busExpenses) - spentIn("bus_expenses"),
    ],
  ];
  const others: [string, string, string][] = [
    ...OTHER_CATEGORIES,
    ...customCategories.map(
      (c) =>
        [str(c.key), str(c.label), str(c.label)] as [string, string, string],
    ),
  ];
  for (const [key, label] of others) {
    const b = kindTotal(catLines(key));
    const a = spentIn(key);
    if (b > 0 || a > 0) bva.push([label, b, a, b - a]);
  }
  sectionTable({
    startY: y,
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

  // Detailed Budget Breakdown.
  y = section("Detailed Budget Breakdown");
  firstOnPage = true;
  detailTable(
    "Salaries",
    ["Crew Member", "Role", "Budgeted", "Actual", "Variance", "Notes"],
    lines.salaries.map((l) => {
      const name = str(l.crew_name);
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
  const perDiemRows = (cat: string) =>
    catLines(cat).map((l) => [
      str(l.description),
      str(l.quantity),
      money(l.unit_cost),
      money(l.total_cost),
      lineNotes(notes, "budget_line_item", l),
    ]);
  detailTable(
    "Per Diems",
    ["Description", "Qty", "Unit Cost", "Total", "Notes"],
    perDiemRows("per_diems"),
    [40, 15, 22, 22],
  );
  detailTable(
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
  detailTable(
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
    detailTable(
      title,
      ["Description", "Qty", "Unit Cost", "Total", "Notes"],
      perDiemRows(key),
      [40, 15, 22, 22],
    );
  for (const c of customCategories)
    detailTable(
      str(c.label),
      ["Description", "Qty", "Unit Cost", "Total", "Notes"],
      perDiemRows(str(c.key)),
      [40, 15, 22, 22],
    );

  // Income Detail.
  y = section("Income Detail");
  if (incomes.length === 0) {
    doc
      .setFont("helvetica", "normal")
      .setFontSize(10)
      .setTextColor(...C.muted);
    doc.text("No income records found", W / 2, 40, { align: "center" });
  } else
    sectionTable({
      startY: y,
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
      body: incomes.map((i) => [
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

  // Expense Detail.
  y = section("Expense Detail");
  if (expenses.length === 0) {
    doc
      .setFont("helvetica", "normal")
      .setFontSize(10)
      .setTextColor(...C.muted);
    doc.text("No expense records found", W / 2, 40, { align: "center" });
  } else
    sectionTable({
      startY: y,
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
      body: expenses.map((e) => [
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

  // Budget Summary.
  y = section("Budget Summary");
  doc
    .setFont("helvetica", "bold")
    .setFontSize(12)
    .setTextColor(...C.dark);
  doc.text("Budgeted Expenses by Category", MARGIN, y);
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
  sectionTable({
    startY: y + 4,
    head: [["Category", "Items", "Amount (GBP)"]],
    body: summary.map(([l, rows]) => [
      l,
      String(rows.length),
      money(kindTotal(rows)),
    ]),
    foot: [["TOTAL BUDGETED", String(allLines), pounds(totalBudget)]],
  });
  y = lastY() + 10;
  doc.setFillColor(240, 249, 255);
  doc.rect(MARGIN, y, W - 2 * MARGIN, 18, "F");
  doc.setDrawColor(2, 132, 199);
  doc.setLineWidth(0.5);
  doc.line(MARGIN, y, MARGIN, y + 18);
  doc.setTextColor(12, 74, 110).setFontSize(9).setFont("helvetica", "bold");
  doc.text("Note:", MARGIN + 4, y + 7);
  doc.setFont("helvetica", "normal");
  doc.text(
    "This report provides a comprehensive breakdown of all budgeted and actual expenses for the tour period.",
    MARGIN + 15,
    y + 7,
    { maxWidth: W - 2 * MARGIN - 20 },
  );
  doc.text(
    "All amounts are presented in British Pounds (GBP) unless otherwise noted.",
    MARGIN + 4,
    y + 14,
  );

  // VAT Breakdown.
  y = section("VAT Breakdown");
  doc
    .setFont("helvetica", "bold")
    .setFontSize(12)
    .setTextColor(...C.dark);
  doc.text("VAT Summary by Category", MARGIN, y);
  const vat = (rows: readonly Row[]) => sumBy(rows, (l) => l.vat_amount);
  const vatRows: [string, readonly Row[]][] = [
    ["Accommodation", lines.accommodations],
    ["Bus and Trucking Expenses", lines.busExpenses],
    ["Salaries", lines.salaries],
    ...others.map(([k, l]) => [l, catLines(k)] as [string, readonly Row[]]),
  ];
  const allVat = vat([
    ...lines.salaries,
    ...lines.accommodations,
    ...lines.busExpenses,
    ...lines.budgetLineItems,
  ]);
  sectionTable({
    startY: y + 4,
    head: [["Category", "Net Amount", "VAT Amount", "Gross Amount"]],
    body: vatRows.map(([l, rows]) => [
      l,
      money(kindTotal(rows) - vat(rows)),
      money(vat(rows)),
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
  y = lastY() + 10;
  doc
    .setFont("helvetica", "bold")
    .setFontSize(12)
    .setTextColor(...C.dark);
  doc.text("Detailed VAT Items", MARGIN, y);
  const label = (cat: unknown) =>
    BUDGET_CATEGORIES.find((c) => c.key === cat)?.label ?? words(cat);
  const items: string[][] = [
    ...lines.accommodations
      .filter((l) => num(l.vat_amount) > 0)
      .map((l) => [
        `${str(l.hotel_name) || str(l.location) || "Accommodation"} (${reportDate(l.date)})`,
        "Accommodation",
        l.vat_treatment === "plus_vat" ? "Plus VAT" : "Inclusive",
        money(l.vat_amount),
      ]),
    ...lines.busExpenses
      .filter((l) => num(l.vat_amount) > 0)
      .map((l) => [
        str(l.description) || words(l.expense_type),
        "Bus and Trucking Expenses",
        l.vat_treatment === "plus_vat" ? "Plus VAT" : "Inclusive",
        money(l.vat_amount),
      ]),
    ...lines.budgetLineItems
      .filter((l) => num(l.vat_amount) > 0)
      .map((l) => [
        str(l.description),
        label(l.category),
        l.vat_treatment === "plus_vat" ? "Plus VAT" : "Inclusive",
        money(l.vat_amount),
      ]),
  ];
  if (items.length === 0) {
    doc
      .setFont("helvetica", "normal")
      .setFontSize(10)
      .setTextColor(...C.muted);
    doc.text("No VAT items recorded", MARGIN, y + 8);
  } else
    sectionTable({
      startY: y + 4,
      head: [["Description", "Category", "VAT Treatment", "VAT Amount"]],
      body: items,
    });

  // Footers: every page but the cover, numbered without it.
  const pages = doc.getNumberOfPages();
  for (let p = 2; p <= pages; p++) {
    doc.setPage(p);
    doc
      .setFont("helvetica", "normal")
      .setFontSize(8)
      .setTextColor(...C.muted);
    doc.text(`Page ${p - 1} of ${pages - 1}`, W / 2, H - 8, {
      align: "center",
    });
  }
  return doc;
}
