import { describe, expect, it } from "vitest";
import {
  flipReimbursement,
  payerRemainder,
  payerRowsOf,
  payerSplitToSave,
  reimbursementItems,
} from "../money";

const row = (payer: string, amount: number | string, extra = {}) => ({
  payer,
  funding_source_id: "",
  amount,
  paid_upfront_by: "",
  paid_upfront_by_name: "",
  ...extra,
});

describe("saving a payer split", () => {
  it.each([
    ["no rows", [], null],
    ["only zero rows", [row("funding", 0)], null],
    ["band rows covering the total", [row("band", 60), row("band", 40)], null],
    [
      "band rows short of the total are kept",
      [row("band", 60)],
      [
        {
          payer: "band",
          funding_source_id: null,
          amount: 60,
          paid_upfront_by: null,
          paid_upfront_by_name: null,
        },
      ],
    ],
    [
      "a funding row keeps its source, a promoter row drops a stray one, names are trimmed",
      [
        row("funding", 30, { funding_source_id: "s1" }),
        row("promoter", 20, {
          funding_source_id: "s1",
          paid_upfront_by: "individual",
          paid_upfront_by_name: " Sam ",
        }),
      ],
      [
        {
          payer: "funding",
          funding_source_id: "s1",
          amount: 30,
          paid_upfront_by: null,
          paid_upfront_by_name: null,
        },
        {
          payer: "promoter",
          funding_source_id: null,
          amount: 20,
          paid_upfront_by: "individual",
          paid_upfront_by_name: "Sam",
        },
      ],
    ],
  ])("%s", (_, rows, expected) => {
    expect(payerSplitToSave(rows, 100)).toEqual(expected);
  });

  it("keeps a paid reimbursement when the split is opened and saved again", () => {
    const stored = JSON.stringify([
      {
        payer: "promoter",
        amount: 300,
        paid_upfront_by: "band",
        reimbursement_paid: true,
      },
      { payer: "band", amount: 100 },
    ]);
    const saved = payerSplitToSave(payerRowsOf(stored), 400);
    expect(saved?.[0]).toMatchObject({ reimbursement_paid: true, amount: 300 });
    expect(saved?.[1]).not.toHaveProperty("reimbursement_paid");
  });

  it("offers the remainder to the penny, never below 0", () => {
    expect(
      payerRemainder([row("funding", 33.33), row("band", "33.33")], 100),
    ).toBe(33.34);
    expect(payerRemainder([row("funding", 120)], 100)).toBe(0);
  });
});

describe("reimbursements due to the band", () => {
  const lines: [string, Record<string, unknown>[]][] = [
    [
      "salary",
      [
        {
          id: "s1",
          crew_name: "Ana",
          role: "FOH",
          payer_allocations: [
            { payer: "promoter", amount: 300, paid_upfront_by: "band" },
            {
              payer: "funding",
              funding_source_id: "gone",
              amount: 50,
              paid_upfront_by: "band",
              reimbursement_paid: true,
            },
            { payer: "funding", funding_source_id: "f1", amount: 70 },
            { payer: "band", amount: 80, paid_upfront_by: "band" },
          ],
        },
      ],
    ],
    [
      "budget_line",
      [{ id: "b1", category: "misc", payer_allocations: "not json" }],
    ],
  ];

  it("lists only non-band parts the band paid upfront, with their sources", () => {
    const items = reimbursementItems(lines, [{ id: "f1", name: "Grant" }]);
    expect(
      items.map((i) => [
        i.description,
        i.payer,
        i.fundingSourceName,
        i.amount,
        i.paid,
        i.allocIndex,
      ]),
    ).toEqual([
      ["Ana (FOH)", "promoter", null, 300, false, 0],
      ["Ana (FOH)", "funding", "(deleted source)", 50, true, 1],
    ]);
  });

  it("flips one entry and leaves the others as they were", () => {
    const [first] = reimbursementItems(lines, []);
    const flipped = flipReimbursement(first!);
    expect(flipped.map((e) => e.reimbursement_paid)).toEqual([
      true,
      true,
      undefined,
      undefined,
    ]);
  });
});
