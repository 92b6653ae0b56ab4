// The budget's cost tabs as a reader meets them, in Chromium against the real local backend:
// collapsible sections headed by their budgeted and actual sums and variance; the expenses
// allocated to a line (or to a consolidated stay) listed under its card with their own "Paid by"
// split, which an editor changes there; a line with a note not yet actioned stands out until the
// note is actioned; a line's own notes on its card; the routing strip's counts; and an artist
// owner without membership, let in by the module gate, told why the budget is refused.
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
  signUp,
  skipWithoutBackend as skip,
} from "./backend-session.mjs";
import { budgetWorld } from "./budget-fixture.mjs";
import { limit } from "../../timeScale.mjs";

const WAIT = limit(20_000);
const AMBER = "rgb(245, 158, 11)";

describe("budget cards and sections in Chromium", { skip }, () => {
  const stamp = `${Date.now()}-${process.pid}`;
  // The application's super administrator passes every module gate, member or not.
  const outsider = {
    email: `budget-cards-outsider-${stamp}@example.test`,
    password: "outsider-Pass1",
  };
  let site, dist, browser, page, world, ids;

  const tab = (name) => page.getByRole("tab", { name, exact: true });
  const section = (name) =>
    page.getByTestId("cost-section").filter({
      has: page.getByRole("button", { name: new RegExp(`^${name} Budgeted`) }),
    });
  const card = (text) =>
    page.getByTestId("budget-line").filter({ hasText: text });
  const borderOf = (locator) =>
    locator.evaluate((el) => getComputedStyle(el).borderTopColor);

  before(async () => {
    dist = await buildApp("budget-cards-app", {
      settings: { VITE_SUPER_ADMIN_EMAILS: outsider.email },
    });
    site = await serve(dist);
    world = await budgetWorld("budget-cards");
    const { insert, tourId } = world;
    const key = serviceKey();
    const patched = await backend(`/rest/v1/tours?id=eq.${tourId}`, {
      method: "PATCH",
      key,
      prefer: "return=representation",
      body: { start_date: "2031-06-01", end_date: "2031-06-12" },
    });
    assert.equal(patched.status, 200, JSON.stringify(patched.json));
    await insert("tour_dates", [
      { tour_id: tourId, date: "2031-06-01", day_type: "day_off" },
      { tour_id: tourId, date: "2031-06-02", day_type: "day_off" },
    ]);
    const [scenario] = await insert("budgets", {
      tour_id: tourId,
      name: "Default Budget",
      is_default: true,
    });
    const line = { tour_id: tourId, scenario_id: scenario.id };
    const [salary] = await insert("salary_line_items", {
      ...line,
      crew_name: "Bea",
      role: "Tour Manager",
      show_day_rate: 250,
      number_of_show_days: 2,
      total_cost: 500,
      notes: "Arrives on day two",
      order: 0,
    });
    const [backline, rehearsal] = await insert("budget_items", [
      {
        ...line,
        category: "production_expenses",
        description: "Backline",
        quantity: 1,
        unit_cost: 400,
        total_cost: 400,
        notes: "Hire from the local shop",
        order: 0,
      },
      {
        ...line,
        category: "production_rehearsal_expenses",
        description: "Room hire",
        quantity: 1,
        unit_cost: 50,
        total_cost: 50,
        order: 0,
      },
    ]);
    const group = crypto.randomUUID();
    const nights = await insert(
      "accommodation_line_items",
      ["2031-06-03", "2031-06-04", "2031-06-05"].map((date, i) => ({
        ...line,
        date,
        hotel_name: "Ibis",
        number_of_rooms: 1,
        rate_per_room: 80,
        total_cost: 80,
        bulk_group_id: group,
        is_consolidated: true,
        order: i,
      })),
    );
    const [strings, taxi, deposit, amp] = await insert("expenses", [
      {
        tour_id: tourId,
        category: "production_expenses",
        description: "Strings",
        amount: 60,
        currency: "GBP",
        expense_date: "2031-06-02",
      },
      {
        tour_id: tourId,
        category: "misc_expenses",
        description: "Taxi to the shop",
        amount: 40,
        currency: "GBP",
        expense_date: "2031-06-02",
      },
      {
        tour_id: tourId,
        category: "accommodation",
        description: "Hotel deposit",
        amount: 150,
        currency: "GBP",
        expense_date: "2031-06-01",
      },
      {
        tour_id: tourId,
        category: "production_rehearsal_expenses",
        vendor: "Amp Rentals",
        amount: 70,
        currency: "GBP",
        date: "2031-06-01",
      },
    ]);
    const allocate = (expense, lineType, lineId, amount) => ({
      tour_id: tourId,
      expense_id: expense.id,
      budget_line_type: lineType,
      budget_line_id: lineId,
      allocated_amount: amount,
    });
    await insert("budget_allocations", [
      allocate(strings, "budget_line_item", backline.id, 60),
      // Another category's expense counts in the actual but is not listed under the line.
      allocate(taxi, "budget_line_item", backline.id, 40),
      allocate(deposit, "accommodation", nights[0].id, 100),
      allocate(deposit, "accommodation", nights[2].id, 50),
      allocate(amp, "budget_line_item", rehearsal.id, 70),
    ]);
    const [pending] = await insert("budget_notes", [
      {
        tour_id: tourId,
        line_item_type: "salary",
        line_item_id: salary.id,
        note: "Check the day rate",
        author_name: "Sam",
        actioned: false,
      },
      {
        tour_id: tourId,
        line_item_type: "budget_line_item",
        line_item_id: backline.id,
        note: "Quote received",
        author_name: "Sam",
        actioned: true,
      },
    ]);
    ids = { strings: strings.id, pendingNote: pending.id };

    browser = await launch();
    page = await browser.newPage();
    await signIn(page, site, world.owner.email, world.owner.password, WAIT);
    await page.goto(`${site.url}/tour-budget?id=${tourId}`);
    await page
      .getByRole("heading", { name: `${world.tourName} - Budget` })
      .waitFor(WAIT);
  });

  after(async () => {
    await browser?.close();
    await site?.close();
    await world?.drop();
    if (dist) fs.rmSync(dist, { recursive: true, force: true });
  });

  it("heads each section with its budgeted and actual sums and variance, each opening and closing on its own", async () => {
    await tab("Other Expenses").click();
    // Backline 400 against 60 + 40 allocated; Room hire 50 against 70; no misc lines.
    for (const [name, figures] of [
      ["Production Expenses", "Budgeted: £400.00 · Actual: £100.00 · +£300.00"],
      [
        "Production Rehearsal Expenses",
        "Budgeted: £50.00 · Actual: £70.00 · £-20.00",
      ],
      ["Misc Expenses", "Budgeted: £0.00 · Actual: £0.00 · +£0.00"],
    ])
      await eventually(
        () => section(name).getByTestId("cost-section-figures").innerText(),
        (t) => t === figures,
        `${name} header`,
      );
    const production = section("Production Expenses");
    const toggle = production.getByRole("button", { name: /^Production/ });
    await toggle.click();
    assert.equal(await toggle.getAttribute("aria-expanded"), "false");
    await card("Backline").waitFor({ state: "detached", ...WAIT });
    // The others stay open.
    await card("Room hire").waitFor(WAIT);
    await toggle.click();
    await card("Backline").waitFor(WAIT);

    await tab("Salaries").click();
    await eventually(
      () => section("Salaries").getByTestId("cost-section-figures").innerText(),
      (t) => t === "Budgeted: £500.00 · Actual: £0.00 · +£500.00",
      "salaries header",
    );
    await tab("Accommodation & Transport").click();
    await eventually(
      () =>
        section("Accommodation")
          .getByTestId("cost-section-figures")
          .innerText(),
      (t) => t === "Budgeted: £240.00 · Actual: £150.00 · +£90.00",
      "accommodation header",
    );
  });

  it("lists a line's allocated expenses of its own category, and the editor changes who paid one there", async () => {
    await tab("Other Expenses").click();
    const backline = card("Backline");
    const listed = backline.getByTestId("allocated-expense");
    await listed.first().waitFor(WAIT);
    assert.equal(await listed.count(), 1, "the taxi is another category's");
    const text = (await listed.first().innerText()).replace(/\s+/g, " ");
    assert.match(
      text,
      /^🧾 Strings • 2031-06-02 On The Road Band £60\.00$/,
      text,
    );
    await backline.getByText("Allocated Expenses:").waitFor(WAIT);
    // The vendor and the older date field stand in for a missing description and day.
    const amp = card("Room hire").getByTestId("allocated-expense");
    assert.match(
      (await amp.innerText()).replace(/\s+/g, " "),
      /^🧾 Amp Rentals • 2031-06-01 On The Road Band £70\.00$/,
    );

    await listed.first().getByTestId("paid-by").click();
    const dlg = page.getByRole("dialog");
    await dlg.getByText("Line total: £60.00", { exact: false }).waitFor(WAIT);
    await dlg.getByRole("button", { name: "+ Promoter" }).click();
    await dlg.getByTestId("payer-row").first().getByLabel("Amount").fill("60");
    await dlg.getByRole("button", { name: "Save" }).click();
    const [saved] = await eventually(
      () => rows("expenses", `id=eq.${ids.strings}`),
      (r) => Array.isArray(r[0]?.payer_allocations),
      "the expense's split on the backend",
    );
    assert.deepEqual(
      saved.payer_allocations.map((e) => [e.payer, Number(e.amount)]),
      [["promoter", 60]],
    );
    assert.equal(Number(saved.amount), 60, "the money itself is untouched");
    await listed
      .first()
      .getByTestId("paid-by")
      .filter({ hasText: "Promoter £60.00" })
      .waitFor(WAIT);
    // The line's own split is not the expense's.
    assert.equal(
      await backline.getByTestId("paid-by").first().innerText(),
      "Band",
    );
  });

  it("lists the allocations of every night under a consolidated stay", async () => {
    await tab("Accommodation & Transport").click();
    const group = page.getByTestId("accommodation-group");
    await group.getByText("Allocated Expenses:").waitFor(WAIT);
    const amounts = await group.getByTestId("allocated-amount").allInnerTexts();
    assert.deepEqual(amounts.sort(), ["£100.00", "£50.00"]);
    assert.equal(
      await group
        .getByTestId("allocated-expense")
        .getByText("Hotel deposit")
        .count(),
      2,
    );
  });

  it("shows a line's notes on its card and marks the card while a comment waits to be actioned", async () => {
    await tab("Salaries").click();
    const bea = card("Bea");
    await bea.getByText("Arrives on day two").waitFor(WAIT);
    await eventually(
      () => borderOf(bea),
      (c) => c === AMBER,
      "marked card",
    );
    await tab("Other Expenses").click();
    await card("Backline").getByText("Hire from the local shop").waitFor(WAIT);
    assert.notEqual(
      await borderOf(card("Backline")),
      AMBER,
      "an actioned note marks nothing",
    );

    await tab("Salaries").click();
    await bea.getByTitle("Add note").click();
    await page.getByRole("dialog").getByTitle("Mark as actioned").click();
    await eventually(
      () => rows("budget_notes", `id=eq.${ids.pendingNote}`),
      (r) => r[0]?.actioned === true,
      "note actioned",
    );
    await page.keyboard.press("Escape");
    await eventually(
      () => borderOf(bea),
      (c) => c !== AMBER,
      "card unmarked",
    );
  });

  it("counts the routing strip's dates by day type", async () => {
    await page.getByRole("button", { name: "Routing" }).click();
    await eventually(
      () => page.getByTestId("routing-count").allInnerTexts(),
      (t) => t.join("|") === "2 Days Off|10 Unassigned",
      "routing counts",
    );
    assert.equal(await page.getByTestId("routing-tile").count(), 12);
  });

  it("tells an artist owner without membership why the budget is refused", async () => {
    await signUp(outsider.email, outsider.password);
    const [artist] = await world.insert("artists", {
      name: `Outsider Band ${stamp}`,
      owner_email: outsider.email,
    });
    const [tour] = await world.insert("tours", {
      name: `Outsider Tour ${stamp}`,
      artist_id: artist.id,
      artist_name: artist.name,
      status: "planning",
    });
    const other = await launch();
    try {
      const p = await other.newPage();
      await signIn(p, site, outsider.email, outsider.password, WAIT);
      await p.goto(`${site.url}/tour-budget?id=${tour.id}`);
      await p.getByRole("heading", { name: "Access Denied" }).waitFor(WAIT);
      await p
        .getByText(`Contact your admin to request access to ${artist.name}.`)
        .waitFor(WAIT);
      const debug = (await p.getByTestId("budget-debug").innerText()).split(
        "\n",
      );
      assert.equal(debug[0], "Budget Debug:");
      for (const line of [
        `tourId: ${tour.id}`,
        `userEmail: ${outsider.email}`,
        `loadedTourId: ${tour.id}`,
        `tourArtistName: ${artist.name}`,
        `resolvedArtistId: ${artist.id}`,
        "effectiveAdmin: NO",
        "legacyPermission: NONE",
        "artistMembership: NO",
        "moduleAccess: NONE",
        "hasBudgetingAccess: NO",
        "denyReason: NO_ARTIST_MEMBERSHIP",
      ])
        assert.ok(debug.includes(line), `"${line}" in:\n${debug.join("\n")}`);
      assert.ok(debug.some((l) => l.startsWith("url: http")));
      assert.equal(
        await p.getByRole("button", { name: "Back to Tour Dashboard" }).count(),
        1,
      );
    } finally {
      await other.close();
      for (const [table, rowId] of [
        ["tours", tour.id],
        ["artists", artist.id],
      ])
        await backend(`/rest/v1/${table}?id=eq.${rowId}`, {
          method: "DELETE",
          key: serviceKey(),
        });
    }
  });
});
