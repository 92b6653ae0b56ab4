// The on-the-road dashboard in Chromium against the real local backend, with a fake AI model
// behind a second gateway and a fake latest-rate service: expenses in three currencies entered by
// hand and read from a receipt photo, allocated to budget lines and seen in the budget's actuals;
// a currency without a rate is refused at 1:1 and saved from the bank figure, which survives an
// edit; cash on hand per currency; the CSV, PDF and receipt zip read back; and the allocation
// dialog's tabs of a scenario with lines everywhere, each reachable above the lines.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import JSZip from "jszip";
import {
  holdBackendRequests,
  launch,
  serve,
  sidewaysOverflow,
} from "./harness.mjs";
import {
  buildApp,
  dropTourAndArtist,
  eventually,
  insertRows,
  rows,
  serviceKey,
  signIn,
  signUp,
  skipWithoutBackend as skip,
} from "./backend-session.mjs";
import { tourFixture } from "./tour-fixture.mjs";
import {
  RECEIPT_PNG,
  startFakeModel,
  startGatewayWithAi,
  startRateService,
} from "../road-fakes.mjs";
import { limit } from "../../timeScale.mjs";

const WAIT = limit(20_000);
const LATEST = { EUR: { GBP: 0.85 }, USD: { GBP: 0.79 } };

