import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import ExcelJS from "exceljs";
import JSZip from "jszip";
import { describe, expect, it } from "vitest";
import { buildBudgetPdf } from "./budgetPdf";
import { buildBudgetWorkbook, workbookName } from "./budgetWorkbook";
import { prepareBudgetDoc } from "./docData";
import { fixtureInput } from "./fixtures";
import { signDocumentLinks } from "./links";

const LINKS = new Map([
  ["https://h/storage/v1/object/uploads/r1.jpg", "https://h/signed/r1?token=x"],
  [
    "https://h/storage/v1/object/uploads/settle.pdf",
    "https://h/signed/settle?token=y",
  ],
]);

async function pdfText(input = fixtureInput(), includeRouting = true) {
  const doc = await buildBudgetPdf(prepareBudgetDoc(input), {
    includeRouting,
    links: LINKS,
    now: new Date(2025, 0, 1, 14, 5),
  });
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "budget-pdf-"));
  const file = path.join(dir, "b.pdf");
  fs.writeFileSync(file, new Uint8Array(doc.output("arraybuffer")));
  const text = execFileSync("pdftotext", ["-layout", file, "-"]).toString();
  fs.rmSync(dir, { recursive: true });
  return { text, pages: doc.getNumberOfPages() };
}

const squash = (t: string) => t.replace(/[ \t]+/g, " ");

describe("budget PDF read back", () => {
  it("prints the overview, schedule, income, funding, trackers and routing with the footer last", async () => {
    const { text, pages } = await pdfText();
    const t = squash(text);
    // Overview: the worked figures, the commission note and the breakdown rows in order.
    for (const want of [
      "The Larks",
      "30 Mar 2025 – 2 Apr 2025",
      "Scenario: Plan A",
      "£4,923.81",
      "£1,230.95/day",
      "Guaranteed P/L £2,176.19 -£26.43 £2,149.76",
      "Mgmt commission base excludes £2,000.00 of funding",
      "Days: 1 Show Days · 1 Travel Days · 2 Unassigned",
      "BUDGET NOTES",
      "Generated on 1 January 2025 at 14:05",
      "Merch Costs £550.00 £0.00 +£550.00",
      "Subtotal £4,476.19 £19.99 +£4,456.20",
      "Contingency (10%) £447.62 — —",
      "Total Expenses £4,923.81 £19.99 +£4,903.82",
      // Schedule: per diems of one description merged, a consolidated stay as one row.
      "Per Diems - Ann Lee £30.00 12 £360.00",
      "30 Mar 2025 - 1 Apr 2025 (3n) £90.00 2 £648.00",
      "Van diesel £1.50 240 £68.19",
      "Contingency (10% of base budget) £447.62",
      // Income with a signed settlement link and its note.
      "Leeds Brudenell £6,000.00 £1,000.00 -£600.00 -£100.00 -£300.00 -£50.00 £4,000.00 View",
      "Note: Settlement links expire 21 days from export.",
      "NET GUARANTEED INCOME (after deductions): £5,100.00",
      "Arts Council GRANT - CONFIRMED £2,000.00 £2,000.00 £500.00 £1,500.00",
      // Cash per currency, never summed under the pound sign.
      "£137.66 + EUR 80.00",
      "Total Cash Income 80.00 EUR",
      // A USD expense without original fields prints USD, truncated pence, the rate.
      "Guitar Center production expenses credit card USD 100.00 @ 0.7900 £79.00 View",
      "Cafe misc expenses cash - - £12.34 -",
      "Total Expenses £91.34",
      "Note: Receipt links expire 21 days from export.",
      "4 2 Apr 2025 — — —",
    ])
      expect(t).toContain(want);
    const order = [
      "Budget Schedule",
      "Income Schedule",
      "Funding",
      "Cash Tracker",
      "Expense Tracker",
      "Routing",
    ];
    const at = order.map((h) => t.indexOf(h));
    expect(at).toEqual([...at].sort((a, b) => a - b));
    expect(
      t.trimEnd().endsWith("Generated from Quelvar Suite • The Larks"),
    ).toBe(true);
    expect(pages).toBeGreaterThanOrEqual(7);
  });

  it("lists what funders and the promoter owe the band under funding, with due and paid totals", async () => {
    const input = fixtureInput();
    const lines = input.lines.budgetLineItems!;
    const grant = lines.find((l) => l.id === "g")!;
    grant.payer_allocations = [
      {
        payer: "funding",
        funding_source_id: "fs1",
        amount: 1999.99,
        paid_upfront_by: "band",
      },
    ];
    const merch = lines.find((l) => l.id === "c1")!;
    merch.payer_allocations = [
      {
        payer: "promoter",
        amount: 100.1,
        paid_upfront_by: "band",
        reimbursement_paid: true,
      },
      {
        payer: "funding",
        funding_source_id: "gone",
        amount: 50,
        paid_upfront_by: "band",
      },
      { payer: "funding", funding_source_id: "fs1", amount: 25 },
    ];
    const t = squash((await pdfText(input, false)).text);
    for (const want of [
      "Reimbursements due to band",
      "Type Description Payer / Source Status Amount",
      "Budget line Arts grant lighting Arts Council Due £1,999.99",
      "Budget line T-shirts - Paid £100.10",
      "Budget line T-shirts (deleted source) Due £50.00",
      "TOTAL Due £2,049.99 · Paid £100.10 £2,150.09",
    ])
      expect(t).toContain(want);
    expect(t.indexOf("Reimbursements due to band")).toBeGreaterThan(
      t.indexOf("Funding Sources"),
    );
    expect(t.indexOf("Reimbursements due to band")).toBeLessThan(
      t.indexOf("Cash Tracker"),
    );
  });

  it("omits income, funding and routing when there is nothing to show", async () => {
    const input = fixtureInput();
    input.incomes = [];
    input.fundingSources = [];
    input.expenses = [];
    input.lines.budgetLineItems = input.lines.budgetLineItems!.filter(
      (l) => l.id !== "g",
    );
    const { text } = await pdfText(input, false);
    const t = squash(text);
    for (const gone of [
      "Income Schedule",
      "Funding Sources",
      "Routing",
      "Receipt links expire",
    ])
      expect(t).not.toContain(gone);
    expect(t).toContain("No expenses recorded");
    // The tour's own commission applies when none is given.
    expect(t).toContain("Commission (15%)");
    expect(
      t.trimEnd().endsWith("Generated from Quelvar Suite • The Larks"),
    ).toBe(true);
  });

  it("stops when cancelled", async () => {
    const ctl = new AbortController();
    ctl.abort();
    await expect(
      buildBudgetPdf(prepareBudgetDoc(fixtureInput()), {
        includeRouting: true,
        signal: ctl.signal,
      }),
    ).rejects.toThrow("Cancelled");
  });
});

