// The maps in Chromium against the real local backend, behind a second gateway that hands out
// a map key, with a local tile server, place search and road router: the tour page's day map
// (markers at the looked-up points with their labels and colours, a flight drawn as a dashed
// purple arc, framing, an address the search cannot find), the tour map with its numbered
// shows and travel legend, the tour routing map's figures with coordinates written back, and
// the map key function's refusals.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { launch, serve } from "./harness.mjs";
import {
  ANON,
  BACKEND,
  backend,
  buildApp,
  dropTourAndArtist,
  eventually,
  insertRows as insert,
  rows,
  serviceKey,
  signIn,
  signUp,
  skipWithoutBackend as skip,
} from "./backend-session.mjs";
import { insertArtistTour } from "./tour-fixture.mjs";
import { startGatewayWithAi } from "../road-fakes.mjs";
import { startMapServices } from "../map-fakes.mjs";
import { limit } from "../../timeScale.mjs";

const WAIT = limit(20_000);
const VENUE = "Chalk Farm Road, London NW1 8EH";
const HOTEL = "Hotel Arts, Camden, London";
const LOST = "Nowhere Lodge, Atlantis";
const AIRPORT = "Heathrow Airport, Longford";
const ARENA = "Leeds Arena, Arena Way";
const INN = "Arena Inn, Claypit Lane";
const AT = {
  [VENUE]: [51.543, -0.152],
  [HOTEL]: [51.539, -0.142],
  [AIRPORT]: [51.47, -0.454],
  [ARENA]: [53.8, -1.54],
  [INN]: [53.803, -1.545],
};

/** The slippy-map tile holding a point at a zoom. */
function tileOf([lat, lng], z) {
  const n = 2 ** z;
  const r = (lat * Math.PI) / 180;
  return [
    z,
    Math.floor(((lng + 180) / 360) * n),
    Math.floor(
      ((1 - Math.log(Math.tan(r) + 1 / Math.cos(r)) / Math.PI) / 2) * n,
    ),
  ];
}

