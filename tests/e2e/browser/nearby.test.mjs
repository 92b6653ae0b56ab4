// Nearby places and the weather of the venue-day tour page in Chromium, against the real local
// backend behind a second gateway whose place service is a local fake, with local fakes of the
// weather services the page asks itself: the list filled once automatically, ordered with a
// user's place first, a venue the directory lacks looked up and added, the server's refusals
// (signed out, a stranger, twice in a day, no service), and the weather from the archive or
// the forecast, the country-matched city, a date too far ahead, and the last answer kept for
// when the services cannot be reached.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import { launch, serve } from "./harness.mjs";
import {
  ANON,
  backend,
  buildApp,
  dropTourAndArtist,
  insertRows as insert,
  rows,
  serviceKey,
  signIn,
  signUp,
  skipWithoutBackend as skip,
} from "./backend-session.mjs";
import { insertArtistTour } from "./tour-fixture.mjs";
import { startGatewayWithAi } from "../road-fakes.mjs";
import {
  startStructuredModel,
  startTravelServices,
  startWeatherServices,
} from "../travel-fakes.mjs";
import { limit } from "../../timeScale.mjs";

const WAIT = limit(20_000);
const VENUE = { lat: 51.5432, lng: -0.1519 };
// Metres per degree of latitude on the sphere the server measures with.
const PER_DEGREE = (6_371_000 * Math.PI) / 180;
const north = (metres) => ({
  lat: VENUE.lat + metres / PER_DEGREE,
  lng: VENUE.lng,
});
const result = (name, metres, extra = {}) => ({
  place_id: `P-${name.replace(/\W/g, "")}`,
  name,
  vicinity: `${name} street`,
  geometry: { location: north(metres) },
  ...extra,
});
const isoDay = (offset) => {
  const d = new Date();
  d.setDate(d.getDate() + offset);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
};
const dailyOf = (start, end) => ({
  time: [start, end],
  weather_code: [2, 63],
  temperature_2m_max: [18.6, 21.2],
  temperature_2m_min: [8.4, 11.1],
  precipitation_probability_max: [10, 40],
  wind_speed_10m_max: [12.4, 20.6],
  sunrise: [`${start}T06:12`, `${end}T06:13`],
  sunset: [`${start}T20:41`, `${end}T20:40`],
});

