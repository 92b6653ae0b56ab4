import { receiptGroups, sumsPerCurrency } from "./receiptGroups";
import {
  applyExtraction,
  newTourExpenseForm,
  rateFromAnswer,
  tourExpenseFormFrom,
  tourExpenseRecord,
} from "./tourExpenseForm";
import { describe, expect, it } from "vitest";
import {
  canConfirmSplit,
  allocationTabs,
  remainingToAllocate,
} from "./allocation";
import {
  cashOnHand,
  dashboardExpenseRecord,
  spentMoney,
  type ManualExpenseData,
} from "./expenseMoney";
import {
  computeManualSave,
  dialogStateFrom,
  rateMissingMessage,
  type RateSources,
} from "./manualSave";
import {
  parseModelText,
  readAiAnswer,
  receiptFields,
  receiptPrompt,
  scaledSize,
} from "./receiptReading";
import {
  CSV_HEADER,
  csvDoneMessage,
  expenseLogRow,
  financialCsv,
  pdfPayment,
  zipEntryName,
} from "./reports";
import {
  EXPENSE_CURRENCIES,
  CASH_CURRENCIES,
  currencyLabel,
} from "./currencies";

describe("spent money: one reader of both conventions", () => {
  it.each([
    [
      "GBP convention, EUR spent",
      {
        amount: 102,
        currency: "GBP",
        exchange_rate_to_gbp: 0.85,
        original_amount: 120,
        original_currency: "EUR",
      },
      { amount: 120, currency: "EUR", foreign: true },
    ],
    [
      "spent-currency convention in USD keeps USD (never invents EUR)",
      { amount: 79, currency: "USD", exchange_rate_to_gbp: 0.79 },
      { amount: 100, currency: "USD", foreign: true },
    ],
    [
      "GBP at rate 1",
      { amount: 12.5, currency: "GBP", exchange_rate_to_gbp: 1 },
      { amount: 12.5, currency: "GBP", foreign: false },
    ],
    [
      "no currency at all counts as GBP",
      { amount: 3 },
      { amount: 3, currency: "GBP", foreign: false },
    ],
    [
      "a foreign currency without a usable rate is not converted",
      { amount: 50, currency: "NOK", exchange_rate_to_gbp: 0 },
      { amount: 50, currency: "GBP", foreign: false },
    ],
  ])("%s", (_, expense, expected) => {
    expect(spentMoney(expense)).toEqual(expected);
  });
});

describe("cash on hand per currency", () => {
  it("adds entries and subtracts cash expenses in the currency they were spent in", () => {
    const tour = { budget_currency: "EUR", starting_cash: 500 };
    const entries = [
      { amount: 200, currency: "EUR" },
      { amount: 100, currency: "GBP" },
    ];
    const expenses = [
      {
        payment_method: "cash",
        amount: 42.5,
        currency: "GBP",
        original_amount: 50,
        original_currency: "EUR",
      },
      { payment_method: "credit_card", amount: 999, currency: "GBP" },
      // spent-currency convention: 79 GBP of a 100 USD purchase leaves the USD float as 100 USD
      {
        payment_method: "cash",
        amount: 79,
        currency: "USD",
        exchange_rate_to_gbp: 0.79,
      },
    ];
    expect(cashOnHand(tour, entries, expenses)).toEqual([
      { currency: "EUR", balance: 650 },
      { currency: "GBP", balance: 100 },
      { currency: "USD", balance: -100 },
    ]);
  });

  it("hides balances within a tenth of a penny of 0", () => {
    expect(
      cashOnHand(
        { starting_cash: 0.0004 },
        [
          { amount: 0.1, currency: "EUR" },
          { amount: -0.1, currency: "EUR" },
        ],
        [],
      ),
    ).toEqual([]);
  });
});

const sources = (rate: number | Error, answer: string | null = null) => {
  const asked: string[] = [];
  const s: RateSources = {
    latestRate: async () => {
      if (rate instanceof Error) throw rate;
      return rate;
    },
    askRate: async (c) => {
      asked.push(c);
      return answer;
    },
  };
  return { s, asked };
};

