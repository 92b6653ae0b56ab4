// The budget as a workbook for modelling: line budgets are live formulas of the line inputs
// where that reproduces the stored total, and the summary's totals and profit rows are formulas
// over the sheet. Money written to cells is truncated to whole pence. Each sheet is a section
// writer over the workbook's table helper (sheetTables); the summary is workbookSummary.
import ExcelJS from "exceljs";
import { num, BUDGET_CATEGORIES } from "../../money";
import { busTypeLabel } from "../travelLines";
import { busUnits, type BudgetDoc, type DocLine, type Row } from "./docData";
import { PRODUCT_NAME, spaced } from "./format";
import {
  A,
  BOLD,
  GBP,
  dataRow,
  fill,
  header,
  lineRow,
  m,
  moneyCols,
  shareStyles,
  sheet,
  sumInto,
  title,
  totalRow,
  totals,
  type SheetWriter,
} from "./sheetTables";
import { summarySheet, workbookIncome } from "./workbookSummary";

export { workbookIncome };
export const WORKBOOK_LINK_SECONDS = 1_814_400;

export interface WorkbookOptions {
  /** Stored receipt address → signed address. */
  links?: ReadonlyMap<string, string>;
  now?: Date;
  onProgress?: (fraction: number) => void;
  signal?: AbortSignal;
}

/** "<tour> - Budget (<scenario>).xlsx", or "<tour> - Budget.xlsx". */
export function workbookName(
  tourName: string,
  scenarioName: string | null | undefined,
): string {
  return scenarioName
    ? `${tourName} - Budget (${scenarioName}).xlsx`
    : `${tourName} - Budget.xlsx`;
}

const SALARY_HEAD = [
  "Crew Name",
  "Role",
  "Show Rate",
  "Shows",
  "Travel Rate",
  "Travel Days",
  "Budgeted",
  "Actual",
  "Variance",
  "Notes",
];
const PER_DIEM_HEAD = [
  "Name",
  "",
  "Rate",
  "Days",
  "",
  "",
  "Budgeted",
  "Actual",
  "Variance",
  "Notes",
];

const salariesSheet: SheetWriter = ({ wb, d }) => {
  const sal = sheet(
    wb,
    "Salaries",
    A.green,
    [25, 20, 15, 12, 15, 12, 15, 15, 15, 25],
  );
  title(sal, "SALARIES", 10);
  header(sal, SALARY_HEAD);
  let first = sal.rowCount + 1;
  for (const l of d.salaries) {
    const row = lineRow(
      sal,
      l,
      [
        String(l.row.crew_name ?? ""),
        String(l.row.role ?? ""),
        m(l.row.show_day_rate),
        num(l.row.number_of_show_days),
        m(l.row.travel_day_rate),
        num(l.row.number_of_travel_days),
      ],
      7,
      "C#*D#+E#*F#",
      [l.notes],
    );
    row.getCell(7).font = BOLD;
    moneyCols(row, [3, 5]);
  }
  totals(sal, "TOTAL", first, [7, 8, 9], 10);
  const perDiems = d.items.get("per_diems") ?? [];
  if (perDiems.length === 0) return;
  sal.addRow([]);
  sal.addRow([]);
  title(sal, "PER DIEMS", 10);
  header(sal, PER_DIEM_HEAD);
  first = sal.rowCount + 1;
  for (const l of perDiems) {
    const row = lineRow(
      sal,
      l,
      [
        String(l.row.description ?? ""),
        "",
        m(l.row.unit_cost),
        num(l.row.quantity),
        "",
        "",
      ],
      7,
      "C#*D#",
      [l.notes],
    );
    moneyCols(row, [3]);
  }
  totals(sal, "TOTAL PER DIEMS", first, [7, 8, 9], 10);
};

