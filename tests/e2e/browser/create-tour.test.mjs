// Creating tours in Chromium against the real local backend: the artist's tours page and the
// Budgeting list each open the create-tour dialog; deals in two currencies (rates from a small
// local latest-rate service), the listed nets and totals, a double-clicked "Create Tour", and
// the records each pipeline leaves on the backend. Also: the AI import without a document
// reader ends in its alert and leaves the venue list as it was.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import { launch, serve } from "./harness.mjs";
import {
  backend,
  buildApp,
  eventually,
  rows as rowsOf,
  serviceKey,
  signIn,
  signUp,
  skipWithoutBackend as skip,
} from "./backend-session.mjs";

/** Rates the fake latest-rate service gives, per one unit of the base currency. */
const LATEST = { EUR: { GBP: 0.85, EUR: 1 }, GBP: { GBP: 1, EUR: 1 / 0.85 } };

/** GET {base}/v4/latest/{FROM}: the only call the rate service makes for a current rate. */
async function startRateService() {
  const server = http.createServer((req, res) => {
    const from = decodeURIComponent(
      new URL(req.url, "http://x").pathname.split("/v4/latest/")[1] ?? "",
    );
    const rates = LATEST[from];
    res.writeHead(rates ? 200 : 404, {
      "Content-Type": "application/json",
      "Access-Control-Allow-Origin": "*",
    });
    res.end(
      JSON.stringify(
        rates
          ? { result: "success", base_code: from, rates }
          : { result: "error" },
      ),
    );
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    close: () => new Promise((r) => server.close(r)),
  };
}

describe("create-tour dialog in Chromium", { skip }, () => {
  let site, browser, page, dist, rates, token, userId;
  const stamp = `${Date.now()}-${process.pid}`;
  const email = `tour-${stamp}@example.test`;
  const password = "tour-Pass1";
  const artistName = `Quiet Engines ${stamp}`;
  const alerts = [];

  before(async () => {
    rates = await startRateService();
    dist = await buildApp("create-tour", {
      settings: {
        VITE_FX_LATEST_URL: rates.url,
        // The dated service is not used for today's rate; point it at nothing reachable.
        VITE_FX_DATED_URL: `${rates.url}/no-dated-service`,
      },
    });
    site = await serve(dist);
    // The page runs in a zone with a clock change inside the tested day ranges.
    process.env.TZ = "Europe/London";
    browser = await launch();
    page = await browser.newPage();
    page.on("dialog", (d) => {
      alerts.push(d.message());
      void d.accept();
    });
    ({ token, id: userId } = await signUp(email, password));
    // An administrator: the Budgeting list offers "New Tour" only to administrators (and super
    // administrators and developers).
    const profile = await backend(`/rest/v1/profiles?id=eq.${userId}`, {
      method: "PATCH",
      key: serviceKey(),
      body: { role: "admin" },
    });
    assert.ok(profile.status < 300, JSON.stringify(profile.json));
    const key = serviceKey();
    assert.ok(key, "service key in backend.env");
    const artist = await backend("/rest/v1/artists", {
      method: "POST",
      key,
      prefer: "return=representation",
      body: { name: artistName, owner_email: email },
    });
    assert.equal(artist.status, 201, JSON.stringify(artist.json));
    const artistId = artist.json[0].id;
    const crew = await backend("/rest/v1/crew_members", {
      method: "POST",
      key,
      body: [
        {
          artist_name: artistName,
          artist_id: artistId,
          crew_name: "Robin Tech",
          role: "FOH",
          show_day_rate: 300,
          travel_day_rate: 150,
          per_diem_rate: 40,
        },
        {
          artist_name: artistName,
          artist_id: artistId,
          crew_name: "Sasha Lights",
          role: "LD",
          show_day_rate: 280,
          travel_day_rate: 140,
          per_diem_rate: 0,
        },
      ],
    });
    assert.equal(crew.status, 201, JSON.stringify(crew.json));

    await signIn(page, site, email, password);
  });

  after(async () => {
    await browser?.close();
    await site?.close();
    await rates?.close();
    if (dist) fs.rmSync(dist, { recursive: true, force: true });
  });

  /** Rows of a table as the signed-up user sees them. */
  const rows = (table, query) => rowsOf(table, query, { token });
  // Queued writes reach the backend when the sync queue drains; the window regaining focus drains
  // it, so the polls need not wait for the periodic drain.
  const focus = () =>
    page.evaluate(() => window.dispatchEvent(new Event("focus")));
  const POLL = { timeoutMs: 20_000, intervalMs: 300 };
  /** Rows of a table once `done` holds, draining the page's sync queue meanwhile. */
  const synced = (table, query, done, what) =>
    eventually(() => rows(table, query), done, what, { ...POLL, nudge: focus });
  const dialog = () => page.getByTestId("create-tour-dialog");
  const form = () => dialog().getByTestId("venue-form");

  async function addDeal({
    name,
    city,
    country,
    date,
    guaranteed,
    potential,
    currency,
    commission,
    buyout,
    buyoutCommissioned,
  }) {
    const f = form();
    await f.getByLabel("Venue Name").fill(name);
    await f.getByLabel("City").fill(city);
    await f.getByLabel("Country", { exact: true }).selectOption(country);
    await f.getByLabel("Date", { exact: true }).fill(date);
    await f.getByLabel("✓ Guaranteed").fill(String(guaranteed));
    if (potential) await f.getByLabel("⏳ Potential").fill(String(potential));
    if (currency) {
      await f.getByLabel("Currency", { exact: true }).selectOption(currency);
      await f.getByTestId("venue-rate").waitFor();
    }
    if (commission)
      await f
        .getByRole("checkbox", { name: "Subject to agent commission" })
        .check();
    if (buyout) await f.getByLabel(/^Buyout Amount/).fill(String(buyout));
    if (buyoutCommissioned)
      await f
        .getByRole("checkbox", { name: "Agent commission applies to buyout" })
        .check();
    await f.getByRole("button", { name: "Add Venue" }).click();
  }

  it("the artist's tours page creates one tour with its days, incomes, scenario and crew lines", async () => {
    await page.goto(
      `${site.url}/artist-tours?artist=${encodeURIComponent(artistName)}`,
    );
    await page.getByRole("button", { name: "New Tour" }).click();
    await dialog().getByRole("heading", { name: "Create New Tour" }).waitFor();
    // The artist is found among the user's artists, and with it the crew from the backend.
    await dialog().getByRole("checkbox", { name: "Robin Tech" }).waitFor();
    assert.equal(await dialog().getByText("⚠️ No artist selected").count(), 0);
    assert.match(
      await dialog().innerText(),
      /Show: £300\.00 \| Travel: £150\.00 \| Per Diem: £40\.00/,
    );

    await dialog().getByLabel("Tour Name").fill("Summer Run");
    await dialog().getByLabel("Start Date").fill("2026-06-01");
    await dialog().getByLabel("End Date").fill("2026-06-07");

    await addDeal({
      name: "Paradiso",
      city: "Amsterdam",
      country: "NL",
      date: "2026-06-02",
      guaranteed: 1000,
      potential: 500,
      currency: "EUR",
      commission: true,
      buyout: 200,
      buyoutCommissioned: true,
    });
    await addDeal({
      name: "Roundhouse",
      city: "London",
      country: "GB",
      date: "2026-06-05",
      guaranteed: 2000,
    });
    await addDeal({
      name: "Roundhouse",
      city: "London",
      country: "GB",
      date: "2026-06-06",
      guaranteed: 1500,
      commission: true,
    });

    // Net = fee − commission − WHT + buyout, in GBP: 850 − 102 − 127.5 + 170; 2000; 1500 − 150.
    assert.deepEqual(await dialog().getByTestId("venue-net").allInnerTexts(), [
      "£790.50",
      "£2,000.00",
      "£1,350.00",
    ]);
    assert.match(
      await dialog().getByTestId("venue-deal").first().innerText(),
      /Gross Fee: €1,000\.00 \(≈ £850\.00\)/,
    );
    assert.equal(
      await dialog().getByLabel("Expected Income (GBP)").inputValue(),
      "4140.50",
    );
    assert.equal(
      await dialog().getByLabel("Potential Income (GBP)").inputValue(),
      "425.00",
    );

    // The AI import without a document reader: one alert, the list as it was.
    alerts.length = 0;
    await dialog()
      .getByTestId("routing-file-input")
      .setInputFiles({
        name: "My Routing ü.pdf",
        mimeType: "application/pdf",
        buffer: Buffer.from("%PDF-1.4\n%%EOF\n"),
      });
    await dialog().getByText("✓ Routing file uploaded").waitFor();
    await eventually(
      async () => alerts.slice(),
      (a) => a.length > 0,
      "import alert",
      POLL,
    );
    assert.match(
      alerts[0],
      /^Failed to extract venue data: .+\. Please add venues manually\.$/s,
    );
    assert.equal(await dialog().getByTestId("venue-deal").count(), 3);

    await dialog().getByRole("checkbox", { name: "Robin Tech" }).check();
    await dialog().getByRole("button", { name: "Create Tour" }).dblclick();
    await dialog().waitFor({ state: "detached" });

    const tours = await synced(
      "tours",
      `artist_name=eq.${encodeURIComponent(artistName)}&select=*`,
      (t) => t.length >= 1,
      "tour on the backend",
    );
    await new Promise((r) => setTimeout(r, 1500)); // a second creation would have landed by now
    const again = await rows(
      "tours",
      `artist_name=eq.${encodeURIComponent(artistName)}&select=id`,
    );
    assert.equal(again.length, 1, "a double click creates one tour");
    const tour = tours[0];
    assert.equal(tour.status, "planning");
    assert.equal(tour.expected_income_gbp, 4140.5);
    assert.equal(tour.potential_income_gbp, 425);
    assert.match(
      tour.routing_image_url,
      /\/storage\/v1\/object\/authenticated\/uploads\/tour-routing\/\d+-[!-~]+\.pdf$/,
    );
    assert.doesNotMatch(tour.routing_image_url, /token=|\s/);

    const days = await synced(
      "tour_dates",
      `tour_id=eq.${tour.id}&select=date,name,day_type&order=date`,
      (d) => d.length >= 7,
      "tour days",
    );
    assert.deepEqual(
      days.map((d) => [d.date, d.name, d.day_type]),
      [
        ["2026-06-01", "TBC", "travel_day"],
        ["2026-06-02", "Paradiso", "show_day"],
        ["2026-06-03", "TBC", "travel_day"],
        ["2026-06-04", "TBC", "travel_day"],
        ["2026-06-05", "Roundhouse", "show_day"],
        ["2026-06-06", "Roundhouse", "show_day"],
        ["2026-06-07", "TBC", "travel_day"],
      ],
    );
    const incomes = await synced(
      "income",
      `tour_id=eq.${tour.id}&select=*&order=date`,
      (i) => i.length >= 3,
      "incomes",
    );
    assert.deepEqual(
      incomes.map((i) => [
        i.date,
        i.description,
        i.currency,
        Number(i.net_income_gbp),
      ]),
      [
        ["2026-06-02", "Paradiso - Amsterdam", "EUR", 790.5],
        ["2026-06-05", "Roundhouse - London", "GBP", 2000],
        ["2026-06-06", "Roundhouse - London", "GBP", 1350],
      ],
    );
    const scenarios = await synced(
      "budgets",
      `tour_id=eq.${tour.id}&select=name,is_default`,
      (s) => s.length >= 1,
      "scenario",
    );
    assert.deepEqual(scenarios, [{ name: "Default Budget", is_default: true }]);
    const salaries = await synced(
      "salary_line_items",
      `tour_id=eq.${tour.id}&select=*`,
      (s) => s.length >= 1,
      "salary line",
    );
    assert.deepEqual(
      salaries.map((s) => [
        s.crew_name,
        Number(s.number_of_show_days),
        Number(s.number_of_travel_days),
      ]),
      [["Robin Tech", 3, 2]],
    );
    const lines = await synced(
      "budget_items",
      `tour_id=eq.${tour.id}&select=description`,
      (l) => l.length >= 2,
      "budget lines",
    );
    assert.deepEqual(lines.map((l) => l.description).sort(), [
      "Airfare - Robin Tech",
      "Per Diems - Robin Tech",
    ]);
    // Everything the creation queued has landed; still one tour.
    assert.equal(
      (
        await rows(
          "tours",
          `artist_name=eq.${encodeURIComponent(artistName)}&select=id`,
        )
      ).length,
      1,
    );
  });

  it("a tour without venues gets one TBC show day per calendar date, across the clock change", async () => {
    await page.goto(
      `${site.url}/artist-tours?artist=${encodeURIComponent(artistName)}`,
    );
    await page.getByRole("button", { name: "New Tour" }).click();
    await dialog().getByRole("checkbox", { name: "Robin Tech" }).waitFor();
    await dialog().getByLabel("Tour Name").fill("Spring Dates");
    await dialog().getByLabel("Start Date").fill("2026-03-28");
    await dialog().getByLabel("End Date").fill("2026-03-30");
    await dialog().getByLabel("Home Country").selectOption("DE");
    await dialog().getByRole("button", { name: "Create Tour" }).click();
    await dialog().waitFor({ state: "detached" });
    const tours = await synced(
      "tours",
      `name=eq.Spring%20Dates&select=id,home_country`,
      (t) => t.length >= 1,
      "tour",
    );
    assert.equal(tours[0].home_country, "DE");
    const days = await synced(
      "tour_dates",
      `tour_id=eq.${tours[0].id}&select=date,name,city,country,day_type&order=date`,
      (d) => d.length >= 3,
      "TBC days",
    );
    assert.deepEqual(
      days,
      ["2026-03-28", "2026-03-29", "2026-03-30"].map((date) => ({
        date,
        name: "TBC",
        city: "TBC",
        country: "DE",
        day_type: "show_day",
      })),
    );
  });

  it("the Budgeting list creates the tour for the artist picked there", async () => {
    await page.goto(`${site.url}/tours`);
    await page.getByRole("button", { name: "New Tour" }).waitFor();
    await page.getByLabel("Artist", { exact: true }).selectOption(artistName);
    await page.getByRole("button", { name: "New Tour" }).click();
    await dialog().getByLabel("Tour Name").fill("Budget Run");
    await dialog().getByLabel("Start Date").fill("2026-09-10");
    await dialog().getByLabel("End Date").fill("2026-09-10");
    await addDeal({
      name: "Melkweg",
      city: "Amsterdam",
      country: "NL",
      date: "2026-09-10",
      guaranteed: 800,
    });
    alerts.length = 0;
    await dialog().getByRole("button", { name: "Create Tour" }).click();
    await dialog().waitFor({ state: "detached" });
    assert.deepEqual(alerts, []);

    const tours = await synced(
      "tours",
      `name=eq.Budget%20Run&artist_name=eq.${encodeURIComponent(artistName)}&select=id`,
      (t) => t.length >= 1,
      "budgeting tour",
    );
    assert.equal(tours.length, 1);
    const id = tours[0].id;
    const scenarios = await synced(
      "budgets",
      `tour_id=eq.${id}&select=name,is_default`,
      (s) => s.length >= 1,
      "scenario",
    );
    assert.deepEqual(scenarios, [{ name: "Default", is_default: true }]);
    const venues = await synced(
      "tour_dates",
      `tour_id=eq.${id}&select=name,city,order,date`,
      (v) => v.length >= 1,
      "venue",
    );
    assert.deepEqual(venues, [
      { name: "Melkweg", city: "Amsterdam", order: 0, date: "2026-09-10" },
    ]);
    const incomes = await synced(
      "income",
      `tour_id=eq.${id}&select=description,net_income_gbp`,
      (i) => i.length >= 1,
      "income",
    );
    assert.deepEqual(
      incomes.map((i) => [i.description, Number(i.net_income_gbp)]),
      [["Melkweg", 680]],
    );
  });
});
