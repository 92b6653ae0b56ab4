// The budget documents byte for byte: a change to how they are drawn that changes what they
// print shows here. A deliberate change to a document updates its digest; the bytes of the
// last run are left in <tmp>/quelvar-documents to compare with the ones before.
import { describe, expect, it } from "vitest";
import {
  documentDigest,
  pdfBytes,
  workbookBytes,
} from "../../data/testing/documentBytes";
import { buildBudgetPdf } from "./budgetPdf";
import { buildBudgetWorkbook } from "./budgetWorkbook";
import { prepareBudgetDoc, type BudgetDocInput } from "./docData";
import { fixtureInput } from "./fixtures";

const LINKS = new Map([
  ["https://h/storage/v1/object/uploads/r1.jpg", "https://h/signed/r1?token=x"],
  [
    "https://h/storage/v1/object/uploads/settle.pdf",
    "https://h/signed/settle?token=y",
  ],
]);
// The PDF prints the local time it was made; the workbook stores the moment in UTC.
const NOW = new Date(2025, 0, 1, 14, 5);
const NOW_UTC = new Date(Date.UTC(2025, 0, 1, 14, 5));

/** Foreign income without a potential figure, a fixed contingency, no cash, no funding. */
function foreignInput(): BudgetDocInput {
  const input = fixtureInput();
  input.scenarioName = null;
  const leeds = input.incomes![0]!;
  input.incomes = [
    {
      id: "i2",
      date: "2025-04-01",
      description: "Paris Trabendo with a very long name",
      currency: "EUR",
      amount: 3000,
      guaranteed_amount: 3000,
      exchange_rate_to_gbp: 0.85,
      guaranteed_amount_gbp: 2550,
      guaranteed_net_gbp: 2295,
      agent_commission_rate: 10,
      agent_commission_amount_gbp: 255,
      amount_gbp: 2550,
      actual_received_gbp: 0,
    },
    { ...leeds, potential_amount_gbp: 0, potential_net_gbp: 0 },
  ];
  input.cashEntries = [];
  input.fundingSources = [];
  input.lines.budgetLineItems = input.lines.budgetLineItems!.filter(
    (l) => l.id !== "g",
  );
  input.settings = {
    commissionPct: 0,
    contingencyType: "fixed",
    contingencyValue: 250,
    notes: "",
  };
  return input;
}

/** Funders and the promoter owing the band; no expenses. */
function owedInput(): BudgetDocInput {
  const input = fixtureInput();
  const lines = input.lines.budgetLineItems!;
  lines.find((l) => l.id === "g")!.payer_allocations = [
    {
      payer: "funding",
      funding_source_id: "fs1",
      amount: 1999.99,
      paid_upfront_by: "band",
    },
  ];
  lines.find((l) => l.id === "c1")!.payer_allocations = [
    {
      payer: "promoter",
      amount: 100.1,
      paid_upfront_by: "band",
      reimbursement_paid: true,
    },
    { payer: "funding", funding_source_id: "gone", amount: 50 },
  ];
  input.expenses = [];
  return input;
}

const CASES: [string, () => BudgetDocInput, boolean, string, string][] = [
  [
    "the worked example",
    fixtureInput,
    true,
    "2c691ddfc339377eeb8fcb805943ca1e945ab89c05968da64a313d8cf3c8d6dc",
    "7e6455b3d810bf43ae9068695099098dcf1f0e2bfa62115f9672c9ef2aaed35e",
  ],
  [
    "foreign income",
    foreignInput,
    false,
    "ef7ff392366030d30f15358bb72bf5315157aab0b00010086d291d5e88b68ca4",
    "5460fc88ceabd3d84ac3a90a4aaf58f810c50db5cf7c2410adb7071a3dfe9222",
  ],
  [
    "money owed to the band",
    owedInput,
    true,
    "ebbb06d5c785e6cb0af64f1c6bf85380f422efa364b369bb3041d1c6a3c7f5ea",
    "ff8faecdfff2dbec1f08625975f78310d80906638ed384bff45eab6a42c3be27",
  ],
];

describe("budget documents byte for byte", () => {
  it.each(CASES)("%s", async (name, input, includeRouting, pdf, workbook) => {
    const doc = prepareBudgetDoc(input());
    const file = name.replace(/ /g, "-");
    const built = await buildBudgetPdf(doc, {
      includeRouting,
      links: LINKS,
      now: NOW,
    });
    const wb = await buildBudgetWorkbook(doc, { links: LINKS, now: NOW_UTC });
    expect([
      documentDigest(`budget-${file}.pdf`, pdfBytes(built)),
      documentDigest(`budget-${file}.xlsx.txt`, await workbookBytes(wb)),
    ]).toEqual([pdf, workbook]);
  });
});
