// The budget workbook's table helper: its colours, a sheet with its column widths, the title
// band, the header row, line and total rows, and money cells (truncated to pence, or a formula
// with its cached result). Each sheet of the workbook is a section writer over these.
import type ExcelJS from "exceljs";
import { sheetValue } from "../../kit";
import { fromPence, toPence } from "../../money";
import type { BudgetDoc, DocLine, Row } from "./docData";
import { truncateMoney } from "./format";

/** What every sheet of the workbook is written from. */
export interface WorkbookContext {
  wb: ExcelJS.Workbook;
  d: BudgetDoc;
  /** Stored receipt address → signed address. */
  links: ReadonlyMap<string, string>;
}

export type SheetWriter = (c: WorkbookContext) => void;

export const A = {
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
export const GBP = '"£"#,##0.00';

export const fill = (argb: string): ExcelJS.Fill => ({
  type: "pattern",
  pattern: "solid",
  fgColor: { argb },
});
export const m = (v: unknown) => truncateMoney(v);

export function sheet(
  wb: ExcelJS.Workbook,
  name: string,
  tab: string,
  widths: number[],
) {
  const ws = wb.addWorksheet(name, { properties: { tabColor: { argb: tab } } });
  ws.columns = widths.map((width) => ({ width }));
  return ws;
}

export function title(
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

export function header(
  ws: ExcelJS.Worksheet,
  names: string[],
  color = A.primary,
) {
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
export const BOLD: Partial<ExcelJS.Font> = { bold: true };
const VARIANCE_FONT = {
  ok: { color: { argb: A.green } } as Partial<ExcelJS.Font>,
  over: { color: { argb: A.red } } as Partial<ExcelJS.Font>,
};

export function dataRow(ws: ExcelJS.Worksheet, values: unknown[]) {
  const r = ws.addRow(values.map(sheetValue));
  r.eachCell({ includeEmpty: false }, (c) => {
    c.border = THIN_BOTTOM;
  });
  return r;
}

export function totalRow(
  ws: ExcelJS.Worksheet,
  values: unknown[],
  color = A.primary,
) {
  const r = ws.addRow(values.map(sheetValue));
  r.eachCell({ includeEmpty: true }, (c) => {
    c.font = { bold: true, color: { argb: A.white } };
    c.fill = fill(color);
  });
  return r;
}

export const col = (n: number) => String.fromCharCode(64 + n);
export const sumCol = (c: number, from: number, to: number) =>
  to >= from ? { formula: `SUM(${col(c)}${from}:${col(c)}${to})` } : 0;

/** A money cell: value truncated to pence or a formula with its cached result. */
export function money(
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

export function varianceColor(cell: ExcelJS.Cell, ok: boolean) {
  cell.font = cell.font
    ? { ...cell.font, color: { argb: ok ? A.green : A.red } }
    : VARIANCE_FONT[ok ? "ok" : "over"];
}

export const moneyCols = (row: ExcelJS.Row, cols: number[]) =>
  cols.forEach((c) => (row.getCell(c).numFmt = GBP));

/** Product formulas reproduce the stored total except for plus-VAT lines and mileage lines. */
const formulaHolds = (row: Row) =>
  row.vat_treatment !== "plus_vat" && row.expense_type !== "mileage";

/**
 * A budget line's row: its own cells, then Budgeted (a product formula, "#" standing for the
 * row, when that gives the line's budget), Actual, Variance and the cells after them.
 */
export function lineRow(
  ws: ExcelJS.Worksheet,
  l: DocLine,
  values: unknown[],
  budgetCol: number,
  formula: string | null,
  tail: unknown[],
) {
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
}

/**
 * A SUM over rows `from` to `to` of column `c` into `cell`, with the sum as its cached result:
 * a reader that does not recalculate (a preview, a phone) shows the figure, not a blank.
 */
export function sumInto(
  ws: ExcelJS.Worksheet,
  cell: ExcelJS.Cell,
  c: number,
  from: number,
  to: number,
) {
  let pence = 0;
  for (let r = from; r <= to; r++) {
    const v = ws.getCell(r, c).value;
    const n =
      typeof v === "number"
        ? v
        : v && typeof v === "object" && "result" in v
          ? v.result
          : 0;
    if (typeof n === "number") pence += toPence(n);
  }
  money(cell, sumCol(c, from, to) as { formula: string }, fromPence(pence));
}

/** A total row under the rows from `first`: a SUM of each of `cols`. */
export function totals(
  ws: ExcelJS.Worksheet,
  label: string,
  first: number,
  cols: number[],
  width: number,
  color = A.primary,
) {
  const last = ws.rowCount;
  const row = totalRow(ws, [label, ...Array(width - 1).fill("")], color);
  for (const c of cols) sumInto(ws, row.getCell(c), c, first, last);
  return row;
}

/**
 * Gives cells that look alike one style object. ExcelJS files a style once per object it has
 * seen and otherwise renders the cell's font, border and fill to XML to find the style again:
 * with a style object per cell that was most of the time spent writing a long budget. Done
 * once the workbook is complete, since setting a font or border on a cell changes its style
 * object in place.
 */
export function shareStyles(wb: ExcelJS.Workbook) {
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
