import { needsUnicodeFont } from "./pdfFont";
import { describe, expect, it, vi } from "vitest";

interface DrawnCell {
  raw: unknown;
  text: string[];
  styles: { halign: string };
}
interface DrawnTable {
  head: { cells: Record<number, DrawnCell> }[];
  body: { cells: Record<number, DrawnCell> }[];
}
// Every table the documents draw, as the table library laid it out (widths, wrapped lines).
const drawnTables = vi.hoisted(() => [] as DrawnTable[]);
vi.mock("jspdf-autotable", async (importOriginal) => {
  const real = await importOriginal<typeof import("jspdf-autotable")>();
  const autoTable: typeof real.autoTable = (doc, options) => {
    real.autoTable(doc, options);
    drawnTables.push(
      (doc as unknown as { lastAutoTable: DrawnTable }).lastAutoTable,
    );
  };
  return { ...real, autoTable };
});
import { calcSettlement, deductionProblem } from "./settlement";
import { isCsvFile, parseCsv } from "./csv";
import { csvField } from "../kit";
import {
  adjustmentChange,
  inventoryRows,
  reconcileFixes,
  restartedStock,
  sheetColumns,
  stockAfter,
  stockGivenBack,
  sheetItems,
  sheetRecords,
  storageVariant,
  type Row,
} from "./inventory";
import { matchItem, reviewRows, saleLinesOf } from "./sales";
import { inventoryCsv } from "./documents";
import { nightlySheet } from "./nightly";
import { pushLines } from "./push";
import { sellerPaymentExpense } from "./receipts";
import { tourSummary, tourSummaryPdf } from "./tourSummary";
import {
  fontSizeFor,
  priceText,
  pricelistRows,
  recommendedCurrency,
} from "./pricelist";

const sale = (
  unit_price: number,
  quantity: number,
  currency = "GBP",
  payment_method = "card",
) => ({
  unit_price,
  quantity,
  currency,
  payment_method,
});

describe("calcSettlement", () => {
  it("takes every deduction from the gross, per currency, to the penny", () => {
    const s = calcSettlement({
      sales: [sale(100, 1), sale(50, 1, "GBP", "cash")],
      concessions: [{ structure: "percentage", percentage: 10 }],
      cardProcessor: { name: "SumUp", percentage: 1.69 },
    });
    expect(s.processorLines).toEqual([
      {
        label: "SumUp (1.69% of GBP card sales)",
        amount: 1.69,
        currency: "GBP",
      },
    ]);
    expect(s.concessionDeductionsByCurrency).toEqual({ GBP: 15 });
    expect(s.netByCurrency).toEqual({ GBP: 133.31 });
  });

  it.each([
    [
      "percent per currency",
      {
        sales: [sale(200, 1), sale(100, 1, "EUR")],
        concessions: [{ structure: "percentage", percentage: 15 }],
      },
      { GBP: 170, EUR: 85 },
      ["Venue cut (15% of GBP gross)", "Venue cut (15% of EUR gross)"],
    ],
    [
      "flat in a currency without sales",
      {
        sales: [sale(100, 1)],
        concessions: [
          { structure: "flat", flat_amount: 150, flat_currency: "EUR" },
        ],
      },
      { GBP: 100, EUR: -150 },
      ["Venue cut (flat)"],
    ],
    [
      "per item across currencies",
      {
        sales: [sale(10, 4), sale(10, 3, "EUR")],
        concessions: [
          {
            structure: "per_item",
            per_item_amount: 2,
            per_item_currency: "GBP",
          },
        ],
      },
      { GBP: 26, EUR: 30 },
      ["Venue cut (per item × 7)"],
    ],
    [
      "zero or empty percentage gives no line",
      {
        sales: [sale(10, 1)],
        concessions: [
          { structure: "percentage", percentage: 0 },
          { structure: "percentage" },
        ],
      },
      { GBP: 10 },
      [],
    ],
  ])("%s", (_name, input, net, labels) => {
    const s = calcSettlement(input as never);
    expect(s.netByCurrency).toEqual(net);
    expect(s.concessionLines.map((l) => l.label)).toEqual(labels);
  });

  it("gives a seller both a flat and a commission line; other methods count as card; no drift", () => {
    const s = calcSettlement({
      sales: [
        sale(0.1, 3),
        sale(0.2, 1, undefined, "transfer"),
        { unit_price: 1000 - 0.3 - 0.2, quantity: 1 },
      ],
      fees: [
        {
          seller_name: "Sarah",
          flat_amount: 100,
          flat_currency: "GBP",
          percentage: 5,
        },
      ],
    });
    expect(s.grossByCurrency).toEqual({ GBP: 1000 });
    expect(s.cardGrossByCurrency).toEqual({ GBP: 1000 });
    expect(s.feeLines.map((l) => [l.label, l.amount])).toEqual([
      ["Sarah (flat)", 100],
      ["Sarah (5% of GBP gross)", 50],
    ]);
    expect(s.netByCurrency).toEqual({ GBP: 850 });
  });
});

