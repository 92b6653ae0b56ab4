/**
 * The expense tracker's exports: the CSV financial report, the PDF expense report (cash per
 * currency, receipt links signed for 21 days) and the names of the receipt zip's files.
 */
import { csvField, csvLine, formatMoney } from "../kit";
import { num } from "../money";
import {
  cashOnHand,
  expenseDay,
  formatCashBalance,
  spentMoney,
} from "./expenseMoney";

type Rec = Record<string, unknown>;

/** A description is always one quoted field; every other field is quoted only when it must be. */
const description = (v: unknown) => csvField(v, "always");

export const CSV_HEADER =
  "Type,Date,Category,Description,Amount,Currency,Payment Method,Receipt URL";

/**
 * The CSV financial report: cash entries in their own currency, expenses as minus their GBP
 * amount (labelled GBP, the currency that amount is in), newest first. `links` maps an expense
 * id to its signed receipt link.
 */
export function financialCsv(
  cash: readonly Rec[],
  expenses: readonly (Rec & { id: string })[],
  links: ReadonlyMap<string, string>,
): { text: string; rows: number } {
  const rows: { date: string; line: string }[] = [];
  for (const c of cash)
    rows.push({
      date: String(c.date ?? ""),
      line: [
        csvLine(["Cash Income", c.date ?? "", "Income"]),
        description(c.description),
        csvLine([num(c.amount), c.currency || "GBP", "Cash", ""]),
      ].join(","),
    });
  for (const e of expenses) {
    const day = expenseDay(e);
    rows.push({
      date: day,
      line: [
        csvLine(["Expense", day, e.category ?? ""]),
        description(e.description),
        csvLine([-num(e.amount), "GBP", e.payment_method ?? ""]),
        csvField(links.get(e.id) ?? ""),
      ].join(","),
    });
  }
  rows.sort((a, b) => (a.date < b.date ? 1 : a.date > b.date ? -1 : 0));
  return {
    text: [CSV_HEADER, ...rows.map((r) => r.line)].join("\n"),
    rows: rows.length,
  };
}

export function csvDoneMessage(rows: number): string {
  return `CSV downloaded — ${rows} ${rows === 1 ? "row" : "rows"}. Receipt links valid 21 days.`;
}

/** The extension of a stored address: after its last ".", before any "?", lower-cased. */
export function receiptExtension(url: string, fallback: string): string {
  const path = url.split("?")[0] ?? "";
  const dot = path.lastIndexOf(".");
  const ext = dot >= 0 ? path.slice(dot + 1).toLowerCase() : "";
  return ext && !ext.includes("/") ? ext : fallback;
}

/** "{day}_{merchant}.{ext}" of the receipt zip. */
export function zipEntryName(e: Rec): string {
  const merchant = String(e.vendor || "receipt").replace(
    /[^A-Za-z0-9._-]+/g,
    "_",
  );
  return `${expenseDay(e)}_${merchant}.${receiptExtension(String(e.receipt_url ?? ""), "pdf")}`;
}

/** What the PDF report's payment column shows. */
export function pdfPayment(e: Rec): string {
  if (e.payment_method === "cash") return "Cash";
  if (e.payment_method === "other")
    return String(e.custom_payment_method || "Other");
  return "Card";
}

/**
 * One row of the PDF expense log: day, category, description, payment, the GBP amount and the
 * currency that amount is in. Both stored conventions hold the GBP figure in `amount`, so the
 * currency column says GBP even for money spent in euros, never "£42.50 EUR".
 */
export function expenseLogRow(e: Rec, link: string | null): string[] {
  return [
    expenseDay(e),
    String(e.category ?? "").replace(/_/g, " "),
    String(e.description ?? ""),
    pdfPayment(e),
    formatMoney(e.amount),
    "GBP",
    link ? "View" : "-",
  ];
}

/** Per-currency money as "£10.00, €5.00"; "£0.00" when empty. */
function perCurrency(m: Map<string, number>): string {
  const parts = [...m.entries()]
    .filter(([, v]) => Math.abs(v) > 0.001)
    .sort(([a], [b]) => a.localeCompare(b))
    .map(([c, v]) => formatCashBalance(c, v));
  return parts.length ? parts.join(", ") : "£0.00";
}

function addTo(m: Map<string, number>, currency: string, v: number) {
  m.set(currency, Math.round(((m.get(currency) ?? 0) + v) * 1000) / 1000);
}