const state = (patch: Record<string, unknown>) => ({
  ...dialogStateFrom(null, "2031-05-01"),
  description: "Coffee",
  ...patch,
});

describe("saving the manual dialog", () => {
  it("converts net + VAT at the latest rate; a typed bank figure replaces the amount but not the rate", async () => {
    const cases: [Record<string, unknown>, number, number][] = [
      [{ currency: "EUR", amount_net: "100", vat_amount: "20" }, 102, 0.85],
      [
        {
          currency: "EUR",
          amount_net: "100",
          vat_amount: "20",
          actual_amount_gbp: "101.50",
        },
        101.5,
        0.85,
      ],
      [{ currency: "GBP", amount_net: "10.10", vat_amount: "2.02" }, 12.12, 1],
    ];
    for (const [patch, amount, rate] of cases) {
      const out = await computeManualSave(state(patch), null, sources(0.85).s);
      expect(
        out.ok && [out.data.amount, out.data.exchange_rate_to_gbp],
      ).toEqual([amount, rate]);
    }
  });

  it("never saves a foreign amount at 1:1 when no rate can be had", async () => {
    const offline = new Error("offline");
    // Prompt cancelled: nothing to save, the user is told.
    const cancelled = sources(offline, null);
    const out = await computeManualSave(
      state({ currency: "USD", amount_net: "50" }),
      null,
      cancelled.s,
    );
    expect(out).toEqual({ ok: false, message: rateMissingMessage("USD") });
    expect(cancelled.asked).toEqual(["USD"]);
    // A rate of 0 from the service is no rate either; a typed rate is used.
    const typed = await computeManualSave(
      state({ currency: "USD", amount_net: "50" }),
      null,
      sources(0, "0.8").s,
    );
    expect(typed.ok && typed.data.amount).toBe(40);
    // With the bank figure given, the rate is derived from it and nobody is asked.
    const bank = sources(offline, null);
    const derived = await computeManualSave(
      state({ currency: "USD", amount_net: "50", actual_amount_gbp: "39" }),
      null,
      bank.s,
    );
    expect(
      derived.ok && [derived.data.amount, derived.data.exchange_rate_to_gbp],
    ).toEqual([39, 0.78]);
    expect(bank.asked).toEqual([]);
  });

  it("editing keeps the stored rate and GBP amount unless money or currency changed", async () => {
    const stored = {
      id: "e1",
      amount: 101.5,
      currency: "GBP",
      exchange_rate_to_gbp: 0.85,
      original_amount: 120,
      original_currency: "EUR",
      description: "Dinner",
    };
    const opened = dialogStateFrom(stored, "2031-05-01");
    expect([opened.amount_net, opened.currency]).toEqual(["120", "EUR"]);
    const renamed = await computeManualSave(
      { ...opened, description: "Crew dinner" },
      stored,
      sources(0.9).s,
    );
    expect(
      renamed.ok && [renamed.data.amount, renamed.data.exchange_rate_to_gbp],
    ).toEqual([101.5, 0.85]);
    const moneyChanged = await computeManualSave(
      { ...opened, amount_net: "130" },
      stored,
      sources(0.9).s,
    );
    expect(
      moneyChanged.ok && [
        moneyChanged.data.amount,
        moneyChanged.data.exchange_rate_to_gbp,
      ],
    ).toEqual([117, 0.9]);
    const currencyChanged = await computeManualSave(
      { ...opened, currency: "CHF" },
      stored,
      sources(0.9).s,
    );
    expect(currencyChanged.ok && currencyChanged.data.amount).toBe(108);
  });
});

