// The budget's income form in Chromium against the real local backend, with a fake latest-rate
// service: a euro fee in Germany is taxed, commissioned and bought out at the service's rate; a
// currency the service cannot price is refused (never taken at 1:1) until a rate is typed; a deal
// in the budget currency saves without a lookup and an edit updates it in place. A line's cost is
// split between the band and the promoter in the "Paid by" editor; the part the band paid upfront
// is owed back until marked paid, and re-saving the split keeps it marked.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import { launch, serve } from "./harness.mjs";
import {
  backend,
  buildApp,
  serviceKey,
  eventually,
  rows,
  signIn,
  skipWithoutBackend as skip,
} from "./backend-session.mjs";
import { budgetWorld } from "./budget-fixture.mjs";
import { startRateService } from "../road-fakes.mjs";
import { limit } from "../../timeScale.mjs";

const WAIT = limit(20_000);
const LATEST = { EUR: { GBP: 0.85 } };

describe("budget income form in Chromium", { skip }, () => {
  let rates, site, dist, browser, page, world, scenarioId;
  const alerts = [];

  const form = () => page.getByTestId("income-form");
  const incomes = () => rows("income", `tour_id=eq.${world.tourId}`);
  const openForm = async () => {
    await page.getByRole("button", { name: "Add Show Income" }).click();
    await form().getByText("Add Income").first().waitFor(WAIT);
  };

  before(async () => {
    rates = await startRateService(LATEST);
    dist = await buildApp("budget-income-app", {
      settings: {
        VITE_FX_LATEST_URL: rates.url,
        VITE_FX_DATED_URL: `${rates.url}/no-dated-service`,
      },
    });
    site = await serve(dist);
    world = await budgetWorld("budget-inc");
    browser = await launch();
    page = await browser.newPage();
    page.on("dialog", (d) => {
      alerts.push(d.message());
      void d.accept();
    });
    await signIn(page, site, world.owner.email, world.owner.password, WAIT);
    await page.goto(`${site.url}/tour-budget?id=${world.tourId}`);
    await page
      .getByRole("heading", { name: `${world.tourName} - Budget` })
      .waitFor(WAIT);
    scenarioId = (
      await eventually(
        () => rows("budgets", `tour_id=eq.${world.tourId}`),
        (r) => r.length === 1,
        "default scenario",
      )
    )[0].id;
    await page.getByRole("tab", { name: "Income", exact: true }).click();
  });

  after(async () => {
    await browser?.close();
    await site?.close();
    await rates?.close();
    await world?.drop();
    if (dist) fs.rmSync(dist, { recursive: true, force: true });
  });

  it("takes German tax, commission and a commissioned buyout off a euro fee at the service's rate", async () => {
    await openForm();
    await form().getByLabel("Description *").fill("Berlin Arena");
    await form().getByLabel("Date *").fill("2026-05-02");
    await form().getByLabel("Currency").selectOption("EUR");
    await form().getByLabel("✓ Guaranteed Amount").fill("10000");
    await form().getByLabel("Apply tax withholding").check();
    await form().getByLabel("Country").selectOption("Germany");
    assert.equal(
      await form().getByLabel("Withholding Tax Rate (%)").inputValue(),
      "15",
    );
    await form().getByLabel("Agent Commission (%)").fill("10");
    await form().getByLabel("Buyout Amount").fill("500");
    await form().getByLabel("Buyout is commissioned").check();
    await form().getByRole("button", { name: "Calculate" }).click();
    const preview = page.getByTestId("income-preview");
    await preview.getByText("Exchange Rate: 1 EUR = 0.8500 GBP").waitFor(WAIT);
    await preview.getByText("Total Net Income: £6,757.50").waitFor(WAIT);
    await preview
      .getByText("Tax: -£1,275.00 Commission: -£892.50", { exact: false })
      .waitFor(WAIT);
    assert.equal(
      await form().getByRole("button", { name: "Calculate" }).count(),
      0,
      "Calculate hides once a preview exists",
    );
    await form().getByRole("button", { name: "Add Income" }).click();
    const [saved] = await eventually(incomes, (r) => r.length === 1, "income");
    assert.deepEqual(
      [
        "scenario_id",
        "currency",
        "exchange_rate_to_gbp",
        "exchange_rate_is_custom",
        "withholding_tax_rate",
        "guaranteed_net_gbp",
        "agent_commission_amount_gbp",
        "withholding_tax_amount_gbp",
        "buyout_amount_gbp",
        "net_income_gbp",
        "income_status",
      ].map((k) =>
        typeof saved[k] === "string" && !Number.isNaN(Number(saved[k]))
          ? Number(saved[k])
          : saved[k],
      ),
      [
        scenarioId,
        "EUR",
        0.85,
        false,
        15,
        6757.5,
        892.5,
        1275,
        425,
        6757.5,
        "guaranteed",
      ],
    );
    const card = page
      .getByTestId("income-row")
      .filter({ hasText: "Berlin Arena" });
    await card.getByText("· €10,000.00 @ 0.8500").waitFor(WAIT);
    await card.getByText("£6,757.50 net").waitFor(WAIT);

    // The fee arrives in euros: stored at the payment day's rate (the dated service is down here,
    // so the latest rate answers), with the local amount and its rate kept.
    await card.getByTestId("actual_received-value").click();
    await card.getByLabel("Actual amount").fill("1000");
    await card.getByRole("button", { name: "EUR", exact: true }).click();
    await card.getByLabel("Paid on").fill("2026-05-03");
    await card.getByRole("button", { name: "Save", exact: true }).click();
    const paid = await eventually(
      async () => (await incomes())[0],
      (i) => i.actual_received_currency === "EUR",
      "received in euros",
    );
    assert.deepEqual(
      [
        Number(paid.actual_received_gbp),
        Number(paid.actual_received_local),
        Number(paid.actual_received_rate),
      ],
      [850, 1000, 0.85],
    );
    await card.getByText("from €1,000.00 @ 0.8500").waitFor(WAIT);
  });

  it("refuses a currency without a rate instead of taking it at 1:1, then saves a typed rate", async () => {
    await openForm();
    await form().getByLabel("Description *").fill("Zurich Hall");
    await form().getByLabel("Date *").fill("2026-05-04");
    await form().getByLabel("Currency").selectOption("CHF");
    await form().getByLabel("⏳ Potential Amount").fill("2000");
    await form().getByRole("button", { name: "Calculate" }).click();
    await form()
      .getByText("Could not get a valid exchange rate. Please try again.")
      .waitFor(WAIT);
    assert.ok(rates.asked.includes("CHF"), "the service was asked");
    await form().getByRole("button", { name: "Add Income" }).click();
    await eventually(
      async () => alerts,
      (a) =>
        a.includes(
          "Please click Calculate to get the exchange rate, or enter a custom rate, before saving.",
        ),
      "save refused",
    );
    assert.equal((await incomes()).length, 1, "nothing saved without a rate");

    await form().getByPlaceholder("e.g. 0.8520").fill("0.9");
    await form()
      .getByText(
        "Using custom rate — Calculate will not fetch today's live rate.",
      )
      .waitFor(WAIT);
    await form().getByRole("button", { name: "Calculate" }).click();
    await page
      .getByTestId("income-preview")
      .getByText("Exchange Rate: 1 CHF = 0.9000 GBP (custom)")
      .waitFor(WAIT);
    await form().getByRole("button", { name: "Add Income" }).click();
    const zurich = (
      await eventually(incomes, (r) => r.length === 2, "second income")
    ).find((i) => i.description === "Zurich Hall");
    assert.deepEqual(
      [
        Number(zurich.exchange_rate_to_gbp),
        zurich.exchange_rate_is_custom,
        zurich.income_status,
        Number(zurich.amount),
        Number(zurich.potential_net_gbp),
      ],
      [0.9, true, "potential", 2000, 1800],
    );
  });

  it("saves a budget-currency deal without a lookup, needs an amount, and edits in place", async () => {
    const asked = rates.asked.length;
    await openForm();
    await form().getByLabel("Description *").fill("Leeds Club");
    await form().getByLabel("Date *").fill("2026-05-06");
    await form().getByRole("button", { name: "Add Income" }).click();
    await eventually(
      async () => alerts,
      (a) =>
        a.includes("Please enter at least a guaranteed or potential amount."),
      "amount required",
    );
    await form().getByLabel("✓ Guaranteed Amount").fill("1200");
    await form().getByLabel("Final Received Fee (GBP)").fill("1150");
    await form().getByRole("button", { name: "Add Income" }).click();
    const leeds = (
      await eventually(incomes, (r) => r.length === 3, "third income")
    ).find((i) => i.description === "Leeds Club");
    assert.equal(Number(leeds.exchange_rate_to_gbp), 1);
    assert.equal(Number(leeds.actual_received_gbp), 1150);
    assert.equal(rates.asked.length, asked, "no rate looked up");

    const card = page
      .getByTestId("income-row")
      .filter({ hasText: "Leeds Club" });
    await card.getByRole("button", { name: "Edit" }).click();
    await form().getByText("Edit Income").waitFor(WAIT);
    await form().getByLabel("Agent Commission (%)").fill("10");
    await form().getByRole("button", { name: "Update Income" }).click();
    const edited = await eventually(
      incomes,
      (r) =>
        r.length === 3 &&
        Number(r.find((i) => i.id === leeds.id)?.net_income_gbp) === 1080,
      "edited income",
    );
    assert.equal(
      edited.filter((i) => i.description === "Leeds Club").length,
      1,
    );
  });

  it("splits a line with the promoter, owes the band its upfront part and keeps it paid on a re-save", async () => {
    const made = await backend("/rest/v1/budget_items", {
      method: "POST",
      key: serviceKey(),
      prefer: "return=representation",
      body: {
        tour_id: world.tourId,
        scenario_id: scenarioId,
        category: "misc_expenses",
        description: "Van hire",
        quantity: 1,
        unit_cost: 400,
        total_cost: 400,
      },
    });
    assert.equal(made.status, 201, JSON.stringify(made.json));
    const lineId = made.json[0].id;
    const line = async () => (await rows("budget_items", `id=eq.${lineId}`))[0];
    await page.reload();
    await page
      .getByRole("tab", { name: "Other Expenses", exact: true })
      .click();
    const card = page
      .getByTestId("budget-line")
      .filter({ hasText: "Van hire" });
    await card.getByTestId("paid-by").filter({ hasText: "Band" }).click();
    const dlg = page.getByRole("dialog");
    await dlg
      .getByText("No split set — this line is entirely paid by the band.")
      .waitFor(WAIT);
    await dlg.getByRole("button", { name: "+ Promoter" }).click();
    const promoter = dlg.getByTestId("payer-row").first();
    assert.equal(await promoter.getByLabel("Amount").inputValue(), "400");
    await promoter.getByLabel("Amount").fill("300");
    await promoter.getByLabel("Paid upfront by…").selectOption("band");
    await dlg.getByText("Under by £100.00").waitFor(WAIT);
    await dlg
      .getByRole("button", { name: "Allocate remainder (£100.00) to Band" })
      .click();
    await dlg.getByText("Allocated: £400.00 / £400.00").waitFor(WAIT);
    await dlg.getByRole("button", { name: "Save" }).click();
    const split = await eventually(
      async () => (await line()).payer_allocations,
      (a) => Array.isArray(a) && a.length === 2,
      "split saved",
    );
    assert.deepEqual(
      split.map((e) => [e.payer, Number(e.amount), e.paid_upfront_by]),
      [
        ["promoter", 300, "band"],
        ["band", 100, null],
      ],
    );
    await card
      .getByTestId("paid-by")
      .filter({ hasText: "Band £100.00 · Promoter £300.00" })
      .waitFor(WAIT);

    await page.getByRole("tab", { name: "Summary", exact: true }).click();
    const panel = page.getByTestId("reimbursements");
    await panel.getByText("Reimbursements due to band").waitFor(WAIT);
    await panel.getByText("Total due £300.00").waitFor(WAIT);
    await panel.getByRole("button", { name: "Mark paid" }).click();
    await panel.getByText("Total paid £300.00").waitFor(WAIT);
    await eventually(
      async () => (await line()).payer_allocations,
      (a) =>
        a[0].reimbursement_paid === true &&
        a[1].reimbursement_paid === undefined,
      "marked paid",
    );

    // Opening the split again and saving it unchanged keeps the reimbursement paid.
    await page
      .getByRole("tab", { name: "Other Expenses", exact: true })
      .click();
    await card.getByTestId("paid-by").click();
    await dlg.getByRole("button", { name: "Save" }).click();
    await dlg.waitFor({ state: "detached", ...WAIT });
    const again = await line();
    assert.equal(again.payer_allocations[0].reimbursement_paid, true);
    assert.equal(again.payer_allocations.length, 2);
  });
});
