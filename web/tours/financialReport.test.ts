// The report built for real and read back with pdftotext (poppler-utils).
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { describe, expect, it } from "vitest";
import { buildFinancialReport, type ReportInput } from "./financialReport";

const EMPTY = {
  salaries: [],
  accommodations: [],
  budgetLineItems: [],
  busExpenses: [],
};

function pages(input: ReportInput): string[] {
  const file = path.join(
    fs.mkdtempSync(path.join(os.tmpdir(), "qvs-report-")),
    "r.pdf",
  );
  fs.writeFileSync(
    file,
    Buffer.from(buildFinancialReport(input).output("arraybuffer")),
  );
  try {
    return execFileSync("pdftotext", ["-layout", file, "-"], {
      encoding: "utf8",
    })
      .split("\f")
      .slice(0, -1);
  } finally {
    fs.rmSync(path.dirname(file), { recursive: true, force: true });
  }
}

describe("tour financial report", () => {
  it("a tour without records still has every page, numbered without the cover", () => {
    const text = pages({
      tour: {
        id: "t",
        name: "Quiet Tour",
        artist_name: "Band",
        start_date: "2026-06-01",
      },
      lines: EMPTY,
      incomes: [],
      expenses: [],
      customCategories: [],
      notes: [],
      today: new Date(2026, 5, 20),
    });
    // The cover and seven sections (the eighth section is not defined anywhere, so none is made).
    expect(text).toHaveLength(8);
    expect(text[0]).toMatch(/Tour Financial Report/);
    expect(text[0]).toMatch(/Period: 1 Jun 2026 – TBD/);
    expect(text[0]).not.toMatch(/Page \d/);
    const titles = [
      "Executive Summary",
      "Budget vs Actual Analysis",
      "Detailed Budget Breakdown",
      "Income Detail",
      "Expense Detail",
      "Budget Summary",
      "VAT Breakdown",
    ];
    titles.forEach((t, i) => expect(text[i + 1]).toMatch(t));
    text.slice(1).forEach((p, i) => expect(p).toMatch(`Page ${i + 1} of 7`));
    expect(text[1]).toMatch(/NET PROFIT\s+£0\.00/);
    expect(text[4]).toMatch(/No income records found/);
    expect(text[5]).toMatch(/No expense records found/);
    expect(text[7]).toMatch(/No VAT items recorded/);
  });

  it.each([
    [8500, "Over by £500.00", true],
    [8000, "Under by £0.00", true],
    [12000, "Over by £4,000.00", false],
  ])(
    "spending %s against 8,000: %s; commission row only on a profit",
    (spent, variance, commissionRow) => {
      const text = pages({
        tour: { id: "t", name: "Run", management_commission_percent: 20 },
        lines: {
          ...EMPTY,
          salaries: [
            { id: "s1", crew_name: "Sam", role: "", total_cost: 8000 },
          ],
        },
        incomes: [
          { net_income_gbp: commissionRow ? 10000 : 7000, amount_gbp: 10000 },
        ],
        expenses: [
          { category: "salaries", description: "Pay Sam June", amount: spent },
        ],
        customCategories: [],
        notes: [
          { line_item_type: "salary", line_item_id: "s1", note: "Lead tech" },
        ],
      }).join("\n");
      expect(text).toMatch(variance);
      expect(/Management Commission \(20%\)/.test(text)).toBe(commissionRow);
      // The salaries expense naming Sam counts as his line's actual.
      expect(text).toMatch(
        new RegExp(
          `Sam\\s+—\\s+8,000\\.00\\s+${spent.toLocaleString("en-GB")}\\.00`,
        ),
      );
      expect(text).toMatch(/Lead tech/);
    },
  );
});
