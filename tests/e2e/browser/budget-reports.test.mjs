// The budget's summary figures and its two documents in Chromium against the real local backend:
// a seeded tour (lines, an excluded grant, incomes, a USD expense with a stored receipt, cash in two
// currencies, tour dates) shows its snapshot captions and category health; "Final Report (PDF)"
// goes through the options dialog and the preview to a saved file that pdftotext reads back with
// its figures, a receipt link signed for 21 days and the footer; "Spreadsheet (Excel)" saves a
// workbook that ExcelJS reads back.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import ExcelJS from "exceljs";
import { launch, serve } from "./harness.mjs";
import {
  BACKEND,
  buildApp,
  dropTourAndArtist,
  insertRows as post,
  signIn,
  signUp,
  skipWithoutBackend as skip,
} from "./backend-session.mjs";
import { tourFixture } from "./tour-fixture.mjs";
import { limit } from "../../timeScale.mjs";

const WAIT = limit(30_000);

describe("budget reports in Chromium", { skip }, () => {
  const stamp = `${Date.now()}-${process.pid}`;
  const owner = {
    email: `reports-${stamp}@example.test`,
    password: "owner-Pass1",
  };
  const tourName = `Reports Tour ${stamp}`;
  const artistName = `Reports Band ${stamp}`;
  let site, dist, browser, page, tourId, artistId;

  before(async () => {
    dist = await buildApp("reports-app");
    site = await serve(dist);
    const o = await signUp(owner.email, owner.password);
    owner.id = o.id;
    owner.token = o.token;
    ({ artistId, tourId } = await tourFixture({
      artist: { name: artistName, owner_email: owner.email },
      members: [{ userId: owner.id }],
      tour: {
        name: tourName,
        status: "planning",
        start_date: "2025-06-01",
        end_date: "2025-06-10",
        management_commission_percent: 15,
        starting_cash: 100,
      },
      dates: [
        {
          date: "2025-06-02",
          name: "Brudenell",
          city: "Leeds",
          country: "UK",
          day_type: "show",
          order: 0,
        },
      ],
    }));
    // A receipt in the backend's storage, uploaded by the owner.
    const receiptPath = `receipts/${stamp}-receipt.txt`;
    const up = await fetch(
      `${BACKEND}/storage/v1/object/uploads/${receiptPath}`,
      {
        method: "POST",
        headers: {
          Authorization: `Bearer ${owner.token}`,
          apikey: process.env.QUELVAR_ANON_KEY,
          "Content-Type": "text/plain",
        },
        body: "receipt body",
      },
    );
    assert.ok(up.ok, `upload: ${up.status} ${await up.text()}`);
    const t = { tour_id: tourId };
    const [scenario] = await post("budgets", {
      ...t,
      name: "Default Budget",
      is_default: true,
    });
    const [grant] = await post("funding_sources", {
      ...t,
      budget_id: scenario.id,
      name: "Arts Council",
      type: "grant",
      exclude_from_mgmt_comm: true,
      amount_agreed_gbp: 2000,
    });
    const [salary] = await post("salary_line_items", {
      ...t,
      crew_name: "Ann Lee",
      role: "Tour Manager",
      show_day_rate: 800,
      number_of_show_days: 10,
      total_cost: 8000,
      order: 1,
    });
    await post("budget_items", {
      ...t,
      category: "production_expenses",
      description: "Grant lighting",
      quantity: 1,
      unit_cost: 2000,
      total_cost: 2000,
      order: 1,
      payer_allocations: [
        { payer: "funding", funding_source_id: grant.id, amount: 2000 },
      ],
    });
    await post("income", {
      ...t,
      description: "Leeds show",
      date: "2025-06-02",
      currency: "GBP",
      guaranteed_amount_gbp: 15000,
      guaranteed_net_gbp: 15000,
      potential_net_gbp: 3000,
      amount_gbp: 15000,
    });
    const [expense] = await post("expenses", {
      ...t,
      vendor: "Guitar Center",
      category: "production_expenses",
      expense_date: "2025-06-03",
      payment_method: "credit_card",
      amount: 79,
      currency: "USD",
      exchange_rate_to_gbp: 0.79,
      receipt_url: `${BACKEND}/storage/v1/object/authenticated/uploads/${receiptPath}`,
    });
    await post("manual_actuals", {
      ...t,
      line_type: "salary",
      line_item_id: salary.id,
      amount: 19.99,
    });
    assert.ok(expense.id);
    await post("cash_entries", [
      {
        ...t,
        date: "2025-06-02",
        description: "Merch float",
        amount: 50,
        currency: "GBP",
      },
      {
        ...t,
        date: "2025-06-04",
        description: "Door split",
        amount: 80,
        currency: "EUR",
      },
    ]);
    browser = await launch();
    page = await browser.newPage();
    await signIn(page, site, owner.email, owner.password, WAIT);
  });

  after(async () => {
    await browser?.close();
    await site?.close();
    await dropTourAndArtist(tourId, artistId);
    if (dist) fs.rmSync(dist, { recursive: true, force: true });
  });

  it("shows the summary's captions, funding cards and category health", async () => {
    await page.goto(`${site.url}/tour-budget?id=${tourId}`);
    await page
      .getByRole("heading", { name: `${tourName} - Budget` })
      .waitFor(WAIT);
    const reports = page.getByTestId("budget-summary-tab");
    await reports
      .getByText("£15,000 income · £10,000 budgeted · £20 spent · 0% used")
      .waitFor(WAIT);
    await reports
      .getByText(
        "£2,000 externally funded · band's share £8,000 · mgmt comm excludes £2,000",
      )
      .waitFor(WAIT);
    // Whole pounds in the snapshot and the tiles only; every other amount is "£" with British
    // grouping and two decimals.
    await reports.getByText("£1,000.00/day over 10 days").waitFor(WAIT);
    await reports.getByText("Actual spent £19.99").waitFor(WAIT);
    const amountOf = (label) =>
      reports
        .getByText(label, { exact: true })
        .locator("..")
        .locator("strong")
        .innerText();
    assert.deepEqual(
      [
        await amountOf("Guaranteed Income (Gross)"),
        await amountOf("Total Expenses"),
        await amountOf("Total Run Cost"),
        await amountOf("Externally Funded"),
        await amountOf("Band Cost"),
      ],
      ["£15,000.00", "£10,000.00", "£10,000.00", "£2,000.00", "£8,000.00"],
    );
    assert.equal(await reports.getByTestId("health-tile").count(), 2);
    // Guaranteed: 15,000 − 8,000 = 7,000 gross; base 5,000; commission 750; net 6,250.
    assert.equal((await page.getByTestId("net-profit").count()) > 0, true);
    await page.getByRole("button", { name: "Guaranteed", exact: true }).click();
    assert.equal(
      await page.getByTestId("net-profit").textContent(),
      "£6,250.00",
    );
  });

  it("saves the final report PDF through the options and the preview", async () => {
    await page.getByRole("button", { name: "Final Report (PDF)" }).click();
    await page.getByRole("dialog", { name: "Export options" }).waitFor(WAIT);
    await page.getByRole("button", { name: "Generate PDF" }).click();
    await page
      .getByRole("dialog", { name: "Budget summary — preview & export" })
      .waitFor(WAIT);
    assert.equal(
      await page.evaluate(() =>
        localStorage.getItem("budgetPdfIncludeRouting"),
      ),
      "true",
    );
    const [download] = await Promise.all([
      page.waitForEvent("download", WAIT),
      page
        .getByRole("dialog")
        .getByRole("button", { name: /Download|Save/ })
        .first()
        .click(),
    ]);
    assert.equal(
      download.suggestedFilename(),
      `${tourName} - Budget Summary.pdf`,
    );
    const file = await download.path();
    const text = execFileSync("pdftotext", ["-layout", file, "-"])
      .toString()
      .replace(/[ \t]+/g, " ");
    for (const want of [
      artistName,
      "Guaranteed P/L £7,000.00 -£750.00 £6,250.00",
      "Potential P/L £10,000.00 -£1,200.00 £8,800.00",
      "Ann Lee",
      "Guitar Center production expenses credit card USD 100.00 @ 0.7900 £79.00 View",
      "Note: Receipt links expire 21 days from export.",
      "£150.00 + EUR 80.00",
      "10 10 Jun 2025",
    ])
      assert.ok(text.includes(want), `PDF lacks "${want}"`);
    assert.ok(
      text.trimEnd().endsWith(`Generated from Quelvar Suite • ${artistName}`),
      "footer on the last page",
    );
    // The receipt link is signed, and for 21 days.
    const raw = fs.readFileSync(file, "latin1");
    const uri = raw.match(
      /\/URI \((http[^)]*\/storage\/v1\/object\/sign\/[^)]*)\)/,
    );
    assert.ok(uri, "a signed receipt link in the PDF");
    const signed = await fetch(uri[1].replace(/\\(.)/g, "$1"));
    assert.equal(signed.status, 200);
    assert.equal(await signed.text(), "receipt body");
    const token = new URL(uri[1].replace(/\\(.)/g, "$1")).searchParams.get(
      "token",
    );
    const payload = JSON.parse(
      Buffer.from(token.split(".")[0], "base64url").toString(),
    );
    const lifetime = payload.exp - Date.now() / 1000;
    assert.ok(Math.abs(lifetime - 1_814_400) < 600, `link lives ${lifetime} s`);
  });

  it("saves the workbook that ExcelJS reads back", async () => {
    await page.keyboard.press("Escape");
    const [download] = await Promise.all([
      page.waitForEvent("download", WAIT),
      page.getByRole("button", { name: "Spreadsheet (Excel)" }).click(),
    ]);
    assert.equal(
      download.suggestedFilename(),
      `${tourName} - Budget (Default Budget).xlsx`,
    );
    const wb = new ExcelJS.Workbook();
    await wb.xlsx.readFile(await download.path());
    assert.deepEqual(
      wb.worksheets.map((w) => w.name),
      [
        "Summary",
        "Salaries",
        "Accommodation",
        "Bus & Trucking",
        "Other Expenses",
        "Income",
        "Actual Expenses",
        "Cash Tracker",
      ],
    );
    const sum = wb.getWorksheet("Summary");
    let total;
    sum.eachRow((r) => {
      if (r.getCell(1).value === "TOTAL EXPENSES") total = r;
    });
    assert.equal(total.getCell(2).value.result, 10000);
    const ex = wb.getWorksheet("Actual Expenses");
    const link = ex.getRow(3).getCell(8).value;
    assert.equal(link.text, "Receipt");
    assert.match(link.hyperlink, /\/storage\/v1\/object\/sign\/uploads\//);
  });
});