describe("deductions that would raise the net", () => {
  it.each([
    ["a percentage of 0 to 100", { percentage: 100 }, null],
    ["an empty percentage", { percentage: null, flat_amount: 0 }, null],
    [
      "a percentage over 100",
      { percentage: 100.5 },
      "The percentage must be between 0 and 100.",
    ],
    [
      "a negative percentage",
      { percentage: -5 },
      "The percentage must be between 0 and 100.",
    ],
    [
      "a card fee over 100",
      { card_processor_fee_percentage: 120 },
      "The percentage must be between 0 and 100.",
    ],
    [
      "a negative flat amount",
      { flat_amount: -150 },
      "The amount cannot be negative.",
    ],
    [
      "a negative per-item amount",
      { per_item_amount: -2 },
      "The amount cannot be negative.",
    ],
  ])("%s", (_name, record, problem) => {
    expect(deductionProblem(record)).toBe(problem);
  });

  it("a negative venue cut or seller fee stored earlier takes nothing off and adds nothing", () => {
    const s = calcSettlement({
      sales: [sale(100, 2)],
      concessions: [
        { structure: "flat", flat_amount: -150, flat_currency: "GBP" },
        { structure: "per_item", per_item_amount: -1 },
      ],
      fees: [{ seller_name: "Sam", flat_amount: -20, percentage: -5 }],
    });
    expect(s.concessionLines).toEqual([]);
    expect(s.feeLines).toEqual([]);
    expect(s.netByCurrency).toEqual({ GBP: 200 });
  });
});

describe("CSV", () => {
  it("reads quotes, doubled quotes, CR/LF/CRLF and drops empty rows", () => {
    expect(parseCsv('a,"b,""c"""\r\n\n,\r1,2\n3,"x\ny"')).toEqual([
      ["a", 'b,"c"'],
      ["1", "2"],
      ["3", "x\ny"],
    ]);
  });

  it.each([
    ["=SUM(A1)", "'=SUM(A1)"],
    ["+1+1", "'+1+1"],
    // Digits and separators after "+" are a phone number and run nothing.
    ["+44 7700", "+44 7700"],
    ["-2", "'-2"],
    ["@cmd", "'@cmd"],
    ['=HYPERLINK("x")', `"'=HYPERLINK(""x"")"`],
    ["Tee, black", '"Tee, black"'],
    [-2, "-2"],
  ])("writes %j as %s", (value, out) => expect(csvField(value)).toBe(out));

  // A dropped file is taken when the picker would have offered it (".csv,text/csv").
  it.each([
    ["stock.csv", "text/csv", true],
    ["STOCK.CSV", "", true],
    ["export.csv", "application/vnd.ms-excel", true],
    ["sheet", "text/csv", true],
    [
      "stock.xlsx",
      "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
      false,
    ],
    ["night.pdf", "application/pdf", false],
    ["stock.csv.png", "image/png", false],
    ["notes.txt", "text/plain", false],
  ])("a dropped %s (%s) is read as a stock sheet: %s", (name, type, ok) =>
    expect(isCsvFile({ name, type })).toBe(ok),
  );

  it("maps a stock sheet's columns and groups rows by exact name", () => {
    const rows = parseCsv(
      "Product,Size,gbp,Qty\nTee,S,£25.00,10\nTee,M,25,12\ntee,,9,\n,X,1,1\n",
    );
    const cols = sheetColumns(rows[0]!);
    expect(cols).toEqual({ name: 0, variant: 1, stock: 3, prices: { GBP: 2 } });
    const items = sheetItems(rows.slice(1), cols);
    expect(items.map((i) => [i.name, i.variants])).toEqual([
      ["Tee", ["S", "M"]],
      ["tee", []],
    ]);
    expect(sheetRecords(items[0]!)).toEqual({
      prices: [
        { variant: "S", currency: "GBP", amount: 25 },
        { variant: "M", currency: "GBP", amount: 25 },
      ],
      stock: [
        { variant: "S", starting_quantity: 10, quantity_on_hand: 10 },
        { variant: "M", starting_quantity: 12, quantity_on_hand: 12 },
      ],
    });
  });
});