const accommodationSheet: SheetWriter = ({ wb, d }) => {
  const acc = sheet(
    wb,
    "Accommodation",
    A.amber,
    [22, 20, 25, 10, 15, 10, 15, 15, 15, 15, 15, 25],
  );
  title(acc, "ACCOMMODATION", 12);
  header(acc, [
    "Date",
    "Location",
    "Hotel",
    "Rooms",
    "Rate/Room",
    "Nights",
    "Budgeted",
    "Actual",
    "Variance",
    "VAT Treatment",
    "VAT Amount",
    "Notes",
  ]);
  const first = acc.rowCount + 1;
  for (const l of d.accommodations) {
    const r = l.row;
    const row = lineRow(
      acc,
      l,
      [
        r.is_group
          ? `${String(r.start_date ?? "")} - ${String(r.end_date ?? "")}`
          : String(r.date ?? ""),
        String(r.location ?? ""),
        String(r.hotel_name ?? ""),
        num(r.number_of_rooms),
        m(r.rate_per_room),
        r.is_group ? num(r.nights) : 1,
      ],
      7,
      "D#*E#*F#",
      [spaced(r.vat_treatment), m(r.vat_amount), l.notes],
    );
    moneyCols(row, [5, 11]);
  }
  totals(acc, "TOTAL", first, [7, 8, 9, 11], 12);
};

const busSheet: SheetWriter = ({ wb, d }) => {
  const bus = sheet(
    wb,
    "Bus & Trucking",
    A.red,
    [25, 30, 15, 15, 12, 15, 15, 15, 15, 15, 25],
  );
  title(bus, "BUS AND TRUCKING EXPENSES", 11);
  header(bus, [
    "Expense Type",
    "Description",
    "Date",
    "Unit Cost",
    "Units",
    "Budgeted",
    "Actual",
    "Variance",
    "VAT Treatment",
    "VAT Amount",
    "Notes",
  ]);
  const first = bus.rowCount + 1;
  for (const l of d.busLines) {
    const r = l.row;
    const u = busUnits(r);
    const unitCost =
      u.unitCost ?? (num(r.fixed_cost) > 0 ? num(r.fixed_cost) : null);
    const row = lineRow(
      bus,
      l,
      [
        busTypeLabel(r),
        String(r.description || r.custom_expense_type || ""),
        String(r.date ?? ""),
        unitCost === null ? "" : m(unitCost),
        u.units,
      ],
      6,
      unitCost === null ? null : "D#*E#",
      [spaced(r.vat_treatment), m(r.vat_amount), l.notes],
    );
    moneyCols(row, [4, 10]);
  }
  totals(bus, "TOTAL", first, [6, 7, 8, 10], 11);
};

const OTHER_BLOCKS: [string, string][] = [
  ["airfares_ground_transport", "Airfares & Ground Transport"],
  ["production_expenses", "Production Expenses"],
  ["production_rehearsal_expenses", "Production Rehearsal Expenses"],
  ["misc_expenses", "Miscellaneous Expenses"],
];

/** One block of the Other Expenses sheet: a category's title, lines and total. */
function otherBlock(
  other: ExcelJS.Worksheet,
  label: string,
  ls: readonly DocLine[],
) {
  title(other, label, 10, A.dark).getCell(1).font = {
    bold: true,
    size: 12,
    color: { argb: A.white },
  };
  header(other, [
    "Description",
    "",
    "Unit Cost",
    "Qty",
    "Budgeted",
    "Actual",
    "Variance",
    "VAT Treatment",
    "VAT Amount",
    "Notes",
  ]);
  const first = other.rowCount + 1;
  for (const l of ls) {
    const row = lineRow(
      other,
      l,
      [
        String(l.row.description ?? ""),
        "",
        m(l.row.unit_cost),
        num(l.row.quantity),
      ],
      5,
      "C#*D#",
      [spaced(l.row.vat_treatment), m(l.row.vat_amount), l.notes],
    );
    moneyCols(row, [3, 9]);
  }
  const tr = other.addRow([`Total ${label}`]);
  for (const c of [5, 6, 7, 9])
    sumInto(other, tr.getCell(c), c, first, tr.number - 1);
  tr.eachCell({ includeEmpty: true }, (c) => {
    c.font = { bold: true };
    c.fill = fill(A.border);
  });
  other.addRow([]);
}