describe("the dashboard's expense record (GBP convention)", () => {
  const base: ManualExpenseData = {
    date: "2031-05-01",
    name: "Cafe",
    category: "per_diems",
    payment_method: "cash",
    custom_payment_method: null,
    amount_net: 100,
    vat_amount: 20,
    currency: "EUR",
    description: "",
    receipt_url: "",
    amount: 102,
    exchange_rate_to_gbp: 0.85,
    actual_amount_gbp: null,
  };
  it.each([
    [
      "net + VAT",
      base,
      { original_amount: 120, original_currency: "EUR", amount: 102 },
    ],
    [
      "empty net and VAT: amount ÷ rate",
      { ...base, amount_net: 0, vat_amount: 0, amount: 85 },
      { original_amount: 100, original_currency: "EUR", amount: 85 },
    ],
    [
      "GBP has no original fields",
      { ...base, currency: "GBP", amount: 120, exchange_rate_to_gbp: 1 },
      { original_amount: null, original_currency: null, amount: 120 },
    ],
  ])("%s", (_, data, expected) => {
    const r = dashboardExpenseRecord(data, "t1");
    expect(r).toMatchObject({
      ...expected,
      currency: "GBP",
      tour_id: "t1",
      description: "Cafe",
      vendor: "Cafe",
      receipt_url: null,
    });
  });
});

describe("allocation", () => {
  it("counts earlier allocations and compares Remaining to the penny", () => {
    const table: [number, number[], number[], number, boolean][] = [
      [100, [], [60, 40], 0, true],
      [100, [], [60], 40, false],
      [100, [], [70, 40], -10, false],
      [100, [60], [40], 0, true],
      [100, [60], [60, 40], -60, false],
      [0.3, [], [0.1, 0.2], 0, true],
    ];
    for (const [amount, earlier, pending, remaining, ok] of table) {
      const r = remainingToAllocate(
        amount,
        earlier.map((a) => ({ allocated_amount: a })),
        pending.map((p) => ({ amount: p })),
      );
      expect(r).toBe(remaining);
      expect(canConfirmSplit(r, pending)).toBe(ok);
    }
  });

  it("offers a scenario's lines in tabs; no-scenario lines only in the default; no salaries BudgetLineItems", () => {
    const lines = {
      salaries: [{ id: "s1", scenario_id: "a" }],
      accommodations: [{ id: "h1" }],
      budgetLineItems: [
        { id: "b1", category: "per_diems", scenario_id: "a" },
        { id: "b2", category: "salaries", scenario_id: "a" },
        { id: "b3", category: "merch", scenario_id: "b" },
      ],
      busExpenses: [],
    };
    const custom = [{ key: "merch", name: "Merch" }];
    const tabsOf = (s: string) =>
      allocationTabs(lines, s, "a", custom).map((t) => [
        t.label,
        t.lines.map((l) => l.id),
      ]);
    expect(tabsOf("a")).toEqual([
      ["Salaries", ["s1"]],
      ["Accommodation", ["h1"]],
      ["Per Diems", ["b1"]],
    ]);
    expect(tabsOf("b")).toEqual([["Merch", ["b3"]]]);
  });
});

describe("receipt reading", () => {
  it("maps answers: cash only from 'cash', VAT 0 when missing, net from amount", () => {
    expect(receiptFields(null)).toEqual({
      payment_method: "credit_card",
      vat_amount: "0",
    });
    expect(
      receiptFields({
        payment_method: "card",
        amount: 12,
        currency: "czk",
        merchant_name: "Kavárna",
      }),
    ).toEqual({
      payment_method: "credit_card",
      vat_amount: "0",
      amount_net: "12",
      currency: "CZK",
      name: "Kavárna",
    });
    expect(
      receiptFields({
        payment_method: "cash",
        net_amount: 100,
        amount: 120,
        vat_amount: 20,
      }),
    ).toMatchObject({
      payment_method: "cash",
      amount_net: "100",
      vat_amount: "20",
    });
  });

  it("reads fenced JSON from the answer text or the gateway's response field", () => {
    expect(parseModelText('```json\n{"date":"2031-01-02"}\n```')).toEqual({
      date: "2031-01-02",
    });
    expect(readAiAnswer({ response: '{"currency":"EUR"}' })).toEqual({
      currency: "EUR",
    });
    expect(readAiAnswer({ text: "not json" })).toBeNull();
    expect(readAiAnswer({ error: "boom" })).toBeNull();
    expect(readAiAnswer({ currency: "NOK" })).toEqual({ currency: "NOK" });
  });

  it("scales photos to 1500 px on the longer side and keeps smaller ones", () => {
    expect(scaledSize(4000, 3000)).toEqual({ width: 1500, height: 1125 });
    expect(scaledSize(1200, 800)).toEqual({ width: 1200, height: 800 });
  });

  it("sends the long or the short currency line", () => {
    const long = receiptPrompt("long").split("\n");
    const short = receiptPrompt("short").split("\n");
    expect(long).toHaveLength(20);
    expect(long[10]).toContain("Czech Republic = CZK");
    expect(short[10]).not.toContain("Czech Republic");
    expect(long.filter((l, i) => l !== short[i])).toHaveLength(1);
  });
});

