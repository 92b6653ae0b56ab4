// The workbook's Summary sheet: the title, the financial overview, the expenses by category,
// the deductions and commission, and the profit and loss as formulas over the sheet.
import type ExcelJS from "exceljs";
import { fromPence, num, toPence } from "../../money";
import type { BudgetDoc, Row } from "./docData";
import {
  A,
  dataRow,
  fill,
  header,
  money,
  sheet,
  sumCol,
  title,
  varianceColor,
  type SheetWriter,
} from "./sheetTables";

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

/** The rows later formulas refer to, and the income totals in pence. */
interface Overview {
  gRow: ExcelJS.Row;
  pRow: ExcelJS.Row;
  recRow: ExcelJS.Row;
  gInc: number;
  pInc: number;
}

export const summarySheet: SheetWriter = ({ wb, d }) => {
  const sum = sheet(wb, "Summary", A.primary, [30, 20, 20, 20, 20]);
  titleRows(sum, d);
  const o = overviewRows(sum, d);
  sum.addRow([]);
  const te = expensesTable(sum, d);
  sum.addRow([]);
  sum.addRow([]);
  const { agentRow, whtRow } = breakdownTable(sum, d, o);
  sum.addRow([]);
  sum.addRow([]);
  profitAndLoss(sum, d, o, te, [agentRow, whtRow]);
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
};

function titleRows(sum: ExcelJS.Worksheet, d: BudgetDoc) {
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
}

function overviewRows(sum: ExcelJS.Worksheet, d: BudgetDoc): Overview {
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
  money(recRow.getCell(2), d.summary.income.received);
  return { gRow, pRow, recRow, gInc, pInc };
}

/** The expenses by category and their total; gives the total row's number. */
function expensesTable(sum: ExcelJS.Worksheet, d: BudgetDoc): number {
  const s = d.summary;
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
  return te;
}

const commissionOn = (d: BudgetDoc, base: number) =>
  base > 0 ? (base * d.pct) / 100 : 0;

function breakdownTable(sum: ExcelJS.Worksheet, d: BudgetDoc, o: Overview) {
  const s = d.summary;
  header(sum, ["BREAKDOWN", "Budgeted", "Actual", "Variance"]);
  let agent = 0;
  let wht = 0;
  for (const i of d.input.incomes ?? []) {
    agent += toPence(i.agent_commission_amount_gbp);
    wht += toPence(i.withholding_tax_amount_gbp);
  }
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
    commissionOn(d, fromPence(o.gInc) - s.totalExpenses),
    commissionOn(d, recNet - s.spent),
  );
  bRow(
    "Mgmt Comm (Potential)",
    commissionOn(d, fromPence(o.gInc + o.pInc) - s.totalExpenses),
    null,
  );
  return { agentRow, whtRow };
}

function profitAndLoss(
  sum: ExcelJS.Worksheet,
  d: BudgetDoc,
  o: Overview,
  te: number,
  [agentRow, whtRow]: ExcelJS.Row[],
) {
  const s = d.summary;
  const pct = d.pct;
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
    const commission = pct > 0 ? commissionOn(d, value) : 0;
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
  const g = `B${o.gRow.number}`;
  const p = `B${o.pRow.number}`;
  const recNet =
    s.income.received - s.income.actualAgentCommission - s.income.actualWht;
  pl(
    "Guaranteed P/L",
    `${g}-B${te}`,
    fromPence(o.gInc) - s.totalExpenses,
    "FFDCFCE7",
  );
  pl(
    "Potential P/L",
    `(${g}+${p})-B${te}`,
    fromPence(o.gInc + o.pInc) - s.totalExpenses,
    "FFFEF3C7",
  );
  pl(
    "Actual P/L",
    `B${o.recRow.number}-C${agentRow!.number}-C${whtRow!.number}-C${te}`,
    recNet - s.spent,
    "FFDBEAFE",
  );
}