describe("on the road in Chromium", { skip }, () => {
  const stamp = `${Date.now()}-${process.pid}`;
  const owner = { email: `road-${stamp}@example.test`, password: "road-Pass1" };
  const tourName = `Road Tour ${stamp}`;
  const dialogs = [];
  let model, rates, gateway, dist, site, browser, page, tourId, artistId;
  let backlineId, scenarioId, full;

  const dashboard = () =>
    page.goto(`${site.url}/on-the-road-dashboard?id=${tourId}`);
  const manual = () => page.getByRole("dialog");
  const expensesOf = () =>
    rows("expenses", `tour_id=eq.${tourId}&order=expense_date`);

  before(async () => {
    model = await startFakeModel();
    rates = await startRateService(LATEST);
    gateway = await startGatewayWithAi(model.url);
    dist = await buildApp("road-app", {
      settings: {
        VITE_SUPABASE_URL: gateway.url,
        VITE_FX_LATEST_URL: rates.url,
        VITE_FX_DATED_URL: `${rates.url}/no-dated-service`,
      },
    });
    site = await serve(dist);
    owner.id = (await signUp(owner.email, owner.password)).id;
    const post = async (table, body) => (await insertRows(table, body))[0];
    const { artist, ...world } = await tourFixture({
      artist: { name: `Road Band ${stamp}`, owner_email: owner.email },
      members: [{ userId: owner.id }],
      tour: {
        name: tourName,
        starting_cash: 500,
        budget_currency: "EUR",
      },
    });
    ({ artistId, tourId } = world);
    scenarioId = (
      await post("budgets", {
        tour_id: tourId,
        name: "Default Budget",
        is_default: true,
      })
    ).id;
    backlineId = (
      await post("budget_items", {
        tour_id: tourId,
        scenario_id: scenarioId,
        category: "production_expenses",
        description: "Backline",
        quantity: 1,
        unit_cost: 400,
        total_cost: 400,
      })
    ).id;
    await post("funding_sources", {
      budget_id: scenarioId,
      scenario_id: scenarioId,
      tour_id: tourId,
      name: "Arts Grant",
      type: "grant",
      amount_agreed_gbp: 1000,
    });
    // Tour detail lets an editor row on the artist change the tour's money.
    await post("artist_permissions", {
      artist_id: artistId,
      artist_name: artist.name,
      user_email: owner.email,
      permission_level: "editor",
    });
    // A second scenario with a line in every tab of the allocation dialog, there from the first
    // sync on.
    const fullScenario = await post("budgets", {
      tour_id: tourId,
      name: "Full Band",
      is_default: false,
    });
    const line = { tour_id: tourId, scenario_id: fullScenario.id };
    await post("salary_line_items", {
      ...line,
      crew_name: "Dana",
      role: "Drum tech",
      total_cost: 300,
    });
    await post("accommodation_line_items", {
      ...line,
      date: "2031-05-10",
      hotel_name: "Premier Inn",
      total_cost: 90,
    });
    await post("bus_expense_items", {
      ...line,
      expense_type: "van_hire",
      description: "Van",
      total_cost: 200,
    });
    for (const [category, description, total_cost] of [
      ["per_diems", "Per Diems - Dana", 30],
      ["airfares_ground_transport", "Airfare - Dana", 120],
      ["production_expenses", "Drum riser", 250],
      ["production_rehearsal_expenses", "Studio day", 150],
    ]) {
      const item = await post("budget_items", {
        ...line,
        category,
        description,
        quantity: 1,
        unit_cost: total_cost,
        total_cost,
      });
      if (category === "production_expenses")
        full = { scenarioId: fullScenario.id, riserId: item.id };
    }
    browser = await launch();
    page = await browser.newPage();
    page.on("dialog", (d) => {
      dialogs.push(d.message());
      // A rate question is cancelled: the page must not fall back to 1:1.
      void (d.type() === "prompt" ? d.dismiss() : d.accept());
    });
    await signIn(page, site, owner.email, owner.password, WAIT);
  });

  after(async () => {
    await browser?.close();
    await site?.close();
    await gateway?.stop();
    await model?.close();
    await rates?.close();
    await dropTourAndArtist(tourId, artistId);
    if (dist) fs.rmSync(dist, { recursive: true, force: true });
  });

  it("adds a EUR expense by hand at the latest rate and allocates it to a budget line", async () => {
    await dashboard();
    await page.getByRole("button", { name: "Add Expense" }).click(WAIT);
    await manual().getByText("Add Manual Expense").waitFor(WAIT);
    await page.getByLabel("Date").fill("2031-05-02");
    await page.getByLabel("Category").selectOption("production_expenses");
    await page.getByLabel("Name (Merchant)").fill("Thomann");
    await page.getByLabel("Description").fill("Strings");
    await page.getByLabel("Currency").selectOption("EUR");
    await page.getByLabel("Amount (Net)").fill("100");
    await page.getByLabel("VAT", { exact: true }).fill("20");
    await page.getByLabel("Payment Method").selectOption("cash");
    await page.getByLabel("Allocate to budget line after saving").check();
    await page.getByRole("button", { name: "Save Expense" }).click();
    // The expense form may still be closing, with its "Allocate to budget line after saving".
    await page
      .getByRole("heading", { name: "Allocate to Budget Line", exact: true })
      .waitFor(WAIT);
    await page.getByRole("tab", { name: "Production Expenses" }).waitFor(WAIT);
    await page.getByRole("button", { name: /Backline/ }).click();
    await page.getByRole("button", { name: "Allocate", exact: true }).click();
    const [expense] = await eventually(
      expensesOf,
      (r) => r.length === 1,
      "EUR expense",
    );
    assert.deepEqual(
      [
        Number(expense.amount),
        expense.currency,
        Number(expense.original_amount),
        expense.original_currency,
        Number(expense.exchange_rate_to_gbp),
        expense.vendor,
      ],
      [102, "GBP", 120, "EUR", 0.85, "Thomann"],
    );
    const [allocation] = await eventually(
      () => rows("budget_allocations", `expense_id=eq.${expense.id}`),
      (r) => r.length === 1,
      "allocation",
    );
    assert.equal(allocation.budget_line_id, backlineId);
    assert.equal(Number(allocation.allocated_amount), 102);
    // Said once the write has answered, which may be after the row is on the backend.
    await eventually(
      () => dialogs,
      (d) => d.includes("✅ Expense allocated to budget line successfully"),
      "the allocation's alert",
    );
    const row = page.getByTestId("expense-row").filter({ hasText: "Thomann" });
    await row.getByText("EUR 120.00").waitFor(WAIT);
    await row.getByText("@ 0.8500").waitFor(WAIT);
    await row.getByText("£102.00").waitFor(WAIT);
  });

  it("reads a USD receipt photo with the AI and makes a new budget line from it", async () => {
    model.answers.push({
      date: "2031-05-03",
      merchant_name: "Guitar Center",
      category: "misc_expenses",
      payment_method: "card",
      net_amount: 50,
      vat_amount: 4,
      total_amount: 54,
      currency: "USD",
      description: "Cables",
    });
    await page.getByTestId("receipt-scan-input").setInputFiles({
      name: "receipt.png",
      mimeType: "image/png",
      buffer: RECEIPT_PNG,
    });
    await manual().getByText("Review & Save Expense").waitFor(WAIT);
    assert.equal(await page.getByLabel("Currency").inputValue(), "USD");
    assert.equal(await page.getByLabel("Amount (Net)").inputValue(), "50");
    assert.equal(
      await page.getByLabel("Payment Method").inputValue(),
      "credit_card",
    );
    assert.equal(
      await page.getByLabel("Name (Merchant)").inputValue(),
      "Guitar Center",
    );
    await manual().getByText("View Receipt").waitFor(WAIT);
    // The photo went inline as JPEG with the dashboard's short currency line.
    const sent = model.requests.at(-1).messages[0].content;
    assert.match(sent[0].text, /e\.g\. "CZK", "PLN"/);
    assert.match(sent[1].image_url.url, /^data:image\/jpeg;base64,/);
    await page.getByLabel("Create a new budget line").check();
    await page.getByRole("button", { name: "Save Expense" }).click();
    const created = `✅ Created misc_expenses line "Cables" and allocated £42.66`;
    await eventually(
      async () => dialogs,
      (d) => d.includes(created),
      "new line alert",
    );
    const usd = (await expensesOf()).find((e) => e.vendor === "Guitar Center");
    assert.deepEqual(
      [Number(usd.amount), Number(usd.original_amount), usd.original_currency],
      [42.66, 54, "USD"],
    );
    assert.match(
      usd.receipt_url,
      /\/storage\/v1\/object\/authenticated\/uploads\/receipts\//,
    );
    const [line] = await rows(
      "budget_items",
      `tour_id=eq.${tourId}&category=eq.misc_expenses`,
    );
    assert.equal(Number(line.total_cost), 42.66);
    assert.equal(line.source_expense_id, usd.id);
    assert.equal(line.scenario_id, scenarioId);
    const allocations = await rows(
      "budget_allocations",
      `expense_id=eq.${usd.id}`,
    );
    assert.deepEqual(
      allocations.map((a) => [a.budget_line_id, Number(a.allocated_amount)]),
      [[line.id, 42.66]],
    );
    // The viewer opens the private receipt through a signed address.
    await page
      .getByTestId("expense-row")
      .filter({ hasText: "Guitar Center" })
      .getByRole("button", { name: "View" })
      .click();
    const img = page.getByRole("img", { name: "Receipt" });
    await img.waitFor(WAIT);
    assert.match(
      await img.getAttribute("src"),
      /\/storage\/v1\/object\/sign\/uploads\/.*token=/,
    );
    await page.getByRole("button", { name: "Close" }).first().click();
  });

  it("sends a PDF receipt as it is, and an unread receipt falls back to manual entry", async () => {
    const before = model.requests.length;
    const pdf = Buffer.from(
      "%PDF-1.4\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n",
    );
    await page.getByTestId("receipt-scan-input").setInputFiles({
      name: "scan.pdf",
      mimeType: "application/pdf",
      buffer: pdf,
    });
    await manual().getByText("Review & Save Expense").waitFor(WAIT);
    // No answer was queued: the model fails and the file's name stands in for the description.
    assert.equal(await page.getByLabel("Description").inputValue(), "scan.pdf");
    assert.equal(await page.getByLabel("Currency").inputValue(), "GBP");
    assert.equal(model.requests.length, before + 1);
    const part = model.requests.at(-1).messages[0].content[1];
    assert.equal(part.type, "file");
    assert.equal(
      part.file.file_data,
      `data:application/pdf;base64,${pdf.toString("base64")}`,
    );
    await page.getByRole("button", { name: "Cancel" }).click();
    await manual().waitFor({ state: "detached", ...WAIT });
  });

  it("a receipt the AI cannot read changes nothing typed in the expense and says so", async () => {
    await dashboard();
    await page.getByRole("button", { name: "Add Expense" }).click(WAIT);
    await manual().getByText("Add Manual Expense").waitFor(WAIT);
    await page.getByLabel("Currency").selectOption("EUR");
    await page.getByLabel("Amount (Net)").fill("84");
    await page.getByLabel("VAT", { exact: true }).fill("16");
    await page.getByLabel("Payment Method").selectOption("cash");
    const before = model.requests.length;
    // No answer was queued: the model fails.
    await page.getByTestId("manual-receipt-input").setInputFiles({
      name: "unread.png",
      mimeType: "image/png",
      buffer: RECEIPT_PNG,
    });
    await page.getByText("Could not read the receipt").waitFor(WAIT);
    assert.equal(model.requests.length, before + 1);
    assert.deepEqual(
      [
        await page.getByLabel("Currency").inputValue(),
        await page.getByLabel("Amount (Net)").inputValue(),
        await page.getByLabel("VAT", { exact: true }).inputValue(),
        await page.getByLabel("Payment Method").inputValue(),
      ],
      ["EUR", "84", "16", "cash"],
    );
    await page.getByRole("button", { name: "Cancel" }).click();
    await manual().waitFor({ state: "detached", ...WAIT });
  });

  it("refuses a CHF amount at 1:1 without a rate and saves the bank figure, which an edit keeps", async () => {
    await page.getByRole("button", { name: "Add Expense" }).click();
    await page.getByLabel("Date").fill("2031-05-04");
    await page.getByLabel("Description").fill("Taxi");
    await page.getByLabel("Name (Merchant)").fill("Taxi Zürich");
    await page.getByLabel("Currency").selectOption("CHF");
    await page.getByLabel("Amount (Net)").fill("30");
    await page.getByLabel("Payment Method").selectOption("cash");
    await page.getByRole("button", { name: "Save Expense" }).click();
    await manual()
      .getByRole("alert")
      .getByText(/No exchange rate for CHF could be found/)
      .waitFor(WAIT);
    assert.ok(
      dialogs.some((d) => d.includes("Please enter CHF to GBP rate")),
      "the user was asked for the rate",
    );
    assert.equal((await expensesOf()).length, 2, "nothing saved at 1:1");
    await page.getByLabel("Actual conversion in £").fill("27");
    await page.getByRole("button", { name: "Save Expense" }).click();
    const chf = await eventually(
      async () =>
        (await expensesOf()).find((e) => e.original_currency === "CHF"),
      Boolean,
      "CHF expense",
    );
    assert.deepEqual(
      [
        Number(chf.amount),
        Number(chf.original_amount),
        Number(chf.exchange_rate_to_gbp),
      ],
      [27, 30, 0.9],
    );
    const askedBefore = rates.asked.length;
    await page
      .getByTestId("expense-row")
      .filter({ hasText: "Taxi Zürich" })
      .getByTitle("Edit", { exact: true })
      .click();
    await page.getByLabel("Description").fill("Taxi to venue");
    await page.getByRole("button", { name: "Save Expense" }).click();
    const edited = await eventually(
      async () => (await expensesOf()).find((e) => e.id === chf.id),
      (e) => e.description === "Taxi to venue",
      "edited CHF expense",
    );
    assert.deepEqual(
      [Number(edited.amount), Number(edited.exchange_rate_to_gbp)],
      [27, 0.9],
    );
    assert.equal(rates.asked.length, askedBefore, "no new rate looked up");
  });

  it("keeps cash on hand per currency", async () => {
    await page.getByRole("tab", { name: "Cash Tracker" }).click();
    const fill = async (amount, currency, description) => {
      await page.getByLabel("Amount", { exact: true }).fill(amount);
      await page.getByLabel("Currency").selectOption(currency);
      await page.getByLabel("Description / Source").fill(description);
    };
    const logged = (description) =>
      page.getByTestId("cash-log").getByText(description).waitFor(WAIT);
    // The backend answers the first entry late. The entry is logged before that, and the next
    // one, typed meanwhile, is still in the form when the answer comes.
    const hold = await holdBackendRequests(page, "cash_entries", ["POST"]);
    await fill("200", "EUR", "Merch sales");
    await page.getByRole("button", { name: "Add Entry" }).click();
    await logged("Merch sales");
    await fill("100", "GBP", "Float");
    // The page's own request may have given up on the held answer by now: the queue then sends
    // the entry again, and that answer is the one the page takes.
    const answered = page.waitForResponse(
      (r) =>
        hold.url.test(r.url()) && r.request().method() === "POST" && r.ok(),
      WAIT,
    );
    hold.release();
    await answered;
    await hold.stop();
    await eventually(
      () => rows("cash_entries", `tour_id=eq.${tourId}`),
      (r) => r.length === 1,
      "first cash entry on the backend",
    );
    assert.deepEqual(
      [
        await page.getByLabel("Amount", { exact: true }).inputValue(),
        await page.getByLabel("Currency").inputValue(),
        await page.getByLabel("Description / Source").inputValue(),
      ],
      ["100", "GBP", "Float"],
      "the entry typed while the first was sent is kept",
    );
    await page.getByRole("button", { name: "Add Entry" }).click();
    await logged("Float");
    // 500 + 200 − 120 EUR; 100 GBP; the CHF cash taxi of 30 CHF (the card purchase is not cash).
    const onHand = page.getByTestId("cash-on-hand");
    await eventually(
      () => onHand.innerText(),
      (t) => t.split("\n").join("|") === "-CHF30.00|€580.00|£100.00",
      "cash on hand",
    );
    await page.getByTestId("cash-log").getByText("-EUR 120.00").waitFor(WAIT);
    const entries = await eventually(
      () => rows("cash_entries", `tour_id=eq.${tourId}&order=amount`),
      (r) => r.length === 2,
      "cash entries",
    );
    assert.deepEqual(
      entries.map((e) => [Number(e.amount), e.currency, e.created_by]),
      [
        [100, "GBP", "user"],
        [200, "EUR", "user"],
      ],
    );
  });

  it("splits an expense between a funding source and the band in the log", async () => {
    await page.getByRole("tab", { name: "Expense Tracker" }).click();
    const row = page.getByTestId("expense-row").filter({ hasText: "Thomann" });
    await row.getByTestId("paid-by").click(WAIT);
    const dlg = page.getByRole("dialog");
    await dlg.getByText("Line total: £102.00", { exact: false }).waitFor(WAIT);
    await dlg.getByRole("button", { name: "+ Funding" }).click();
    const funded = dlg.getByTestId("payer-row").first();
    await funded.getByLabel("Funding source").selectOption({
      label: "Arts Grant",
    });
    await funded.getByLabel("Amount").fill("60");
    await dlg
      .getByRole("button", { name: "Allocate remainder (£42.00) to Band" })
      .click();
    await dlg.getByRole("button", { name: "Save" }).click();
    const [saved] = await eventually(
      () => rows("expenses", `tour_id=eq.${tourId}&vendor=eq.Thomann`),
      (r) => Array.isArray(r[0]?.payer_allocations),
      "payer split on the backend",
    );
    assert.deepEqual(
      saved.payer_allocations.map((e) => [
        e.payer,
        Number(e.amount),
        e.funding_source_id ? "source" : null,
      ]),
      [
        ["funding", 60, "source"],
        ["band", 42, null],
      ],
    );
    // The money itself is untouched.
    assert.equal(Number(saved.amount), 102);
    await row
      .getByTestId("paid-by")
      .filter({ hasText: "Band £42.00 · Funded £60.00" })
      .waitFor(WAIT);
  });

  it("fits a 400 px window with expenses in its log, without sideways scrolling", async () => {
    const was = page.viewportSize() ?? { width: 1280, height: 720 };
    await page.setViewportSize({ width: 400, height: 800 });
    try {
      await dashboard();
      await page.getByTestId("receipt-drop").waitFor(WAIT);
      await page.getByText("Expense Log").waitFor(WAIT);
      const m = await page.evaluate(sidewaysOverflow);
      assert.ok(
        m.page <= m.window,
        `${m.page} px wide in ${m.window} px: ${m.culprits}`,
      );
    } finally {
      await page.setViewportSize(was);
    }
  });

  // An allocated line's actual carries the receipt mark.
  it("shows the allocations in the budget's actuals", async () => {
    await page.goto(`${site.url}/tour-budget?id=${tourId}`);
    await page
      .getByRole("tab", { name: "Other Expenses", exact: true })
      .click(WAIT);
    const actualOf = (sectionName, line) =>
      page
        .getByRole("region", { name: sectionName, exact: true })
        .getByTestId("budget-line")
        .filter({ hasText: line })
        .getByTestId("line-actual");
    await eventually(
      () => actualOf("Production Expenses", "Backline").innerText(),
      (t) => t === "🧾 £102.00",
      "backline actual",
      { timeoutMs: 20_000 },
    );
    await eventually(
      () => actualOf("Misc Expenses", "Cables").innerText(),
      (t) => t === "🧾 £42.66",
      "cables actual",
      { timeoutMs: 20_000 },
    );
  });

  it("exports the CSV, the PDF report and the receipt zip", async () => {
    await dashboard();
    await page.getByTestId("expense-log").waitFor(WAIT);
    const download = async (button) => {
      const [d] = await Promise.all([
        page.waitForEvent("download", WAIT),
        page.getByRole("button", { name: button, exact: true }).click(),
      ]);
      const file = path.join(
        fs.mkdtempSync(path.join(os.tmpdir(), "road-dl-")),
        d.suggestedFilename(),
      );
      await d.saveAs(file);
      return { name: d.suggestedFilename(), file };
    };

    const csv = await download("CSV");
    assert.equal(csv.name, `financial_report_${tourName}.csv`);
    const lines = fs.readFileSync(csv.file, "utf8").split("\n");
    assert.equal(
      lines[0],
      "Type,Date,Category,Description,Amount,Currency,Payment Method,Receipt URL",
    );
    assert.equal(lines.length, 6);
    assert.equal(
      lines[1],
      'Expense,2031-05-04,misc_expenses,"Taxi to venue",-27,GBP,cash,',
    );
    const cables = lines.find((l) => l.includes('"Cables"'));
    const link = cables.split(",").at(-1);
    assert.match(link, /\/storage\/v1\/object\/sign\/uploads\/.*token=/);
    const fetched = await fetch(link);
    assert.equal(fetched.status, 200);
    assert.deepEqual(Buffer.from(await fetched.arrayBuffer()), RECEIPT_PNG);
    await page
      .getByText("CSV downloaded — 5 rows. Receipt links valid 21 days.")
      .waitFor(WAIT);

    const pdf = await download("Export Report");
    assert.equal(pdf.name, `${tourName} - Expense Report.pdf`);
    const text = execFileSync("pdftotext", ["-layout", pdf.file, "-"], {
      encoding: "utf8",
    });
    for (const expected of [
      tourName,
      `Artist: Road Band ${stamp}`,
      "Current Cash on Hand",
      "-CHF30.00, €580.00, £100.00",
      "Cash Log (Income)",
      "Merch sales",
      "€200.00",
      "Expense Log",
      "Receipt links expire 21 days from export. Re-export to renew.",
      "Page 1 of 1",
    ])
      assert.ok(text.includes(expected), `PDF has "${expected}":\n${text}`);
    assert.match(
      text,
      /2031-05-02\s+production\s+Strings\s+Cash\s+£102\.00\s+GBP\s+-/,
    );
    assert.match(
      text,
      /2031-05-03\s+misc expenses\s+Cables\s+Card\s+£42\.66\s+GBP\s+View/,
    );
    const pdfBytes = fs.readFileSync(pdf.file, "latin1");
    assert.match(
      pdfBytes,
      /\/URI \(http[^)]*\/storage\/v1\/object\/sign\/uploads\/[^)]*token=/,
    );

    const zip = await download("Download All");
    assert.equal(zip.name, `receipts_${tourName}.zip`);
    const archive = await JSZip.loadAsync(fs.readFileSync(zip.file));
    assert.deepEqual(Object.keys(archive.files), [
      "2031-05-03_Guitar_Center.png",
    ]);
    assert.deepEqual(
      await archive.file("2031-05-03_Guitar_Center.png").async("nodebuffer"),
      RECEIPT_PNG,
    );
  });

  it("shows the shared receipts by category, summed in the currency they were spent in", async () => {
    await page.getByRole("button", { name: "Gallery" }).click();
    await page
      .getByRole("heading", { name: `${tourName} Receipts` })
      .waitFor(WAIT);
    await page.getByText("1 Receipts Available").waitFor(WAIT);
    const card = page.getByTestId("receipt-category");
    assert.deepEqual((await card.innerText()).split("\n").filter(Boolean), [
      "Misc Expenses",
      "1 receipt",
      "$ 54.00",
    ]);
    await card.click();
    await page
      .getByRole("heading", { name: "Misc Expenses (1)" })
      .waitFor(WAIT);
    await page.getByRole("button", { name: "Select All" }).click();
    await page
      .getByRole("button", { name: "Download Selected (1)" })
      .waitFor(WAIT);
    await page.getByRole("button", { name: "Deselect All" }).click();
    await page
      .getByRole("button", { name: "Download Selected (0)" })
      .waitFor(WAIT);
  });

  it("draws only the cards near the view of a long category, and scrolling and the keyboard reach every one", async () => {
    const N = 300;
    const [gallery] = await insertRows("tours", {
      artist_id: artistId,
      artist_name: `Road Band ${stamp}`,
      status: "active",
      name: `Gallery Tour ${stamp}`,
    });
    try {
      await insertRows(
        "expenses",
        Array.from({ length: N }, (_, i) => ({
          tour_id: gallery.id,
          category: "per_diems",
          description: `Receipt ${i + 1}`,
          amount: 10,
          currency: "GBP",
          expense_date: new Date(Date.UTC(2031, 0, 1) + i * 86_400_000)
            .toISOString()
            .slice(0, 10),
          receipt_url: `https://receipts.example.test/r-${i + 1}.pdf`,
        })),
      );
      await page.goto(`${site.url}/shared-receipts?tourId=${gallery.id}`);
      await page.getByText(`${N} Receipts Available`).waitFor(WAIT);
      await page.getByTestId("receipt-category").click();
      const list = page.getByRole("list", { name: `Per Diems (${N})` });
      const card = (at) => list.locator(`[aria-posinset="${at}"]`);
      await card(1).waitFor(WAIT);
      // A screenful and its margin, newest first, each card saying its place in the category.
      const drawn = await list
        .getByRole("listitem")
        .evaluateAll((els) =>
          els.map((e) => [e.ariaPosInSet, e.ariaSetSize, e.textContent]),
        );
      assert.ok(drawn.length >= 3 && drawn.length < 60, `${drawn.length}`);
      assert.deepEqual(
        drawn.map(([at, of]) => [at, of]),
        drawn.map((_, i) => [String(i + 1), String(N)]),
      );
      assert.match(drawn[0][2], new RegExp(`Receipt ${N}Receipt ${N}Oct`));
      const beyond = drawn.length + 12;

      // Tab goes through each card's checkbox and viewer button; cards come as focus reaches them.
      await card(1).getByRole("checkbox").focus();
      for (let i = 1; i < 2 * beyond - 1; i++) {
        // The card this press moves into is drawn first: keys pressed faster than a busy machine
        // draws would tab past the last card drawn.
        await card(Math.floor(i / 2) + 1).waitFor({
          state: "attached",
          ...WAIT,
        });
        await page.keyboard.press("Tab");
      }
      assert.equal(
        await page.evaluate(
          () => document.activeElement.closest("[role=listitem]").ariaPosInSet,
        ),
        String(beyond),
      );
      await page.keyboard.press("Space");
      await page
        .getByRole("button", { name: "Download Selected (1)" })
        .waitFor(WAIT);
      assert.equal(await card(beyond).getAttribute("aria-selected"), "true");

      // Scrolled to the end, the oldest receipt is drawn on screen.
      await page.mouse.wheel(0, 1_000_000);
      await card(N).waitFor(WAIT);
      assert.match(
        await card(N).textContent(),
        /Receipt 1Receipt 1Jan 1, 2031/,
      );
      await page.waitForFunction(
        (el) => {
          const box = el.getBoundingClientRect();
          return box.top >= 0 && box.bottom <= window.innerHeight;
        },
        await card(N).elementHandle(),
        WAIT,
      );

      // The selection covers the cards not drawn.
      await page.getByRole("button", { name: "Select All" }).click();
      await page
        .getByRole("button", { name: `Download Selected (${N})` })
        .waitFor(WAIT);
    } finally {
      await dropTourAndArtist(gallery.id, null);
    }
  });

  it("adds income and an expense on tour detail, allocates the expense and deletes it with its allocation", async () => {
    await page.goto(`${site.url}/tour-detail?id=${tourId}`);
    await page.getByTestId("tour-detail").waitFor(WAIT);

    // Income in the budget's own currency needs no rate.
    await page.getByRole("button", { name: "Add Income" }).first().click();
    await page.getByLabel("Description *").fill("Paris fee");
    await page.getByLabel("✓ Guaranteed Amount").fill("2000");
    await page.getByLabel("Date *").fill("2031-05-04");
    await page.getByRole("button", { name: "Add Income" }).last().click();
    const [income] = await eventually(
      () => rows("income", `tour_id=eq.${tourId}`),
      (r) => r.length === 1,
      "income",
    );
    assert.deepEqual(
      [
        income.description,
        Number(income.guaranteed_amount),
        income.scenario_id,
      ],
      ["Paris fee", 2000, null],
    );
    await page.getByRole("tab", { name: "Income (1)" }).waitFor(WAIT);

    // Opening the expense form closes the income form; a GBP expense is saved at 1:1.
    await page.getByRole("button", { name: "Add Expense" }).first().click();
    await page.getByLabel("Description *").waitFor({ state: "detached" });
    const form = page.locator("form").filter({ hasText: "Amount (Net)" });
    await form.getByLabel("Date").fill("2031-05-05");
    await form.getByLabel("Category").selectOption("production_expenses");
    await form.getByLabel("Description").fill("Drum heads");
    await form.getByLabel("Amount (Net)").fill("50");
    await form.getByLabel("VAT Amount").fill("10");
    await form.getByRole("button", { name: "Add Expense" }).click();
    const [expense] = await eventually(
      () => rows("expenses", `tour_id=eq.${tourId}&description=eq.Drum heads`),
      (r) => r.length === 1,
      "tour-detail expense",
    );
    assert.deepEqual(
      [Number(expense.amount), expense.currency, expense.category],
      [60, "GBP", "production_expenses"],
    );
    await form.waitFor({ state: "detached" });

    await page.getByRole("tab", { name: /^Expenses \(/ }).click();
    const item = page
      .getByTestId("tour-expense")
      .filter({ hasText: "Drum heads" });
    await item.getByTitle("Allocate to budget line").click(WAIT);
    const dlg = page.getByRole("dialog");
    const line = dlg.getByLabel("Budget Line");
    await line.selectOption(
      await line
        .locator("option", { hasText: "Backline" })
        .getAttribute("value"),
    );
    await dlg.getByLabel("Amount (£)").fill("60");
    await dlg.getByRole("button", { name: "Add Allocation" }).click();
    await dlg.getByRole("button", { name: "Confirm Allocation" }).click();
    await eventually(
      () => rows("budget_allocations", `expense_id=eq.${expense.id}`),
      (r) => r.length === 1 && Number(r[0].allocated_amount) === 60,
      "tour-detail allocation",
    );

    // Deleting the expense takes its allocation along, so the line's actual does not keep it.
    await item.getByTitle("Delete").click();
    await page
      .getByRole("alertdialog")
      .getByRole("button", { name: "Delete" })
      .click();
    await item.waitFor({ state: "detached" });
    await eventually(
      async () => [
        await rows("expenses", `id=eq.${expense.id}`),
        await rows("budget_allocations", `expense_id=eq.${expense.id}`),
      ],
      ([e, a]) => e.length === 0 && a.length === 0,
      "expense and allocation deleted",
    );
  });

  it("keeps a receipt chosen offline on the device and sends it into the expense on reconnect", async () => {
    await dashboard();
    await page.getByTestId("expense-log").waitFor(WAIT);
    await page.context().setOffline(true);
    try {
      await page.getByRole("button", { name: "Add Expense" }).click();
      await page.getByTestId("manual-receipt-input").setInputFiles({
        name: "offline-receipt.png",
        mimeType: "image/png",
        buffer: RECEIPT_PNG,
      });
      await page.getByTestId("pending-receipt").waitFor(WAIT);
      await page.getByLabel("Date").fill("2031-05-06");
      await page.getByLabel("Name (Merchant)").fill("Offline Kiosk");
      await page.getByLabel("Description").fill("Batteries");
      await page.getByLabel("Amount (Net)").fill("12");
      await page.getByLabel("Payment Method").selectOption("credit_card");
      await page.getByRole("button", { name: "Save Expense" }).click();
      await page
        .getByTestId("expense-row")
        .filter({ hasText: "Offline Kiosk" })
        .waitFor(WAIT);
      assert.equal(
        (await expensesOf()).filter((e) => e.vendor === "Offline Kiosk").length,
        0,
        "nothing sent while offline",
      );
    } finally {
      await page.context().setOffline(false);
    }
    const sent = await eventually(
      async () =>
        (await expensesOf()).find((e) => e.vendor === "Offline Kiosk"),
      (e) => !!e?.receipt_url,
      "offline expense with its receipt",
      { timeoutMs: 30_000 },
    );
    assert.equal(Number(sent.amount), 12);
    const key = serviceKey();
    const file = await fetch(
      sent.receipt_url.replace(/^https?:\/\/[^/]+/, gateway.url),
      { headers: { apikey: key, Authorization: `Bearer ${key}` } },
    );
    assert.equal(file.status, 200);
    assert.deepEqual(Buffer.from(await file.arrayBuffer()), RECEIPT_PNG);
  });

  it("keeps all tabs of a full scenario above the lines in the allocation dialog, and a tab's click opens it", async () => {
    await dashboard();
    /** Saves the taxi expense again, to be allocated after saving (in a scenario, if given). */
    const saveTaxiToAllocate = async (scenarioId) => {
      await page
        .getByTestId("expense-row")
        .filter({ hasText: "Taxi Zürich" })
        .getByTitle("Edit", { exact: true })
        .click(WAIT);
      await page.getByLabel("Allocate to budget line after saving").check();
      if (scenarioId)
        await page.getByLabel("Budget Scenario").selectOption(scenarioId);
      await page.getByRole("button", { name: "Save Expense" }).click();
    };
    await saveTaxiToAllocate();
    // By its title: the expense dialog, still open while it saves, reads "Allocate to budget
    // line after saving" and has a "Budget Scenario" of its own.
    const allocationDialog = () =>
      page.getByRole("dialog", {
        name: "Allocate to Budget Line",
        exact: true,
      });
    const dlg = allocationDialog();
    await dlg.waitFor(WAIT);
    const scenario = dlg.getByLabel("Budget Scenario");
    const tabs = dlg.getByRole("tablist").getByRole("tab");
    // Picked once, the scenario stays picked while the dialog's data arrives and the page
    // re-renders around it.
    await scenario.selectOption(full.scenarioId);
    await eventually(
      async () => [
        await scenario.inputValue(),
        ...(await tabs.allInnerTexts()),
      ],
      (v) => v[0] !== full.scenarioId || v.length === 8,
      "seven tabs",
    );
    assert.equal(
      await scenario.inputValue(),
      full.scenarioId,
      "the pick holds",
    );
    // Every tab lies inside the strip, and the strip ends above the line list. Read in one
    // frame: while the dialog's opening animation runs, boxes read one at a time belong to
    // different frames.
    const layout = await dlg.evaluate((d) => {
      const span = (el) => {
        const r = el.getBoundingClientRect();
        return { top: r.top, bottom: r.bottom };
      };
      const tablist = d.querySelector('[role="tablist"]');
      return {
        strip: span(tablist),
        panel: span(d.querySelector('[role="tabpanel"]:not([hidden])')),
        tabs: [...tablist.querySelectorAll('[role="tab"]')].map((t) => ({
          name: t.innerText,
          ...span(t),
        })),
      };
    });
    for (const t of layout.tabs)
      assert.ok(
        t.top >= layout.strip.top - 0.5 &&
          t.bottom <= layout.strip.bottom + 0.5,
        `tab "${t.name}" inside the strip`,
      );
    assert.ok(
      layout.strip.bottom <= layout.panel.top + 0.5,
      "the strip ends above the lines",
    );

    const production = dlg.getByRole("tab", { name: "Production Expenses" });
    await production.click();
    await eventually(
      () => production.getAttribute("aria-selected"),
      (v) => v === "true",
      "production tab open",
    );
    await dlg.getByRole("button", { name: /Drum riser/ }).click();
    assert.equal(await dlg.getByRole("button", { name: /Dana/ }).count(), 0);
    await dlg.getByRole("button", { name: "Allocate", exact: true }).click();
    const taxi = (await expensesOf()).find((e) => e.vendor === "Taxi Zürich");
    const [allocation] = await eventually(
      () => rows("budget_allocations", `expense_id=eq.${taxi.id}`),
      (r) => r.length === 1,
      "taxi allocation",
    );
    // The line of the picked scenario, not the default one's.
    assert.deepEqual(
      [allocation.budget_line_type, allocation.budget_line_id],
      ["budget_line_item", full.riserId],
    );

    // A scenario picked in the expense dialog is the one the allocation dialog opens on.
    await dlg.waitFor({ state: "detached", ...WAIT });
    await saveTaxiToAllocate(full.scenarioId);
    const again = allocationDialog();
    await again
      .getByRole("tab", { name: "Production Rehearsal" })
      .waitFor(WAIT);
    assert.equal(
      await again.getByLabel("Budget Scenario").inputValue(),
      full.scenarioId,
    );
    await again.getByRole("button", { name: "Cancel" }).click();
  });
});