describe("exports", () => {
  it("writes the CSV newest first with quoted descriptions and the GBP amounts of expenses", () => {
    const { text, rows } = financialCsv(
      [
        {
          date: "2031-05-02",
          description: "Merch",
          amount: 50,
          currency: "EUR",
        },
      ],
      [
        {
          id: "e1",
          expense_date: "2031-05-03",
          category: "per_diems",
          description: 'Fish, "chips"',
          amount: 102,
          currency: "GBP",
          payment_method: "cash",
        },
        {
          id: "e2",
          date: "2031-05-01",
          category: "misc_expenses",
          description: "Tape",
          amount: 79,
          currency: "USD",
          exchange_rate_to_gbp: 0.79,
          payment_method: "credit_card",
        },
      ],
      new Map([["e1", "https://signed/e1"]]),
    );
    expect(rows).toBe(3);
    expect(text.split("\n")).toEqual([
      "Type,Date,Category,Description,Amount,Currency,Payment Method,Receipt URL",
      'Expense,2031-05-03,per_diems,"Fish, ""chips""",-102,GBP,cash,https://signed/e1',
      'Cash Income,2031-05-02,Income,"Merch",50,EUR,Cash,',
      'Expense,2031-05-01,misc_expenses,"Tape",-79,GBP,credit_card,',
    ]);
    expect(csvDoneMessage(1)).toBe(
      "CSV downloaded — 1 row. Receipt links valid 21 days.",
    );
  });

  it("keeps stored text in its own column and never as a formula", () => {
    const { text } = financialCsv(
      [
        {
          date: "=1+1",
          description: '=HYPERLINK("https://evil.example","x")',
          amount: 5,
          currency: 'GBP",=2+2',
        },
      ],
      [
        {
          id: "e1",
          expense_date: "2031-05-03",
          category: "a,b",
          description: "\t=cmd|' /C calc'!A0",
          amount: 1,
          payment_method: "@SUM(1)\r\nExpense",
        },
      ],
      new Map(),
    );
    expect(text.split("\n")).toEqual([
      CSV_HEADER,
      `Cash Income,'=1+1,Income,"'=HYPERLINK(""https://evil.example"",""x"")",5,"GBP"",=2+2",Cash,`,
      `Expense,2031-05-03,"a,b","'\t=cmd|' /C calc'!A0",-1,GBP,"'@SUM(1)\r`,
      `Expense",`,
    ]);
  });

  it.each([
    [
      "dashboard: 120 EUR kept as original, £102 in amount",
      {
        currency: "GBP",
        amount: 102,
        original_amount: 120,
        original_currency: "EUR",
        exchange_rate_to_gbp: 0.85,
      },
      "£102.00",
    ],
    [
      "budget page: spent in EUR, £42.50 in amount",
      { currency: "EUR", amount: 42.5, exchange_rate_to_gbp: 0.85 },
      "£42.50",
    ],
    [
      "USD with neither currency field",
      { amount: 79, exchange_rate_to_gbp: 0.79 },
      "£79.00",
    ],
    ["plain pounds", { currency: "GBP", amount: 5 }, "£5.00"],
    ["thousands grouped", { currency: "GBP", amount: 1234.5 }, "£1,234.50"],
    ["a refund", { currency: "GBP", amount: -1234567.891 }, "-£1,234,567.89"],
  ])(
    "prints the PDF expense log's pounds as GBP (%s)",
    (_name, money, amount) => {
      const row = expenseLogRow(
        {
          expense_date: "2031-05-02",
          category: "production_expenses",
          description: "Strings",
          payment_method: "cash",
          ...money,
        },
        null,
      );
      expect(row).toEqual([
        "2031-05-02",
        "production expenses",
        "Strings",
        "Cash",
        amount,
        "GBP",
        "-",
      ]);
    },
  );

  it("names zip entries and PDF payments", () => {
    expect(
      zipEntryName({
        expense_date: "2031-05-03",
        vendor: "Café Zürich / 2",
        receipt_url: "https://x/a/b.JPG?token=1",
      }),
    ).toBe("2031-05-03_Caf_Z_rich_2.jpg");
    expect(
      zipEntryName({ date: "2031-05-01", receipt_url: "https://x/noext" }),
    ).toBe("2031-05-01_receipt.pdf");
    expect(
      [
        { payment_method: "debit_card" },
        { payment_method: "cash" },
        { payment_method: "other", custom_payment_method: "Venmo" },
        { payment_method: "other" },
      ].map(pdfPayment),
    ).toEqual(["Card", "Cash", "Venmo", "Other"]);
  });
});

