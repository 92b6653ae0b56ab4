// Budget templates, funding sources, custom categories and the accommodation and bus sections in
// Chromium against the real local backend: a pre-built template pre-fills the scenario and a second apply adds nothing; own
// templates are created, duplicated and deleted; a funding source shows what the lines' splits
// allocate to it and deleting it clears only its entries; a custom category is added (a taken
// name refused) and deleted; a line's actual is corrected by adjustments and its manual override
// cleared; a line note is saved and its creator notified; a three-night stay becomes three rows shown as one group that can be
// shrunk and expanded, and bus lines are priced by their type; the backend refuses a viewer's funding write and everyone's change
// to a pre-built template.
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
import { limit, within } from "../../timeScale.mjs";

const WAIT = limit(20_000);
const STANDARD = "a0000000-0000-0000-0000-000000000001";

describe(
  "budget templates, funding and travel sections in Chromium",
  { skip },
  () => {
    let site, dist, browser, page, world, scenarioId;

    const dialog = () => page.getByRole("dialog").last();
    const openMenu = async (entry) => {
      await page.getByRole("button", { name: "Templates" }).click();
      await page.getByRole("menuitem", { name: entry }).click();
    };
    // Escape until no dialog is left open (one may still be closing when the key is pressed).
    const closeDialogs = () =>
      eventually(
        async () => {
          if ((await page.getByRole("dialog").count()) > 0)
            await page.keyboard.press("Escape");
          return page.getByRole("dialog").count();
        },
        (n) => n === 0,
        "dialogs closed",
      );
    const lineCount = async () =>
      (await rows("salary_line_items", `scenario_id=eq.${scenarioId}`)).length +
      (await rows("budget_items", `scenario_id=eq.${scenarioId}`)).length;

    before(async () => {
      dist = await buildApp("budget-sections-app");
      site = await serve(dist);
      world = await budgetWorld("budget-tpl");
      // The owner created the tour: line notes notify that address.
      const created = await backend(`/rest/v1/tours?id=eq.${world.tourId}`, {
        method: "PATCH",
        key: serviceKey(),
        prefer: "return=representation",
        body: { created_by: world.owner.id },
      });
      assert.equal(created.json?.[0]?.created_by, world.owner.id);
      browser = await launch();
      page = await browser.newPage();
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
    });

    after(async () => {
      await browser?.close();
      await site?.close();
      await world?.drop();
      if (dist) fs.rmSync(dist, { recursive: true, force: true });
    });

    it("applies a pre-built template at once, then skips every duplicate on a second apply", async () => {
      await openMenu("Apply Template");
      await dialog().getByText("Pre-built Templates").waitFor(WAIT);
      await dialog()
        .getByTestId("template-card")
        .filter({ hasText: "Standard Tour" })
        .click();
      await page.getByText("Added 10 budget items.").waitFor(WAIT);
      const salaries = await eventually(
        () => rows("salary_line_items", `scenario_id=eq.${scenarioId}`),
        (r) => r.length === 3,
        "template salaries",
      );
      const tm = salaries.find((s) => s.crew_name === "Tour Manager");
      assert.equal(tm.role, "Tour Manager");
      assert.equal(tm.notes, "Applies to: both");
      assert.equal(Number(tm.total_cost), 0);
      const lines = await eventually(
        () => rows("budget_items", `scenario_id=eq.${scenarioId}`),
        (r) => r.length === 7,
        "template lines",
      );
      const flights = lines.find((l) => l.description === "Flights");
      assert.equal(flights.category, "airfares_ground_transport");
      assert.equal(flights.notes, "Cost type: per person");
      assert.equal(Number(flights.total_cost), 0);

      // The page's lists now hold ten lines, so the second apply asks first.
      await page.getByRole("tab", { name: "Salaries", exact: true }).click();
      await page.getByText("Front of House Engineer").first().waitFor(WAIT);
      await openMenu("Apply Template");
      await dialog()
        .getByTestId("template-card")
        .filter({ hasText: "Standard Tour" })
        .click();
      await page
        .getByText(
          "Your budget already has 10 line items. The template has 10 items.",
        )
        .waitFor(WAIT);
      await page.getByRole("button", { name: "Apply Template" }).click();
      await page
        .getByText("Added 0 items. Skipped 10 duplicate(s).")
        .waitFor(WAIT);
      assert.equal(await lineCount(), 10);
    });

    it("creates, duplicates and deletes the user's own templates", async () => {
      await openMenu("Manage Templates");
      await dialog().getByText("No custom templates yet").waitFor(WAIT);
      const club = dialog()
        .locator("div.rounded.border")
        .filter({ hasText: "Club Tour" })
        .filter({ has: page.getByRole("button", { name: "Duplicate" }) });
      await club.getByRole("button", { name: "Duplicate" }).click();
      await dialog().getByText("Club Tour (Copy)").waitFor(WAIT);

      await dialog()
        .getByRole("button", { name: "Create New Template" })
        .click();
      const save = dialog().getByRole("button", { name: "Save Template" });
      assert.equal(
        await save.isDisabled(),
        true,
        "a blank name cannot be saved",
      );
      await dialog().getByLabel("Template Name *").fill("  Extras  ");
      await dialog().getByTitle("Add item to Misc Expenses").click();
      const block = dialog()
        .getByTestId("template-category")
        .filter({ hasText: "Misc Expenses" });
      await block.getByLabel("Description", { exact: true }).fill("Wristbands");
      await block.getByLabel("Cost", { exact: true }).fill("75");
      await block.getByLabel("Cost type").selectOption("fixed");
      await dialog().getByText("Line Items (1 total)").waitFor(WAIT);
      await save.click();
      await dialog().getByText("Your Templates (2)").waitFor(WAIT);

      const own = await rows(
        "budget_templates",
        `artist_id=eq.${world.artistId}&order=name`,
      );
      assert.deepEqual(
        own.map((t) => [t.name, t.is_system_template]),
        [
          ["Club Tour (Copy)", false],
          ["Extras", false],
        ],
      );
      const misc = own[1].template_data.categories.find(
        (c) => c.key === "misc_expenses",
      );
      assert.deepEqual(misc.items, [
        {
          description: "Wristbands",
          unit_cost: 75,
          cost_type: "fixed",
          applies_to: "both",
        },
      ]);

      await dialog()
        .getByTestId("own-template")
        .filter({ hasText: "Club Tour (Copy)" })
        .getByTitle("Delete template")
        .click();
      await page.getByText("Delete Template?").waitFor(WAIT);
      await page.getByRole("button", { name: "Delete", exact: true }).click();
      await eventually(
        () => rows("budget_templates", `artist_id=eq.${world.artistId}`),
        (r) => r.length === 1 && r[0].name === "Extras",
        "copy deleted",
      );
      await closeDialogs();
    });

    it("shows a funding source's allocation and clears only its entries when deleted", async () => {
      await page.getByRole("button", { name: "Funding" }).click();
      await dialog()
        .getByText(
          'No funding sources yet. Add one to attach to cost lines via "Paid by".',
        )
        .waitFor(WAIT);
      await dialog().getByRole("button", { name: "Add", exact: true }).click();
      await dialog().getByLabel("Name").fill(" Arts grant ");
      await dialog().getByLabel("Amount agreed (£)").fill("2000");
      await dialog().getByLabel("Amount received (£)").fill("500");
      await dialog().getByRole("button", { name: "Add source" }).click();
      await page.getByText("Funding source added").first().waitFor(WAIT);
      const [source] = await eventually(
        () => rows("funding_sources", `budget_id=eq.${scenarioId}`),
        (r) => r.length === 1,
        "funding source",
      );
      assert.equal(source.name, "Arts grant");
      assert.equal(source.exclude_from_mgmt_comm, true);
      const card = dialog().getByTestId("funding-source");
      assert.equal(
        await card.getByTestId("funding-outstanding").innerText(),
        "£1,500.00",
      );
      await page.keyboard.press("Escape");

      // Two lines pay part of their cost from the grant: £2,500 of £2,000 agreed.
      const key = serviceKey();
      const [tm] = await rows(
        "salary_line_items",
        `scenario_id=eq.${scenarioId}&crew_name=eq.Tour Manager`,
      );
      const [insurance] = await rows(
        "budget_items",
        `scenario_id=eq.${scenarioId}&description=eq.Insurance`,
      );
      const band = { payer: "band", amount: 20, reimbursement_paid: true };
      const grant = (amount) => ({
        payer: "funding",
        funding_source_id: source.id,
        amount,
      });
      for (const [table, id, split] of [
        ["salary_line_items", tm.id, [grant(1500)]],
        ["budget_items", insurance.id, [grant(1000), band]],
      ]) {
        const r = await backend(`/rest/v1/${table}?id=eq.${id}`, {
          method: "PATCH",
          key,
          // A newer updated_at is what makes the page's sync take the change.
          body: {
            payer_allocations: split,
            updated_at: new Date().toISOString(),
          },
        });
        assert.equal(r.status, 204, JSON.stringify(r.json));
      }
      // A line stored without a scenario belongs to the default scenario, so its grant counts.
      const [legacy] = await world.insert("budget_items", {
        tour_id: world.tourId,
        scenario_id: null,
        category: "misc",
        description: "Legacy rigging",
        quantity: 1,
        unit_cost: 250,
        total_cost: 250,
        payer_allocations: [grant(250)],
      });
      // The page shows its local copy at once and refreshes it in the background, so the split
      // written behind its back shows after the next load.
      await eventually(
        async () => {
          await page.reload();
          await page.getByRole("button", { name: "Funding" }).click(WAIT);
          const over = await card
            .getByText("Over-allocated")
            .waitFor({ timeout: within(3_000) })
            .then(() => true)
            .catch(() => false);
          const allocated = over
            ? await card.getByTestId("funding-allocated").innerText()
            : null;
          if (allocated !== "£2,750.00") await page.keyboard.press("Escape");
          return allocated;
        },
        (allocated) => allocated === "£2,750.00",
        "over-allocated source with all three lines",
        { timeoutMs: 30_000 },
      );

      await card.getByTitle("Delete funding source").click();
      await page
        .getByText("Remove funding source and its allocations?")
        .waitFor(WAIT);
      await page
        .getByText(
          /"Arts grant" is attached to 3 line\(s\) \(Tour Manager, (Insurance, Legacy rigging|Legacy rigging, Insurance)\)\./,
        )
        .waitFor(WAIT);
      await page.getByRole("button", { name: "Delete & clear" }).click();
      await eventually(
        () => rows("funding_sources", `budget_id=eq.${scenarioId}`),
        (r) => r.length === 0,
        "source deleted",
      );
      const [tmAfter] = await eventually(
        () => rows("salary_line_items", `id=eq.${tm.id}`),
        (r) => r[0].payer_allocations === null,
        "salary split cleared",
      );
      assert.equal(tmAfter.payer_allocations, null);
      const [insuranceAfter] = await eventually(
        () => rows("budget_items", `id=eq.${insurance.id}`),
        (r) => r[0].payer_allocations?.length === 1,
        "other entries kept",
      );
      assert.deepEqual(insuranceAfter.payer_allocations, [band]);
      await eventually(
        () => rows("budget_items", `id=eq.${legacy.id}`),
        (r) => r[0].payer_allocations === null,
        "the line without scenario cleared too",
      );
      await backend(`/rest/v1/budget_items?id=eq.${legacy.id}`, {
        method: "DELETE",
        key,
      });
      await closeDialogs();
    });

    it("adds a custom category, refusing a taken name, and deletes it", async () => {
      const alerts = [];
      page.on("dialog", (d) => {
        alerts.push(d.message());
        void d.accept();
      });
      await page.getByRole("button", { name: "Add Category" }).click();
      await dialog().getByLabel("Category Name *").fill("Salaries");
      await dialog().getByRole("button", { name: "Add Category" }).click();
      await eventually(
        async () => alerts,
        (a) => a.includes("A category with this name already exists"),
        "taken name refused",
      );
      await dialog().getByLabel("Category Name *").fill("Set Build");
      await dialog().getByRole("button", { name: "Add Category" }).click();
      const [category] = await eventually(
        () => rows("custom_budget_categories", `tour_id=eq.${world.tourId}`),
        (r) => r.length === 1,
        "custom category",
      );
      assert.deepEqual(
        [category.key, category.label, category.parent_tab],
        ["set_build", "Set Build", "other"],
      );
      await page
        .getByRole("tab", { name: "Other Expenses", exact: true })
        .click();
      await page.getByTitle("Delete custom category").click();
      await page
        .getByText(
          'Delete custom category "Set Build"? Budget items in this category will remain but will need to be recategorized.',
        )
        .waitFor(WAIT);
      await page.getByRole("button", { name: "Delete", exact: true }).click();
      await eventually(
        () => rows("custom_budget_categories", `tour_id=eq.${world.tourId}`),
        (r) => r.length === 0,
        "custom category deleted",
      );
    });

    it("books a consolidated three-night stay, shrinks it and expands it into nights", async () => {
      await page
        .getByRole("tab", { name: "Accommodation & Transport" })
        .click();
      const stay = page.getByRole("region", {
        name: "Accommodation",
        exact: true,
      });
      await stay.getByRole("button", { name: "Add Accommodation" }).click();
      await stay.getByLabel("Use date range (book multiple nights)").check();
      await stay.getByLabel("Start Date *").fill("2025-06-01");
      await stay.getByLabel("End Date *").fill("2025-06-03");
      await stay.getByLabel("Hotel Name").fill("Ibis");
      await stay.getByLabel("Number of Rooms").fill("2");
      await stay.getByLabel("Rate per Room (£)").fill("90");
      await stay.getByLabel("VAT Treatment").selectOption("plus_vat");
      await stay.getByText("Total per night × 3 nights: £648.00").waitFor(WAIT);
      await stay.getByRole("button", { name: "Add", exact: true }).click();
      const group = stay.getByTestId("accommodation-group");
      await group.getByText("Budgeted (3 nights)").waitFor(WAIT);
      assert.equal(
        await group.getByTestId("line-budgeted").innerText(),
        "£648.00",
      );
      const nights = await eventually(
        () =>
          rows(
            "accommodation_line_items",
            `tour_id=eq.${world.tourId}&order=date`,
          ),
        (r) => r.length === 3,
        "three nights",
      );
      assert.deepEqual(
        nights.map((n) => [n.date, Number(n.total_cost), Number(n.vat_amount)]),
        [
          ["2025-06-01", 216, 36],
          ["2025-06-02", 216, 36],
          ["2025-06-03", 216, 36],
        ],
      );
      assert.equal(new Set(nights.map((n) => n.bulk_group_id)).size, 1);
      assert.ok(
        nights.every((n) => n.is_consolidated && n.scenario_id === scenarioId),
      );

      await group.getByRole("button", { name: "Edit whole group" }).click();
      await stay.getByLabel("End Date *").fill("2025-06-02");
      await stay.getByRole("button", { name: "Update" }).click();
      await eventually(
        () => rows("accommodation_line_items", `tour_id=eq.${world.tourId}`),
        (r) => r.length === 2,
        "group shrunk to two nights",
      );
      await group.getByText("Budgeted (2 nights)").waitFor(WAIT);
      await group
        .getByRole("button", { name: "Expand into individual nights" })
        .click();
      await eventually(
        async () => stay.getByTestId("budget-line").count(),
        (n) => n === 2,
        "two single cards",
      );
      const expanded = await eventually(
        () => rows("accommodation_line_items", `tour_id=eq.${world.tourId}`),
        (r) => r.every((n) => n.is_consolidated === false),
        "expanded nights",
      );
      assert.ok(
        expanded.every((n) => n.bulk_group_id === nights[0].bulk_group_id),
      );
    });

    it("prices bus lines by their type and keeps only the fields that apply", async () => {
      const bus = page.getByRole("region", {
        name: "Bus and Trucking Expenses",
      });
      await bus.getByRole("button", { name: "Add Expense" }).click();
      await bus.getByLabel("Expense Type *").selectOption("custom");
      const add = bus.getByRole("button", { name: "Add", exact: true });
      assert.equal(
        await add.isDisabled(),
        true,
        "a custom line needs its name",
      );
      await bus.getByLabel("Expense Type *").selectOption("mileage");
      await bus.getByLabel("Miles Driven").fill("240");
      await bus.getByLabel("Diesel Price per Litre (£)").fill("1.5");
      await bus
        .getByText("Litres used: 45.46 L", { exact: false })
        .waitFor(WAIT);
      await add.click();
      await bus
        .getByText("240 miles @ £1.50/L (45.5L used)", { exact: false })
        .waitFor(WAIT);
      const [line] = await eventually(
        () => rows("bus_expense_items", `tour_id=eq.${world.tourId}`),
        (r) => r.length === 1,
        "bus line",
      );
      assert.equal(Number(line.total_cost), 68.19);
      assert.equal(Number(line.calculated_diesel_cost), 68.19);
      assert.equal(line.bus_day_rate, null);
      assert.equal(line.fixed_cost, null);
      assert.equal(line.scenario_id, scenarioId);
    });

    it("corrects a line's actual with signed adjustments and clears a manual override", async () => {
      await page
        .getByRole("tab", { name: "Other Expenses", exact: true })
        .click();
      const card = page
        .getByTestId("budget-line")
        .filter({ hasText: "Insurance" });
      await card.getByRole("button", { name: "Add adjustment" }).click();
      await card.getByRole("button", { name: "+ Add" }).click();
      await card.getByLabel("Adjustment amount").fill("25");
      await card.getByLabel("Adjustment note").fill("refund");
      await card.getByTitle("Save adjustment").click();
      await card.getByTestId("line-actual").getByText("-£25.00").waitFor(WAIT);
      const [adjustment] = await rows(
        "actual_adjustments",
        `tour_id=eq.${world.tourId}`,
      );
      assert.deepEqual(
        [
          Number(adjustment.amount),
          adjustment.note,
          adjustment.scenario_id,
          adjustment.created_by,
        ],
        [-25, "refund", scenarioId, world.owner.email],
      );
      await card.getByRole("button", { name: "Add adjustment" }).click();
      await card.getByLabel("Adjustment amount").fill("40");
      await card.getByTitle("Save adjustment").click();
      await card
        .getByText("£0.00 allocated + £15.00 adjustment(s)")
        .waitFor(WAIT);
      await card.getByText("£0.00 allocated + £15.00 adjustment(s)").click();
      await card
        .getByTestId("adjustment")
        .filter({ hasText: "refund" })
        .getByTitle("Delete adjustment")
        .click();
      await page
        .getByText("This will remove the adjustment from the actual total.")
        .waitFor(WAIT);
      await page.getByRole("button", { name: "Delete", exact: true }).click();
      await card.getByTestId("line-actual").getByText("£40.00").waitFor(WAIT);

      // A manual actual wins over the adjustment, and the override can be cleared: one of the
      // scenario's own, and one stored without a scenario, which the default scenario shows.
      const [insurance] = await rows(
        "budget_items",
        `scenario_id=eq.${scenarioId}&description=eq.Insurance`,
      );
      for (const [scenario, amount, shown] of [
        [scenarioId, 300, "£300.00"],
        [null, 120, "£120.00"],
      ]) {
        const manual = await backend("/rest/v1/manual_actuals", {
          method: "POST",
          key: serviceKey(),
          body: {
            tour_id: world.tourId,
            scenario_id: scenario,
            line_type: "budget_line_item",
            line_item_id: insurance.id,
            amount,
          },
        });
        assert.equal(manual.status, 201, JSON.stringify(manual.json));
        await page.reload();
        await page
          .getByRole("tab", { name: "Other Expenses", exact: true })
          .click();
        await card.getByTestId("line-actual").getByText(shown).waitFor(WAIT);
        assert.equal(
          await card.getByRole("button", { name: "Add adjustment" }).count(),
          0,
        );
        await card.getByTitle("Clear manual override").click();
        await page.getByRole("button", { name: "Clear", exact: true }).click();
        await eventually(
          () => rows("manual_actuals", `tour_id=eq.${world.tourId}`),
          (r) => r.length === 0,
          `override of scenario ${scenario} cleared`,
        );
        await card.getByTestId("line-actual").getByText("£40.00").waitFor(WAIT);
      }
    });

    it("leaves a note on a line, e-mails the tour's creator in plain text and marks it actioned", async () => {
      await page.getByRole("tab", { name: "Salaries", exact: true }).click();
      const card = page
        .getByTestId("budget-line")
        .filter({ hasText: "Backline Technician" });
      await card.getByTitle("Add note").click();
      await dialog()
        .getByText("Budget Line: Backline Technician - Backline Technician")
        .waitFor(WAIT);
      const add = dialog().getByRole("button", { name: "Add Note" });
      assert.equal(
        await add.isDisabled(),
        true,
        "a blank note cannot be added",
      );
      await dialog()
        .getByPlaceholder("Add your note here...")
        .fill("  Confirm <day> rate  ");
      await add.click();
      const [note] = await eventually(
        () => rows("budget_notes", `tour_id=eq.${world.tourId}`),
        (r) => r.length === 1,
        "note saved",
      );
      assert.deepEqual(
        [note.note, note.line_item_type, note.author_name, note.actioned],
        ["Confirm <day> rate", "salary", world.owner.email, false],
      );
      const [mail] = await eventually(
        () =>
          rows(
            "email_outbox",
            `to_address=eq.${encodeURIComponent(world.owner.email)}&select=subject,body_text,html`,
          ),
        (r) => r.length === 1,
        "notification queued",
      );
      assert.equal(mail.subject, `New comment on ${world.tourName} budget`);
      assert.equal(mail.html, null, "plain text only");
      assert.match(mail.body_text, /Comment: "Confirm <day> rate"/);
      // The link ends the app's text; the closing line naming the sender follows it.
      assert.ok(
        mail.body_text.includes(
          `/tour-budget?id=${world.tourId}\n\n-- \nSent by `,
        ),
        mail.body_text,
      );

      await card.getByTitle("Add note").click();
      await dialog().getByText("Previous Notes:").waitFor(WAIT);
      await dialog().getByTitle("Mark as actioned").click();
      await eventually(
        () => rows("budget_notes", `id=eq.${note.id}`),
        (r) => r[0].actioned === true,
        "note actioned",
      );
      await closeDialogs();
    });

    it("edits the tour's expected income from the header", async () => {
      await page.getByTitle("Edit expected income").click();
      const editor = page.getByTestId("expected-income");
      await editor.getByLabel("Gross Income (£)").fill("-5");
      assert.equal(
        await editor.getByRole("button", { name: "Save" }).isDisabled(),
        true,
        "a negative gross is not saved",
      );
      // The backend answers the first write late: later writes must not overtake it with
      // the figures it did not have yet, nor it overwrite them when it lands.
      let release;
      const held = new Promise((r) => (release = r));
      let first = true;
      const tours = /\/rest\/v1\/tours(\?|$)/;
      await page.route(tours, async (route) => {
        if (route.request().method() === "PATCH" && first) {
          first = false;
          await held;
        }
        await route.fallback();
      });
      await editor.getByLabel("Tax Rate (%)").fill("20");
      await editor.getByLabel("Commission (%)").fill("15");
      await editor.getByLabel("Gross Income (£)").fill("12000");
      await editor.getByRole("button", { name: "Save" }).click();
      release();
      await editor.waitFor({ state: "detached", ...WAIT });
      await page.unroute(tours);
      // The figures may reach the backend as separate writes: wait for all three.
      await eventually(
        () => rows("tours", `id=eq.${world.tourId}`),
        ([t]) =>
          Number(t.expected_income_gbp) === 12000 &&
          Number(t.expected_tax_rate) === 20 &&
          Number(t.expected_commission_rate) === 15,
        "expected income, tax and commission saved",
      );
    });

    it("reorders lines by dragging and sets a date's day type from the routing strip", async () => {
      await backend(`/rest/v1/tours?id=eq.${world.tourId}`, {
        method: "PATCH",
        key: serviceKey(),
        body: { start_date: "2026-03-30", end_date: "2026-04-02" },
      });
      await world.insert("tour_dates", {
        tour_id: world.tourId,
        date: "2026-03-30",
        day_type: "show_day",
        name: "Show",
      });
      await world.insert("income", {
        tour_id: world.tourId,
        scenario_id: scenarioId,
        description: "Roundhouse",
        date: "2026-03-30",
        location: "London",
        country: "GB",
        amount_gbp: 1000,
      });
      await world.insert(
        "budget_items",
        ["Drag A", "Drag B", "Drag C"].map((description, order) => ({
          tour_id: world.tourId,
          scenario_id: scenarioId,
          category: "production_rehearsal_expenses",
          description,
          quantity: 1,
          unit_cost: 10,
          total_cost: 10,
          order,
        })),
      );
      const rehearsal = page.getByRole("region", {
        name: "Production Rehearsal Expenses",
        exact: true,
      });
      const row = (name) =>
        rehearsal.getByTestId("line-row").filter({ hasText: name });
      const dragOrder = async () =>
        (await rehearsal.getByTestId("line-row").allInnerTexts())
          .map((t) => /Drag [ABC]/.exec(t)?.[0])
          .filter(Boolean)
          .join();
      // Rows written behind the page's back show after a later load.
      const afterReload = (prepare, shown, what) =>
        eventually(
          async () => {
            await page.reload();
            await prepare();
            return shown
              .waitFor({ timeout: within(3_000) })
              .then(() => true)
              .catch(() => false);
          },
          (ok) => ok,
          what,
          { timeoutMs: 40_000 },
        );
      await afterReload(
        () =>
          page
            .getByRole("tab", { name: "Other Expenses", exact: true })
            .click(WAIT),
        row("Drag C"),
        "the new lines shown",
      );
      await row("Drag C").getByTestId("drag-handle").dragTo(row("Drag A"));
      assert.equal(await dragOrder(), "Drag C,Drag A,Drag B", "moved at once");
      await eventually(
        async () =>
          (
            await rows(
              "budget_items",
              `tour_id=eq.${world.tourId}&description=like.Drag*&order=order.asc`,
            )
          ).map((l) => l.description),
        (r) => r.join() === "Drag C,Drag A,Drag B",
        "the new order written",
      );

      const routing = page.getByRole("region", { name: "Routing" });
      const tiles = routing.getByTestId("routing-tile");
      await afterReload(
        () => page.getByRole("button", { name: "Routing" }).click(WAIT),
        tiles.filter({ hasText: "Roundhouse" }),
        "the tour's dates shown",
      );
      assert.equal(await tiles.count(), 4, "30 Mar to 2 Apr: four dates");
      assert.match(
        await tiles.first().innerText(),
        /Roundhouse[\s\S]*London, GB • 30 Mar/,
      );
      assert.deepEqual(
        await routing.getByTestId("routing-count").allInnerTexts(),
        ["1 Show Day", "3 Unassigned"],
      );
      await tiles.nth(1).getByTitle("Set day type").click();
      await page.getByRole("menuitem", { name: "Travel Day" }).click();
      await eventually(
        () =>
          rows("tour_dates", `tour_id=eq.${world.tourId}&date=eq.2026-03-31`),
        (r) => r.length === 1 && r[0].day_type === "travel_day",
        "travel day created",
      );
      await routing.getByText("1 Travel Day").waitFor(WAIT);
    });

    it("records an expense from the toolbar as a new line allocated in full", async () => {
      const alerts = [];
      page.on("dialog", (d) => {
        alerts.push(d.message());
        d.accept().catch(() => {});
      });
      await page.getByRole("button", { name: "Add Expense" }).first().click();
      await page.getByText("Add Manual Expense").waitFor(WAIT);
      await page.getByLabel("Date").fill("2026-03-31");
      await page.getByLabel("Category").selectOption("misc_expenses");
      await page.getByLabel("Name (Merchant)").fill("Gaffer Co");
      await page.getByLabel("Description").fill("Gaffer tape");
      await page.getByLabel("Amount (Net)").fill("19.99");
      await page.getByLabel("Payment Method").selectOption("cash");
      await page.getByLabel("Create a new budget line").check();
      await page.getByRole("button", { name: "Save Expense" }).click();
      await eventually(
        async () => alerts,
        (a) =>
          a.includes(
            '✅ Created misc_expenses line "Gaffer tape" and allocated GBP 19.99',
          ),
        "new line alert",
      );
      const [expense] = await eventually(
        () =>
          rows("expenses", `tour_id=eq.${world.tourId}&vendor=eq.Gaffer Co`),
        (r) => r.length === 1,
        "expense saved",
      );
      assert.deepEqual(
        [Number(expense.amount), expense.currency, expense.category],
        [19.99, "GBP", "misc_expenses"],
      );
      const [line] = await eventually(
        () =>
          rows(
            "budget_items",
            `tour_id=eq.${world.tourId}&description=eq.Gaffer tape`,
          ),
        (r) => r.length === 1,
        "line created",
      );
      assert.equal(line.scenario_id, scenarioId);
      assert.equal(Number(line.total_cost), 19.99);
      await eventually(
        () => rows("budget_allocations", `expense_id=eq.${expense.id}`),
        (r) =>
          r.length === 1 &&
          r[0].budget_line_id === line.id &&
          Number(r[0].allocated_amount) === 19.99,
        "allocated in full",
      );
    });

    it("refuses a viewer's funding write and an owner's change to a pre-built template", async () => {
      const write = await backend("/rest/v1/funding_sources", {
        method: "POST",
        token: world.viewer.token,
        body: { budget_id: scenarioId, name: "Sneak", amount_agreed_gbp: 1 },
      });
      assert.equal(write.status, 403, JSON.stringify(write.json));
      await backend(`/rest/v1/budget_templates?id=eq.${STANDARD}`, {
        method: "PATCH",
        token: world.owner.token,
        body: { name: "Mine now" },
      });
      const [standard] = await rows("budget_templates", `id=eq.${STANDARD}`);
      assert.equal(standard.name, "Standard Tour");
    });
  },
);