const otherSheet: SheetWriter = ({ wb, d }) => {
  const other = sheet(
    wb,
    "Other Expenses",
    A.muted,
    [30, 30, 15, 12, 15, 15, 15, 15, 15, 25],
  );
  title(other, "OTHER BUDGET LINE ITEMS", 10);
  const blocks: [string, string][] = [
    ...OTHER_BLOCKS,
    ...d.customCategories
      .filter((c) => !BUDGET_CATEGORIES.some((b) => b.key === c.key))
      .map((c): [string, string] => [String(c.key), String(c.label ?? c.key)]),
  ];
  for (const [key, label] of blocks) {
    const ls = d.items.get(key) ?? [];
    if (ls.length > 0) otherBlock(other, label, ls);
  }
};

const INCOME_HEAD = [
  "Date",
  "Description",
  "Location",
  "Currency",
  "Guaranteed",
  "Potential",
  "Rate",
  "Total GBP",
  "WHT",
  "Agent Comm",
  "Net Guaranteed",
  "Net Potential",
  "Actual Received",
  "Actual WHT",
  "Actual Agent Comm",
];

/** An income's cells: its amounts in its own currency, then the pound figures. */
function incomeCells(i: Row): unknown[] {
  const w = workbookIncome(i);
  const currency = String(i.currency || "GBP");
  const rate = num(i.exchange_rate_to_gbp) || 1;
  const given = (v: unknown) => v !== null && v !== undefined;
  const g = given(i.guaranteed_amount)
    ? num(i.guaranteed_amount)
    : w.guaranteed > 0
      ? num(i.amount)
      : 0;
  const pa = given(i.potential_amount)
    ? num(i.potential_amount)
    : w.potential > 0
      ? num(i.amount)
      : 0;
  return [
    String(i.date ?? ""),
    String(i.description ?? ""),
    String(i.location ?? ""),
    currency,
    m(g),
    m(pa),
    currency === "GBP" ? "-" : rate,
    m(i.amount_gbp),
    m(i.withholding_tax_amount_gbp),
    m(i.agent_commission_amount_gbp),
    m(w.guaranteed),
    m(w.potential),
    m(i.actual_received_gbp),
    m(i.actual_wht_gbp),
    m(i.actual_agent_commission_gbp),
  ];
}

const incomeSheet: SheetWriter = ({ wb, d }) => {
  const incomes = d.input.incomes ?? [];
  if (incomes.length === 0) return;
  const inc = sheet(
    wb,
    "Income",
    A.green,
    [12, 25, 15, 10, 14, 14, 10, 14, 12, 12, 14, 14, 14, 12, 14],
  );
  title(inc, "INCOME", 15, A.green);
  header(inc, INCOME_HEAD, A.green);
  const first = inc.rowCount + 1;
  const byDate = [...incomes].sort((a, b) =>
    String(a.date ?? "").localeCompare(String(b.date ?? "")),
  );
  for (const i of byDate) {
    const row = dataRow(inc, incomeCells(i));
    row.getCell(5).numFmt = "#,##0.00";
    row.getCell(6).numFmt = "#,##0.00";
    if (typeof row.getCell(7).value === "number")
      row.getCell(7).numFmt = "0.0000";
    moneyCols(row, [8, 9, 10, 11, 12, 13, 14, 15]);
  }
  const tr = totals(
    inc,
    "TOTAL",
    first,
    [5, 6, 8, 9, 10, 11, 12, 13, 14, 15],
    15,
    A.green,
  );
  tr.getCell(5).numFmt = "#,##0.00";
  tr.getCell(6).numFmt = "#,##0.00";
};

