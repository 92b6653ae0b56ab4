// The budget as a workbook for modelling: line budgets are live formulas of the line inputs
// where that reproduces the stored total, and the summary's totals and profit rows are formulas
// over the sheet. Money written to cells is truncated to whole pence.
import ExcelJS from "exceljs";
import { sheetValue } from "../../kit";
import { fromPence, num, toPence, BUDGET_CATEGORIES } from "../../money";
import type { BudgetDoc, DocLine, Row } from "./docData";
import { spaced, truncateMoney } from "./format";
import { busTypeLabel } from "../travelLines";
import { busUnits, PRODUCT_NAME } from "./budgetPdf";

const A = {
  primary: "FF1E3A8A",
  dark: "FF1E293B",
  text: "FF334155",
  muted: "FF64748B",
  light: "FFF1F5F9",
  border: "FFE2E8F0",
  green: "FF16A34A",
  red: "FFDC2626",
  amber: "FFF59E0B",
  white: "FFFFFFFF",
};
const GBP = '"£"#,##0.00';
export const WORKBOOK_LINK_SECONDS = 1_814_400;

const fill = (argb: string): ExcelJS.Fill => ({
  type: "pattern",
  pattern: "solid",
  fgColor: { argb },
});
const m = (v: unknown) => truncateMoney(v);

export interface WorkbookOptions {
  /** Stored receipt address → signed address. */
  links?: ReadonlyMap<string, string>;
  now?: Date;
  onProgress?: (fraction: number) => void;
  signal?: AbortSignal;
}