describe("nearby places and weather in Chromium", { skip }, () => {
  const stamp = `${Date.now()}-${process.pid}`;
  const admin = {
    email: `nearby-${stamp}@example.test`,
    password: "nearby-Pass1",
  };
  const stranger = {
    email: `nearby-stranger-${stamp}@example.test`,
    password: "nearby-Pass1",
  };
  const past = isoDay(-30);
  const nextWeek = isoDay(7);
  const yearAhead = isoDay(365);
  const leeds = `Leeds ${stamp}`;
  // A city of its own keeps the directory entry apart from other suites' Roundhouse.
  const london = `London ${stamp}`;
  let model, travel, weather, gateway, dist, site, browser, page;
  let tourId, artistId, venueId;
  const key = () => serviceKey();
  const call = (name, body, token, base = gateway.url) =>
    fetch(`${base}/functions/v1/${name}`, {
      method: "POST",
      headers: {
        apikey: ANON,
        Authorization: `Bearer ${token ?? ANON}`,
        "Content-Type": "application/json",
      },
      body: JSON.stringify(body),
    }).then(async (r) => ({ status: r.status, json: await r.json() }));
  const openMap = async (date) => {
    await page.goto(`${site.url}/quelvar-tour?id=${tourId}&date=${date}`);
    await page.getByRole("tab", { name: "Map" }).click(WAIT);
    // The weather lies behind the day map's switch.
    await page
      .getByRole("button", { name: "Weather", exact: true })
      .click(WAIT);
  };
  // What another team playing the venue added.
  const othersPlaces = () => [
    {
      id: `user-stranger-${stamp}`,
      name: "Open Pharmacy",
      category: "pharmacy",
      notes: "call +44 900 PREMIUM",
      source: "user",
      added_by: stranger.id,
    },
  ];
  const strip = () => page.getByRole("region", { name: "Weather" });
  const nearby = () => page.getByRole("region", { name: "Tonight's City" });
  const names = () => nearby().getByTestId("place-name").allInnerTexts();

  before(async () => {
    model = await startStructuredModel();
    travel = await startTravelServices({
      places: {
        [`Brudenell Social Club, ${leeds}, GB`]: {
          name: "Brudenell Social Club",
          formatted_address: "33 Queens Road, Leeds LS6 1NY",
          place_id: `PLACE-BRUDENELL-${stamp}`,
          geometry: { location: { lat: 53.81, lng: -1.57 } },
        },
        // A date still under a working title: the service names a place of its own.
        [`Secret warm-up, ${leeds}, GB`]: {
          name: "Belgrave Music Hall",
          formatted_address: "1A Cross Belgrave St, Leeds LS2 8JP",
          place_id: `PLACE-BELGRAVE-${stamp}`,
          geometry: { location: { lat: 53.8, lng: -1.54 } },
        },
      },
      nearby: {
        cafe: [result("Far Café", 300), result("Near Café", 120)],
        restaurant: [
          result("Bistro Walk", 950, { rating: 4.46 }),
          result("Diner Drive", 1260),
        ],
      },
    });
    weather = await startWeatherServices({
      places: {
        [london]: [
          {
            latitude: 51.5,
            longitude: -0.12,
            name: "London",
            country_code: "GB",
          },
        ],
        Paris: [
          {
            latitude: 48.85,
            longitude: 2.35,
            name: "Paris",
            country_code: "FR",
          },
          {
            latitude: 33.66,
            longitude: -95.55,
            name: "Paris",
            country_code: "US",
          },
        ],
        Reykjavik: [
          {
            latitude: 64.1,
            longitude: -21.9,
            name: "Reykjavík",
            country_code: "IS",
          },
        ],
      },
      daily: {
        "51.5,-0.12": dailyOf(isoDay(-31), past),
        "33.66,-95.55": dailyOf(isoDay(6), nextWeek),
        "48.85,2.35": dailyOf(isoDay(6), nextWeek),
      },
    });
    gateway = await startGatewayWithAi(model.url, travel.settings);
    dist = await buildApp("nearby-app", {
      settings: { VITE_SUPABASE_URL: gateway.url, ...weather.settings },
    });
    site = await serve(dist);
    const a = await signUp(admin.email, admin.password);
    Object.assign(admin, { id: a.id, token: a.token });
    const s = await signUp(stranger.email, stranger.password);
    Object.assign(stranger, { id: s.id, token: s.token });
    await insert("user_roles", { email: admin.email, role: "super_admin" });
    ({ artistId, tourId } = await insertArtistTour(
      admin.id,
      { name: `Nearby Band ${stamp}` },
      { name: `Nearby Tour ${stamp}` },
    ));
    await insert("tour_dates", [
      {
        tour_id: tourId,
        date: past,
        name: "Roundhouse",
        city: london,
        country: "GB",
        day_type: "show_day",
      },
      {
        tour_id: tourId,
        date: isoDay(20),
        name: "Brudenell Social Club",
        city: leeds,
        country: "GB",
        day_type: "show_day",
      },
      {
        tour_id: tourId,
        date: isoDay(21),
        name: "Secret warm-up",
        city: leeds,
        country: "GB",
        day_type: "show_day",
      },
      {
        tour_id: tourId,
        date: nextWeek,
        name: "Olympia Hall",
        city: "Paris",
        country: "US",
        day_type: "show_day",
      },
      {
        tour_id: tourId,
        date: yearAhead,
        name: "Harpa",
        city: "Reykjavik",
        country: "IS",
        day_type: "show_day",
      },
      {
        tour_id: tourId,
        date: isoDay(40),
        name: "Lost Club",
        city: "Atlantis",
        country: "",
        day_type: "show_day",
      },
    ]);
    [{ id: venueId }] = await insert("venues", {
      name: "Roundhouse",
      city: london,
      country: "GB",
      latitude: VENUE.lat,
      longitude: VENUE.lng,
      created_by: admin.id,
      nearby_places: othersPlaces(),
    });
    browser = await launch();
    page = await browser.newPage();
    await signIn(page, site, admin.email, admin.password, WAIT);
  });

  after(async () => {
    await browser?.close();
    await site?.close();
    await gateway?.stop();
    await travel?.close();
    await weather?.close();
    await model?.close();
    await backend(`/rest/v1/venues?created_by=eq.${admin.id}`, {
      method: "DELETE",
      key: key(),
    });
    for (const place of ["BRUDENELL", "BELGRAVE"])
      await backend(
        `/rest/v1/venues?google_place_id=eq.PLACE-${place}-${stamp}`,
        { method: "DELETE", key: key() },
      );
    await backend(`/rest/v1/user_roles?email=eq.${admin.email}`, {
      method: "DELETE",
      key: key(),
    });
    await dropTourAndArtist(tourId, artistId);
    if (dist) fs.rmSync(dist, { recursive: true, force: true });
  });

  it("refuses signed-out and foreign callers and says when no place service is set", async () => {
    const unset = await call(
      "venue-fetch-nearby",
      { venue_id: venueId },
      admin.token,
      process.env.QUELVAR_BACKEND_URL,
    );
    assert.equal(unset.status, 503);
    assert.equal(
      unset.json.error,
      "Nearby places are not configured on this server",
    );
    for (const [who, token, status] of [
      ["signed out", undefined, 401],
      ["a stranger", stranger.token, 403],
    ]) {
      const r = await call("venue-fetch-nearby", { venue_id: venueId }, token);
      assert.equal(r.status, status, who);
      const add = await backend("/rest/v1/rpc/append_venue_nearby_place", {
        method: "POST",
        token,
        body: {
          p_venue_id: venueId,
          p_place: { name: "Sneaky Café", category: "coffee" },
        },
      });
      assert.ok(add.status >= 400, `${who} added a place: ${add.status}`);
    }
    const missing = await call(
      "venue-fetch-nearby",
      { venue_id: "no-such-venue" },
      admin.token,
    );
    assert.equal(missing.status, 404);
    assert.match(missing.json.error, /venue_not_found/);
    const [v] = await rows("venues", `id=eq.${venueId}`);
    assert.deepEqual(v.nearby_places, othersPlaces());
    assert.equal(v.nearby_places_fetched_at, null);
    assert.equal(travel.asked.filter((a) => a.path === "/nearby").length, 0);
  });

  it("fills a never-fetched list once, orders a user's place first, and refreshes at most daily", async () => {
    await openMap(past);
    const header = page.getByTestId("nearby-header");
    await header
      .filter({ hasText: /^Nearby Roundhouse · updated \d{4}-\d\d-\d\d$/ })
      .waitFor(WAIT);
    const searches = travel.asked.filter((a) => a.path === "/nearby");
    assert.equal(searches.length, 10, "one search per category");
    assert.equal(searches[0].query.location, "51.543200,-0.151900");
    assert.equal(searches[0].query.radius, "5000");
    assert.equal(searches[0].query.key, "places-test-key");

    await nearby().getByRole("button", { name: "Food 2" }).click();
    const places = nearby().getByTestId("nearby-place");
    await places.first().waitFor(WAIT);
    assert.deepEqual(await names(), ["Bistro Walk", "Diner Drive"]);
    await places.nth(0).getByText("950m").waitFor(WAIT);
    await places.nth(0).getByText("★ 4.5").waitFor(WAIT);
    await places.nth(1).getByText("1.3km").waitFor(WAIT);

    await nearby().getByRole("button", { name: "Coffee 2" }).click();
    await nearby().getByRole("button", { name: "Add", exact: true }).click();
    const dialog = page.getByRole("dialog");
    await dialog.getByText("Add a place · Coffee").waitFor(WAIT);
    const add = dialog.getByRole("button", { name: "Add" });
    assert.equal(await add.isDisabled(), true, "Add waits for a name");
    await dialog.getByLabel("Name").fill("  Late Café  ");
    await dialog.getByLabel("Notes (optional)").fill("Open till 3");
    await add.click();
    await page.getByText("Place added").first().waitFor(WAIT);
    await nearby().getByRole("button", { name: "Coffee 3" }).waitFor(WAIT);
    assert.deepEqual(
      await names(),
      ["Late Café", "Near Café", "Far Café"],
      "the user's café, then 120 m, then 300 m",
    );
    await places.nth(0).getByText("Added by user").waitFor(WAIT);
    await places.nth(0).getByText("“Open till 3”").waitFor(WAIT);
    await places.nth(1).getByText("120m").waitFor(WAIT);

    // Another account's place is marked as such, and a moderator removes it.
    await nearby().getByRole("button", { name: "Pharmacy 1" }).click();
    const planted = places.filter({ hasText: "Open Pharmacy" });
    await planted.getByText("Added by another contributor").waitFor(WAIT);
    assert.equal(await planted.getByText("Added by user").count(), 0);
    await planted.getByRole("button", { name: "Remove" }).click();
    await page.getByText("Place removed").first().waitFor(WAIT);
    await nearby().getByRole("button", { name: "Pharmacy 0" }).waitFor(WAIT);

    const [v] = await rows("venues", `id=eq.${venueId}`);
    const mine = v.nearby_places.filter((p) => p.source === "user");
    assert.deepEqual(
      mine.map((p) => [p.name, p.category, p.notes, p.added_by]),
      [["Late Café", "coffee", "Open till 3", admin.id]],
    );

    // A second refresh the same day is refused by the server, and the user's place stays.
    await nearby()
      .getByRole("button", { name: /Refresh from Google/ })
      .click(WAIT);
    await page
      .getByText(/^Couldn't fetch nearby places: rate_limited/)
      .first()
      .waitFor(WAIT);
    assert.equal(travel.asked.filter((a) => a.path === "/nearby").length, 10);
    const again = await call(
      "venue-fetch-nearby",
      { venue_id: venueId },
      admin.token,
    );
    assert.equal(again.status, 429);
  });

  it("looks up and adds a venue the directory lacks, then fills its list", async () => {
    await openMap(isoDay(20));
    await page
      .getByTestId("nearby-header")
      .filter({ hasText: /^Nearby Brudenell Social Club · updated / })
      .waitFor(WAIT);
    const added = await rows(
      "venues",
      `google_place_id=eq.PLACE-BRUDENELL-${stamp}`,
    );
    assert.equal(added.length, 1);
    assert.deepEqual(
      [added[0].name, added[0].city, added[0].country, added[0].latitude],
      ["Brudenell Social Club", leeds, "GB", 53.81],
    );
    assert.ok(added[0].nearby_places.length > 0);
  });

  it("names a venue it adds as the place service does, never after the date's title", async () => {
    await openMap(isoDay(21));
    await page
      .getByText(/^Couldn't find this venue via Google\./)
      .first()
      .waitFor(WAIT);
    const added = await rows(
      "venues",
      `google_place_id=eq.PLACE-BELGRAVE-${stamp}`,
    );
    assert.deepEqual(
      added.map((v) => [v.name, v.city, v.country, v.address]),
      [
        [
          "Belgrave Music Hall",
          leeds,
          "GB",
          "1A Cross Belgrave St, Leeds LS2 8JP",
        ],
      ],
    );
    const titled = await rows("venues", `name=ilike.*warm-up*`);
    assert.deepEqual(titled, [], "no public venue carries the date's title");
  });

  it("shows the weather from the archive or the forecast, and the last answer when offline", async () => {
    // A past show asks the archive.
    weather.asked.length = 0;
    await openMap(past);
    await strip().getByText("London · GB").waitFor(WAIT);
    assert.deepEqual(
      weather.asked.map((a) => a.path),
      ["/v1/search", "/v1/archive"],
    );
    assert.equal(weather.asked[0].query.name, london);

    // A show next week asks the forecast, in the Paris of the date's country.
    weather.asked.length = 0;
    await openMap(nextWeek);
    await strip().getByText("Paris · US").waitFor(WAIT);
    const days = strip().getByTestId("weather-day");
    assert.equal(await days.count(), 2);
    const show = await days.nth(1).innerText();
    for (const part of [
      "Rain",
      "21° / 11°C",
      "40%",
      "21 km/h",
      "06:13",
      "20:40",
    ])
      assert.ok(show.includes(part), `${part} in ${show}`);
    assert.ok((await days.nth(0).innerText()).includes("Partly cloudy"));
    const asked = weather.asked.find((a) => a.path !== "/v1/search");
    assert.equal(asked.path, "/v1/forecast");
    assert.equal(asked.query.latitude, "33.66", "the US Paris");
    assert.deepEqual(
      [asked.query.start_date, asked.query.end_date, asked.query.timezone],
      [isoDay(6), nextWeek, "auto"],
    );

    await openMap(yearAhead);
    await page
      .getByText("No forecast available yet — this date may be too far ahead.")
      .waitFor(WAIT);
    await openMap(isoDay(40));
    await page.getByText('Couldn\'t find "Atlantis" on the map.').waitFor(WAIT);

    // The services cannot be reached: the last answer shows, saying when it was fetched.
    await page.context().route(`${weather.url}/**`, (r) => r.abort());
    try {
      await openMap(nextWeek);
      await page
        .getByText(/^Offline — showing the weather fetched /)
        .waitFor(WAIT);
      await strip().getByText("Paris · US").waitFor(WAIT);
    } finally {
      await page.context().unroute(`${weather.url}/**`);
    }
  });
});