const tee: Row = { id: "tee", name: "Tee", variants: ["S", "M", "L"] };
const lp: Row = { id: "lp", name: "Vinyl LP", variants: [] };

describe("stock", () => {
  it("reconciles from starting figures and movements, leaving restocks out", () => {
    const stock: Row[] = [
      {
        id: "s1",
        item_id: "tee",
        variant: "S",
        starting_quantity: 30,
        quantity_on_hand: 20,
      },
      {
        id: "s2",
        item_id: "tee",
        variant: "M",
        starting_quantity: 10,
        quantity_on_hand: 7,
      },
      {
        id: "s3",
        item_id: "lp",
        variant: "",
        starting_quantity: 5,
        quantity_on_hand: 5,
      },
    ];
    const moves = [
      { item_id: "tee", variant: "s ", delta: -3, reason: "sale" },
      { item_id: "tee", variant: "S", delta: 20, reason: "restock" },
      { item_id: "tee", variant: "M", delta: -3, reason: "comp" },
      { item_id: "lp", variant: "Black", delta: -2, reason: "sale" },
    ];
    expect(
      reconcileFixes([tee, lp], stock, moves).map((f) => [
        f.name,
        f.variant,
        f.now,
        f.fixed,
        f.delta,
      ]),
    ).toEqual([
      ["Tee", "S", 20, 27, 7],
      ["Vinyl LP", "", 5, 3, -2],
    ]);
  });

  it("never proposes a figure below 0 from a log that took more than there was", () => {
    const stock: Row[] = [
      {
        id: "a",
        item_id: "lp",
        variant: "",
        starting_quantity: 2,
        quantity_on_hand: 1,
      },
      {
        id: "b",
        item_id: "tee",
        variant: "S",
        starting_quantity: 1,
        quantity_on_hand: 0,
      },
    ];
    const moves = [
      { item_id: "lp", variant: "", delta: -5, reason: "sale" },
      { item_id: "tee", variant: "S", delta: -2, reason: "damage" },
    ];
    expect(
      reconcileFixes([tee, lp], stock, moves).map((f) => [f.name, f.fixed]),
    ).toEqual([["Vinyl LP", 0]]);
  });

  it.each([
    [2, -3, 0],
    [2, -2, 0],
    [0, -1, 0],
    [5, 3, 8],
    [0, 4, 4],
    // A figure already below 0 is not lowered further, and a rise starts from it.
    [-1, -2, -1],
    [-1, 3, 2],
  ])("on hand %i moved by %i gives %i", (onHand, delta, out) =>
    expect(stockAfter(onHand, delta)).toBe(out),
  );

  it.each([
    [50, 42, 60, { starting_quantity: 60, quantity_on_hand: 52 }],
    [50, 42, 5, { starting_quantity: 5, quantity_on_hand: 0 }],
    [50, 42, 50, { starting_quantity: 50 }],
  ])("restarting %i (on hand %i) at %i", (start, onHand, next, out) =>
    expect(
      restartedStock(
        { starting_quantity: start, quantity_on_hand: onHand },
        next,
      ),
    ).toEqual(out),
  );

  it.each([
    // Start 10, sell 8: deleting the sale gives back all 8.
    [2, 8, 10, 10],
    // Start lowered to 5 under the 8 sold (on hand stopped at 0): back to 5, not 8.
    [0, 8, 5, 5],
    // On hand already above what the log accounts for is never lowered.
    [7, 2, 3, 7],
  ])(
    "on hand %i given back %i (log accounts for %i) gives %i",
    (onHand, back, accounted, out) =>
      expect(stockGivenBack(onHand, back, accounted)).toBe(out),
  );

  it.each([
    ["restock", "20", 1, 20],
    ["damage", "3", 1, -3],
    ["correction", "3", -1, -3],
    ["correction", "-4", 1, 4],
    ["loss", "", 1, 0],
  ] as const)("adjustment %s %s", (reason, q, sign, out) =>
    expect(adjustmentChange(reason, q, sign)).toBe(out),
  );

  it("stores a variant by the item's own spelling", () => {
    expect([
      storageVariant(tee, " l "),
      storageVariant(tee, "XL"),
      storageVariant(lp, "L"),
    ]).toEqual(["L", "", ""]);
  });

  it("exports inventory rows with variant overrides, missing stock as 0, formula-safe names", () => {
    const item = { id: "t", name: "=Tee", variants: ["S", "M"] };
    const rows = inventoryRows(
      [item],
      [
        { item_id: "t", variant: "", currency: "GBP", amount: 25 },
        { item_id: "t", variant: "M", currency: "GBP", amount: 27 },
      ],
      [
        {
          item_id: "t",
          variant: "S",
          quantity_on_hand: 10,
          starting_quantity: 12,
        },
      ],
      "GBP",
    );
    expect(inventoryCsv(rows, "GBP")).toBe(
      "Item Name,Variant,Current Stock,Starting Stock,Price (£ GBP)\r\n'=Tee,S,10,12,25.00\r\n'=Tee,M,0,0,27.00\r\n",
    );
  });
});