async function readWorkbook(input = fixtureInput()) {
  const wb = await buildBudgetWorkbook(prepareBudgetDoc(input), {
    links: LINKS,
  });
  const back = new ExcelJS.Workbook();
  await back.xlsx.load((await wb.xlsx.writeBuffer()) as ArrayBuffer);
  return back;
}

const rowOf = (ws: ExcelJS.Worksheet, label: string) => {
  let found: ExcelJS.Row | undefined;
  ws.eachRow((r) => {
    if (!found && r.getCell(1).value === label) found = r;
  });
  if (!found) throw new Error(`no row ${label}`);
  return found;
};
const formulaOf = (c: ExcelJS.Cell) =>
  (c.value as { formula?: string }).formula;
const resultOf = (c: ExcelJS.Cell) =>
  typeof c.value === "number"
    ? c.value
    : (c.value as { result?: number }).result;

describe("budget workbook read back", () => {
  it("has the sheets, formulas, stored totals and footnotes the budget needs", async () => {
    const wb = await readWorkbook();
    expect(wb.creator).toBe("Quelvar Suite");
    expect(wb.worksheets.map((w) => w.name)).toEqual([
      "Summary",
      "Salaries",
      "Accommodation",
      "Bus & Trucking",
      "Other Expenses",
      "Income",
      "Actual Expenses",
      "Cash Tracker",
    ]);
    const sum = wb.getWorksheet("Summary")!;
    expect(sum.getCell("A1").value).toBe("The Larks - Spring Run");
    expect(sum.getCell("A2").value).toBe("2025-03-30 - 2025-04-02 | Plan A");
    expect(resultOf(rowOf(sum, "Guaranteed Income").getCell(2))).toBe(5100);
    expect(rowOf(sum, "Merch Costs").getCell(2).value).toBe(550);
    expect(rowOf(sum, "Contingency (10%)").getCell(2).value).toBe(447.62);
    const total = rowOf(sum, "TOTAL EXPENSES");
    expect(formulaOf(total.getCell(2))).toMatch(/^SUM\(B\d+:B\d+\)$/);
    expect(resultOf(total.getCell(2))).toBe(4923.81);
    const g = rowOf(sum, "Guaranteed P/L");
    expect(formulaOf(g.getCell(3))).toBe(
      `-IF(B${g.number}>0,B${g.number}*15/100,0)`,
    );
    expect(resultOf(g.getCell(2))).toBe(176.19);
    expect(rowOf(sum, "Total Projected Income").getCell(2).numFmt).toBe(
      '"£"#,##0.00',
    );

    // A salary stays a live formula; a plus-VAT stay and a mileage line keep their stored totals.
    const sal = rowOf(wb.getWorksheet("Salaries")!, "Ann Lee");
    expect(formulaOf(sal.getCell(7))).toBe(
      `C${sal.number}*D${sal.number}+E${sal.number}*F${sal.number}`,
    );
    const stay = rowOf(
      wb.getWorksheet("Accommodation")!,
      "2025-03-30 - 2025-04-01",
    );
    expect([stay.getCell(6).value, stay.getCell(7).value]).toEqual([3, 648]);
    expect(
      rowOf(wb.getWorksheet("Bus & Trucking")!, "Mileage").getCell(6).value,
    ).toBe(68.19);
    const other = wb.getWorksheet("Other Expenses")!;
    expect(rowOf(other, "Merch Costs")).toBeTruthy();
    expect(formulaOf(rowOf(other, "T-shirts").getCell(5))).toMatch(
      /^C\d+\*D\d+$/,
    );

    const ex = wb.getWorksheet("Actual Expenses")!;
    const usd = rowOf(ex, "2025-03-31");
    expect(usd.getCell(8).value).toEqual({
      text: "Receipt",
      hyperlink: "https://h/signed/r1?token=x",
    });
    expect(rowOf(ex, "2025-03-30").getCell(7).value).toBe(12.34);
    expect(
      rowOf(
        ex,
        "Note: Receipt links expire 21 days from export. Re-export the budget to renew links.",
      ),
    ).toBeTruthy();
    const cash = wb.getWorksheet("Cash Tracker")!;
    expect(resultOf(rowOf(cash, "TOTAL GBP").getCell(4))).toBe(50);
    expect(resultOf(rowOf(cash, "TOTAL EUR").getCell(4))).toBe(80);
  });

  it("totals cash per currency without putting a stored currency into a formula", async () => {
    const input = fixtureInput();
    const evil = 'GBP",D1:D2)+HYPERLINK("https://evil.example","x';
    input.cashEntries = [
      {
        id: "k1",
        date: "2025-03-31",
        description: "=1+1",
        amount: 7,
        currency: evil,
      },
      {
        id: "k2",
        date: "2025-04-01",
        description: "Float",
        amount: 50,
        currency: "GBP",
      },
    ];
    const cash = (await readWorkbook(input)).getWorksheet("Cash Tracker")!;
    const totals: ExcelJS.Row[] = [];
    cash.eachRow((r) => {
      if (String(r.getCell(1).value).startsWith("TOTAL")) totals.push(r);
    });
    expect(totals.map((r) => r.getCell(3).value)).toEqual(
      expect.arrayContaining([evil, "GBP"]),
    );
    for (const r of totals) {
      const formula = formulaOf(r.getCell(4))!;
      expect(formula).toMatch(
        new RegExp(`^SUMIF\\(C\\d+:C\\d+,C${r.number},D\\d+:D\\d+\\)$`),
      );
    }
    expect(rowOf(cash, "2025-03-31").getCell(2).value).toBe("=1+1");
  });

  it("has only the five line sheets without incomes, expenses or cash", async () => {
    const input = fixtureInput();
    input.incomes = [];
    input.expenses = [];
    input.cashEntries = [];
    input.scenarioName = null;
    const wb = await readWorkbook(input);
    expect(wb.worksheets.map((w) => w.name)).toEqual([
      "Summary",
      "Salaries",
      "Accommodation",
      "Bus & Trucking",
      "Other Expenses",
    ]);
    expect(workbookName("Spring Run", null)).toBe("Spring Run - Budget.xlsx");
    expect(workbookName("Spring Run", "Plan A")).toBe(
      "Spring Run - Budget (Plan A).xlsx",
    );
  });
});