/** The four cash figures of the report, each per currency. */
export function cashSummary(
  tour: Rec | null,
  cash: readonly Rec[],
  expenses: readonly Rec[],
) {
  const starting = new Map<string, number>();
  addTo(
    starting,
    String(tour?.budget_currency || "GBP"),
    num(tour?.starting_cash),
  );
  const income = new Map<string, number>();
  for (const c of cash)
    addTo(income, String(c.currency || "GBP"), num(c.amount));
  const spent = new Map<string, number>();
  for (const e of expenses)
    if (e.payment_method === "cash") {
      const s = spentMoney(e);
      addTo(spent, s.currency, s.amount);
    }
  const onHand = cashOnHand(tour, cash, expenses);
  return {
    starting: perCurrency(starting),
    income: perCurrency(income),
    spent: perCurrency(spent),
    onHand: onHand.length
      ? onHand.map((b) => formatCashBalance(b.currency, b.balance)).join(", ")
      : "£0.00",
  };
}

const C = {
  primary: [30, 58, 138],
  dark: [30, 41, 59],
  text: [51, 65, 85],
  muted: [100, 116, 139],
  light: [241, 245, 249],
  green: [22, 163, 74],
  red: [220, 38, 38],
  white: [255, 255, 255],
} as const;

export const LINKS_NOTE =
  "Receipt links expire 21 days from export. Re-export to renew.";

/**
 * The PDF expense report. `sign` turns a stored receipt address into a 21-day link (null when it
 * cannot); receipts are signed one after another while the table is built.
 */