describe("sales upload", () => {
  const items: Row[] = [
    { id: "tt", name: "Tour Tee", variants: ["S", "L"] },
    { id: "tb", name: "Tote Bag", variants: [] },
    { id: "vl", name: "Vinyl LP Black Edition", variants: [] },
  ];
  it.each([
    ["TOUR TEE - BLACK L", "tt"],
    ["LP", null],
    ["", null],
  ])("matches %j", (line, id) =>
    expect(matchItem(line, items)?.id ?? null).toBe(id),
  );

  it("uses the substring rule and the first of equal scores", () => {
    expect(
      matchItem("Teenage Dream Poster", [{ id: "a", name: "Tee" }])?.id,
    ).toBe("a");
    expect(
      matchItem("tee", [
        { id: "a", name: "Tee" },
        { id: "b", name: "tee" },
      ])?.id,
    ).toBe("a");
  });

  it("folds equal lines and reads defaults", () => {
    const rows = reviewRows(
      [
        {
          item: "Tour Tee",
          variant: "l",
          quantity: 1,
          unit_price: 25,
          currency: "gbp",
        },
        {
          name: "tour tee",
          variant: "L",
          qty: 1,
          price: 25,
          currency: "GBP",
          payment_method: "card",
        },
        {
          item: "Tour Tee",
          variant: "L",
          quantity: 1,
          unit_price: 25,
          payment_method: "CASH",
        },
        { item: "Mystery", quantity: 0, unit_price: "x" },
      ],
      items,
    );
    expect(
      rows.map((r) => [
        r.matchItemId,
        r.variant,
        r.quantity,
        r.unit_price,
        r.currency,
        r.payment_method,
      ]),
    ).toEqual([
      ["tt", "L", 2, 25, "GBP", "card"],
      ["tt", "L", 1, 25, "GBP", "cash"],
      [null, "", 1, 0, "GBP", "card"],
    ]);
  });

  it.each([
    ['Sure! Here:\n[{"item":"Tee"}]\nThanks', 1, null],
    ['```json\n{"sales":[{"item":"a"},{"item":"b"}]}\n```', 2, null],
    ['{"lines":[{"item":"a"}]}', 0, "No sales were extracted from this file."],
    ["nope", 0, "Could not parse AI response as JSON. First 300 chars: nope"],
  ])("reads the answer %j", (text, n, error) => {
    if (error) expect(() => saleLinesOf(text)).toThrow(error);
    else expect(saleLinesOf(text)).toHaveLength(n);
  });
});

