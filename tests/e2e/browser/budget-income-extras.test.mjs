// The income tab's extras in Chromium against the real local backend: a new budget starts with one
// income per show date sharing the expected income to the penny (and a tour that already has a
// budget version gets none); a settlement PDF is attached to an income, opened through a signed
// address and unlinked; an application administrator's income check agrees with the server, and
// says so when the server's figures differ from the page's.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import { launch, serve } from "./harness.mjs";
import {
  backend,
  buildApp,
  eventually,
  rows,
  serviceKey,
  signIn,
  skipWithoutBackend as skip,
} from "./backend-session.mjs";
import { budgetWorld } from "./budget-fixture.mjs";
import { limit } from "../../timeScale.mjs";

const WAIT = limit(20_000);
const DATES = [
  { date: "2026-03-02", name: "Roundhouse", city: "London", country: "GB" },
  { date: "2026-03-01", name: "Barrowland", city: "Glasgow", country: null },
  { date: "2026-03-04", name: "Olympia", city: "Dublin", country: "IE" },
];

describe("budget income extras in Chromium", { skip }, () => {
  let site, dist, browser, page, world, seededTour, versionedTour;
  const alerts = [];
  const incomesOf = (tourId) => rows("income", `tour_id=eq.${tourId}`);
  const openIncome = async (tourId, name) => {
    await page.goto(`${site.url}/tour-budget?id=${tourId}`);
    await page.getByRole("heading", { name: `${name} - Budget` }).waitFor(WAIT);
    await page.getByRole("tab", { name: "Income", exact: true }).click();
  };

  before(async () => {
    dist = await buildApp("budget-income-extras-app");
    site = await serve(dist);
    world = await budgetWorld("budget-incx");
    const tourWithDates = async (name) => {
      const [tour] = await world.insert("tours", {
        name,
        artist_id: world.artistId,
        artist_name: "x",
        status: "planning",
        start_date: "2026-03-01",
        expected_income_gbp: 1000,
        budget_currency: "GBP",
        home_country: "GB",
      });
      await world.insert(
        "tour_dates",
        DATES.map((d) => ({ tour_id: tour.id, ...d })),
      );
      return tour;
    };
    seededTour = await tourWithDates(`Seeded ${world.stamp}`);
    versionedTour = await tourWithDates(`Versioned ${world.stamp}`);
    await world.insert("budget_snapshots", {
      tour_id: versionedTour.id,
      change_note: "Baseline",
      is_auto: true,
      snapshot: {},
    });
    browser = await launch();
    page = await browser.newPage();
    page.on("dialog", (d) => {
      alerts.push(d.message());
      void d.accept();
    });
    await signIn(page, site, world.owner.email, world.owner.password, WAIT);
  });

  after(async () => {
    await browser?.close();
    await site?.close();
    await world?.drop();
    if (dist) fs.rmSync(dist, { recursive: true, force: true });
  });

  it("seeds one income per show date once, to the penny, and none for a tour with a version", async () => {
    await openIncome(seededTour.id, seededTour.name);
    await page.getByText("Barrowland - Glasgow").waitFor(WAIT);
    const seeded = (
      await eventually(
        () => incomesOf(seededTour.id),
        (r) => r.length === 3,
        "three automatic incomes",
        { timeoutMs: 30_000 },
      )
    ).sort((a, b) => a.date.localeCompare(b.date));
    assert.deepEqual(
      seeded.map((i) => [
        i.description,
        i.date,
        Number(i.amount),
        Number(i.net_income_gbp),
        i.country,
        i.location,
        i.currency,
        i.scenario_id,
        i.deal_notes,
      ]),
      [
        [
          "Barrowland - Glasgow",
          "2026-03-01",
          333.34,
          333.34,
          "GB",
          "Glasgow",
          "GBP",
          null,
          "Auto-generated from existing venues",
        ],
        [
          "Roundhouse - London",
          "2026-03-02",
          333.33,
          333.33,
          "GB",
          "London",
          "GBP",
          null,
          "Auto-generated from existing venues",
        ],
        [
          "Olympia - Dublin",
          "2026-03-04",
          333.33,
          333.33,
          "IE",
          "Dublin",
          "GBP",
          null,
          "Auto-generated from existing venues",
        ],
      ],
    );
    // Opening the budget again (the incomes exist now) adds nothing.
    await openIncome(seededTour.id, seededTour.name);
    await page.getByText("Olympia - Dublin").waitFor(WAIT);
    assert.equal((await incomesOf(seededTour.id)).length, 3);

    await openIncome(versionedTour.id, versionedTour.name);
    await page.getByRole("button", { name: "Add Show Income" }).waitFor(WAIT);
    await page.waitForTimeout(1_000);
    assert.equal((await incomesOf(versionedTour.id)).length, 0);
  });

  it("attaches a settlement PDF, opens it signed and unlinks it", async () => {
    await openIncome(seededTour.id, seededTour.name);
    const card = page
      .getByTestId("income-row")
      .filter({ hasText: "Olympia - Dublin" });
    await card.getByTestId("settlement-file").setInputFiles({
      name: "olympia-settlement.pdf",
      mimeType: "application/pdf",
      buffer: Buffer.from("%PDF-1.4\n% settlement\n"),
    });
    await page.getByText("Settlement attached").first().waitFor(WAIT);
    const chip = card.getByRole("button", { name: /olympia-settlement\.pdf/ });
    await chip.waitFor(WAIT);
    const stored = (
      await eventually(
        () => incomesOf(seededTour.id),
        (r) => r.some((i) => i.settlement_name === "olympia-settlement.pdf"),
        "settlement stored",
      )
    ).find((i) => i.settlement_name === "olympia-settlement.pdf");
    assert.match(stored.settlement_url, /\/storage\/v1\/object\//);

    const [popup] = await Promise.all([
      page.waitForEvent("popup"),
      chip.click(),
    ]);
    await popup.waitForLoadState().catch(() => {});
    assert.match(popup.url(), /\/storage\/v1\/object\/sign\/.*token=/);
    const signed = await fetch(popup.url());
    assert.equal(signed.status, 200);
    assert.match(await signed.text(), /% settlement/);
    await popup.close();

    await card.getByRole("button", { name: "Remove settlement" }).click();
    await page.getByText("Remove settlement?").waitFor(WAIT);
    await page.getByRole("button", { name: "Remove", exact: true }).click();
    await card.getByRole("button", { name: "+ Settlement" }).waitFor(WAIT);
    const cleared = (await incomesOf(seededTour.id)).find(
      (i) => i.id === stored.id,
    );
    assert.equal(cleared.settlement_url, null);
    assert.equal(cleared.settlement_name, null);
  });

  it("shows the income check to administrators only, matching the server and flagging a difference", async () => {
    await openIncome(seededTour.id, seededTour.name);
    await page.getByText("Olympia - Dublin").waitFor(WAIT);
    assert.equal(
      await page.getByText("Income Calculation Debug (Admin Only)").count(),
      0,
    );
    const made = await backend(`/rest/v1/profiles?id=eq.${world.owner.id}`, {
      method: "PATCH",
      key: serviceKey(),
      body: { role: "admin" },
    });
    assert.ok(made.status < 300, JSON.stringify(made.json));
    // The page takes the new role from its signed-in copy, which a background check renews.
    const panel = page.getByTestId("income-check");
    for (let i = 0; i < 10 && (await panel.count()) === 0; i++) {
      await openIncome(seededTour.id, seededTour.name);
      await page.getByText("Olympia - Dublin").waitFor(WAIT);
      await page.waitForTimeout(500);
    }
    await panel.getByText("Income Calculation Debug (Admin Only)").click();
    await panel.getByText("Backend Total Net: £1,000.00").waitFor(WAIT);
    await panel
      .getByText("Total Net (net_income_gbp): £1,000.00")
      .waitFor(WAIT);
    await panel.getByText("Income Records: 3").waitFor(WAIT);
    await panel.getByText("✓ YES").waitFor(WAIT);

    // A server answer one penny apart from the page's own sum is flagged.
    await page.route("**/functions/v1/calculateTourIncome", async (route) => {
      const real = await route.fetch();
      const body = await real.json();
      body.totalNetIncome = Number(body.totalNetIncome) + 0.01;
      await route.fulfill({ response: real, json: body });
    });
    await openIncome(seededTour.id, seededTour.name);
    await panel.getByText("Income Calculation Debug (Admin Only)").click();
    await panel.getByText("Backend Total Net: £1,000.01").waitFor(WAIT);
    await panel.getByText("✗ NO - MISMATCH!").waitFor(WAIT);
    assert.equal(alerts.filter((a) => a.startsWith("Failed")).length, 0);
  });
});
