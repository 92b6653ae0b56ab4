// The rapid budget wizard in Chromium against the real local backend: an offer with crew, train
// travel, a hotel night and a 10% contingency gives the estimated profit, is saved as a rapid
// budget and becomes an offer tour with its date, income and lines; a foreign offer whose
// exchange rate cannot be had is stopped with a warning instead of being counted as pounds.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import { launch, serve } from "./harness.mjs";
import {
  backend,
  buildApp,
  eventually,
  insertRows,
  rows,
  serviceKey,
  signIn,
  signUp,
  skipWithoutBackend as skip,
} from "./backend-session.mjs";
import { tourFixture } from "./tour-fixture.mjs";
import { limit } from "../../timeScale.mjs";

const WAIT = limit(30_000);

describe("rapid budget wizard in Chromium", { skip }, () => {
  const stamp = `${Date.now()}-${process.pid}`;
  const owner = {
    email: `rapid-${stamp}@example.test`,
    password: "owner-Pass1",
  };
  const artistName = `Rapid Band ${stamp}`;
  const venue = `Rapid Hall ${stamp}`;
  let site, dist, browser, page, artistId;

  const next = (name = "Continue") =>
    page.getByRole("button", { name, exact: true }).click();

  before(async () => {
    dist = await buildApp("rapid-app");
    site = await serve(dist);
    owner.id = (await signUp(owner.email, owner.password)).id;
    ({ artistId } = await tourFixture({
      artist: { name: artistName, owner_email: owner.email },
      members: [{ userId: owner.id }],
    }));
    await insertRows("crew_members", [
      {
        artist_id: artistId,
        artist_name: artistName,
        crew_name: "Ann Lee",
        role: "Tour Manager",
        show_day_rate: 300,
        travel_day_rate: 100,
        per_diem_rate: 30,
        home_location: "Leeds, UK",
      },
      {
        artist_id: artistId,
        artist_name: artistName,
        crew_name: "Bo Kim",
        role: "FOH",
        show_day_rate: 300,
        travel_day_rate: 100,
        per_diem_rate: 30,
        home_location: "Hull",
      },
    ]);
    browser = await launch();
    page = await browser.newPage();
    await signIn(page, site, owner.email, owner.password, WAIT);
  });

  after(async () => {
    await browser?.close();
    await site?.close();
    const key = serviceKey();
    for (const t of await rows(
      "tours",
      `artist_name=eq.${encodeURIComponent(artistName)}`,
    ))
      await backend(`/rest/v1/tours?id=eq.${t.id}`, { method: "DELETE", key });
    await backend(`/rest/v1/rapid_budgets?artist_id=eq.${artistId}`, {
      method: "DELETE",
      key,
    });
    await backend(`/rest/v1/crew_members?artist_id=eq.${artistId}`, {
      method: "DELETE",
      key,
    });
    if (artistId)
      await backend(`/rest/v1/artists?id=eq.${artistId}`, {
        method: "DELETE",
        key,
      });
    if (dist) fs.rmSync(dist, { recursive: true, force: true });
  });

  it("estimates an offer, saves it and turns it into an offer tour", async () => {
    await page.goto(`${site.url}/rapid-budget`);
    await page.getByRole("heading", { name: "Rapid Budget" }).waitFor(WAIT);
    await page.getByLabel("Venue / Festival Name *").fill(venue);
    await page.getByLabel("City").fill("Leeds");
    await page.getByLabel("Country").selectOption("United Kingdom");
    await page.getByLabel("Show Date *").fill("2031-06-14");
    await page.getByLabel("Offer Amount *").fill("5000");
    await page.getByLabel("Agent Commission (%)").fill("10");
    await next();
    await page
      .getByLabel("Select Artist *")
      .selectOption({ label: artistName });
    // The artist's crew are listed before they can all be chosen.
    await page.getByText("Bo Kim").waitFor(WAIT);
    await page.getByRole("button", { name: "Select All" }).click();
    await page.getByText("2 crew member(s) selected").waitFor(WAIT);
    // Money on every step in one format: "£", British grouping, two decimals.
    assert.equal(
      await page
        .getByText("Show: £300.00 Travel: £100.00 Per Diem: £30.00")
        .count(),
      2,
    );
    await next();
    await page.getByRole("button", { name: "Yes", exact: true }).click();
    await page.getByLabel("Number of travel days").fill("2");
    await page.getByLabel("Number of Rooms").fill("2");
    await page.getByLabel("Rate per Room (£)").fill("80");
    await page.getByLabel("Number of Nights").fill("1");
    await page.getByText("2 rooms × £80.00 × 1 nights = £160.00").waitFor(WAIT);
    await page.getByRole("radio", { name: /Train/ }).click();
    await page.getByLabel("Cost (£) for Ann Lee").fill("45");
    await page.getByTitle("Apply £45 to all crew with train").click();
    await page.getByText("Total Individual Crew Travel: £90.00").waitFor(WAIT);
    await next();
    // Net 5,000 − 500 = 4,500; crew 2 × 590; travel 90; hotel 160 → costs 1,430.
    await page.getByText("Total Crew Costs: £1,180.00").waitFor(WAIT);
    const result = page.getByTestId("rapid-result");
    await result
      .getByText("Expenses (before contingency): £1,430.00")
      .waitFor(WAIT);
    await page.getByRole("button", { name: "10%", exact: true }).click();
    await result.getByText("Contingency (10%): £143.00").waitFor(WAIT);
    await result.getByText("Estimated Profit: £2,927.00").waitFor(WAIT);
    await next("Calculate");
    const summary = page.getByTestId("rapid-summary");
    await summary.getByText("Estimated Profit £2,927.00").waitFor(WAIT);
    await summary.getByText("Sat, 14 Jun 2031", { exact: true }).waitFor(WAIT);
    await page.getByRole("button", { name: "Save Budget" }).click();
    await page.getByText("Budget saved!").waitFor(WAIT);
    const [saved] = await eventually(
      () => rows("rapid_budgets", `artist_id=eq.${artistId}`),
      (r) => r.length === 1,
      "saved rapid budget",
    );
    assert.equal(saved.status, "completed");
    assert.equal(Number(saved.estimated_profit), 2927);
    assert.equal(Number(saved.offer_amount), 5000);
    assert.equal("splitter_start_location" in saved, false);

    await page
      .getByRole("button", { name: "Convert to Standard Tour" })
      .click();
    await page.getByRole("link", { name: "View Created Tour" }).waitFor(WAIT);
    const [tour] = await eventually(
      () => rows("tours", `artist_name=eq.${encodeURIComponent(artistName)}`),
      (r) => r.length === 1,
      "created tour",
    );
    assert.equal(tour.name, `${venue} - Jun 2031`);
    assert.equal(tour.status, "offer");
    const lines = await eventually(
      () => rows("budget_items", `tour_id=eq.${tour.id}&order=description`),
      (r) => r.length === 4,
      "budget lines",
    );
    assert.deepEqual(
      lines.map((l) => [
        l.description,
        Number(l.total_cost),
        l.scenario_id ?? null,
      ]),
      [
        ["Per Diems - Ann Lee", 90, null],
        ["Per Diems - Bo Kim", 90, null],
        ["Travel - Ann Lee (Train)", 45, null],
        ["Travel - Bo Kim (Train)", 45, null],
      ],
    );
    const salaries = await rows("salary_line_items", `tour_id=eq.${tour.id}`);
    assert.deepEqual(
      salaries.map((l) => Number(l.total_cost)),
      [500, 500],
    );
    const [income] = await rows("income", `tour_id=eq.${tour.id}`);
    assert.equal(Number(income.net_income_gbp), 4500);
    const [stay] = await rows(
      "accommodation_line_items",
      `tour_id=eq.${tour.id}`,
    );
    assert.equal(Number(stay.total_cost), 160);
    assert.equal((await rows("tour_dates", `tour_id=eq.${tour.id}`)).length, 1);
  });

  it("refuses a foreign offer whose exchange rate is not a number", async () => {
    await page.goto(`${site.url}/rapid-budget`);
    await page.getByLabel("Venue / Festival Name *").fill(venue);
    await page.getByLabel("Show Date *").fill("2031-07-01");
    await page.getByLabel("Offer Amount *").fill("1000");
    await page.getByLabel("Currency").selectOption("EUR");
    await next();
    await page
      .getByLabel("Select Artist *")
      .selectOption({ label: artistName });
    await next();
    await next();
    await next("Calculate");
    // This backend has no AI provider: there is no rate, and nothing is counted at 1.
    await page
      .getByRole("alert")
      .filter({ hasText: "Could not get a EUR to GBP exchange rate" })
      .waitFor(WAIT);
    assert.equal(await page.getByTestId("rapid-summary").count(), 0);
  });
});