describe("document links", () => {
  it("signs stored files for 21 days, links outside addresses as stored and leaves failures out", async () => {
    const asked: [string, number][] = [];
    const links = await signDocumentLinks(
      [
        "stored/a.jpg",
        "https://elsewhere.example/r.pdf",
        "stored/broken.jpg",
        "stored/a.jpg",
        null,
        "",
      ],
      async (url, seconds) => {
        asked.push([url, seconds]);
        if (url.startsWith("https://"))
          throw new Error("Unrecognised file URL format");
        if (url.includes("broken")) throw new Error("Storage error: not found");
        return `${url}?token=t`;
      },
    );
    expect(Object.fromEntries(links)).toEqual({
      "stored/a.jpg": "stored/a.jpg?token=t",
      "https://elsewhere.example/r.pdf": "https://elsewhere.example/r.pdf",
    });
    expect(asked.every(([, s]) => s === 1_814_400)).toBe(true);
    expect(asked.filter(([u]) => u === "stored/a.jpg")).toHaveLength(1);
  });
});

describe("budget workbook for readers that do not recalculate", () => {
  it("gives every SUM its computed total and the income's rate as a number", async () => {
    const input = fixtureInput();
    input.incomes = [
      ...input.incomes!,
      {
        id: "i2",
        date: "2025-04-01",
        description: "Paris",
        currency: "EUR",
        amount: 3000,
        guaranteed_amount: 3000,
        exchange_rate_to_gbp: 0.85,
        guaranteed_net_gbp: 2295,
        amount_gbp: 2550,
      },
    ];
    const built = await buildBudgetWorkbook(prepareBudgetDoc(input), {
      links: LINKS,
    });
    const bytes = (await built.xlsx.writeBuffer()) as ArrayBuffer;
    // Every SUM of every sheet is written with a cached value...
    const zip = await JSZip.loadAsync(bytes);
    let sums = 0;
    for (const name of Object.keys(zip.files).filter((n) =>
      n.startsWith("xl/worksheets/sheet"),
    )) {
      const xml = await zip.files[name]!.async("string");
      for (const m of xml.matchAll(/<f>SUM\([^<]*\)<\/f>(<v>)?/g)) {
        sums++;
        expect(m[1], `${name}: ${m[0]}`).toBe("<v>");
      }
    }
    expect(sums).toBeGreaterThanOrEqual(22);
    // ...and the value is the total of what it sums (ExcelJS reads a cached 0 back as none).
    const wb = new ExcelJS.Workbook();
    await wb.xlsx.load(bytes);
    wb.eachSheet((ws) =>
      ws.eachRow((row) =>
        row.eachCell((cell) => {
          const m = /^SUM\(([A-Z])(\d+):\1(\d+)\)$/.exec(formulaOf(cell) ?? "");
          if (!m) return;
          let want = 0;
          for (let r = Number(m[2]); r <= Number(m[3]); r++)
            want += resultOf(ws.getCell(`${m[1]}${r}`)) ?? 0;
          expect(
            resultOf(cell) ?? 0,
            `${ws.name}!${cell.address} = ${formulaOf(cell)}`,
          ).toBeCloseTo(want, 2);
        }),
      ),
    );
    const inc = wb.getWorksheet("Income")!;
    const paris = rowOf(inc, "2025-04-01").getCell(7);
    expect([paris.value, paris.numFmt]).toEqual([0.85, "0.0000"]);
    expect(rowOf(inc, "2025-03-31").getCell(7).value).toBe("-");
  });
});