describe("nightly sheet and push", () => {
  const items: Row[] = [
    { id: "tee", name: "Tee", variants: ["M"] },
    { id: "cap", name: "Cap", variants: [] },
  ];
  const stock: Row[] = [
    {
      id: "s1",
      item_id: "tee",
      variant: "M",
      starting_quantity: 20,
      quantity_on_hand: 15,
    },
    {
      id: "s2",
      item_id: "cap",
      variant: "",
      starting_quantity: 10,
      quantity_on_hand: 9,
    },
  ];
  it("gives stock figures to the first row of a stock row and lists unsold items", () => {
    const sheet = nightlySheet({
      tourName: "T",
      artistName: "A",
      show: { date: "2031-05-02", venue_name: "Hall", attendance: 0 },
      items,
      stockRows: stock,
      sales: [
        {
          id: "a",
          item_id: "tee",
          variant: "m",
          quantity: 3,
          unit_price: 25,
          currency: "GBP",
          payment_method: "card",
        },
        {
          id: "b",
          item_id: "tee",
          variant: "M",
          quantity: 1,
          unit_price: 20,
          currency: "GBP",
          payment_method: "cash",
        },
      ],
      comps: [
        { id: "c", item_id: "tee", variant: "M", delta: -1, reason: "comp" },
        { id: "d", item_id: "cap", variant: "", delta: -1 },
      ],
      concessions: [],
      fees: [],
      cardProcessor: null,
    });
    expect(
      sheet.rows.map((r) => [
        r.name,
        r.variant,
        r.unitPrice,
        r.quantity,
        r.start,
        r.end,
        r.comped,
      ]),
    ).toEqual([
      ["Tee", "M", 20, 1, 20, 15, 1],
      ["Tee", "M", 25, 3, null, null, 0],
      ["Cap", "", null, 0, 10, 9, 1],
    ]);
    expect(sheet.totals).toEqual([
      { currency: "GBP", card: 75, cash: 20, units: 4 },
    ]);
    expect([sheet.sold, sheet.comped]).toEqual([4, 2]);
  });

  it("builds push lines: cash roll-up, card income, deductions; a seller paid by receipt starts unticked", () => {
    const lines = pushLines({
      sales: [sale(300, 1), sale(200, 1, "GBP", "cash")],
      concessions: [{ structure: "percentage", percentage: 10 }],
      fees: [{ seller_name: "Sarah", flat_amount: 100 }],
      cardProcessor: null,
      receipts: [{ receipt_type: "seller_payment", recipient_name: "sarah " }],
    });
    expect(
      lines.map((l) => [l.key, l.amount, l.ticked, l.lineName, l.payment]),
    ).toEqual([
      ["cash_GBP", 200, true, "", "cash"],
      ["inc_card_GBP", 300, true, "", "cash"],
      ["inc_cash_GBP", 200, false, "", "cash"],
      [
        "exp_conc_Venue cut (10% of GBP gross)_GBP",
        50,
        true,
        "Venue concessions",
        "deducted",
      ],
      ["exp_fee_Sarah (flat)_GBP", 100, false, "Merch seller fees", "cash"],
    ]);
  });
});

describe("seller payment expense", () => {
  const show = { date: "2031-05-02", venue_name: "Paradiso" };
  it("books the GBP figure at the show day's rate in the spent currency", async () => {
    const asked: unknown[] = [];
    const e = await sellerPaymentExpense(
      { id: "r1", amount: 120, currency: "EUR", recipient_name: " Sarah " },
      "tour",
      show,
      "2031-06-01",
      async (...args) => {
        asked.push(args);
        return { rate: 0.85, dateUsed: "2031-05-02", source: "frankfurter" };
      },
    );
    expect(asked).toEqual([["EUR", "GBP", "2031-05-02"]]);
    expect(e).toMatchObject({
      amount: 102,
      currency: "EUR",
      exchange_rate_to_gbp: 0.85,
      category: "salaries",
      description: "Merch seller cash — Sarah · Paradiso",
      expense_date: "2031-05-02",
      notes: "From Merch cash receipt (id: r1)",
    });
  });

  it("refuses to book at 1:1 when the rate cannot be had", async () => {
    await expect(
      sellerPaymentExpense(
        { id: "r", amount: 120, currency: "EUR" },
        "tour",
        show,
        "x",
        () =>
          Promise.reject(
            new Error("Could not fetch EUR→GBP rate for 2031-05-02"),
          ),
      ),
    ).rejects.toThrow("Could not fetch EUR→GBP rate");
  });
});