describe("maps in Chromium", { skip }, () => {
  const stamp = `${Date.now()}-${process.pid}`;
  const admin = { email: `maps-${stamp}@example.test`, password: "maps-Pass1" };
  let services, gateway, site, browser, page, tourId, artistId;
  const dates = {};
  /** Map markers as {title, text, colour, centre x/y relative to the map's centre}. */
  const markers = (testId) =>
    page.getByTestId(testId).evaluate((map) => {
      const box = map.getBoundingClientRect();
      return [...map.querySelectorAll(".leaflet-marker-icon")].map((m) => {
        const r = m.getBoundingClientRect();
        const dot = m.firstElementChild;
        return {
          title: m.getAttribute("title"),
          map: [Math.round(box.width), Math.round(box.height)],
          text: m.textContent,
          colour: dot ? getComputedStyle(dot).backgroundColor : null,
          dx: Math.round(r.left + r.width / 2 - (box.left + box.width / 2)),
          dy: Math.round(r.top + r.height / 2 - (box.top + box.height / 2)),
          inside:
            r.left >= box.left &&
            r.right <= box.right &&
            r.top >= box.top &&
            r.bottom <= box.bottom,
        };
      });
    });
  const openDayMap = async (day) => {
    await page.goto(`${site.url}/quelvar-tour?id=${tourId}&date=${day}`);
    await page.getByRole("tab", { name: "Map" }).click(WAIT);
    await page.getByTestId("day-map").waitFor(WAIT);
  };

  before(async () => {
    services = await startMapServices({
      places: AT,
      routes: { "-1.54,53.8;-1.08,53.96": 160_934 },
    });
    gateway = await startGatewayWithAi("http://127.0.0.1:9", {
      MAPS_API_KEY: "map-key-1",
    });
    const dist = await buildApp("maps-app", {
      settings: { VITE_SUPABASE_URL: gateway.url, ...services.settings },
    });
    site = await serve(dist);
    const a = await signUp(admin.email, admin.password);
    Object.assign(admin, a);
    const profile = await backend(`/rest/v1/profiles?id=eq.${a.id}`, {
      method: "PATCH",
      key: serviceKey(),
      body: { role: "admin" },
    });
    assert.ok(profile.status < 300, JSON.stringify(profile.json));
    ({ artistId, tourId } = await insertArtistTour(
      a.id,
      { name: `Map Band ${stamp}` },
      { name: `Map Tour ${stamp}` },
    ));
    const made = await insert("tour_dates", [
      {
        tour_id: tourId,
        date: "2026-06-01",
        name: "Roundhouse",
        city: "London",
        country: "GB",
        address: VENUE,
        day_type: "show_day",
      },
      {
        tour_id: tourId,
        date: "2026-06-02",
        name: "TBC",
        city: "TBC",
        day_type: "travel_day",
      },
      {
        tour_id: tourId,
        date: "2026-06-03",
        name: "Leeds Arena",
        city: "Leeds",
        country: "GB",
        address: ARENA,
        day_type: "show_day",
      },
      // Stored coordinates, but nothing the search can place.
      {
        tour_id: tourId,
        date: "2026-06-04",
        name: "TBC",
        city: "York",
        day_type: "show_day",
        latitude: 53.96,
        longitude: -1.08,
      },
    ]);
    for (const d of made) dates[d.date] = d;
    const d1 = dates["2026-06-01"].id;
    await insert("quelvar_venue_details", [
      { tour_id: tourId, venue_id: d1, name: "Roundhouse", address: VENUE },
      {
        tour_id: tourId,
        venue_id: dates["2026-06-03"].id,
        name: "Leeds Arena",
        address: ARENA,
      },
    ]);
    await insert("accommodations", [
      {
        tour_id: tourId,
        venue_id: d1,
        property_name: "Hotel Arts",
        address: HOTEL,
      },
      {
        tour_id: tourId,
        venue_id: d1,
        property_name: "Nowhere Lodge",
        address: LOST,
      },
    ]);
    await insert("quelvar_travel_info", [
      {
        tour_id: tourId,
        venue_id: d1,
        travel_type: "flight",
        origin_name: "LHR",
        origin_address: AIRPORT,
        destination_name: "Roundhouse",
        destination_address: VENUE,
        departure_time: "09:00",
      },
      {
        tour_id: tourId,
        venue_id: dates["2026-06-02"].id,
        travel_type: "train",
      },
      {
        tour_id: tourId,
        venue_id: dates["2026-06-02"].id,
        travel_type: "flight",
      },
    ]);
    browser = await launch();
    page = await browser.newPage();
    if (process.env.MAPS_DEBUG)
      page.on("console", (m) => console.log("[page]", m.text()));
    await signIn(page, site, admin.email, admin.password, WAIT);
  });

  after(async () => {
    await browser?.close();
    await site?.close();
    await gateway?.stop();
    await services?.close();
    await dropTourAndArtist(tourId, artistId);
  });

  it("refuses the map key to a signed-out caller and says when the server has none", async () => {
    const call = (base, headers) =>
      fetch(`${base}/functions/v1/maps-config`, {
        method: "POST",
        headers: { "content-type": "application/json", ...headers },
        body: "{}",
      });
    const anon = await call(gateway.url, {
      apikey: ANON,
      authorization: `Bearer ${ANON}`,
    });
    assert.equal(anon.status, 401);
    const user = { apikey: ANON, authorization: `Bearer ${admin.token}` };
    const given = await call(gateway.url, user);
    assert.deepEqual(await given.json(), { apiKey: "map-key-1" });
    const without = await call(BACKEND, user);
    assert.equal(without.status, 503);
    assert.match((await without.json()).error, /map key is not configured/);
  });

  it("draws the day's venue, hotels and flight at their looked-up points, and marks the address it cannot find", async () => {
    await openDayMap("2026-06-01");
    const map = page.getByTestId("day-map");
    await map.locator(".leaflet-marker-icon").nth(2).waitFor(WAIT);
    const legend = page.getByRole("list", { name: "Map legend" });
    await legend.getByText("· not found").waitFor(WAIT);
    assert.match(
      await legend
        .locator("li")
        .filter({ hasText: "Nowhere Lodge" })
        .innerText(),
      /Hotel\s+Nowhere Lodge\s+· not found/,
    );
    assert.match(await legend.innerText(), /flight\s+LHR → Roundhouse/);
    const drawn = await eventually(
      () => markers("day-map"),
      (m) => m.length === 3 && m.every((x) => x.inside),
      "three markers inside the map",
    );
    const by = Object.fromEntries(drawn.map((m) => [m.title, m]));
    // The venue and one hotel; the flight's origin gets a small marker, its end at the venue
    // none; the hotel the search cannot place is left off.
    assert.deepEqual(Object.keys(by).sort(), [
      "Hotel Arts",
      "LHR",
      "Roundhouse",
    ]);
    assert.equal(by.Roundhouse.text, "V");
    assert.equal(by.Roundhouse.colour, "rgb(234, 88, 12)");
    assert.equal(by["Hotel Arts"].text, "H");
    assert.equal(by["Hotel Arts"].colour, "rgb(14, 124, 134)");
    assert.equal(by.LHR.colour, "rgb(124, 58, 237)");
    // Framed: every marker inside the map, in the looked-up order west to east.
    assert.ok(
      by.LHR.dx < by.Roundhouse.dx && by.Roundhouse.dx < by["Hotel Arts"].dx,
    );
    assert.ok(
      by.LHR.dy > by.Roundhouse.dy,
      "Heathrow lies south of Chalk Farm",
    );
    // The flight: a dashed purple arc of 41 points.
    const flight = await map
      .locator('path[stroke="#7C3AED"]')
      .evaluate((p) => ({
        dash: p.getAttribute("stroke-dasharray"),
        points: (p.getAttribute("d").match(/L/g) ?? []).length + 1,
      }));
    assert.equal(flight.dash, "4 8");
    assert.ok(
      flight.points > 2,
      `a curve, not a straight line: ${flight.points}`,
    );
    // Expanded, a second map of the same day opens in a dialog.
    await page.getByRole("button", { name: "Expand map" }).click();
    const dialog = page.getByRole("dialog");
    await dialog
      .locator('.leaflet-marker-icon[title="Roundhouse"]')
      .waitFor(WAIT);
    assert.equal(
      await dialog.getByRole("button", { name: "Expand map" }).count(),
      0,
    );
    // The dialog draws above the page's own map (its panes and controls) wherever they
    // overlap: every point of the dialog's box hits the dialog. Hit testing follows the
    // drawing order once every element takes hits (a modal dialog and map tiles take none).
    // Looked at once the dialogs' opening and closing animations have ended.
    await page.waitForFunction(() =>
      [...document.querySelectorAll("[data-state]")].every((el) =>
        el.getAnimations().every((a) => a.playState !== "running"),
      ),
    );
    const covered = await dialog.evaluate((d) => {
      const all = document.createElement("style");
      all.textContent = "* { pointer-events: auto !important; }";
      document.head.append(all);
      const box = d.getBoundingClientRect();
      const pageMap = document
        .querySelector("[data-testid=day-map]")
        .getBoundingClientRect();
      const hits = [];
      for (let fx = 0.05; fx < 1; fx += 0.1)
        for (let fy = 0.05; fy < 1; fy += 0.1) {
          const x = box.left + fx * box.width;
          const y = box.top + fy * box.height;
          const overMap =
            x >= pageMap.left &&
            x <= pageMap.right &&
            y >= pageMap.top &&
            y <= pageMap.bottom;
          const el = document.elementFromPoint(x, y);
          hits.push({ overMap, inside: !!el && d.contains(el) });
        }
      all.remove();
      return hits;
    });
    assert.ok(
      covered.some((h) => h.overMap),
      "the dialog lies over the page's map",
    );
    assert.deepEqual(
      covered.filter((h) => !h.inside),
      [],
      "no part of the page's map draws over the dialog",
    );
    await dialog
      .getByRole("button", { name: "Close", exact: true })
      .last()
      .click();
    await dialog.waitFor({ state: "hidden", ...WAIT });
    // The tiles come from the configured service with the key the server handed out.
    assert.ok(
      services.asked.some(
        (a) => a.path.startsWith("/tiles/") && a.query.key === "map-key-1",
      ),
    );
  });

  it("centres a day with only its venue on that venue at street zoom", async () => {
    const from = services.asked.length;
    await openDayMap("2026-06-03");
    const map = page.getByTestId("day-map");
    await map.locator(".leaflet-marker-icon").first().waitFor(WAIT);
    const [tile] = [tileOf(AT[ARENA], 14)];
    await eventually(
      async () =>
        services.tiles(from).some((t) => t.join("/") === tile.join("/")),
      (ok) => ok,
      "the arena's tile at zoom 14",
    );
    const [only] = await eventually(
      () => markers("day-map"),
      ([m]) => m && Math.abs(m.dx) <= 2 && Math.abs(m.dy) <= 2,
      "the arena at the map's centre",
    );
    assert.equal(only.title, "Leeds Arena");
  });

  it("numbers the tour's shows on the tour map and lists the one it cannot place", async () => {
    await page.goto(`${site.url}/tour-map?tour=${tourId}`);
    await page.getByRole("heading", { name: "Tour Map" }).waitFor(WAIT);
    const map = page.getByTestId("tour-map");
    await map.locator(".leaflet-marker-icon").nth(1).waitFor(WAIT);
    // Framing animates; the markers settle inside the map.
    const drawn = await eventually(
      () => markers("tour-map"),
      (m) => m.length === 2 && m.every((x) => x.inside),
      "both shows inside the map",
    );
    assert.deepEqual(drawn.map((m) => [m.title, m.text]).sort(), [
      ["Leeds Arena", "2"],
      ["Roundhouse", "1"],
    ]);
    const list = page.getByRole("region", { name: "Shows" });
    await list.getByText("Not on the map — add a venue address").waitFor(WAIT);
    const lines = await list.getByRole("button").allInnerTexts();
    assert.match(
      lines.find((l) => l.includes("York")),
      /3\s+TBC\s+York[\s\S]*Not on the map/,
    );
    assert.match(
      lines.find((l) => l.includes("Travel day")),
      /—\s+Travel day\s+—/,
    );
    // London → Leeds crossed a travel day with a flight and a train: a flight leg; Leeds →
    // York has no travel rows.
    const legend = await page.getByLabel("Travel", { exact: true }).innerText();
    assert.match(legend, /Flight[\s\S]*Unknown/);
    assert.equal(await map.locator('path[stroke="#7C3AED"]').count(), 1);
  });

  it("calculates the tour's road route and keeps the coordinates it found", async () => {
    await page.goto(`${site.url}/tour-detail?id=${tourId}`);
    await page.getByRole("tab", { name: "Venues & Route" }).click(WAIT);
    const panel = page.getByRole("region", { name: "Tour Routing Map" });
    await panel.getByText("4 venues added").waitFor(WAIT);
    await panel.getByRole("button", { name: "Calculate Route" }).click();
    await panel.getByText("100.0 miles").first().waitFor(WAIT);
    const text = await panel.innerText();
    assert.match(text, /Total Distance\s+100\.0 miles/);
    assert.match(text, /Est\. Fuel \(24mpg\)\s+18\.9 litres/);
    assert.match(text, /Est\. Tolls\s+£15\.00/);
    assert.match(text, /Route Breakdown\s+Leeds → York\s+100\.0 miles/);
    await panel
      .getByTestId("routing-map")
      .locator(".leaflet-marker-icon")
      .nth(2)
      .waitFor(WAIT);
    const [arena] = await eventually(
      () =>
        rows(
          "tour_dates",
          `id=eq.${dates["2026-06-03"].id}&select=latitude,longitude`,
        ),
      (r) => r[0]?.latitude != null,
      "the arena's coordinates written back",
    );
    assert.deepEqual(arena, { latitude: 53.8, longitude: -1.54 });
    const searched = services.asked
      .filter((a) => a.path === "/search")
      .map((a) => a.query.q);
    assert.ok(!searched.some((q) => /tbc/i.test(q)), JSON.stringify(searched));
  });

  it("writes a saved hotel's coordinates back and never looks up a placeholder address", async () => {
    await page.goto(`${site.url}/quelvar-tour?id=${tourId}&date=2026-06-03`);
    await page.getByRole("tab", { name: "Hotels & Travel" }).click(WAIT);
    const hotels = page.getByRole("region", { name: "Hotels", exact: true });
    const add = async (name, address) => {
      await hotels
        .getByRole("button", { name: "Add", exact: true })
        .click(WAIT);
      const form = page.getByRole("form", { name: "Accommodation" });
      await form.getByLabel("Property Name").fill(name);
      await form.getByLabel("Address").fill(address);
      await form.getByRole("button", { name: "Add", exact: true }).click();
      await hotels.getByTestId("hotel").filter({ hasText: name }).waitFor(WAIT);
    };
    await add("Arena Inn", INN);
    await add("Somewhere Else", "TBC");
    const stays = (q) =>
      rows(
        "accommodations",
        `tour_id=eq.${tourId}&property_name=eq.${encodeURIComponent(q)}&select=latitude,longitude`,
      );
    assert.deepEqual(
      (
        await eventually(
          () => stays("Arena Inn"),
          (r) => r[0]?.latitude != null,
          "the inn's coordinates",
        )
      )[0],
      { latitude: 53.803, longitude: -1.545 },
    );
    const [tbc] = await eventually(
      () => stays("Somewhere Else"),
      (r) => r.length === 1,
      "the second stay",
    );
    assert.deepEqual(tbc, { latitude: null, longitude: null });
    const searched = services.asked
      .filter((a) => a.path === "/search")
      .map((a) => a.query.q);
    assert.ok(!searched.some((q) => /tbc/i.test(q)), JSON.stringify(searched));
    // The day map now shows the inn beside the arena.
    await page.getByRole("tab", { name: "Map" }).click();
    await page
      .getByTestId("day-map")
      .locator('.leaflet-marker-icon[title="Arena Inn"]')
      .waitFor(WAIT);
  });
});