/** The income rule of the workbook: net fields when either is above 0, else `net_income_gbp` as guaranteed. */
export function workbookIncome(i: Row): {
  guaranteed: number;
  potential: number;
} {
  if (num(i.guaranteed_net_gbp) > 0 || num(i.potential_net_gbp) > 0)
    return {
      guaranteed: num(i.guaranteed_net_gbp),
      potential: num(i.potential_net_gbp),
    };
  return { guaranteed: num(i.net_income_gbp), potential: 0 };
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

function sheet(
  wb: ExcelJS.Workbook,
  name: string,
  tab: string,
  widths: number[],
) {
  const ws = wb.addWorksheet(name, { properties: { tabColor: { argb: tab } } });
  ws.columns = widths.map((width) => ({ width }));
  return ws;
}

function title(
  ws: ExcelJS.Worksheet,
  text: string,
  cols: number,
  color = A.primary,
) {
  const r = ws.addRow([text]);
  ws.mergeCells(r.number, 1, r.number, cols);
  r.height = 28;
  r.getCell(1).font = { bold: true, size: 14, color: { argb: A.white } };
  r.getCell(1).fill = fill(color);
  r.getCell(1).alignment = { vertical: "middle", horizontal: "center" };
  return r;
}

function header(ws: ExcelJS.Worksheet, names: string[], color = A.primary) {
  const r = ws.addRow(names);
  r.eachCell((c) => {
    c.font = { bold: true, color: { argb: A.text } };
    c.fill = fill(A.light);
    c.border = { bottom: { style: "medium", color: { argb: color } } };
  });
  return r;
}

// The parts of a style that thousands of line cells carry are one object each: the styles are
// shared by what they hold once the workbook is complete (see `shareStyles`), and an object seen
// before is not read again. No part object is ever changed after it is set on a cell.
const THIN_BOTTOM: Partial<ExcelJS.Borders> = {
  bottom: { style: "thin", color: { argb: A.border } },
};
const BOLD: Partial<ExcelJS.Font> = { bold: true };
const VARIANCE_FONT = {
  ok: { color: { argb: A.green } } as Partial<ExcelJS.Font>,
  over: { color: { argb: A.red } } as Partial<ExcelJS.Font>,
};

function dataRow(ws: ExcelJS.Worksheet, values: unknown[]) {
  const r = ws.addRow(values.map(sheetValue));
  r.eachCell({ includeEmpty: false }, (c) => {
    c.border = THIN_BOTTOM;
  });
  return r;
}

function totalRow(ws: ExcelJS.Worksheet, values: unknown[], color = A.primary) {
  const r = ws.addRow(values.map(sheetValue));
  r.eachCell({ includeEmpty: true }, (c) => {
    c.font = { bold: true, color: { argb: A.white } };
    c.fill = fill(color);
  });
  return r;
}

const col = (n: number) => String.fromCharCode(64 + n);
const sumCol = (c: number, from: number, to: number) =>
  to >= from ? { formula: `SUM(${col(c)}${from}:${col(c)}${to})` } : 0;

/** A money cell: value truncated to pence or a formula with its cached result. */
function money(
  cell: ExcelJS.Cell,
  value: number | { formula: string },
  result?: number,
) {
  cell.value =
    typeof value === "number"
      ? m(value)
      : {
          formula: value.formula,
          result: result !== undefined ? m(result) : undefined,
        };
  cell.numFmt = GBP;
}

function varianceColor(cell: ExcelJS.Cell, ok: boolean) {
  cell.font = cell.font
    ? { ...cell.font, color: { argb: ok ? A.green : A.red } }
    : VARIANCE_FONT[ok ? "ok" : "over"];
}

/** Product formulas reproduce the stored total except for plus-VAT lines and mileage lines. */
const formulaHolds = (row: Row) =>
  row.vat_treatment !== "plus_vat" && row.expense_type !== "mileage";

export async function buildBudgetWorkbook(
  d: BudgetDoc,
  opts: WorkbookOptions = {},
): Promise<ExcelJS.Workbook> {
  const wb = new ExcelJS.Workbook();
  wb.creator = PRODUCT_NAME;
  wb.created = opts.now ?? new Date();
  const s = d.summary;
  const links = opts.links ?? new Map<string, string>();
  const steps = 7;
  let step = 0;
  const progress = async () => {
    if (opts.signal?.aborted)
      throw Object.assign(new Error("Cancelled"), { name: "AbortError" });
    opts.onProgress?.(++step / steps);
    await new Promise<void>((r) => setTimeout(r, 0));
  };

  // Summary.
  const sum = sheet(wb, "Summary", A.primary, [30, 20, 20, 20, 20]);
  const t1 = sum.addRow([`${d.artistName} - ${d.tourName}`]);
  sum.mergeCells("A1:E1");
  t1.height = 35;
  t1.getCell(1).font = { bold: true, size: 18, color: { argb: A.white } };
  t1.getCell(1).fill = fill(A.primary);
  const t2 = sum.addRow([
    `${String(d.tour.start_date ?? "")} - ${String(d.tour.end_date ?? "")} | ${d.input.scenarioName || "Default Budget"}`,
  ]);
  sum.mergeCells("A2:E2");
  t2.height = 25;
  t2.getCell(1).font = { color: { argb: A.muted } };
  t2.getCell(1).fill = fill(A.light);
  sum.addRow([]);
  title(sum, "FINANCIAL OVERVIEW", 5);
  let gInc = 0;
  let pInc = 0;
  for (const i of d.input.incomes ?? []) {
    const w = workbookIncome(i);
    gInc += toPence(w.guaranteed);
    pInc += toPence(w.potential);
  }
  const gRow = sum.addRow(["Guaranteed Income"]);
  money(gRow.getCell(2), fromPence(gInc));
  gRow.getCell(2).font = { color: { argb: A.green } };
  const pRow = sum.addRow(["Potential Income"]);
  money(pRow.getCell(2), fromPence(pInc));
  pRow.getCell(2).font = { color: { argb: A.amber } };
  const tp = sum.addRow(["Total Projected Income"]);
  money(
    tp.getCell(2),
    { formula: `B${gRow.number}+B${pRow.number}` },
    fromPence(gInc + pInc),
  );
  tp.eachCell((c) => {
    c.font = { bold: true };
    c.fill = fill(A.light);
  });
  const recRow = sum.addRow(["Actual Received"]);
  money(recRow.getCell(2), s.income.received);
  sum.addRow([]);
  header(sum, ["EXPENSES", "Budgeted", "Actual", "Variance"]);
  const firstCat = sum.rowCount + 1;
  for (const r of s.rows) {
    const row = dataRow(sum, [r.label]);
    money(row.getCell(2), r.budgeted);
    money(row.getCell(3), r.actual);
    money(
      row.getCell(4),
      { formula: `B${row.number}-C${row.number}` },
      r.budgeted - r.actual,
    );
    varianceColor(row.getCell(4), r.budgeted >= r.actual);
  }
  if (d.settings.contingencyType !== "none") {
    const label =
      d.settings.contingencyType === "percentage"
        ? `Contingency (${d.settings.contingencyValue}%)`
        : "Contingency (Fixed)";
    const row = dataRow(sum, [label, 0, "-", "-"]);
    money(row.getCell(2), s.contingency);
  }
  const lastCat = sum.rowCount;
  const totalExp = sum.addRow(["TOTAL EXPENSES"]);
  const te = totalExp.number;
  money(
    totalExp.getCell(2),
    sumCol(2, firstCat, lastCat) as { formula: string },
    s.totalExpenses,
  );
  money(
    totalExp.getCell(3),
    sumCol(3, firstCat, lastCat) as { formula: string },
    s.spent,
  );
  money(
    totalExp.getCell(4),
    { formula: `B${te}-C${te}` },
    s.totalExpenses - s.spent,
  );
  totalExp.eachCell((c) => {
    c.font = { bold: true };
    c.fill = fill(A.border);
  });
  varianceColor(totalExp.getCell(4), s.totalExpenses - s.spent >= 0);
  totalExp.getCell(4).font = {
    bold: true,
    color: { argb: s.totalExpenses - s.spent >= 0 ? A.green : A.red },
  };
  sum.addRow([]);
  sum.addRow([]);
  header(sum, ["BREAKDOWN", "Budgeted", "Actual", "Variance"]);
  let agent = 0;
  let wht = 0;
  for (const i of d.input.incomes ?? []) {
    agent += toPence(i.agent_commission_amount_gbp);
    wht += toPence(i.withholding_tax_amount_gbp);
  }
  const pct = d.pct;
  const commissionOn = (base: number) => (base > 0 ? (base * pct) / 100 : 0);
  const recNet =
    s.income.received - s.income.actualAgentCommission - s.income.actualWht;
  const bRow = (label: string, b: number, a: number | null) => {
    const row = dataRow(sum, [label]);
    money(row.getCell(2), b);
    if (a === null) {
      row.getCell(3).value = "—";
      row.getCell(4).value = "—";
    } else {
      money(row.getCell(3), a);
      money(row.getCell(4), b - a);
      varianceColor(row.getCell(4), b - a >= 0);
    }
    return row;
  };
  const agentRow = bRow(
    "Agent Comms",
    fromPence(agent),
    s.income.actualAgentCommission,
  );
  const whtRow = bRow("WHT", fromPence(wht), s.income.actualWht);
  bRow(
    "Mgmt Comm (Guaranteed)",
    commissionOn(fromPence(gInc) - s.totalExpenses),
    commissionOn(recNet - s.spent),
  );
  bRow(
    "Mgmt Comm (Potential)",
    commissionOn(fromPence(gInc + pInc) - s.totalExpenses),
    null,
  );
  sum.addRow([]);
  sum.addRow([]);
  header(sum, [
    "PROFIT & LOSS",
    "Before Commission",
    pct > 0 ? `Commission (${pct}%)` : "Commission",
    "After Commission",
  ]);
  const pl = (label: string, formula: string, value: number, tint: string) => {
    const row = dataRow(sum, [label]);
    const r = row.number;
    money(row.getCell(2), { formula }, value);
    const commission = pct > 0 ? commissionOn(value) : 0;
    money(
      row.getCell(3),
      pct > 0 ? { formula: `-IF(B${r}>0,B${r}*${pct}/100,0)` } : 0,
      -commission,
    );
    row.getCell(3).font = { color: { argb: A.amber } };
    money(row.getCell(4), { formula: `B${r}+C${r}` }, value - commission);
    row.getCell(4).font = { bold: true };
    row.eachCell((c) => (c.fill = fill(tint)));
  };
  const g = `B${gRow.number}`;
  const p = `B${pRow.number}`;
  pl(
    "Guaranteed P/L",
    `${g}-B${te}`,
    fromPence(gInc) - s.totalExpenses,
    "FFDCFCE7",
  );
  pl(
    "Potential P/L",
    `(${g}+${p})-B${te}`,
    fromPence(gInc + pInc) - s.totalExpenses,
    "FFFEF3C7",
  );
  pl(
    "Actual P/L",
    `B${recRow.number}-C${agentRow.number}-C${whtRow.number}-C${te}`,
    recNet - s.spent,
    "FFDBEAFE",
  );
  for (let r = 4; r <= sum.rowCount; r++)
    for (let c = 1; c <= 4; c++) {
      const cell = sum.getCell(r, c);
      cell.border = {
        top: { style: "thin", color: { argb: A.border } },
        left: { style: "thin", color: { argb: A.border } },
        bottom: { style: "thin", color: { argb: A.border } },
        right: { style: "thin", color: { argb: A.border } },
      };
    }
  await progress();

  // Line sheets: a Budgeted cell is a product formula when that gives the line's budget.
  const lineRow = (
    ws: ExcelJS.Worksheet,
    l: DocLine,
    values: unknown[],
    budgetCol: number,
    formula: string | null,
    tail: unknown[],
  ) => {
    const row = dataRow(ws, values);
    const r = row.number;
    const b = budgetCol;
    money(
      row.getCell(b),
      formula && formulaHolds(l.row)
        ? { formula: formula.replace(/#/g, String(r)) }
        : l.budgeted,
      l.budgeted,
    );
    money(row.getCell(b + 1), l.actual);
    money(
      row.getCell(b + 2),
      { formula: `${col(b)}${r}-${col(b + 1)}${r}` },
      l.variance,
    );
    varianceColor(row.getCell(b + 2), l.variance >= 0);
    tail.forEach(
      (v, k) => (row.getCell(b + 3 + k).value = v as ExcelJS.CellValue),
    );
    return row;
  };
  const totals = (
    ws: ExcelJS.Worksheet,
    label: string,
    first: number,
    cols: number[],
    width: number,
    color = A.primary,
  ) => {
    const last = ws.rowCount;
    const values: unknown[] = [label];
    const row = totalRow(ws, [...values, ...Array(width - 1).fill("")], color);
    for (const c of cols)
      money(row.getCell(c), sumCol(c, first, last) as { formula: string });
    return row;
  };
  const moneyCols = (row: ExcelJS.Row, cols: number[]) =>
    cols.forEach((c) => (row.getCell(c).numFmt = GBP));

  const sal = sheet(
    wb,
    "Salaries",
    A.green,
    [25, 20, 15, 12, 15, 12, 15, 15, 15, 25],
  );
  title(sal, "SALARIES", 10);
  header(sal, [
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
  ]);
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
  if (perDiems.length > 0) {
    sal.addRow([]);
    sal.addRow([]);
    title(sal, "PER DIEMS", 10);
    header(sal, [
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
    ]);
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
  }
  await progress();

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
  first = acc.rowCount + 1;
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
  await progress();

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
  first = bus.rowCount + 1;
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
  await progress();

  const other = sheet(
    wb,
    "Other Expenses",
    A.muted,
    [30, 30, 15, 12, 15, 15, 15, 15, 15, 25],
  );
  title(other, "OTHER BUDGET LINE ITEMS", 10);
  const blocks: [string, string][] = [
    ["airfares_ground_transport", "Airfares & Ground Transport"],
    ["production_expenses", "Production Expenses"],
    ["production_rehearsal_expenses", "Production Rehearsal Expenses"],
    ["misc_expenses", "Miscellaneous Expenses"],
    ...d.customCategories
      .filter((c) => !BUDGET_CATEGORIES.some((b) => b.key === c.key))
      .map((c): [string, string] => [String(c.key), String(c.label ?? c.key)]),
  ];
  for (const [key, label] of blocks) {
    const ls = d.items.get(key) ?? [];
    if (ls.length === 0) continue;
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
    first = other.rowCount + 1;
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
      money(
        tr.getCell(c),
        sumCol(c, first, tr.number - 1) as { formula: string },
      );
    tr.eachCell({ includeEmpty: true }, (c) => {
      c.font = { bold: true };
      c.fill = fill(A.border);
    });
    other.addRow([]);
  }
  await progress();

  const incomes = d.input.incomes ?? [];
  if (incomes.length > 0) {
    const inc = sheet(
      wb,
      "Income",
      A.green,
      [12, 25, 15, 10, 14, 14, 10, 14, 12, 12, 14, 14, 14, 12, 14],
    );
    title(inc, "INCOME", 15, A.green);
    header(
      inc,
      [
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
      ],
      A.green,
    );
    first = inc.rowCount + 1;
    for (const i of [...incomes].sort((a, b) =>
      String(a.date ?? "").localeCompare(String(b.date ?? "")),
    )) {
      const w = workbookIncome(i);
      const currency = String(i.currency || "GBP");
      const rate = num(i.exchange_rate_to_gbp) || 1;
      const g =
        i.guaranteed_amount !== null && i.guaranteed_amount !== undefined
          ? num(i.guaranteed_amount)
          : w.guaranteed > 0
            ? num(i.amount)
            : 0;
      const pa =
        i.potential_amount !== null && i.potential_amount !== undefined
          ? num(i.potential_amount)
          : w.potential > 0
            ? num(i.amount)
            : 0;
      const row = dataRow(inc, [
        String(i.date ?? ""),
        String(i.description ?? ""),
        String(i.location ?? ""),
        currency,
        m(g),
        m(pa),
        currency === "GBP" ? "-" : rate.toFixed(4),
        m(i.amount_gbp),
        m(i.withholding_tax_amount_gbp),
        m(i.agent_commission_amount_gbp),
        m(w.guaranteed),
        m(w.potential),
        m(i.actual_received_gbp),
        m(i.actual_wht_gbp),
        m(i.actual_agent_commission_gbp),
      ]);
      row.getCell(5).numFmt = "#,##0.00";
      row.getCell(6).numFmt = "#,##0.00";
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
  }
  await progress();

  if (d.expenses.length > 0) {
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
    first = ex.rowCount + 1;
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
      const signed = r.receipt_url
        ? links.get(String(r.receipt_url))
        : undefined;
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
  }
  if (d.cashEntries.length > 0) {
    const cash = sheet(wb, "Cash Tracker", A.green, [15, 40, 12, 15]);
    title(cash, "CASH TRACKER", 4, A.green);
    header(cash, ["Date", "Description", "Currency", "Amount GBP"], A.green);
    first = cash.rowCount + 1;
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
    // Cash of different currencies is totalled per currency, never under one pound sign.
    const last = cash.rowCount;
    for (const [cur] of d.cashByCurrency) {
      const tr = totalRow(
        cash,
        [d.cashByCurrency.length > 1 ? `TOTAL ${cur}` : "TOTAL", "", cur, ""],
        A.green,
      );
      // The currency is stored text: the formula compares against the total row's own
      // currency cell, so no stored text ever becomes part of a formula.
      tr.getCell(4).value = {
        formula: `SUMIF(C${first}:C${last},C${tr.number},D${first}:D${last})`,
        result: m(d.cashByCurrency.find(([c]) => c === cur)![1]),
      };
      tr.getCell(4).numFmt = cur === "GBP" ? GBP : "#,##0.00";
    }
  }
  await progress();
  shareStyles(wb);
  return wb;
}

/**
 * Gives cells that look alike one style object. ExcelJS files a style once per object it has
 * seen and otherwise renders the cell's font, border and fill to XML to find the style again:
 * with a style object per cell that was most of the time spent writing a long budget. Done
 * once the workbook is complete, since setting a font or border on a cell changes its style
 * object in place.
 */
function shareStyles(wb: ExcelJS.Workbook) {
  const shared = new Map<string, Partial<ExcelJS.Style>>();
  // A style's key is what JSON.stringify(style) would say, built from one text per part object:
  // the parts are mostly the same few objects, each written out once.
  const partText = new WeakMap<object, string>();
  const text = (part: unknown) => {
    if (typeof part !== "object" || part === null) return JSON.stringify(part);
    let t = partText.get(part);
    if (t === undefined) partText.set(part, (t = JSON.stringify(part)));
    return t;
  };
  wb.eachSheet((ws) =>
    ws.eachRow({ includeEmpty: true }, (row) =>
      row.eachCell({ includeEmpty: true }, (cell) => {
        const s = cell.style as Record<string, unknown>;
        let key = "";
        for (const k in s) if (s[k] !== undefined) key += `${k}:${text(s[k])},`;
        const style = shared.get(key);
        if (style) cell.style = style;
        else shared.set(key, cell.style);
      }),
    ),
  );
}
