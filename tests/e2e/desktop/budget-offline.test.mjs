// The tour budget edited offline in the real program's own page: an edited line and a new line
// show their totals on screen at once, stay in the program's store, and reach the backend when
// the network comes back, both while the program runs and after a restart.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { freshDirs, startApp, startDriver, waitFor } from "./harness.mjs";
import { FORCE_OFFLINE_KEY, skipWithoutBackend } from "./probe.mjs";
import {
  assertProgramBackend,
  budgetFigures,
  clickButton,
  fill,
  openBudget,
  openTab,
  signIn,
  waitText,
} from "./budget-app.mjs";
import { rows } from "../browser/backend-session.mjs";
import { budgetWorld } from "../browser/budget-fixture.mjs";

const skip = skipWithoutBackend("the desktop budget test");
const PRODUCTION = "section[aria-label='Production Expenses']";

describe("budget edited offline in the desktop program", { skip }, () => {
  let driver, world, scenarioId;
  before(async () => {
    driver = await startDriver();
    world = await budgetWorld("desktop-budget");
    const [scenario] = await world.insert("budgets", {
      tour_id: world.tourId,
      name: "Default Budget",
      is_default: true,
    });
    scenarioId = scenario.id;
    await world.insert("budget_items", {
      tour_id: world.tourId,
      scenario_id: scenarioId,
      category: "production_expenses",
      description: "Backline",
      quantity: 2,
      unit_cost: 100,
      total_cost: 200,
      vat_treatment: "no_vat",
      order: 0,
    });
    await world.insert("income", {
      tour_id: world.tourId,
      scenario_id: scenarioId,
      description: "Show",
      currency: "GBP",
      guaranteed_amount_gbp: 1000,
      guaranteed_net_gbp: 1000,
      amount_gbp: 1000,
    });
  });
  after(async () => {
    await driver?.stop();
    await world?.drop();
  });

  const items = () =>
    rows(
      "budget_items",
      `tour_id=eq.${world.tourId}&order=description&select=description,quantity,unit_cost,total_cost,scenario_id`,
    );
  const setOffline = (app, on) =>
    app.page(
      on
        ? "localStorage.setItem(args[0], '1'); return null;"
        : "localStorage.removeItem(args[0]); window.dispatchEvent(new Event('online')); return null;",
      FORCE_OFFLINE_KEY,
    );
  /** Waits for the backend's lines to satisfy `ok`; gives them. */
  const backendHolds = async (ok, what) => {
    const found = await waitFor(async () => {
      const r = await items();
      return ok(r) && r;
    }, 30000);
    assert.ok(found, `${what}: ${JSON.stringify(await items())}`);
    return found;
  };

  it("shows offline edits at once and sends them when back online and after a restart", async () => {
    const dirs = freshDirs();
    let app = await startApp(driver, { dirs });
    try {
      await assertProgramBackend(app);
      await signIn(app, world.owner.email, world.owner.password);
      // The seeded line arrives from the backend; the guaranteed P/L is income less lines.
      await openBudget(app, world.tourId, world.tourName);
      await openTab(app, "Other Expenses");
      await waitText(
        app,
        `${PRODUCTION} [data-testid=section-total]`,
        "Total Budget: £200.00",
      );
      const plBefore = (await budgetFigures(app)).pl;
      assert.equal(plBefore, "£800.00");

      // Offline: the line's quantity goes from 2 to 5.
      await setOffline(app, true);
      await clickButton(app, "Edit", PRODUCTION);
      await fill(app, "Quantity", "5");
      await clickButton(app, "Update", PRODUCTION);
      await waitText(
        app,
        `${PRODUCTION} [data-testid=section-total]`,
        "Total Budget: £500.00",
      );
      const offline = await budgetFigures(app);
      assert.equal(offline.pl, "£500.00", "the header's P/L follows the edit");
      // Nothing leaves the program while it is offline.
      await new Promise((r) => setTimeout(r, 2000));
      assert.equal(Number((await items())[0].total_cost), 200);

      // Back online while the program runs: the edit reaches the backend.
      await setOffline(app, false);
      const online = await backendHolds(
        (r) => r.length === 1 && Number(r[0].total_cost) === 500,
        "the edited line on the backend",
      );
      assert.equal(Number(online[0].quantity), 5);

      // Offline again, a new line; the program is closed before the network comes back.
      await setOffline(app, true);
      await clickButton(app, "Add Item", PRODUCTION);
      await fill(app, "Description *", "Truck");
      await fill(app, "Quantity", "1");
      await fill(app, "Unit Cost (£)", "250.5");
      await clickButton(app, "Add", PRODUCTION);
      await waitText(
        app,
        `${PRODUCTION} [data-testid=section-total]`,
        "Total Budget: £750.50",
      );
      assert.equal((await items()).length, 1, "nothing sent while offline");
      // The program is closed still offline: it notices a network that comes back on its own
      // schedule, so clearing the switch here would race the close.
    } finally {
      await app.stop();
    }
    assert.equal(
      (await items()).length,
      1,
      "the new line waited in the program",
    );

    app = await startApp(driver, { dirs });
    try {
      // The screen after the restart, still offline: both edits, still signed in, totals from
      // the store.
      await openBudget(app, world.tourId, world.tourName);
      await openTab(app, "Other Expenses");
      await waitText(
        app,
        `${PRODUCTION} [data-testid=section-total]`,
        "Total Budget: £750.50",
      );
      const shown = await budgetFigures(app);
      assert.equal(shown.pl, "£249.50");
      assert.equal(shown.lines.length, 2, JSON.stringify(shown.lines));
      assert.equal((await items()).length, 1, "nothing sent while offline");

      // A page that started with the switch set stays offline for its life, so the network
      // comes back with the next page load.
      await app.page(
        "localStorage.removeItem(args[0]); return null;",
        FORCE_OFFLINE_KEY,
      );
      await app.session.navigate().refresh();
      const lines = await backendHolds(
        (r) => r.length === 2,
        "the new line on the backend after the restart",
      );
      const truck = lines.find((l) => l.description === "Truck");
      assert.equal(Number(truck.total_cost), 250.5);
      assert.equal(Number(truck.quantity), 1);
      assert.equal(truck.scenario_id, scenarioId, "in the scenario shown");
    } finally {
      await app.stop();
    }
  });
});