export async function buildExpenseReport(
  input: {
    tour: Rec | null;
    artistName: string | null;
    cash: readonly Rec[];
    expenses: readonly Rec[];
    today: string;
  },
  sign: (url: string) => Promise<string | null>,
) {
  const { jsPDF } = await import("jspdf");
  const { autoTable } = await import("jspdf-autotable");
  const doc = new jsPDF({ unit: "mm", format: "a4", orientation: "portrait" });
  const W = doc.internal.pageSize.getWidth();
  const H = doc.internal.pageSize.getHeight();
  const M = 15;
  const { tour } = input;
  doc.setFillColor(...C.primary);
  doc.rect(0, 0, W, 35, "F");
  doc.setTextColor(...C.white);
  doc.setFont("helvetica", "bold");
  doc.setFontSize(20);
  doc.text(String(tour?.name || "Tour"), M, 18);
  doc.setFont("helvetica", "normal");
  doc.setFontSize(10);
  doc.text(
    `Artist: ${input.artistName || "N/A"} | Dates: ${tour?.start_date || "N/A"} to ${tour?.end_date || "Ongoing"}`,
    M,
    26,
  );
  doc.text(`Report Generated: ${input.today}`, M, 32);

  const sums = cashSummary(tour, input.cash, input.expenses);
  const boxW = (W - 30 - 10) / 3;
  const boxes: [string, string, readonly number[]][] = [
    ["Starting Cash", sums.starting, C.dark],
    ["Total Cash Income", `+ ${sums.income}`, C.green],
    ["Cash Expenses", `- ${sums.spent}`, C.red],
  ];
  boxes.forEach(([label, value, colour], i) => {
    const x = M + i * (boxW + 5);
    doc.setFillColor(...C.light);
    doc.roundedRect(x, 45, boxW, 25, 3, 3, "F");
    doc.setFontSize(9);
    doc.setTextColor(...C.muted);
    doc.text(label, x + 4, 52);
    doc.setFont("helvetica", "bold");
    doc.setFontSize(value.length > 22 ? 9 : 14);
    doc.setTextColor(colour[0]!, colour[1]!, colour[2]!);
    doc.text(doc.splitTextToSize(value, boxW - 8) as string[], x + 4, 61);
    doc.setFont("helvetica", "normal");
  });
  doc.setFillColor(236, 253, 245);
  doc.setDrawColor(...C.green);
  doc.setLineWidth(0.5);
  doc.roundedRect(M, 75, W - 30, 22, 3, 3, "FD");
  doc.setFontSize(10);
  doc.setTextColor(6, 95, 70);
  doc.text("Current Cash on Hand", M + 4, 82);
  doc.setFont("helvetica", "bold");
  doc.setFontSize(16);
  doc.setTextColor(4, 120, 87);
  doc.text(sums.onHand, M + 4, 92);
  doc.setFont("helvetica", "normal");

  let y = 107;
  const heading = (title: string, colour: readonly number[]) => {
    doc.setDrawColor(colour[0]!, colour[1]!, colour[2]!);
    doc.setLineWidth(1);
    doc.line(M, y - 5, M + 20, y - 5);
    doc.setFont("helvetica", "bold");
    doc.setFontSize(12);
    doc.setTextColor(...C.dark);
    doc.text(title, M, y);
    doc.setFont("helvetica", "normal");
    y += 4;
  };
  const emptyLine = (text: string) => {
    doc.setFont("helvetica", "italic");
    doc.setFontSize(10);
    doc.setTextColor(...C.muted);
    doc.text(text, M, y + 6);
    doc.setFont("helvetica", "normal");
    y += 12;
  };
  const finalY = () =>
    (doc as unknown as { lastAutoTable: { finalY: number } }).lastAutoTable
      .finalY;

  heading("Cash Log (Income)", C.green);
  if (input.cash.length === 0) emptyLine("No cash entries recorded");
  else {
    autoTable(doc, {
      startY: y,
      margin: { left: M, right: M },
      theme: "striped",
      head: [["Date", "Description", "Amount", "Currency"]],
      body: input.cash.map((c) => [
        String(c.date ?? ""),
        String(c.description ?? ""),
        // In the entry's own currency: a euro entry is not shown as pounds.
        formatCashBalance(String(c.currency || "GBP"), num(c.amount)),
        String(c.currency || "GBP"),
      ]),
      headStyles: { fillColor: [...C.dark], fontSize: 9 },
      styles: { fontSize: 9, textColor: [...C.text] },
      columnStyles: {
        0: { cellWidth: 25 },
        1: { cellWidth: 80 },
        2: { cellWidth: 30, halign: "right" },
        3: { cellWidth: 25 },
      },
    });
    y = finalY() + 12;
  }

  if (H - y < 40) {
    doc.addPage();
    y = 20;
  }
  heading("Expense Log", C.red);
  if (input.expenses.length === 0) emptyLine("No expenses recorded");
  else {
    const links: (string | null)[] = [];
    for (const e of input.expenses)
      links.push(e.receipt_url ? await sign(String(e.receipt_url)) : null);
    autoTable(doc, {
      startY: y,
      margin: { left: M, right: M },
      theme: "striped",
      head: [
        [
          "Date",
          "Category",
          "Description",
          "Payment",
          "Amount",
          "Currency",
          "Receipt",
        ],
      ],
      body: input.expenses.map((e, i) => expenseLogRow(e, links[i] ?? null)),
      headStyles: { fillColor: [...C.dark], fontSize: 8 },
      styles: { fontSize: 8, textColor: [...C.text] },
      columnStyles: {
        0: { cellWidth: 20 },
        1: { cellWidth: 26 },
        2: { cellWidth: 44 },
        3: { cellWidth: 20 },
        4: { cellWidth: 22, halign: "right" },
        5: { cellWidth: 16 },
        6: { cellWidth: 18, halign: "center" },
      },
      didParseCell: (d) => {
        if (
          d.section === "body" &&
          d.column.index === 6 &&
          links[d.row.index]
        ) {
          d.cell.styles.fontStyle = "bold";
          d.cell.styles.textColor = [37, 99, 235];
        }
      },
      didDrawCell: (d) => {
        const url =
          d.section === "body" && d.column.index === 6 && links[d.row.index];
        if (url)
          doc.link(d.cell.x, d.cell.y, d.cell.width, d.cell.height, { url });
      },
    });
    y = finalY() + 6;
    if (links.some(Boolean)) {
      doc.setFont("helvetica", "italic");
      doc.setFontSize(7);
      doc.setTextColor(...C.muted);
      doc.text(LINKS_NOTE, M, y);
      doc.setFont("helvetica", "normal");
    }
  }

  const pages = doc.getNumberOfPages();
  for (let p = 1; p <= pages; p++) {
    doc.setPage(p);
    doc.setFontSize(8);
    doc.setTextColor(...C.muted);
    doc.text("Generated by Quelvar Suite", W / 2, H - 8, { align: "center" });
    doc.text(`Page ${p} of ${pages}`, W - M, H - 8, { align: "right" });
  }
  return doc;
}
