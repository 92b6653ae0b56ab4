// The tour financial report's page over the shared PDF pages: its colours and number formats,
// the band that opens each section's page, its two table styles and the figures every section
// is written from.
import type { jsPDF } from "jspdf";
import type { RowInput, UserOptions } from "jspdf-autotable";
import { PdfPages, type RGB } from "../kit";
import { num, sumBy } from "../money";
import type { CardLines, TourRow } from "./tourLists";
import { detailFigures, type DetailFigures } from "./tourDetail";

export type Row = Record<string, unknown>;

export const C = {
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
export const dmy = new Intl.DateTimeFormat("en-GB", {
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
export const words = (v: unknown) =>
  String(v ?? "")
    .replace(/_/g, " ")
    .replace(/\b\w/g, (c) => c.toUpperCase());
export const str = (v: unknown) =>
  v === null || v === undefined ? "" : String(v);

/** The report's pages: a band per section, its summary tables and its detail tables. */
export class ReportPage extends PdfPages {
  /** Whether the next detail table is the first under its section's band. */
  private firstOnPage = true;

  constructor(pdf: jsPDF) {
    super(pdf, MARGIN, 0);
  }

  /** A new page opened by the section's band; the pen stands under it. */
  section(title: string) {
    this.pdf.addPage();
    this.pdf.setFillColor(...C.primary);
    this.pdf.rect(0, 0, this.width, 20, "F");
    this.font(14, "bold", C.white);
    this.pdf.text(title, MARGIN, 13);
    this.y = 30;
    this.firstOnPage = true;
  }

  /** A heading at the pen's height. */
  heading(text: string, y = this.y) {
    this.font(12, "bold", C.dark);
    this.pdf.text(text, MARGIN, y);
  }

  /** A muted line standing for a table with nothing in it. */
  nothing(text: string, x: number, y: number, centred = false) {
    this.font(10, "normal", C.muted);
    if (centred) this.pdf.text(text, x, y, { align: "center" });
    else this.pdf.text(text, x, y);
  }

  /** A section's own table: a coloured head and a dark total row. */
  summaryTable(opts: UserOptions) {
    this.table({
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
  }

  /** A titled table of lines, on a new page when too little of this one is left. */
  detailTable(
    title: string,
    head: string[],
    body: RowInput[],
    widths: number[] = [],
  ) {
    if (body.length === 0) return;
    if (!this.firstOnPage && this.height - MARGIN - this.y < 50) {
      this.pdf.addPage();
      this.y = 15;
    }
    this.font(11, "bold", C.dark);
    this.pdf.text(title, MARGIN, this.y + 5);
    this.table(
      {
        theme: "grid",
        startY: this.y + 8,
        margin: { left: MARGIN, right: MARGIN },
        head: [head],
        body,
        styles: {
          fontSize: 8,
          cellPadding: 3,
          textColor: C.text,
          overflow: "linebreak",
        },
        headStyles: {
          fillColor: C.light,
          textColor: C.text,
          fontStyle: "bold",
        },
        columnStyles: Object.fromEntries(
          widths.map((w, i) => [i, { cellWidth: w }]),
        ),
      },
      8,
    );
    this.firstOnPage = false;
  }
}

/** What every section of the report is written from. */
export interface ReportContext {
  p: ReportPage;
  input: ReportInput;
  f: DetailFigures;
  /** Budget line items of a category. */
  catLines: (cat: string) => readonly Row[];
  /** Expenses recorded under a category. */
  spentIn: (cat: string) => number;
}

export function reportContext(
  p: ReportPage,
  input: ReportInput,
): ReportContext {
  const { tour, lines, incomes, expenses } = input;
  return {
    p,
    input,
    f: detailFigures(tour, lines, incomes, expenses),
    catLines: (cat) => lines.budgetLineItems.filter((l) => l.category === cat),
    spentIn: (cat) =>
      sumBy(
        expenses.filter((e) => e.category === cat),
        (e) => e.amount,
      ),
  };
}

export const kindTotal = (rows: readonly Row[]) =>
  sumBy(rows, (l) => l.total_cost);