describe("tour summary", () => {
  it("counts units per show and item, leaves travel days out and keeps unknown sales", () => {
    const s = tourSummary({
      items: [tee],
      stockRows: [
        { id: "s", item_id: "tee", variant: "", starting_quantity: 40 },
      ],
      dates: [
        { id: "d2", date: "2031-05-03" },
        { id: "t", date: "2031-05-02", day_type: "travel_day" },
        { id: "d1", date: "2031-05-01" },
      ],
      sales: [
        {
          id: "a",
          tour_date_id: "d1",
          item_id: "tee",
          variant: "s",
          quantity: 2,
          unit_price: 25,
          payment_method: "cash",
        },
        {
          id: "b",
          tour_date_id: "d2",
          item_id: "tee",
          variant: "S",
          quantity: 1,
          unit_price: 25,
          currency: "EUR",
        },
        {
          id: "c",
          tour_date_id: "d2",
          item_id: "gone",
          item_name_raw: "Old Cap",
          quantity: 4,
          unit_price: 10,
        },
      ],
      concessions: [],
      fees: [],
      cardProcessor: null,
    });
    expect(s.shows.map((d) => d.id)).toEqual(["d1", "d2"]);
    expect(
      s.rows.map((r) => [
        r.name,
        r.variant,
        r.start,
        r.perShow.get("d1") ?? 0,
        r.perShow.get("d2") ?? 0,
        r.total,
      ]),
    ).toEqual([
      ["Old Cap", "", null, 0, 4, 4],
      ["Tee", "L", 40, 0, 0, 0],
      ["Tee", "M", 40, 0, 0, 0],
      ["Tee", "S", 40, 2, 1, 3],
    ]);
    expect(s.totals).toEqual([
      { currency: "GBP", gross: 90, card: 40, cash: 50 },
      { currency: "EUR", gross: 25, card: 25, cash: 0 },
    ]);
    expect(s.units).toBe(7);
  });

  it("prints every heading on one line and each figure under its heading", async () => {
    const s = tourSummary({
      items: [tee],
      stockRows: [],
      dates: [{ id: "d1", date: "2031-05-01", venue_name: "Paradiso" }],
      sales: [
        {
          id: "a",
          tour_date_id: "d1",
          item_id: "tee",
          variant: "S",
          quantity: 12,
          unit_price: 25,
        },
      ],
      concessions: [],
      fees: [],
      cardProcessor: null,
    });
    drawnTables.length = 0;
    await tourSummaryPdf(s, { tourName: "Spring", artistName: "Larks" });
    const [units] = drawnTables;
    const [head] = units.head;
    expect(head.cells[1].text).toEqual(["Variant"]);
    for (const row of units.body)
      for (const col of [2, 3, 4])
        expect(
          [row.cells[col].styles.halign, String(row.cells[col].raw)],
          `column ${col}`,
        ).toEqual([head.cells[col].styles.halign, String(row.cells[col].raw)]);
    expect(units.body[0].cells[3].raw).toBe("0");
    expect(units.body.at(-1)!.cells[3].raw).toBe("12");
  });
});

describe("pricelist", () => {
  const prices: Row[] = [
    { id: "1", item_id: "tee", variant: "", currency: "GBP", amount: 25 },
    { id: "2", item_id: "tee", variant: "XL", currency: "GBP", amount: 28 },
    { id: "3", item_id: "lp", variant: "Black", currency: "GBP", amount: 22 },
    { id: "4", item_id: "lp", variant: "Red", currency: "GBP", amount: 20 },
    { id: "5", item_id: "cap", variant: "", currency: "GBP", amount: 25 },
  ];
  it.each([
    ["tee", "GBP", "£ 25.00+"],
    ["lp", "GBP", "from £ 20.00"],
    ["tee", "EUR", "—"],
  ])("prices %s in %s as %s", (id, cur, text) =>
    expect(priceText(id, prices, cur)).toBe(text),
  );

  it("merges equal names and prices, and recommends by the next show's country", () => {
    const items: Row[] = [tee, lp, { id: "cap", name: "Cap" }];
    const rows = pricelistRows(
      items,
      { tee: "Merch", cap: "merch ", lp: "" },
      new Set(["tee", "cap", "lp"]),
      prices,
      "GBP",
    );
    expect(rows).toEqual([
      { name: "Merch", price: "£ 25.00+" },
      { name: "Vinyl LP", price: "from £ 20.00" },
    ]);
    const dates: Row[] = [
      { id: "a", date: "2031-01-01", country: "UK" },
      { id: "b", date: "2031-06-01", country: "DE" },
      { id: "c", date: "2031-07-01", country: "Deutschland" },
    ];
    expect(recommendedCurrency(dates, "2031-05-01")).toBe("EUR");
    expect(recommendedCurrency(dates, "2031-06-15")).toBe("GBP");
  });

  it("fits thirty rows at the largest size that fits", () => {
    expect(fontSizeFor("auto", 30, 700)).toBe(11);
    expect(fontSizeFor("auto", 30, 680)).toBe(10);
    expect(fontSizeFor("auto", 300, 600)).toBe(8);
    expect(fontSizeFor(16, 300, 600)).toBe(16);
    // Two names wrapping onto a second line cost a step at the edge.
    expect(fontSizeFor("auto", 30, 700, () => 2)).toBe(10);
  });
});

describe("fonts of the merchandise PDFs", () => {
  it.each([
    ["Tour Tee £ 25.00 € — “Café Zürich” • Œuvre™", false],
    ["Футболка", true],
    ["Ωmega hoodie", true],
    ["Tee − 2", true],
  ])("%s needs the Unicode font: %s", (text, want) => {
    expect(needsUnicodeFont(text)).toBe(want);
  });
});
