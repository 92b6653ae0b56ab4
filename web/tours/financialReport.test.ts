// The report built for real and read back with pdftotext (poppler-utils).
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { describe, expect, it } from "vitest";
import { documentDigest, pdfBytes } from "../data/testing/documentBytes";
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

describe("tour financial report byte for byte", () => {
  // A deliberate change to the report updates its digest; the bytes of the last run are left
  // in <tmp>/quelvar-documents to compare with the ones before.
  const FULL: ReportInput = {
    tour: {
      id: "t",
      name: "Spring Run",
      artist_name: "The Larks",
      start_date: "2025-03-30",
      end_date: "2025-04-02",
      status: "confirmed",
      management_commission_percent: 15,
      expected_income_gbp: 9000,
    },
    lines: {
      salaries: [
        { id: "s1", crew_name: "Ann Lee", role: "TM", total_cost: 850 },
        { id: "s2", crew_name: "Bo", total_cost: 400, vat_amount: 80 },
      ],
      accommodations: [
        {
          id: "a1",
          date: "2025-03-30",
          location: "Leeds",
          hotel_name: "Premier Inn",
          rooms: 2,
          rate: 90,
          total_cost: 216,
          vat_amount: 36,
          vat_treatment: "plus_vat",
        },
      ],
      busExpenses: [
        {
          id: "b1",
          expense_type: "bus_day_rate",
          description: "Sleeper",
          date: "2025-03-31",
          total_cost: 1200,
          vat_amount: 200,
          vat_treatment: "inclusive",
        },
      ],
      budgetLineItems: [
        {
          id: "p1",
          category: "per_diems",
          description: "Per diems",
          quantity: 12,
          unit_cost: 30,
          total_cost: 360,
        },
        {
          id: "m1",
          category: "misc_expenses",
          description: "Strings",
          quantity: 4,
          unit_cost: 8.5,
          total_cost: 34,
          vat_amount: 5.67,
        },
        {
          id: "c1",
          category: "merch_costs",
          description: "T-shirts",
          quantity: 100,
          unit_cost: 5.5,
          total_cost: 550,
        },
      ],
    },
    incomes: [
      {
        date: "2025-03-31",
        description: "Leeds Brudenell",
        location: "Leeds",
        currency: "GBP",
        amount: 6000,
        amount_gbp: 6000,
        withholding_tax_rate: 5,
        net_income_gbp: 5700,
        notes: "Door deal",
      },
      {
        date: "2025-04-01",
        description: "Paris",
        city: "Paris",
        currency: "EUR",
        amount: 3000,
        amount_gbp: 2550,
      },
    ],
    expenses: [
      {
        date: "2025-03-31",
        category: "salaries",
        payment_method: "bank_transfer",
        description: "Pay Ann Lee",
        amount: 850,
      },
      {
        date: "2025-03-30",
        category: "misc_expenses",
        payment_method: "cash",
        description: "Strings and picks for the whole band",
        location: "Leeds city centre",
        amount: 40.5,
        notes: "Receipt lost",
      },
    ],
    customCategories: [{ key: "merch_costs", label: "Merch Costs" }],
    notes: [
      { line_item_type: "salary", line_item_id: "s1", note: "Lead" },
      { line_item_type: "budget_line_item", line_item_id: "p1", note: "Two" },
    ],
    today: new Date(2025, 3, 20),
  };

  it.each([
    [
      "full",
      FULL,
      "fffbb97f22f5ef063725cbf3449cd5c314ebea3df81d811ded3f015a70537f5b",
    ],
    [
      "empty",
      {
        ...FULL,
        lines: EMPTY,
        incomes: [],
        expenses: [],
        customCategories: [],
        notes: [],
      },
      "2e66cdb476a90eb28f863b0a506300f3a79872ef0916da0166b60a4bc1855bd0",
    ],
  ])("%s", (name, input, digest) => {
    expect(
      documentDigest(
        `tour-report-${name}.pdf`,
        pdfBytes(buildFinancialReport(input)),
      ),
    ).toBe(digest);
  });
});
