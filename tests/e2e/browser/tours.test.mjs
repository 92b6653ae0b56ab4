// Tours in Chromium against the real local backend: a tour created through the dialog on the
// Budgeting list is listed there and on the artist's tours page and opens its dashboard; the
// dashboard offers only the modules the user may open; tour detail's figures; and the bin
// (moved, restored, and purged once 14 days have passed on the page's clock).
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import ExcelJS from "exceljs";
import { launch, serve } from "./harness.mjs";
import {
  backend,
  buildApp,
  eventually,
  insertRows as insert,
  rows,
  serviceKey,
  signIn,
  signUp,
  skipWithoutBackend as skip,
} from "./backend-session.mjs";
import { taskTemplateChoice } from "./tour-fixture.mjs";
import { limit, within } from "../../timeScale.mjs";

const DAY_MS = 86_400_000;
const WAIT = limit(30_000);
const POLL = { timeoutMs: 20_000, intervalMs: 300 };

describe("tours in Chromium", { skip }, () => {
  let site, browser, page, dist, artistId, seededTour;
  const stamp = `${Date.now()}-${process.pid}`;
  const artistName = `Night Ferry ${stamp}`;
  const owner = {
    email: `tours-owner-${stamp}@example.test`,
    password: "tours-Pass1",
  };
  const crew = {
    email: `tours-crew-${stamp}@example.test`,
    password: "tours-Pass1",
  };
  const key = () => serviceKey();
  const focus = (p = page) =>
    p.evaluate(() => window.dispatchEvent(new Event("focus")));
  const synced = (table, query, done, what, p = page) =>
    eventually(() => rows(table, query), done, what, {
      ...POLL,
      nudge: () => focus(p),
    });

  before(async () => {
    dist = await buildApp("tours-app");
    site = await serve(dist);
    owner.id = (await signUp(owner.email, owner.password)).id;
    ({ id: crew.id, token: crew.token } = await signUp(
      crew.email,
      crew.password,
    ));
    // The owner is an application administrator (Budgeting list, bin) and the artist's admin;
    // the crew member may open the budgeting module only.
    const profile = await backend(`/rest/v1/profiles?id=eq.${owner.id}`, {
      method: "PATCH",
      key: key(),
      body: { role: "admin" },
    });
    assert.ok(profile.status < 300, JSON.stringify(profile.json));
    [{ id: artistId }] = await insert("artists", {
      name: artistName,
      owner_email: owner.email,
    });
    const members = await insert("artist_members", [
      { artist_id: artistId, user_id: owner.id, role: "admin" },
      { artist_id: artistId, user_id: crew.id, role: "viewer" },
    ]);
    await insert("user_module_access", {
      artist_member_id: members.find((m) => m.user_id === crew.id).id,
      module: "budgeting",
    });
    // A tour with income and budget: net 10,000 against 8,000 at 20 % commission.
    [seededTour] = await insert("tours", {
      name: "Figures Tour",
      artist_id: artistId,
      artist_name: artistName,
      status: "planning",
      start_date: "2030-05-01",
      end_date: "2030-05-10",
      management_commission_percent: 20,
    });
    await insert("tour_module_links", {
      tour_id: seededTour.id,
      module_name: "budgeting",
    });
    await insert("income", {
      tour_id: seededTour.id,
      description: "Hall",
      amount_gbp: 12000,
      net_income_gbp: 10000,
      withholding_tax_amount_gbp: 2000,
    });
    // The budget as the budget page keeps it: most of it in the "Default Budget" scenario, a
    // line from before scenarios without one (both count there), and another scenario's line.
    const [defaultScenario, otherScenario] = await insert("budgets", [
      { tour_id: seededTour.id, name: "Default Budget", is_default: true },
      { tour_id: seededTour.id, name: "Stadium Run", is_default: false },
    ]);
    await insert("budget_items", [
      {
        tour_id: seededTour.id,
        scenario_id: defaultScenario.id,
        category: "production_expenses",
        description: "Lights",
        total_cost: 6000,
      },
      {
        tour_id: seededTour.id,
        category: "production_expenses",
        description: "Haze",
        total_cost: 2000,
      },
      {
        tour_id: seededTour.id,
        scenario_id: otherScenario.id,
        category: "production_expenses",
        description: "Pyro",
        total_cost: 500,
      },
    ]);
    await insert("expenses", {
      tour_id: seededTour.id,
      category: "production_expenses",
      description: "Gel",
      amount: 250,
    });
    browser = await launch();
    page = await browser.newPage();
    page.on("dialog", (d) => void d.accept());
    // The page's clock runs from the first script on, so the bin test can move it.
    await page.clock.install();
    await signIn(page, site, owner.email, owner.password, WAIT);
  });

  after(async () => {
    await browser?.close();
    await site?.close();
    if (artistId) {
      await backend(`/rest/v1/tours?artist_id=eq.${artistId}`, {
        method: "DELETE",
        key: key(),
      });
      await backend(
        `/rest/v1/tours?artist_name=eq.${encodeURIComponent(artistName)}`,
        {
          method: "DELETE",
          key: key(),
        },
      );
      await backend(`/rest/v1/artists?id=eq.${artistId}`, {
        method: "DELETE",
        key: key(),
      });
    }
    if (dist) fs.rmSync(dist, { recursive: true, force: true });
  });

  it("a tour created on the Budgeting list is in both lists and opens its dashboard", async () => {
    await page.goto(
      `${site.url}/tours?artist=${encodeURIComponent(artistName)}`,
    );
    await page.getByText(`${artistName} Tours`).waitFor(WAIT);
    await page.getByRole("button", { name: "New Tour" }).click();
    const dialog = page.getByTestId("create-tour-dialog");
    await dialog.getByLabel("Tour Name").fill("Autumn Crossing");
    await dialog.getByLabel("Start Date").fill("2030-09-01");
    await dialog.getByLabel("End Date").fill("2030-09-05");
    await dialog.getByRole("button", { name: "Create Tour" }).click();
    // The new tour is offered to other modules, budgeting already ticked.
    await page
      .getByText('Use "Autumn Crossing" in other modules?')
      .waitFor(WAIT);
    await page.getByRole("button", { name: "Save Changes" }).click();
    const [tour] = await synced(
      "tours",
      `artist_name=eq.${encodeURIComponent(artistName)}&name=eq.Autumn%20Crossing&select=id`,
      (t) => t.length === 1,
      "created tour on the backend",
    );
    await synced(
      "tour_module_links",
      `tour_id=eq.${tour.id}&select=module_name`,
      (l) => l.some((r) => r.module_name === "budgeting"),
      "budgeting link",
    );
    const cards = page.getByTestId("budget-tour-card");
    await cards.filter({ hasText: "Autumn Crossing" }).waitFor(WAIT);
    assert.deepEqual((await cards.locator("h3").allInnerTexts()).sort(), [
      "Autumn Crossing",
      "Figures Tour",
    ]);

    // The artist's tours page, by name and by id, lists it; its tile opens the dashboard.
    for (const query of [
      `artist=${encodeURIComponent(artistName)}`,
      `artist_id=${encodeURIComponent(artistId)}`,
    ]) {
      await page.goto(`${site.url}/artist-tours?${query}`);
      await page
        .getByTestId("tour-tile")
        .filter({ hasText: "Autumn Crossing" })
        .waitFor(WAIT);
      assert.match(
        await page.getByTestId("tour-count").innerText(),
        /^2 tours/,
      );
    }
    await page
      .getByTestId("tour-tile")
      .filter({ hasText: "Autumn Crossing" })
      .click();
    await page.waitForURL(`${site.url}/tour-dashboard?id=${tour.id}`);
    await page.getByTestId("module-tile").first().waitFor(WAIT);
    // The artist's admin opens every module but Merch, which the artist has not switched on.
    assert.deepEqual(
      await page.getByTestId("module-tile").locator("h3").allInnerTexts(),
      ["Budgeting", "Advance", "Riders", "On The Road", "Quelvar"],
    );
    assert.equal(
      await page.getByRole("link", { name: "Riders" }).getAttribute("href"),
      `/rider-detail?artistName=${encodeURIComponent(artistName)}&tourId=${tour.id}`,
    );
    await page.getByRole("link", { name: "Back" }).click();
    await page.waitForURL(
      `${site.url}/artist-tours?artist=${encodeURIComponent(artistName)}`,
    );
  });

  it("tour detail shows the tour's figures and a loss hides the commission", async () => {
    // The artist's card on the Budgeting list marks each of its first tours by status.
    await page.goto(`${site.url}/tours`);
    const group = page
      .getByTestId("artist-group")
      .filter({ hasText: artistName });
    const figures = group
      .getByTestId("artist-group-tour")
      .filter({ hasText: "Figures Tour" });
    await figures.waitFor(WAIT);
    assert.match(
      await figures.getByTestId("status-dot").getAttribute("class"),
      /\bbg-cyan-500\b/,
      "a planning tour's dot is cyan",
    );
    await page.goto(
      `${site.url}/tours?artist=${encodeURIComponent(artistName)}`,
    );
    const card = page
      .getByTestId("budget-tour-card")
      .filter({ hasText: "Figures Tour" });
    await card.waitFor(WAIT);
    // Net 10,000 − budget 8,000 = 2,000, less 20 % commission; live = 10,000 − 250.
    assert.equal(
      await card.getByTestId("card-projected").innerText(),
      "Projected Profit £1,600.00",
    );
    // Each scenario is offered once, the default one first.
    const choices = async (where) =>
      (
        await where
          .getByLabel("Budget scenario")
          .locator("option")
          .allInnerTexts()
      ).map((o) => o.trim());
    assert.deepEqual(await choices(card), ["Default Budget", "Stadium Run"]);
    assert.equal(
      await card.getByTestId("card-live").innerText(),
      "Live Profit £9,750.00",
    );
    await card.getByRole("link").first().click();
    await page.waitForURL(`${site.url}/tour-detail?id=${seededTour.id}`);
    await page.getByTestId("budget-summary").waitFor(WAIT);
    const boxes = await page.getByTestId("figure-box").allInnerTexts();
    assert.deepEqual(
      boxes.map((b) => b.replace(/\s+/g, " ")),
      [
        "Gross Income (GBP) £12,000.00",
        "Tax Withheld £2,000.00",
        "Net Income £10,000.00",
        "Expenses £250.00",
        "Live Profit £9,750.00",
        "Projected Profit £1,600.00",
      ],
    );
    const summary = page.getByTestId("budget-summary");
    assert.match(
      await summary.innerText(),
      /Production\s+£8,000\.00\s+£250\.00\s+£7,750\.00/,
    );
    assert.deepEqual(await choices(page), ["Default Budget", "Stadium Run"]);
    assert.equal(
      await page.getByTestId("net-projected").innerText(),
      "£1,600.00",
    );
    // A 25 % commission is written to the tour.
    await page.getByLabel("Management commission").selectOption("25");
    await synced(
      "tours",
      `id=eq.${seededTour.id}&select=management_commission_percent`,
      (t) => Number(t[0]?.management_commission_percent) === 25,
      "commission on the backend",
    );
    await eventually(
      () => page.getByTestId("net-projected").innerText(),
      (t) => t === "£1,500.00",
      "net projected after 25 %",
    );
  });

  it("tour detail's venue editor and travel plans write the tour's rows and export the plan", async () => {
    await page.goto(`${site.url}/tour-detail?id=${seededTour.id}`);
    await page.getByTestId("budget-summary").waitFor(WAIT);
    // The budget documents: the workbook from the header, the summary PDF from the overview.
    // Until the documents' extra lists are read the page answers with an alert; try again then.
    const sheet = await eventually(
      async () => {
        const short = { timeout: within(10_000) };
        const got = Promise.race([
          page.waitForEvent("download", short),
          page.waitForEvent("dialog", short).then(() => null),
        ]).catch(() => null);
        await page.getByRole("button", { name: "Spreadsheet (Excel)" }).click();
        return got;
      },
      (d) => !!d,
      "the workbook download",
      { timeoutMs: 60_000, intervalMs: 300 },
    );
    // The page opens on the tour's default scenario, as the budget page does.
    assert.equal(
      sheet.suggestedFilename(),
      "Figures Tour - Budget (Default Budget).xlsx",
    );
    const wb = new ExcelJS.Workbook();
    await wb.xlsx.readFile(await sheet.path());
    const summarySheet = wb.getWorksheet("Summary");
    const cells = [];
    summarySheet.eachRow((r) =>
      cells.push(r.values.slice(1).map((v) => v?.result ?? v)),
    );
    assert.deepEqual(
      cells.find((r) => r[0] === "Production Expenses")?.slice(0, 2),
      ["Production Expenses", 8000],
    );
    // The expense is listed; with no allocation read here it counts against no line.
    const spent = [];
    wb.getWorksheet("Actual Expenses").eachRow((r) => spent.push(r.values));
    assert.ok(
      spent.some((r) => r.includes("Gel")),
      JSON.stringify(spent),
    );
    // No scenario sets a commission, so the tour's 25 % (set above) applies.
    assert.ok(
      cells.some((r) => r.includes("Commission (25%)")),
      JSON.stringify(cells),
    );
    await page.getByRole("button", { name: "Final Report (PDF)" }).click();
    await page.getByRole("button", { name: "Generate PDF" }).click();
    const preview = page.getByRole("dialog", {
      name: "Budget summary — preview & export",
    });
    await preview.waitFor(WAIT);
    const [summaryPdf] = await Promise.all([
      page.waitForEvent("download", WAIT),
      preview
        .getByRole("button", { name: /Download|Save/ })
        .first()
        .click(),
    ]);
    assert.equal(
      summaryPdf.suggestedFilename(),
      "Figures Tour - Budget Summary.pdf",
    );
    const summaryText = execFileSync("pdftotext", [
      "-layout",
      await summaryPdf.path(),
      "-",
    ]).toString();
    assert.match(summaryText, /Default Budget/);
    assert.match(summaryText, /Figures Tour/);
    await page.keyboard.press("Escape");
    await preview.waitFor({ state: "detached" });

    // The tour's home country is the new venue's default country.
    await page.getByLabel("Home country").selectOption("DE");
    await eventually(
      () => page.getByLabel("Home country").inputValue(),
      (v) => v === "DE",
      "the tour's home country saved",
    );
    await page.getByRole("tab", { name: "Venues & Route" }).click();
    const editor = page.getByTestId("venue-editor");
    await editor.getByText("No venues added yet").waitFor(WAIT);
    const addVenue = async (name, city, date, address) => {
      await editor.getByRole("button", { name: "Add Venue" }).click();
      assert.equal(
        await page.getByLabel("Country", { exact: true }).inputValue(),
        "DE",
      );
      await page.getByLabel("Venue Name *").fill(name);
      await page.getByLabel("City *").fill(city);
      await page.getByLabel("Show Date *").fill(date);
      if (address)
        await page
          .getByLabel("Full Address (optional, for better routing)")
          .fill(address);
      await page
        .getByTestId("venue-form")
        .getByRole("button", { name: "Add Venue" })
        .click();
      await page.getByTestId("venue-form").waitFor({ state: "detached" });
    };
    await addVenue("Docks", "Hamburg", "2030-05-03", "Spielbudenplatz 19");
    await addVenue("Arena", "Berlin", "2030-05-02");
    // Listed by date, not by entry.
    const venueRows = page.getByTestId("venue-row");
    await eventually(
      async () =>
        (await venueRows.allInnerTexts()).map((t) =>
          t.replace(/\s+/g, " ").trim(),
        ),
      (t) => t.length === 2,
      "two venues listed",
    );
    assert.deepEqual(
      (await venueRows.allInnerTexts()).map((t) =>
        t.replace(/\s+/g, " ").trim(),
      ),
      [
        "1 Arena Berlin, DE Thu, 2 May 2030",
        "2 Docks Hamburg, DE Fri, 3 May 2030 Spielbudenplatz 19",
      ],
    );
    await page.getByRole("button", { name: "Edit Docks" }).click();
    assert.equal(await page.getByLabel("City *").inputValue(), "Hamburg");
    await page.getByLabel("City *").fill("Altona");
    await page.getByRole("button", { name: "Update Venue" }).click();
    await synced(
      "tour_dates",
      `tour_id=eq.${seededTour.id}&select=name,city,country,date,address&order=date`,
      (t) => t.length === 2 && t[1].city === "Altona",
      "venues on the backend",
    );
    assert.deepEqual(
      await rows(
        "tour_dates",
        `tour_id=eq.${seededTour.id}&select=name,city,country,date,address&order=date`,
      ),
      [
        {
          name: "Arena",
          city: "Berlin",
          country: "DE",
          date: "2030-05-02",
          address: "",
        },
        {
          name: "Docks",
          city: "Altona",
          country: "DE",
          date: "2030-05-03",
          address: "Spielbudenplatz 19",
        },
      ],
    );
    await page.getByRole("button", { name: "Delete Arena" }).click();
    const ask = page.getByRole("alertdialog");
    assert.match(await ask.innerText(), /Delete venue "Arena"\?/);
    await ask.getByRole("button", { name: "Delete" }).click();
    await synced(
      "tour_dates",
      `tour_id=eq.${seededTour.id}&select=name`,
      (t) => t.length === 1 && t[0].name === "Docks",
      "venue deleted on the backend",
    );
    // The last one goes too, so the later tests' tour days are theirs alone.
    await page.getByRole("button", { name: "Delete Docks" }).click();
    await page
      .getByRole("alertdialog")
      .getByRole("button", { name: "Delete" })
      .click();
    await editor.getByText("No venues added yet").waitFor(WAIT);
    await synced(
      "tour_dates",
      `tour_id=eq.${seededTour.id}&select=id`,
      (t) => t.length === 0,
      "no venues left on the backend",
    );

    // Travel plans: two trips on one day are listed in departure order, whatever the entry order.
    await page.getByRole("tab", { name: "Travel Plans" }).click();
    const plans = page.getByTestId("travel-plans");
    await plans.getByText("No travel plans added yet").waitFor(WAIT);
    const addTrip = async (open, t) => {
      await open.click();
      const dialog = page.getByRole("dialog");
      await dialog.getByText("Add Travel Plan").first().waitFor(WAIT);
      await dialog.getByLabel("Crew Member *").fill(t.crew);
      await dialog.getByLabel("Travel Method *").selectOption(t.method);
      await dialog.getByLabel("Departs From *").fill(t.from);
      await dialog.getByLabel("Arrives To").fill(t.to);
      await dialog.getByLabel("Departure Time *").fill(t.departs);
      if (t.arrives) await dialog.getByLabel("Arrival Time").fill(t.arrives);
      for (const [label, value] of t.more ?? [])
        await dialog.getByLabel(label).fill(value);
      await dialog.getByRole("button", { name: "Add Travel Plan" }).click();
      await dialog.waitFor({ state: "detached" });
    };
    await addTrip(plans.getByRole("button", { name: "Add your first trip" }), {
      crew: "Ann",
      method: "flight",
      from: "LHR",
      to: "HAM",
      departs: "2030-05-02T18:05",
      arrives: "2030-05-02T20:40",
      more: [
        ["Provider", "BA"],
        ["Carrier No.", "BA962"],
        ["Booking Ref", "XY12"],
        ["Notes", "Aisle seat"],
      ],
    });
    await addTrip(plans.getByRole("button", { name: "Add Travel" }), {
      crew: "Bo",
      method: "train",
      from: "Berlin Hbf",
      to: "Hamburg Hbf",
      departs: "2030-05-02T07:40",
    });
    const trip = plans.getByTestId("travel-plan");
    await eventually(
      () => trip.count(),
      (n) => n === 2,
      "two trips listed",
    );
    const day = plans.getByTestId("travel-day");
    assert.match(await day.innerText(), /Thursday, May 2, 2030\s+2 items/);
    assert.match(
      await trip.nth(0).innerText(),
      /^07:40[\s\S]*Bo[\s\S]*Berlin Hbf → Hamburg Hbf/,
    );
    assert.match(
      await trip.nth(1).innerText(),
      /^18:05\s+Arr: 20:40[\s\S]*Ann[\s\S]*LHR → HAM[\s\S]*BA • BA962/,
    );
    const summary = async () =>
      (await plans.getByTestId("travel-summary").allInnerTexts()).map((t) =>
        t.replace(/\s+/g, " "),
      );
    assert.deepEqual(await summary(), [
      "Flights 1",
      "Trains 1",
      "Travelers 2",
      "Dates May 2 - May 2",
    ]);
    // A trip without arrival shows no arrival time when opened.
    await trip.nth(0).getByRole("button").first().click();
    const details = plans.getByTestId("travel-details");
    assert.match(await details.innerText(), /Departs: May 2, 07:40/);
    assert.doesNotMatch(await details.innerText(), /Arrives:/);
    assert.match(await details.innerText(), /Ref: -[\s\S]*No notes/);
    // The method filter narrows the list and the boxes; "Clear" resets it.
    await plans.getByLabel("Travel method").selectOption("flight");
    await eventually(
      () => trip.count(),
      (n) => n === 1,
      "flights only",
    );
    assert.deepEqual((await summary()).slice(0, 3), [
      "Flights 1",
      "Trains 0",
      "Travelers 1",
    ]);
    await plans.getByRole("button", { name: "Clear" }).click();
    await eventually(
      () => trip.count(),
      (n) => n === 2,
      "filter cleared",
    );
    // Edit Ann's trip in place.
    await trip.nth(1).getByRole("button").first().click();
    await plans
      .getByTestId("travel-details")
      .getByRole("button", { name: "Edit" })
      .click();
    const dialog = page.getByRole("dialog");
    await dialog.getByText("Edit Travel").waitFor(WAIT);
    assert.equal(await dialog.getByLabel("Booking Ref").inputValue(), "XY12");
    await dialog.getByLabel("Notes").fill("Window seat");
    await dialog.getByRole("button", { name: "Update Travel Plan" }).click();
    await dialog.waitFor({ state: "detached" });
    await synced(
      "travel_plans",
      `tour_id=eq.${seededTour.id}&select=crew_name,travel_method,departs_at,arrives_at,notes&order=departs_at`,
      (t) => t.length === 2 && t[1].notes === "Window seat",
      "travel plans on the backend",
    );
    assert.deepEqual(
      await rows(
        "travel_plans",
        `tour_id=eq.${seededTour.id}&select=crew_name,travel_method,departs_at,arrives_at&order=departs_at`,
      ),
      [
        {
          crew_name: "Bo",
          travel_method: "train",
          departs_at: "2030-05-02T07:40",
          arrives_at: "",
        },
        {
          crew_name: "Ann",
          travel_method: "flight",
          departs_at: "2030-05-02T18:05",
          arrives_at: "2030-05-02T20:40",
        },
      ],
    );

    // The PDF lists the day's trips in departure order, with reference and note.
    const [download] = await Promise.all([
      page.waitForEvent("download", WAIT),
      plans.getByRole("button", { name: "Export PDF" }).click(),
    ]);
    assert.equal(download.suggestedFilename(), "Figures Tour_Travel_Plan.pdf");
    const file = path.join(
      fs.mkdtempSync(path.join(os.tmpdir(), "tours-dl-")),
      download.suggestedFilename(),
    );
    await download.saveAs(file);
    const text = execFileSync("pdftotext", ["-layout", file, "-"], {
      encoding: "utf8",
    });
    assert.match(text, /Figures Tour\s+Travel Plan\s+Thursday, May 2, 2030/);
    assert.match(
      text,
      /07:40\s+TRAIN\s+Bo\s+Berlin Hbf → Hamburg Hbf[\s\S]*18:05\s+FLIGHT\s+Ann\s+LHR → HAM\s+BA • BA962 • Ref: XY12\s+Note: Window seat/,
    );

    // Deleting asks first.
    await plans
      .getByTestId("travel-details")
      .getByRole("button", { name: "Delete" })
      .click();
    const sure = page.getByRole("alertdialog");
    assert.match(
      await sure.innerText(),
      /Delete Travel Plan[\s\S]*Delete this travel plan\?/,
    );
    await sure.getByRole("button", { name: "Delete" }).click();
    await synced(
      "travel_plans",
      `tour_id=eq.${seededTour.id}&select=crew_name`,
      (t) => t.length === 1 && t[0].crew_name === "Bo",
      "travel plan deleted on the backend",
    );
  });

  it("the dashboard offers only the modules a member may open", async () => {
    // A browser of its own: the crew member's session beside the owner's.
    const crewBrowser = await launch();
    const crewPage = await crewBrowser.newPage();
    try {
      await signIn(crewPage, site, crew.email, crew.password, WAIT);
      await crewPage.goto(`${site.url}/tour-dashboard?id=${seededTour.id}`);
      // Budgeting is the only module: the dashboard gives way to it at once.
      await crewPage.waitForURL(
        `${site.url}/tour-budget?tourId=${seededTour.id}`,
        WAIT,
      );
      await crewPage.goto(
        `${site.url}/tour-dashboard?id=${seededTour.id}&stay=true`,
      );
      await crewPage.getByTestId("module-tile").first().waitFor(WAIT);
      assert.deepEqual(
        await crewPage.getByTestId("module-tile").locator("h3").allInnerTexts(),
        ["Budgeting"],
      );
    } finally {
      await crewBrowser.close();
    }
  });

  /** The unfolded content lines of an iCalendar document, after checking its line ends. */
  function icsLines(body) {
    assert.ok(
      body.endsWith("\r\n") && !/[^\r]\n/.test(body),
      "CRLF line ends only",
    );
    const lines = body
      .replace(/\r\n[ \t]/g, "")
      .split("\r\n")
      .slice(0, -1);
    assert.ok(lines.every((l) => Buffer.byteLength(l) > 0));
    return lines;
  }
  /** The VEVENTs of a feed as objects of their properties (parameters dropped). */
  function icsEvents(body) {
    const lines = icsLines(body);
    assert.equal(lines[0], "BEGIN:VCALENDAR");
    assert.equal(lines.at(-1), "END:VCALENDAR");
    assert.ok(
      lines.includes("VERSION:2.0") &&
        lines.some((l) => l.startsWith("PRODID:")),
    );
    const events = [];
    let current = null;
    for (const line of lines) {
      if (line === "BEGIN:VEVENT") current = {};
      else if (line === "END:VEVENT") {
        events.push(current);
        current = null;
      } else if (current) {
        const colon = line.indexOf(":");
        current[line.slice(0, colon).split(";")[0]] = line.slice(colon + 1);
      }
    }
    for (const e of events)
      for (const k of ["UID", "DTSTAMP", "DTSTART", "SUMMARY"])
        assert.ok(e[k], `${k} in ${JSON.stringify(e)}`);
    return events;
  }

  it("My Calendar shows every tour date and event, exports a workbook and serves a feed", async () => {
    const now = new Date();
    const ym = `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, "0")}`;
    const [{ id: otherId }] = await insert("artists", {
      name: `Second ${artistName}`,
      owner_email: owner.email,
    });
    await insert("artist_members", {
      artist_id: otherId,
      user_id: owner.id,
      role: "admin",
    });
    const [calTour] = await insert("tours", {
      name: "Calendar Run",
      artist_id: artistId,
      artist_name: artistName,
      status: "planning",
    });
    const [otherTour] = await insert("tours", {
      name: "Other Run",
      artist_id: otherId,
      artist_name: `Second ${artistName}`,
      status: "planning",
    });
    await insert("tour_dates", [
      {
        tour_id: calTour.id,
        date: `${ym}-10`,
        name: "Paradiso",
        city: "Amsterdam",
        country: "NL",
        day_type: "show_day",
      },
      {
        tour_id: calTour.id,
        date: `${ym}-11`,
        name: "TBC",
        city: "TBC",
        day_type: "travel_day",
      },
      {
        tour_id: otherTour.id,
        date: `${ym}-10`,
        name: "Olympia",
        city: "Paris",
        country: "FR",
        day_type: "show_day",
      },
    ]);
    const start = new Date(now.getFullYear(), now.getMonth(), 12, 0, 0, 0);
    await insert("personal_events", {
      user_id: owner.id,
      title: "Dentist",
      all_day: true,
      starts_at: start.toISOString(),
      ends_at: new Date(now.getFullYear(), now.getMonth(), 14).toISOString(),
      color: "#EF4444",
    });

    await page.goto(`${site.url}/`);
    await page.getByRole("button", { name: "My Calendar" }).click();
    const day = (d) =>
      page.locator(`[data-testid="calendar-day"][data-date="${ym}-${d}"]`);
    await eventually(
      () => day("10").getByTestId("calendar-entry").count(),
      (n) => n === 2,
      "both artists' shows on the 10th",
      {
        ...POLL,
        nudge: () =>
          page.evaluate(() => window.dispatchEvent(new Event("syncComplete"))),
      },
    );
    assert.match(await day("10").innerText(), /CLASH/);
    assert.doesNotMatch(await day("11").innerText(), /CLASH/);
    // A travel day is named by its type, not "TBC", and is not filled like a show.
    const fill = (entry) =>
      entry.evaluate((el) => getComputedStyle(el).backgroundColor);
    const travel = day("11").getByTestId("calendar-entry");
    assert.equal(await travel.innerText(), "Travel");
    const show = day("10")
      .getByTestId("calendar-entry")
      .filter({ hasText: "Paradiso" });
    assert.notEqual(await fill(travel), await fill(show));
    // The all-day event of the 12th and 13th, its end exclusive.
    assert.deepEqual(
      await Promise.all(
        ["12", "13", "14"].map((d) =>
          day(d).getByTestId("calendar-personal").count(),
        ),
      ),
      [1, 1, 0],
    );
    assert.equal(
      await day("10")
        .getByRole("link", { name: "Paradiso" })
        .getAttribute("href"),
      `/quelvar-tour?tour=${calTour.id}&date=${ym}-10`,
    );

    // An artist's colour is chosen from the picker, kept, and paints its dates.
    await page
      .getByRole("button", { name: `Change colour for ${artistName}` })
      .click();
    await page.getByRole("button", { name: "teal", exact: true }).click();
    const paint = () =>
      day("10")
        .getByRole("link", { name: "Paradiso" })
        .evaluate((a) => getComputedStyle(a).backgroundColor);
    await eventually(paint, (c) => c === "rgb(13, 148, 136)", "teal dates");
    assert.deepEqual(
      await page.evaluate(() =>
        JSON.parse(localStorage.getItem("calendar_artist_colors")),
      ),
      { [artistId]: "teal" },
    );

    // The list view's pin makes the app open on the list; "Month" lifts it.
    await page.getByRole("button", { name: "List", exact: true }).click();
    await page
      .getByRole("button", { name: "Pin as default launch view" })
      .click();
    const stored = () =>
      page.evaluate(() =>
        ["always_open_calendar_list", "home_view", "calendar_view_mode"].map(
          (k) => localStorage.getItem(k),
        ),
      );
    assert.deepEqual(await stored(), ["1", "calendar", "list"]);
    await page.goto(`${site.url}/`);
    await page.getByTestId("calendar-list").waitFor(WAIT);
    await page
      .getByRole("button", { name: "Unpin as default launch view" })
      .waitFor(WAIT);
    assert.equal(await page.getByTestId("calendar-day").count(), 0);
    await page.getByRole("button", { name: "Month", exact: true }).click();
    assert.deepEqual(await stored(), [null, "calendar", "month"]);
    await day("10").getByRole("link", { name: "Paradiso" }).waitFor(WAIT);
    // Home opens on the artists again for the later tests.
    await page.evaluate(() => localStorage.setItem("home_view", "artists"));

    // The workbook: one row per tour date of the range, read back.
    await page.getByRole("button", { name: "Export" }).click();
    const exportDialog = page.getByTestId("calendar-export");
    await exportDialog.getByLabel("From").fill(`${ym}-01`);
    await exportDialog.getByLabel("To").fill(`${ym}-28`);
    assert.equal(
      await exportDialog.getByTestId("export-count").innerText(),
      "3 rows will be exported.",
    );
    const [download] = await Promise.all([
      page.waitForEvent("download"),
      exportDialog.getByRole("button", { name: "Export .xlsx" }).click(),
    ]);
    assert.equal(
      download.suggestedFilename(),
      `Calendar_${ym}-01_to_${ym}-28.xlsx`,
    );
    const wb = new ExcelJS.Workbook();
    await wb.xlsx.readFile(await download.path());
    assert.equal(wb.creator, "Quelvar Suite");
    const ws = wb.getWorksheet("Calendar");
    const values = [];
    ws.eachRow((row) => values.push(row.values.slice(1)));
    assert.deepEqual(values[0], [
      "Day",
      "Date",
      "Artist",
      "Tour",
      "Venue",
      "City, Country",
    ]);
    assert.deepEqual(
      values
        .slice(1)
        .map((v) => [v[1], v[4], v[5]])
        .sort(),
      [
        [`${ym}-10`, "Olympia", "Paris, FR"],
        [`${ym}-10`, "Paradiso", "Amsterdam, NL"],
        [`${ym}-11`, "TBC", "TBC"],
      ],
    );
    assert.equal(ws.getRow(1).getCell(1).fill.fgColor.argb, "FF1F2933");
    assert.equal(ws.getRow(3).getCell(1).fill?.fgColor?.argb, "FFF5F6F8");

    // The feed address handed out by the dialog serves the owner's dates.
    await page.getByRole("button", { name: "Subscribe" }).click();
    const feedUrl = await page.getByLabel("Calendar feed URL").inputValue();
    assert.match(feedUrl, /\/calendar\/[A-Za-z0-9_-]{40,}\.ics$/);
    const feed = await fetch(feedUrl);
    assert.equal(feed.status, 200);
    assert.match(feed.headers.get("content-type"), /^text\/calendar/);
    const events = icsEvents(await feed.text());
    const paradiso = events.find(
      (e) => e.SUMMARY === `${artistName} — Paradiso`,
    );
    assert.ok(paradiso, JSON.stringify(events));
    assert.equal(paradiso.DTSTART, `${ym.replace("-", "")}10`);
    assert.equal(paradiso.LOCATION, "Amsterdam\\, NL");
    // Revoking in the dialog hands out a new address; the old one stops answering.
    await page
      .getByRole("button", { name: "Revoke this link and make a new one" })
      .click();
    const newUrl = await eventually(
      () => page.getByLabel("Calendar feed URL").inputValue(),
      (v) => /\.ics$/.test(v) && v !== feedUrl,
      "a new feed address",
    );
    assert.equal((await fetch(feedUrl)).status, 404);
    assert.equal((await fetch(newUrl)).status, 200);
    await page.keyboard.press("Escape");

    // The crew member's feed shows the artist's tours until the membership ends.
    const token = await backend("/functions/v1/calendar-feed-token", {
      method: "POST",
      token: crew.token,
      body: {},
    });
    assert.equal(token.status, 200, JSON.stringify(token.json));
    const crewFeed = `${feedUrl.slice(0, feedUrl.indexOf("/calendar/"))}/calendar/${token.json.token}.ics`;
    const summaries = async () =>
      icsEvents(await (await fetch(crewFeed)).text()).map((e) => e.SUMMARY);
    assert.ok((await summaries()).includes(`${artistName} — Paradiso`));
    await backend(
      `/rest/v1/artist_members?artist_id=eq.${artistId}&user_id=eq.${crew.id}`,
      {
        method: "DELETE",
        key: key(),
      },
    );
    assert.deepEqual(await summaries(), []);
    // Revoking hands out a new address; the old one stops answering.
    const renewed = await backend("/functions/v1/calendar-feed-token", {
      method: "POST",
      token: crew.token,
      body: { revoke: true },
    });
    assert.notEqual(renewed.json.token, token.json.token);
    assert.equal((await fetch(crewFeed)).status, 404);
    await backend(`/rest/v1/artists?id=eq.${otherId}`, {
      method: "DELETE",
      key: key(),
    });
  });

  it("a personal event is added from a day of the month, edited and deleted", async () => {
    const now = new Date();
    const ym = `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, "0")}`;
    await page.goto(`${site.url}/`);
    await page.getByRole("button", { name: "My Calendar" }).click();
    const day = (d) =>
      page.locator(`[data-testid="calendar-day"][data-date="${ym}-${d}"]`);
    const chips = () =>
      Promise.all(
        ["20", "21", "22"].map((d) =>
          day(d).getByTestId("calendar-personal").count(),
        ),
      );
    await day("20").getByRole("button", { name: "+ Add" }).click(WAIT);
    const dlg = page.getByRole("dialog");
    await dlg.getByText("Add personal event").waitFor(WAIT);
    assert.equal(await dlg.getByLabel("Start").inputValue(), `${ym}-20`);
    await dlg.getByLabel("Title").fill("  Studio days ");
    await dlg.getByLabel("End (optional)").fill(`${ym}-21`);
    await dlg.getByLabel("Location (optional)").fill("Hilversum");
    await dlg.getByLabel("Colour").selectOption({ label: "Blue" });
    await dlg.getByRole("button", { name: "Add event" }).click();
    const [made] = await synced(
      "personal_events",
      `user_id=eq.${owner.id}&title=eq.Studio days`,
      (r) => r.length === 1,
      "personal event on the backend",
    );
    assert.deepEqual(
      [made.all_day, made.location, made.color, made.notes],
      [true, "Hilversum", "#3B82F6", null],
    );
    // Both ends at the page's local midnight: the 20th and, exclusively, the 22nd.
    assert.deepEqual(
      [made.starts_at, made.ends_at].map((t) => new Date(t).getTime()),
      await page.evaluate(
        (days) => days.map((d) => new Date(`${d}T00:00`).getTime()),
        [`${ym}-20`, `${ym}-22`],
      ),
    );
    await eventually(chips, (c) => c.join() === "1,1,0", "shown on two days");

    await day("21").getByTestId("calendar-personal").click();
    await dlg.getByText("Edit personal event").waitFor(WAIT);
    assert.equal(
      await dlg.getByLabel("End (optional)").inputValue(),
      `${ym}-21`,
    );
    await dlg.getByLabel("Title").fill("Studio");
    await dlg.getByRole("button", { name: "Save", exact: true }).click();
    await synced(
      "personal_events",
      `id=eq.${made.id}`,
      (r) => r[0]?.title === "Studio",
      "renamed on the backend",
    );

    await day("20").getByTestId("calendar-personal").click();
    await dlg.getByRole("button", { name: "Delete" }).click();
    const ask = page.getByRole("alertdialog");
    await ask
      .getByText(
        'Delete "Studio" from your personal calendar? This cannot be undone.',
      )
      .waitFor(WAIT);
    await ask.getByRole("button", { name: "Delete" }).click();
    await synced(
      "personal_events",
      `id=eq.${made.id}`,
      (r) => r.length === 0,
      "deleted on the backend",
    );
    await eventually(chips, (c) => c.join() === "0,0,0", "gone from the month");
  });

  it("Ctrl+J opens the to-do list; a task tied to the tour syncs and moves to Done", async () => {
    await page.goto(`${site.url}/tour-dashboard?id=${seededTour.id}&stay=true`);
    await page.getByTestId("tour-dashboard").waitFor(WAIT);
    await page.keyboard.press("Control+j");
    const panel = page.getByTestId("tasks-panel");
    await panel.getByText("No open tasks.").waitFor(WAIT);
    await panel.getByPlaceholder("Add a task…").fill("  Send rider  ");
    // The tour of the page is preselected.
    await eventually(
      () => panel.getByLabel("Tour").inputValue(),
      (v) => v === seededTour.id,
      "the page's tour preselected",
    );
    await panel.getByLabel("Due").fill("2020-01-01");
    await panel.getByRole("button", { name: "Add task" }).click();
    await panel
      .getByTestId("task-row")
      .filter({ hasText: "Send rider" })
      .waitFor(WAIT);
    assert.match(
      await panel.getByRole("tab", { name: /^Today/ }).innerText(),
      /Today \(1\)/,
    );
    const [task] = await synced(
      "tasks",
      `tour_id=eq.${seededTour.id}&select=title,due_date,created_by,completed_at`,
      (t) => t.length === 1,
      "task on the backend",
    );
    assert.deepEqual(task, {
      title: "Send rider",
      due_date: "2020-01-01",
      created_by: owner.id,
      completed_at: null,
    });
    // Clicking the open task edits it in place; Escape leaves it as it was.
    const body = panel
      .getByTestId("task-body")
      .filter({ hasText: "Send rider" });
    await body.click();
    const edit = panel.getByTestId("task-edit");
    assert.equal(await edit.getByLabel("Title").inputValue(), "Send rider");
    assert.equal(await edit.getByLabel("Tour").inputValue(), seededTour.id);
    await edit.getByLabel("Title").fill("Changed my mind");
    await page.keyboard.press("Escape");
    await edit.waitFor({ state: "detached" });
    assert.equal(await panel.count(), 1);
    await body.waitFor(WAIT);
    await body.click();
    await edit.getByLabel("Title").fill("  Send rider and plot  ");
    await edit.getByLabel("Due").fill("2020-01-02");
    await edit.getByLabel("Notes (optional)").fill("Stage plot v3");
    await edit.getByRole("button", { name: "Save" }).click();
    await edit.waitFor({ state: "detached" });
    const edited = panel
      .getByTestId("task-row")
      .filter({ hasText: "Send rider and plot" });
    await edited.filter({ hasText: "Stage plot v3" }).waitFor(WAIT);
    assert.match(
      await edited.innerText(),
      /Send rider and plot[\s\S]*2 Jan[\s\S]*Stage plot v3/,
    );
    await synced(
      "tasks",
      `tour_id=eq.${seededTour.id}&select=title,due_date,notes,tour_date_id`,
      (t) => t[0]?.title === "Send rider and plot",
      "edited task on the backend",
    ).then(([t]) =>
      assert.deepEqual(t, {
        title: "Send rider and plot",
        due_date: "2020-01-02",
        notes: "Stage plot v3",
        tour_date_id: null,
      }),
    );
    await edited.getByRole("button", { name: "Mark complete" }).click();
    await panel.getByRole("tab", { name: /^Done/ }).click();
    await panel.getByText("Auto-clears after 21 days").waitFor(WAIT);
    await synced(
      "tasks",
      `tour_id=eq.${seededTour.id}&select=completed_at`,
      (t) => !!t[0]?.completed_at,
      "completed on the backend",
    );
    await page.keyboard.press("Control+j");
    await panel.waitFor({ state: "detached" });
  });

  it("the to-do list applies the artist's task template to the page's tour's show days once", async () => {
    const [template] = await insert("task_templates", {
      artist_id: artistId,
      name: "Show prep",
      is_active: true,
    });
    await insert("task_template_items", [
      { template_id: template.id, title: "Confirm hotel", days_offset: -1 },
      { template_id: template.id, title: "Settle show", days_offset: 0 },
    ]);
    await insert("tour_dates", [
      { tour_id: seededTour.id, date: "2030-05-03", day_type: "show_day" },
      { tour_id: seededTour.id, date: "2030-05-05", day_type: "show_day" },
      { tour_id: seededTour.id, date: "2030-05-04", day_type: "travel_day" },
      // A day without a day type is a show day too.
      { tour_id: seededTour.id, date: "2030-05-08" },
    ]);
    const said = [];
    const note = (d) => said.push(d.message());
    page.on("dialog", note);
    try {
      const { panel, choice } = await taskTemplateChoice(
        page,
        `${site.url}/tour-dashboard?id=${seededTour.id}&stay=true`,
        "Show prep",
        { wait: WAIT, poll: POLL },
      );
      assert.equal(
        await choice.locator("option").first().innerText(),
        "Apply template to Figures Tour…",
      );
      const apply = async () => {
        await choice.selectOption({ label: "Show prep" });
        await panel.getByRole("button", { name: "Apply" }).click();
      };
      await apply();
      const made = await synced(
        "tasks",
        `tour_id=eq.${seededTour.id}&completed_at=is.null&order=due_date`,
        (r) => r.length === 6,
        "six template tasks on the backend",
      );
      assert.deepEqual(
        made.map((t) => [t.title, t.due_date]),
        [
          ["Confirm hotel", "2030-05-02"],
          ["Settle show", "2030-05-03"],
          ["Confirm hotel", "2030-05-04"],
          ["Settle show", "2030-05-05"],
          ["Confirm hotel", "2030-05-07"],
          ["Settle show", "2030-05-08"],
        ],
      );
      await apply();
      await eventually(
        async () => said,
        (m) => m.length >= 2,
        "both answers",
      );
      assert.deepEqual(said, [
        "Added 6 tasks to Figures Tour.",
        "No new tasks to add — they may already exist.",
      ]);
      await page.keyboard.press("Control+j");
    } finally {
      page.off("dialog", note);
    }
  });

  it("a binned tour is restored, binned again and purged once 14 days have passed", async () => {
    await page.goto(`${site.url}/tour-detail?id=${seededTour.id}`);
    await page.getByRole("button", { name: "Move to Bin" }).click();
    await page
      .getByRole("alertdialog")
      .getByRole("button", { name: "Move to Bin" })
      .click();
    await page.waitForURL(`${site.url}/tours`);
    await synced(
      "tours",
      `id=eq.${seededTour.id}&select=status,deleted_at`,
      (t) => t[0]?.status === "deleted" && !!t[0].deleted_at,
      "binned on the backend",
    );
    await page.goto(`${site.url}/tour-bin`);
    const row = page
      .getByTestId("bin-tour")
      .filter({ hasText: "Figures Tour" });
    await row.waitFor(WAIT);
    assert.match(await row.innerText(), /14 days until permanent deletion/);
    await row.getByRole("button", { name: "Restore" }).click();
    await synced(
      "tours",
      `id=eq.${seededTour.id}&select=status,deleted_at`,
      (t) => t[0]?.status === "planning" && t[0].deleted_at === null,
      "restored on the backend",
    );
    await page.getByText("Bin is empty").waitFor(WAIT);

    // Binned again while the page's clock read 13, then 14 days ago; back at today's time the
    // bin keeps the first and purges the second. (The clock is moved back, not forward, so the
    // session's tokens stay valid in the page's eyes.)
    const binAt = async (daysAgo) => {
      await page.clock.setSystemTime(Date.now() - daysAgo * DAY_MS - 60_000);
      await page.goto(`${site.url}/tour-detail?id=${seededTour.id}`);
      await page.getByRole("button", { name: "Move to Bin" }).click();
      await page
        .getByRole("alertdialog")
        .getByRole("button", { name: "Move to Bin" })
        .click();
      await page.waitForURL(`${site.url}/tours`);
      await synced(
        "tours",
        `id=eq.${seededTour.id}&select=status`,
        (t) => t[0]?.status === "deleted",
        `binned ${daysAgo} days ago`,
      );
      await page.clock.setSystemTime(Date.now());
      await page.goto(`${site.url}/tour-bin`);
      await page.getByTestId("tour-bin").waitFor(WAIT);
    };

    await binAt(13);
    const kept = page
      .getByTestId("bin-tour")
      .filter({ hasText: "Figures Tour" });
    await kept.waitFor(WAIT);
    assert.match(await kept.innerText(), /1 days until permanent deletion/);
    await kept.getByRole("button", { name: "Restore" }).click();
    await page.getByText("Bin is empty").waitFor(WAIT);
    await synced(
      "tours",
      `id=eq.${seededTour.id}&select=status`,
      (t) => t[0]?.status === "planning",
      "restored again",
    );

    await binAt(14);
    await page.getByText("Bin is empty").waitFor(WAIT);
    await synced(
      "tours",
      `id=eq.${seededTour.id}&select=id`,
      (t) => t.length === 0,
      "purged",
    );
    // The tour's records went with it, in the backend's own transaction.
    assert.deepEqual(
      await rows("income", `tour_id=eq.${seededTour.id}&select=id`),
      [],
    );
    assert.deepEqual(
      await rows("expenses", `tour_id=eq.${seededTour.id}&select=id`),
      [],
    );
  });
});
