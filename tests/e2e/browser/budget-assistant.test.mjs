// The budget assistant in Chromium against the real local backend, behind a second gateway
// whose AI provider is a fake served by this test: the model's proposal is screened (another
// entity and a record of another tour are refused and never written), the rest is reviewed,
// a low-confidence action starts unticked, and the ticked changes are written to the selected
// scenario.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import {
  fakeModel,
  skipWithoutGateway,
  startGateway,
} from "./ai-gateway-fake.mjs";
import { launch, serve } from "./harness.mjs";
import {
  backend,
  buildApp,
  eventually,
  rows,
  serviceKey,
  signIn,
  signUp,
} from "./backend-session.mjs";
import { limit } from "../../timeScale.mjs";

const WAIT = limit(30_000);
describe("budget assistant in Chromium", { skip: skipWithoutGateway }, () => {
  const stamp = `${Date.now()}-${process.pid}`;
  const owner = {
    email: `assistant-${stamp}@example.test`,
    password: "owner-Pass1",
  };
  const ids = {};
  let site, dist, browser, page, model, gateway;

  const post = async (table, body) => {
    const r = await backend(`/rest/v1/${table}`, {
      method: "POST",
      key: serviceKey(),
      prefer: "return=representation",
      body,
    });
    assert.equal(r.status, 201, `${table}: ${JSON.stringify(r.json)}`);
    return r.json[0];
  };

  before(async () => {
    model = await fakeModel(() => ({
      summary: "Two changes",
      actions: [
        {
          type: "create",
          entity: "budget_item",
          data: {
            category: "production_expenses",
            description: "Backline hire",
            quantity: 1,
            unit_cost: 45,
            total_cost: 45,
            tour_id: ids.otherTour,
            created_by: "someone-else",
          },
          confidence: 92,
          source_snippet: "backline £45",
        },
        {
          type: "create",
          entity: "BudgetLineItem",
          data: {
            category: "misc_expenses",
            description: "Maybe snacks",
            quantity: 1,
            unit_cost: 20,
            total_cost: 20,
          },
          confidence: 65,
        },
        {
          type: "update",
          entity: "SalaryLineItem",
          id: ids.salary,
          data: {
            show_day_rate: 300,
            total_cost: 3000,
            scenario_id: "elsewhere",
          },
          confidence: 95,
        },
        {
          type: "delete",
          entity: "BudgetLineItem",
          id: ids.foreignItem,
          confidence: 99,
        },
        {
          type: "create",
          entity: "ArtistMember",
          data: { artist_id: ids.artist, user_id: "intruder", role: "admin" },
          confidence: 99,
        },
      ],
    }));
    gateway = await startGateway(model.url);
    dist = await buildApp("assistant-app", {
      settings: { VITE_SUPABASE_URL: gateway.url },
    });
    site = await serve(dist);
    owner.id = (await signUp(owner.email, owner.password)).id;
    ids.artist = (
      await post("artists", {
        name: `Assistant Band ${stamp}`,
        owner_email: owner.email,
      })
    ).id;
    await post("artist_members", {
      artist_id: ids.artist,
      user_id: owner.id,
      role: "admin",
    });
    const tour = (name) =>
      post("tours", {
        name,
        artist_id: ids.artist,
        artist_name: `Assistant Band ${stamp}`,
        status: "planning",
      });
    ids.tour = (await tour(`Assistant Tour ${stamp}`)).id;
    ids.otherTour = (await tour(`Other Tour ${stamp}`)).id;
    ids.scenario = (
      await post("budgets", {
        tour_id: ids.tour,
        name: "Default Budget",
        is_default: true,
      })
    ).id;
    ids.salary = (
      await post("salary_line_items", {
        tour_id: ids.tour,
        crew_name: "Ann Lee",
        show_day_rate: 250,
        number_of_show_days: 10,
        total_cost: 2500,
      })
    ).id;
    ids.foreignItem = (
      await post("budget_items", {
        tour_id: ids.otherTour,
        category: "misc_expenses",
        description: "Not yours",
        total_cost: 10,
      })
    ).id;
    browser = await launch();
    page = await browser.newPage();
    await signIn(page, site, owner.email, owner.password, WAIT);
  });

  after(async () => {
    await browser?.close();
    await site?.close();
    gateway?.child.kill();
    model?.server.close();
    const key = serviceKey();
    for (const t of [ids.tour, ids.otherTour])
      if (t)
        await backend(`/rest/v1/tours?id=eq.${t}`, { method: "DELETE", key });
    if (ids.artist)
      await backend(`/rest/v1/artists?id=eq.${ids.artist}`, {
        method: "DELETE",
        key,
      });
    if (gateway) fs.rmSync(gateway.dir, { recursive: true, force: true });
    if (dist) fs.rmSync(dist, { recursive: true, force: true });
  });

  it("shows screened changes for review and writes only the ticked ones of this tour", async () => {
    await page.goto(`${site.url}/tour-budget?id=${ids.tour}`);
    await page
      .getByRole("tab", { name: "Other Expenses", exact: true })
      .click();
    const panel = page.getByTestId("budget-assistant");
    await panel
      .getByLabel("Budget instruction")
      .fill("Add backline at £45 and raise Ann's rate to £300");
    await panel.getByRole("button", { name: "Suggest changes" }).click();
    await panel.getByTestId("assistant-review").waitFor(WAIT);
    // The model was shown this tour's records and the instruction.
    const prompt = JSON.stringify(model.requests.at(-1).messages);
    assert.ok(prompt.includes("raise Ann's rate"), "instruction sent");
    assert.ok(prompt.includes(ids.salary), "the tour's salary id sent");
    assert.ok(
      !prompt.includes(ids.foreignItem),
      "another tour's record never shown",
    );

    assert.equal(await panel.getByTestId("assistant-action").count(), 3);
    const refused = await panel.getByTestId("assistant-refused").textContent();
    assert.match(refused, /BudgetLineItem: not a record of this tour/);
    assert.match(refused, /Unknown entity "ArtistMember"/);
    assert.equal(
      await panel.getByLabel("Apply Maybe snacks").isChecked(),
      false,
      "65% starts unticked",
    );
    await panel.getByText("2 of 3 selected").waitFor(WAIT);
    // Three backline units at £45.
    await panel
      .getByTestId("assistant-action")
      .first()
      .getByRole("spinbutton")
      .fill("3");
    await panel.getByRole("button", { name: "Add 2 item(s)" }).click();
    await panel.getByText("Added 2 item(s)").waitFor(WAIT);

    const [line] = await eventually(
      () => rows("budget_items", `tour_id=eq.${ids.tour}`),
      (r) => r.length === 1,
      "the new line",
    );
    assert.equal(line.description, "Backline hire");
    assert.equal(Number(line.total_cost), 135);
    assert.equal(
      line.scenario_id,
      ids.scenario,
      "created in the selected scenario",
    );
    assert.notEqual(line.created_by, "someone-else");
    const [salary] = await eventually(
      () => rows("salary_line_items", `id=eq.${ids.salary}`),
      (r) => Number(r[0]?.total_cost) === 3000,
      "updated salary",
    );
    assert.equal(
      salary.scenario_id ?? null,
      null,
      "the model cannot move a line to another scenario",
    );
    assert.equal(
      (await rows("budget_items", `id=eq.${ids.foreignItem}`)).length,
      1,
      "another tour's line is untouched",
    );
    assert.equal(
      (await rows("budget_items", `tour_id=eq.${ids.otherTour}`)).length,
      1,
    );
    assert.equal(
      (
        await rows(
          "artist_members",
          `artist_id=eq.${ids.artist}&user_id=eq.intruder`,
        )
      ).length,
      0,
    );
  });
});