const expensesSheet: SheetWriter = ({ wb, d, links }) => {
  if (d.expenses.length === 0) return;
  const ex = sheet(
    wb,
    "Actual Expenses",
    A.red,
    [15, 20, 25, 20, 15, 15, 15, 12],
  );
  title(ex, "ACTUAL EXPENSES", 8, A.red);
  header(
    ex,
    [
      "Date",
      "Category",
      "Vendor",
      "Description",
      "Payment",
      "Original",
      "GBP Amount",
      "Receipt",
    ],
    A.red,
  );
  const first = ex.rowCount + 1;
  let anyLink = false;
  for (const e of d.expenses) {
    const r = e.row;
    const oc =
      typeof r.original_currency === "string" ? r.original_currency : "";
    const rateSet =
      r.exchange_rate_to_gbp !== null &&
      r.exchange_rate_to_gbp !== undefined &&
      num(r.exchange_rate_to_gbp) !== 1;
    const row = dataRow(ex, [
      e.date,
      spaced(r.category),
      String(r.vendor ?? r.name ?? ""),
      String(r.description ?? ""),
      spaced(r.payment_method),
      oc && oc !== "GBP" && rateSet
        ? `${oc} ${m(r.original_amount).toFixed(2)}`
        : "-",
      m(e.gbp),
    ]);
    row.getCell(7).numFmt = GBP;
    const signed = r.receipt_url ? links.get(String(r.receipt_url)) : undefined;
    if (signed) {
      anyLink = true;
      row.getCell(8).value = { text: "Receipt", hyperlink: signed };
      row.getCell(8).font = { color: { argb: "FF2563EB" }, underline: true };
    } else row.getCell(8).value = "—";
  }
  totals(ex, "TOTAL", first, [7], 8, A.red);
  if (anyLink)
    ex.addRow([
      "Note: Receipt links expire 21 days from export. Re-export the budget to renew links.",
    ]);
};

/** Cash of different currencies is totalled per currency, never under one pound sign. */
const cashSheet: SheetWriter = ({ wb, d }) => {
  if (d.cashEntries.length === 0) return;
  const cash = sheet(wb, "Cash Tracker", A.green, [15, 40, 12, 15]);
  title(cash, "CASH TRACKER", 4, A.green);
  header(cash, ["Date", "Description", "Currency", "Amount GBP"], A.green);
  const first = cash.rowCount + 1;
  for (const c of d.cashEntries) {
    const row = dataRow(cash, [
      String(c.date ?? ""),
      String(c.description ?? ""),
      String(c.currency || "GBP"),
      m(c.amount),
    ]);
    row.getCell(4).numFmt =
      String(c.currency || "GBP") === "GBP" ? GBP : "#,##0.00";
  }
  const last = cash.rowCount;
  for (const [cur, total] of d.cashByCurrency) {
    const tr = totalRow(
      cash,
      [d.cashByCurrency.length > 1 ? `TOTAL ${cur}` : "TOTAL", "", cur, ""],
      A.green,
    );
    // The currency is stored text: the formula compares against the total row's own
    // currency cell, so no stored text ever becomes part of a formula.
    tr.getCell(4).value = {
      formula: `SUMIF(C${first}:C${last},C${tr.number},D${first}:D${last})`,
      result: m(total),
    };
    tr.getCell(4).numFmt = cur === "GBP" ? GBP : "#,##0.00";
  }
};

/** The sheets in order; the progress is told after each step (a step may write two). */
const STEPS: SheetWriter[][] = [
  [summarySheet],
  [salariesSheet],
  [accommodationSheet],
  [busSheet],
  [otherSheet],
  [incomeSheet],
  [expensesSheet, cashSheet],
];

export async function buildBudgetWorkbook(
  d: BudgetDoc,
  opts: WorkbookOptions = {},
): Promise<ExcelJS.Workbook> {
  const wb = new ExcelJS.Workbook();
  wb.creator = PRODUCT_NAME;
  wb.created = opts.now ?? new Date();
  const context = { wb, d, links: opts.links ?? new Map<string, string>() };
  let step = 0;
  for (const writers of STEPS) {
    for (const write of writers) write(context);
    if (opts.signal?.aborted)
      throw Object.assign(new Error("Cancelled"), { name: "AbortError" });
    opts.onProgress?.(++step / STEPS.length);
    await new Promise<void>((r) => setTimeout(r, 0));
  }
  shareStyles(wb);
  return wb;
}