describe("currency lists", () => {
  it("has 155 expense currencies by code and 37 cash currencies", () => {
    const codes = EXPENSE_CURRENCIES.map((c) => c.code);
    expect(codes).toHaveLength(155);
    expect([...codes].sort()).toEqual(codes);
    expect(
      currencyLabel(EXPENSE_CURRENCIES.find((c) => c.code === "GBP")!),
    ).toBe("GBP (£) - British Pound");
    expect(CASH_CURRENCIES).toHaveLength(37);
  });
});

describe("tour-detail form and receipt groups", () => {
  it("saves net + applied VAT at the AI's rate in the spent currency", () => {
    const form = {
      ...newTourExpenseForm("2031-01-01"),
      currency: "EUR",
      amount_net: "100",
      vat_amount: "20",
      description: "Hire",
    };
    expect(tourExpenseRecord(form, "t", 0.85, null)).toMatchObject({
      amount: 102,
      currency: "EUR",
      exchange_rate_to_gbp: 0.85,
      amount_net: 100,
      vat_amount: 20,
    });
    // Edited without VAT, a new receipt reads VAT 12: the flag stays cleared, so VAT is left out.
    const edited = tourExpenseFormFrom({
      amount_net: 50,
      vat_amount: 0,
      currency: "GBP",
      date: "2031-01-02",
    });
    const read = applyExtraction(edited, {
      status: "success",
      output: { vat_amount: 12, location: "" },
    });
    expect([read.vat_amount, read.apply_vat, read.date]).toEqual([
      "12",
      false,
      "2031-01-02",
    ]);
    expect(tourExpenseRecord(read, "t", 1, null)).toMatchObject({
      amount: 50,
      vat_amount: 0,
    });
    expect(
      applyExtraction(edited, { status: "error", output: { vat_amount: 9 } }),
    ).toBe(edited);
  });

  it("reads the rate answer only as a number above 0", () => {
    expect([
      rateFromAnswer({ response: "0.85" }),
      rateFromAnswer({ response: "about 1.17 GBP" }),
      rateFromAnswer({ response: "unknown" }),
      rateFromAnswer({ response: "0" }),
    ]).toEqual([0.85, 1.17, null, null]);
  });

  it("groups receipts by category and sums them per spent currency", () => {
    const r = (id: string, extra: Record<string, unknown>) => ({
      id,
      category: "per_diems",
      receipt_url: "u",
      ...extra,
    });
    const groups = receiptGroups([
      r("1", { amount: 8.5, currency: "EUR", exchange_rate_to_gbp: 0.85 }),
      r("2", { amount: 5, currency: "GBP" }),
      r("3", {
        amount: 0.2,
        currency: "GBP",
        original_amount: 2.5,
        original_currency: "NOK",
      }),
      { id: "4", category: "salaries", amount: 3, receipt_url: "v" },
      { id: "5", category: "per_diems", amount: 99 },
    ]);
    expect(groups.map((g) => [g.label, g.receipts.length])).toEqual([
      ["Salaries", 1],
      ["Per Diems", 3],
    ]);
    expect(sumsPerCurrency(groups[1]!.receipts)).toEqual([
      "€ 10.00",
      "£ 5.00",
      "NOK 2.50",
    ]);
  });
});
