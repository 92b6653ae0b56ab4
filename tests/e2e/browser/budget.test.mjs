// The tour budget in Chromium against the real local backend: an editor builds a budget in the
// salary and category sections and the page's totals, VAT, contingency and actual-cost rule are
// checked against what the backend holds; a scenario is copied and deleted without losing rows;
// an automatic version is taken 180,000 ms after the last change (the page's clock is driven,
// not waited for) and a named version is saved; a viewer sees the budget read-only and the
// backend refuses its writes.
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

describe("tour budget in Chromium", { skip }, () => {
  let site, dist, browser, page, tourId, tourName, owner, viewer, world;

  const section = (name) => page.getByRole("region", { name, exact: true });
  const tab = (name) => page.getByRole("tab", { name, exact: true });
  const cell = (testId) =>
    page.getByTestId("budget-breakdown").getByTestId(testId);

  before(async () => {
    dist = await buildApp("budget-app");
    site = await serve(dist);
    world = await budgetWorld("budget");
    ({ tourId, tourName, owner, viewer } = world);
    browser = await launch();
    page = await browser.newPage();
    // The page's timers run on a driven clock from the first script on.
    await page.clock.install();
    await signIn(page, site, owner.email, owner.password, WAIT);
  });

  after(async () => {
    await browser?.close();
    await site?.close();
    await world?.drop();
    if (dist) fs.rmSync(dist, { recursive: true, force: true });
  });

  it("opens with a default scenario and a baseline version", async () => {
    await page.goto(`${site.url}/tour-budget?id=${tourId}`);
    await page
      .getByRole("heading", { name: `${tourName} - Budget` })
      .waitFor(WAIT);
    const scenarios = await eventually(
      () => rows("budgets", `tour_id=eq.${tourId}`),
      (r) => r.length === 1,
      "default scenario",
    );
    assert.equal(scenarios[0].name, "Default Budget");
    assert.equal(scenarios[0].is_default, true);
    await eventually(
      () =>
        rows(
          "budget_snapshots",
          `tour_id=eq.${tourId}&change_note=eq.Baseline`,
        ),
      (r) => r.length === 1,
      "baseline version",
    );
  });

  it("builds salaries and category lines with VAT, per diems and totals", async () => {
    await tab("Salaries").click();
    await page.getByRole("button", { name: "Add Crew Member" }).click();
    await page.getByLabel("Crew Name *").fill("Bea");
    await page.getByLabel("Show Day Rate (£)").fill("250");
    await page.getByLabel("Number of Show Days").fill("10");
    await page.getByLabel("Travel Day Rate (£)").fill("100");
    await page.getByLabel("Number of Travel Days").fill("2");
    await page.getByLabel("Per Diem Rate (£/day)").fill("30");
    await page.getByText("Calculated Total:").waitFor(WAIT);
    await page.getByRole("button", { name: "Add", exact: true }).click();
    await section("Salaries")
      .getByText("Total Budget: £2,700.00")
      .waitFor(WAIT);
    await section("Per Diems").getByText("Total Budget: £360.00").waitFor(WAIT);

    await tab("Other Expenses").click();
    const production = section("Production Expenses");
    await production.getByRole("button", { name: "Add Item" }).click();
    await page.getByLabel("Description *").fill("Backline");
    await page.getByLabel("Quantity").fill("3");
    await page.getByLabel("Unit Cost (£)").fill("100");
    await page.getByLabel("VAT Treatment").selectOption("plus_vat");
    await page.getByRole("button", { name: "Add", exact: true }).click();
    await production.getByText("Total Budget: £360.00").waitFor(WAIT);

    const items = await eventually(
      () => rows("budget_items", `tour_id=eq.${tourId}&order=description`),
      (r) => r.length === 3,
      "three budget lines",
    );
    const backline = items.find((l) => l.description === "Backline");
    assert.equal(Number(backline.total_cost), 360);
    assert.equal(Number(backline.vat_amount), 60);
    assert.equal(backline.category, "production_expenses");
    const perDiem = items.find((l) => l.description === "Per Diems - Bea");
    assert.equal(Number(perDiem.quantity), 12);
    assert.ok(
      items.some(
        (l) => l.description === "Airfare - Bea" && Number(l.total_cost) === 0,
      ),
    );
    const [salary] = await rows("salary_line_items", `tour_id=eq.${tourId}`);
    assert.equal(Number(salary.total_cost), 2700);
    const scenario = (await rows("budgets", `tour_id=eq.${tourId}`))[0];
    assert.equal(
      salary.scenario_id,
      scenario.id,
      "a new line belongs to the selected scenario",
    );
  });

  it("applies the actual-cost rule: manual actual wins, else allocations plus signed adjustments", async () => {
    const key = serviceKey();
    const [backline] = await rows(
      "budget_items",
      `tour_id=eq.${tourId}&description=eq.Backline`,
    );
    const [salary] = await rows("salary_line_items", `tour_id=eq.${tourId}`);
    const expense = await backend("/rest/v1/expenses", {
      method: "POST",
      key,
      prefer: "return=representation",
      body: {
        tour_id: tourId,
        description: "Amp hire",
        amount: 100,
        category: "production_expenses",
      },
    });
    assert.equal(expense.status, 201, JSON.stringify(expense.json));
    for (const [table, body] of [
      [
        "budget_allocations",
        {
          tour_id: tourId,
          expense_id: expense.json[0].id,
          budget_line_type: "budget_line_item",
          budget_line_id: backline.id,
          allocated_amount: 100,
        },
      ],
      [
        "actual_adjustments",
        {
          tour_id: tourId,
          scenario_id: backline.scenario_id,
          line_type: "budget_line_item",
          line_item_id: backline.id,
          amount: -10.5,
        },
      ],
      [
        "manual_actuals",
        {
          tour_id: tourId,
          scenario_id: salary.scenario_id,
          line_type: "salary",
          line_item_id: salary.id,
          amount: 2500,
        },
      ],
      [
        "budget_allocations",
        {
          tour_id: tourId,
          expense_id: expense.json[0].id,
          budget_line_type: "salary",
          budget_line_id: salary.id,
          allocated_amount: 999,
        },
      ],
    ]) {
      const r = await backend(`/rest/v1/${table}`, {
        method: "POST",
        key,
        body,
      });
      assert.equal(r.status, 201, `${table}: ${JSON.stringify(r.json)}`);
    }
    await page.reload();
    await tab("Summary").click();
    await cell("row-subtotal").waitFor(WAIT);
    // Budget 2,700 + 360 per diems + 0 airfare + 360 backline; spent 2,500 (manual) + 89.50.
    await eventually(
      () => cell("row-subtotal").innerText(),
      (t) => t.includes("£3,420.00") && t.includes("£2,589.50"),
      "subtotal and spent",
    );
    const production = await page
      .getByTestId("budget-breakdown")
      .getByRole("row", { name: /Production Expenses/ })
      .first()
      .innerText();
    assert.match(production, /£360\.00\s+£89\.50\s+\+£270\.50/);

    await page.getByLabel("Contingency type").selectOption("percentage");
    await page.getByLabel("Contingency value").fill("10");
    await page.getByLabel("Contingency value").blur();
    await eventually(
      () => cell("row-total").innerText(),
      (t) => t.includes("£3,762.00"),
      "total with 10% contingency",
    );
    const [stored] = await rows("budgets", `tour_id=eq.${tourId}`);
    assert.equal(stored.contingency_type, "percentage");
    assert.equal(Number(stored.contingency_value), 10);
  });

  it("saves a named version, then takes one automatic version 180,000 ms after the last change", async () => {
    await page.getByRole("button", { name: "History" }).click();
    await page.getByRole("button", { name: "Save current as version" }).click();
    await page
      .getByPlaceholder("e.g. Final numbers pre-agent review")
      .fill("Agreed with promoter");
    await page.getByRole("button", { name: "Save version" }).click();
    await page.getByText("Agreed with promoter").first().waitFor(WAIT);
    const [named] = await rows(
      "budget_snapshots",
      `tour_id=eq.${tourId}&change_note=eq.Agreed with promoter`,
    );
    assert.equal(named.is_auto, false);
    assert.equal(named.snapshot.salary_line_items.length, 1);
    await page.keyboard.press("Escape");
    await page.getByRole("dialog").waitFor({ state: "detached", ...WAIT });

    // The page's clock jumps; the backend's does not, so this comes last among the version checks.
    const count = async () =>
      (
        await rows(
          "budget_snapshots",
          `tour_id=eq.${tourId}&is_auto=eq.true&change_note=is.null`,
        )
      ).length;
    // A change restarts the timer: the notes are saved to the scenario, which the page re-reads.
    await page
      .getByPlaceholder("Add notes about this budget...")
      .fill("Check the rider");
    await page.getByPlaceholder("Add notes about this budget...").blur();
    await eventually(
      () => rows("budgets", `tour_id=eq.${tourId}&notes=eq.Check the rider`),
      (r) => r.length === 1,
      "notes saved",
    );
    const before = await count();
    await page.clock.fastForward(165_000);
    assert.equal(
      await count(),
      before,
      "no version before the delay has passed",
    );
    await page.clock.fastForward(20_000);
    await eventually(count, (n) => n === before + 1, "one automatic version");
  });

  it("copies a scenario with its lines and deletes it without losing any row", async () => {
    await page.getByRole("button", { name: "New Budget Scenario" }).click();
    await page.getByLabel("Scenario Name *").fill("Acoustic");
    await page.getByRole("button", { name: "Create Scenario" }).click();
    const acoustic = (
      await eventually(
        () => rows("budgets", `tour_id=eq.${tourId}&name=eq.Acoustic`),
        (r) => r.length === 1,
        "new scenario",
      )
    )[0];
    await eventually(
      () => rows("budget_items", `scenario_id=eq.${acoustic.id}`),
      (r) => r.length === 3,
      "copied budget lines",
    );
    await eventually(
      () => rows("salary_line_items", `scenario_id=eq.${acoustic.id}`),
      (r) => r.length === 1,
      "copied salary line",
    );
    await eventually(
      async () =>
        page.getByRole("combobox", { name: "Budget scenario" }).inputValue(),
      (v) => v === acoustic.id,
      "new scenario selected",
    );

    await page.getByRole("button", { name: "Delete scenario" }).click();
    await page.getByRole("button", { name: "Delete", exact: true }).click();
    await eventually(
      () => rows("budgets", `tour_id=eq.${tourId}&name=eq.Acoustic`),
      (r) => r.length === 0,
      "scenario deleted",
    );
    const lines = await rows("budget_items", `tour_id=eq.${tourId}`);
    assert.equal(lines.length, 6, "the copies stay, moved to no scenario");
    assert.equal(lines.filter((l) => l.scenario_id === null).length, 3);
  });

  it("shows a viewer the budget read-only, and the backend refuses the viewer's writes", async () => {
    const viewerBrowser = await launch();
    try {
      const vp = await viewerBrowser.newPage();
      await signIn(vp, site, viewer.email, viewer.password, WAIT);
      await vp.goto(`${site.url}/tour-budget?id=${tourId}`);
      await vp
        .getByRole("heading", { name: `${tourName} - Budget` })
        .waitFor(WAIT);
      await vp.getByRole("tab", { name: "Salaries", exact: true }).click();
      // The deleted scenario's copy now shows under the default scenario beside the original.
      await vp.getByText("Total Budget: £5,400.00").first().waitFor(WAIT);
      assert.equal(
        await vp.getByRole("button", { name: "Add Crew Member" }).count(),
        0,
      );
      assert.equal(
        await vp.getByRole("button", { name: "History" }).count(),
        0,
      );
    } finally {
      await viewerBrowser.close();
    }
    const write = await backend("/rest/v1/salary_line_items", {
      method: "POST",
      token: viewer.token,
      body: { tour_id: tourId, crew_name: "Sneak", total_cost: 1 },
    });
    assert.equal(write.status, 403, JSON.stringify(write.json));
    const version = await backend("/rest/v1/rpc/create_tour_budget_snapshot", {
      method: "POST",
      token: viewer.token,
      body: { p_tour_id: tourId, p_change_note: null, p_is_auto: true },
    });
    assert.equal(version.status, 403, JSON.stringify(version.json));
  });
});
