// Travel legs and hotels of the venue-day tour page in Chromium, against the real local backend
// behind a second gateway whose flight, directions and AI providers are local fakes: a flight
// filled by lookup with its duration across zones and its mirrored schedule item, a drive
// estimated by directions with the arrival following the departure, a drive the directions
// service cannot route estimated by the model, and a hotel stay with its distance to the venue,
// inherited by the next night, hidden, unhidden and copied to another date.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import { launch, serve } from "./harness.mjs";
import {
  adminSql,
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
import { tourFixture } from "./tour-fixture.mjs";
import { startGatewayWithAi } from "../road-fakes.mjs";
import { startStructuredModel, startTravelServices } from "../travel-fakes.mjs";
import { startMapServices } from "../map-fakes.mjs";
import { limit } from "../../timeScale.mjs";

const WAIT = limit(20_000);
const VENUE = "Chalk Farm Road, London NW1 8EH";
const HOTEL = "Hotel Arts, Camden, London";
// Another user's id, as the fetcher of a place-service answer kept for everyone.
const OTHER = "00000000-0000-4000-8000-00000000abcd";
// Addresses no zone table names: their zone is the date's own.
const CAMDEN_HOTEL = "7 Jamestown Rd, NW1 7BY";
const CAMDEN_VENUE = "1A Camden High St, NW1 7JE";

describe("venue-day travel and hotels in Chromium", { skip }, () => {
  const stamp = `${Date.now()}-${process.pid}`;
  const admin = {
    email: `travel-${stamp}@example.test`,
    password: "travel-Pass1",
  };
  let model, travel, maps, gateway, dist, site, browser, page, tourId, artistId;
  const dates = {};
  const key = () => serviceKey();
  const openLogistics = async (date) => {
    await page.goto(`${site.url}/quelvar-tour?id=${tourId}&date=${date}`);
    await page.getByRole("tab", { name: "Hotels & Travel" }).click(WAIT);
    await page
      .getByRole("region", { name: "Travel Info", exact: true })
      .waitFor(WAIT);
  };
  const legForm = () => page.getByRole("form", { name: "Travel Info" });

  before(async () => {
    model = await startStructuredModel();
    travel = await startTravelServices({
      flights: {
        BA117: {
          status: "scheduled",
          airline_name: "British Airways",
          departure_airport: "LHR",
          departure_city: "London",
          departure_country: "United Kingdom",
          departure_timezone: "GMT",
          departure_time: "2026-06-01T08:25:00+01:00",
          arrival_airport: "JFK",
          arrival_city: "New York",
          arrival_country: "US",
          arrival_timezone: "EST",
          arrival_time: "2026-06-01T11:10:00-04:00",
          duration_minutes: 465,
          timezone_difference: -5,
          // A field the function does not pass on.
          provider_secret: "x",
        },
      },
      geocodes: {
        "Premier Inn, Manchester": { lat: 53.48, lng: -2.24 },
        [VENUE]: { lat: 51.543, lng: -0.152 },
      },
      places: {
        [`Belgrave Music Hall, Leeds ${stamp}, GB`]: {
          name: "Belgrave Music Hall",
          formatted_address: "1-1A Cross Belgrave St, Leeds LS2 8JP",
          place_id: `PLACE-BELGRAVE-${stamp}`,
          geometry: { location: { lat: 53.8, lng: -1.54 } },
        },
        [`Brudenell Social Club, Leeds ${stamp}, GB`]: {
          name: "Brudenell Social Club",
          formatted_address: "33 Queens Road, Leeds LS6 1NY",
          formatted_phone_number: "0113 275 2411",
          website: "https://www.brudenellsocialclub.co.uk",
          place_id: `PLACE-BRUDENELL-${stamp}`,
          geometry: { location: { lat: 53.81, lng: -1.57 } },
        },
      },
      routes: {
        [`Premier Inn, Manchester|${VENUE}|driving`]: {
          seconds: 9000,
          metres: 320400,
        },
        [`${HOTEL}|${VENUE}|walking`]: { seconds: 600, metres: 12400 },
        [`${HOTEL}|${VENUE}|driving`]: { seconds: 240, metres: 12400 },
      },
    });
    maps = await startMapServices({
      places: {
        [CAMDEN_HOTEL]: [51.539, -0.146],
        [CAMDEN_VENUE]: [51.5345, -0.1387],
      },
    });
    gateway = await startGatewayWithAi(model.url, travel.settings);
    dist = await buildApp("travel-app", {
      settings: { ...maps.settings, VITE_SUPABASE_URL: gateway.url },
    });
    site = await serve(dist);
    const a = await signUp(admin.email, admin.password);
    Object.assign(admin, { id: a.id, token: a.token });
    const world = await tourFixture({
      artist: { name: `Travel Band ${stamp}` },
      members: [{ userId: admin.id }],
      tour: { name: `Travel Tour ${stamp}`, budget_currency: "EUR" },
      dates: [
        {
          date: "2026-06-01",
          name: "Roundhouse",
          city: "London",
          country: "GB",
          day_type: "show_day",
        },
        {
          date: "2026-06-02",
          name: "Electric Ballroom",
          city: "London",
          country: "GB",
          day_type: "show_day",
        },
        {
          date: "2026-06-05",
          name: "Webster Hall",
          city: "New York",
          country: "US",
          day_type: "show_day",
        },
        {
          date: "2026-06-07",
          name: "Brudenell Social Club",
          city: `Leeds ${stamp}`,
          country: "GB",
          day_type: "show_day",
        },
        {
          date: "2026-06-10",
          name: "Koko",
          city: "London",
          country: "GB",
          day_type: "show_day",
        },
        {
          date: "2026-06-11",
          name: `Jazz Cafe ${stamp}`,
          city: "London",
          country: "GB",
          day_type: "show_day",
        },
        {
          date: "2026-06-12",
          name: "TBC",
          city: `Leeds ${stamp}`,
          country: "GB",
          day_type: "show_day",
        },
        {
          date: "2026-06-14",
          name: "Camden Assembly",
          city: "London",
          country: "GB",
          day_type: "show_day",
        },
        {
          date: "2026-06-16",
          name: "Hare and Hounds, Kings Heath",
          city: `Birmingham ${stamp}`,
          country: "GB",
          day_type: "show_day",
          google_place_id: `PLACE-HARE-${stamp}`,
        },
      ],
    });
    ({ artistId, tourId } = world);
    const made = world.dates;
    for (const d of made) dates[d.date] = d;
    await insert("quelvar_venue_details", [
      {
        tour_id: tourId,
        venue_id: dates["2026-06-01"].id,
        name: "Roundhouse",
        address: VENUE,
      },
      {
        tour_id: tourId,
        venue_id: dates["2026-06-02"].id,
        name: "Electric Ballroom",
        address: VENUE,
      },
    ]);
    browser = await launch();
    page = await browser.newPage();
    await signIn(page, site, admin.email, admin.password, WAIT);
  });

  after(async () => {
    await browser?.close();
    await site?.close();
    await gateway?.stop();
    await travel?.close();
    await maps?.close();
    await model?.close();
    for (const table of ["venues", "global_venue_details"])
      await backend(`/rest/v1/${table}?created_by=in.(${admin.id},${OTHER})`, {
        method: "DELETE",
        key: key(),
      });
    if (admin)
      adminSql(
        `delete from private.venue_lookup_answers where fetched_by in ('${admin.id}', '${OTHER}')`,
      );
    if (tourId)
      await backend(`/rest/v1/tours?id=eq.${tourId}`, {
        method: "DELETE",
        key: key(),
      });
    if (artistId)
      await backend(`/rest/v1/artists?id=eq.${artistId}`, {
        method: "DELETE",
        key: key(),
      });
    if (dist) fs.rmSync(dist, { recursive: true, force: true });
  });

  it("answers a clear error where no flight or directions service is configured", async () => {
    for (const [fn, body, message] of [
      [
        "flight-lookup",
        { flight_number: "BA117", date: "2026-06-01" },
        "Flight lookup is not configured on this server",
      ],
      [
        "google-directions",
        { origin: "A", destination: "B" },
        "Directions are not configured on this server",
      ],
    ]) {
      const r = await backend(`/functions/v1/${fn}`, {
        method: "POST",
        token: admin.token,
        body,
      });
      assert.equal(r.status, 503, fn);
      assert.equal(r.json.error, message);
    }
    const lookup = await backend("/functions/v1/venue-lookup", {
      method: "POST",
      token: admin.token,
      body: { venue_name: "Nowhere Hall", city: "Nowhere", skip_cache: true },
    });
    assert.equal(lookup.status, 503);
    assert.equal(
      lookup.json.error,
      "Venue lookup is not configured on this server",
    );
    // The cache entry is written in the caller's name, whatever the body says.
    const saved = await backend("/functions/v1/save-venue-to-cache", {
      method: "POST",
      token: admin.token,
      body: {
        venue_name: `Cache Hall ${stamp}`,
        city: "Leeds",
        country: "GB",
        address: "1 Cache Street",
        user_id: OTHER,
      },
    });
    assert.equal(saved.status, 200, JSON.stringify(saved.json));
    const [entry] = await rows(
      "global_venue_details",
      `id=eq.${saved.json.id}`,
    );
    assert.equal(entry.created_by, admin.id);
    // Nor can a direct insert claim another author: the row is stamped with the caller.
    const forged = await backend("/rest/v1/global_venue_details", {
      method: "POST",
      token: admin.token,
      prefer: "return=representation",
      body: { venue_name: `Forged ${stamp}`, city: "Leeds", created_by: OTHER },
    });
    assert.equal(
      forged.json?.[0]?.created_by,
      admin.id,
      JSON.stringify(forged.json),
    );
    // Signed-out callers are refused before any provider is asked.
    const anon = await fetch(`${gateway.url}/functions/v1/flight-lookup`, {
      method: "POST",
      headers: {
        "content-type": "application/json",
        apikey: process.env.QUELVAR_ANON_KEY,
        authorization: `Bearer ${process.env.QUELVAR_ANON_KEY}`,
      },
      body: JSON.stringify({ flight_number: "BA117", date: "2026-06-01" }),
    });
    assert.equal(anon.status, 401);
  });

  it("fills a flight by lookup, shows its duration across zones and mirrors it in the schedule", async () => {
    await openLogistics("2026-06-01");
    await page.getByRole("button", { name: "Add Travel Info" }).click();
    const form = legForm();
    await form.getByLabel("Flight Number").fill("zz 999");
    await form.getByRole("button", { name: "Look up" }).click();
    await form
      .getByRole("status")
      .filter({ hasText: "Flight not found" })
      .waitFor(WAIT);
    await form.getByLabel("Flight Number").fill("ba 117");
    await form.getByRole("button", { name: "Look up" }).click();
    await form.getByText("Airline: British Airways").waitFor(WAIT);
    assert.equal(
      await form.getByLabel("Origin address").inputValue(),
      "LHR - London, United Kingdom",
    );
    assert.equal(
      await form.getByLabel("Destination address").inputValue(),
      "JFK - New York, US",
    );
    assert.equal(await form.getByLabel("Departure time").inputValue(), "08:25");
    assert.equal(await form.getByLabel("Arrival time").inputValue(), "11:10");
    assert.equal(await form.locator("#leg-origin-zone").inputValue(), "GMT");
    assert.equal(
      await form.locator("#leg-destination-zone").inputValue(),
      "EST",
    );
    await form.getByText("Time difference: -5 hours").waitFor();
    await form.getByLabel("Booking Reference").fill("abc123");
    await form.getByRole("button", { name: "Add", exact: true }).click();

    const card = page.getByTestId("travel-leg").filter({ hasText: "BA 117" });
    await card.waitFor(WAIT);
    const text = await card.innerText();
    for (const part of [
      "British Airways BA 117",
      "Ref: ABC123",
      "LHR → JFK",
      "Depart: 08:25 GMT (day of)",
      "Arrive: 11:10 EST (day of)",
      "Est. duration: 7h 45m (Time diff: -5h)",
    ])
      assert.ok(text.includes(part), `${part} in ${text}`);

    const [leg] = await eventually(
      () =>
        rows(
          "quelvar_travel_info",
          `tour_id=eq.${tourId}&travel_type=eq.flight`,
        ),
      (r) => r.length === 1 && r[0].linked_schedule_item_id,
      "flight saved",
    );
    // Stored upper-cased as typed; the service was asked without the space.
    assert.equal(leg.flight_number, "BA 117");
    assert.equal(leg.manual_duration_override, true);
    assert.equal(leg.uploaded_by, admin.id);
    const [item] = await rows(
      "quelvar_schedule_items",
      `id=eq.${leg.linked_schedule_item_id}`,
    );
    assert.equal(item.title, "Flight: LHR → JFK");
    assert.equal(item.item_type, "travel");
    assert.equal(item.start_time.slice(0, 5), "08:25");
    assert.equal(item.end_time.slice(0, 5), "11:10");
    // The provider was asked with the key, the number cleaned, and the date of the show.
    const flightAsk = travel.asked.filter((a) => a.path === "/flights").at(-1);
    assert.deepEqual(flightAsk.query, {
      flight_number: "BA117",
      date: "2026-06-01",
    });
    assert.equal(flightAsk.auth, "Bearer flight-test-key");
  });

  it("estimates a drive by directions, with the arrival following the departure", async () => {
    await openLogistics("2026-06-01");
    await page.getByRole("button", { name: "Add Travel Info" }).click();
    const form = legForm();
    await form.getByRole("button", { name: "Road" }).click();
    await form.getByLabel("Origin name").fill("Premier Inn");
    await form.getByLabel("Origin address").fill("Premier Inn, Manchester");
    // The destination's "Venue" shortcut takes the date's venue address.
    await form
      .getByRole("group", { name: "Destination" })
      .getByRole("button", { name: "Venue" })
      .click();
    assert.equal(
      await form.getByLabel("Destination address").inputValue(),
      VENUE,
    );
    await form.getByLabel("Departure time").fill("23:00");
    await eventually(
      async () => form.getByLabel("Hours").inputValue(),
      (h) => h === "2",
      "drive estimated",
    );
    assert.equal(await form.getByLabel("Minutes").inputValue(), "30");
    assert.equal(await form.getByLabel("Arrival time").inputValue(), "01:30");
    assert.equal(
      await form.locator("#leg-destination-offset").inputValue(),
      "day_after",
    );
    await form.getByRole("button", { name: "Add", exact: true }).click();
    const card = page
      .getByTestId("travel-leg")
      .filter({ hasText: "Premier Inn" });
    await card.waitFor(WAIT);
    assert.match(
      await card.innerText(),
      /Arrive: 01:30 GMT \(day after\)[\s\S]*Est\. duration: 2h 30m/,
    );
    const [leg] = await eventually(
      () =>
        rows(
          "quelvar_travel_info",
          `tour_id=eq.${tourId}&origin_name=eq.Premier Inn`,
        ),
      (r) => r.length === 1,
      "drive saved",
    );
    // A road leg without vehicles is stored as "other".
    assert.equal(leg.travel_type, "other");
    assert.equal(leg.estimated_duration_minutes, 150);
    assert.equal(leg.manual_duration_override, false);
    // Legs list by departure day and time: the flight at 08:25 before the drive at 23:00.
    const order = await page.getByTestId("travel-leg").allInnerTexts();
    assert.ok(
      order[0].includes("BA 117") && order[1].includes("Premier Inn"),
      order.join("|"),
    );
  });

  it("asks the model for a drive the directions service cannot route", async () => {
    await openLogistics("2026-06-01");
    await page.getByRole("button", { name: "Add Travel Info" }).click();
    const form = legForm();
    await form.getByRole("button", { name: "Train" }).click();
    const before = model.requests.length;
    model.answers.push({ duration_minutes: 47 });
    await form.getByLabel("Origin address").fill("Hauptbahnhof, Berlin");
    await form.getByLabel("Destination address").fill("Hauptbahnhof, Munich");
    await eventually(
      async () => form.getByLabel("Minutes").inputValue(),
      (m) => m === "47",
      "fallback estimate",
    );
    const prompt = JSON.stringify(model.requests.slice(before));
    assert.ok(
      prompt.includes(
        "Calculate estimated driving time between:\\nOrigin: Hauptbahnhof, Berlin\\n\\nDestination: Hauptbahnhof, Munich",
      ),
      prompt,
    );
    await form.getByRole("button", { name: "Cancel" }).click();
  });

  it("shows a stay's distance to the venue, inherits, hides, unhides and copies it", async () => {
    await openLogistics("2026-06-01");
    const hotels = page.getByRole("region", { name: "Hotels", exact: true });
    await hotels.getByRole("button", { name: "Add", exact: true }).click();
    const form = page.getByRole("form", { name: "Accommodation" });
    await form.getByLabel("Property Name").fill("Hotel Arts");
    await form.getByLabel("Address").fill(HOTEL);
    await form.getByLabel("Check-out").fill("2026-06-03");
    await form.getByLabel("Rooms").fill("4");
    await form.getByRole("button", { name: "Add", exact: true }).click();
    const card = hotels.getByTestId("hotel").filter({ hasText: "Hotel Arts" });
    await card
      .getByTestId("hotel-distance")
      .filter({ hasText: "12.4 km from venue · 10 min walk · 4 min drive" })
      .waitFor(WAIT);
    assert.match(await card.innerText(), /4 rooms/);
    const [stay] = await rows("accommodations", `tour_id=eq.${tourId}`);
    assert.equal(stay.check_in_date, "2026-06-01");
    assert.equal(stay.venue_id, dates["2026-06-01"].id);

    // The next night shows it inherited; hiding lists it below, unhiding brings it back.
    await openLogistics("2026-06-02");
    const inherited = hotels
      .getByTestId("hotel")
      .filter({ hasText: "Hotel Arts" });
    await inherited
      .getByText("(Staying here from previous date)")
      .waitFor(WAIT);
    await inherited
      .getByRole("button", { name: "Hide from this date" })
      .click();
    await hotels.getByText("Hotel Arts (hidden from this date)").waitFor(WAIT);
    assert.equal(await hotels.getByTestId("hotel").count(), 0);
    await eventually(
      () => rows("accommodations", `id=eq.${stay.id}`),
      (r) => String(r[0].excluded_dates).includes("2026-06-02"),
      "hidden saved",
    );
    await hotels.getByRole("button", { name: "Unhide" }).click();
    await inherited.waitFor(WAIT);

    // The checkout day does not show it; copying gives the New York and Leeds dates stays of
    // their own, each checking in on its date for the source's two nights.
    await openLogistics("2026-06-05");
    await hotels.getByText("No accommodation yet").waitFor(WAIT);
    await openLogistics("2026-06-01");
    await card.getByRole("button", { name: "Copy to dates" }).click();
    const dialog = page.getByRole("dialog", { name: "Copy to Other Dates" });
    await dialog.getByLabel(/Webster Hall, New York/).check();
    await dialog.getByLabel(/Brudenell Social Club/).check();
    await dialog.getByRole("button", { name: "Copy to 2 dates" }).click();
    const copies = await eventually(
      () =>
        rows(
          "accommodations",
          `tour_id=eq.${tourId}&id=neq.${stay.id}&order=check_in_date`,
        ),
      (r) => r.length === 2,
      "copied",
    );
    assert.deepEqual(
      copies.map((c) => [
        c.venue_id,
        c.check_in_date,
        c.check_out_date,
        c.property_name,
        c.number_of_rooms,
      ]),
      [
        [dates["2026-06-05"].id, "2026-06-05", "2026-06-07", "Hotel Arts", 4],
        [dates["2026-06-07"].id, "2026-06-07", "2026-06-09", "Hotel Arts", 4],
      ],
    );
    // The source's date still shows its one stay, not the copies as inherited ones.
    await openLogistics("2026-06-01");
    await card.waitFor(WAIT);
    assert.equal(await hotels.getByTestId("hotel").count(), 1);
    assert.doesNotMatch(await card.innerText(), /Staying here/);
    await openLogistics("2026-06-05");
    await hotels
      .getByTestId("hotel")
      .filter({ hasText: "Hotel Arts" })
      .waitFor(WAIT);
    assert.doesNotMatch(
      await hotels.getByTestId("hotel").first().innerText(),
      /Staying here/,
    );
    // The New York venue has no address: the line asks for one.
    await hotels.getByText("Set a venue address to see distance").waitFor(WAIT);
  });

  it("keeps a stay saved without dates without dates", async () => {
    const [dateless] = await insert("accommodations", {
      tour_id: tourId,
      venue_id: dates["2026-06-02"].id,
      property_name: "Dateless Inn",
    });
    await openLogistics("2026-06-02");
    const hotels = page.getByRole("region", { name: "Hotels", exact: true });
    const card = hotels
      .getByTestId("hotel")
      .filter({ hasText: "Dateless Inn" });
    await card.getByRole("button", { name: "Edit" }).click(WAIT);
    const form = page.getByRole("form", { name: "Accommodation" });
    assert.equal(await form.getByLabel("Check-in").inputValue(), "");
    await form.getByLabel("Booking Ref").fill("DL-1");
    await form.getByRole("button", { name: "Update" }).click();
    const [saved] = await eventually(
      () => rows("accommodations", `id=eq.${dateless.id}`),
      (r) => r[0]?.booking_reference === "DL-1",
      "edited stay",
    );
    assert.deepEqual([saved.check_in_date, saved.check_out_date], [null, null]);
    await backend(`/rest/v1/accommodations?id=eq.${dateless.id}`, {
      method: "DELETE",
      key: serviceKey(),
    });
  });

  const openVenue = async (date) => {
    await page.goto(`${site.url}/quelvar-tour?id=${tourId}&date=${date}`);
    await page.getByRole("tab", { name: "Venue", exact: true }).click(WAIT);
    await page
      .getByRole("region", { name: "Venue Details", exact: true })
      .waitFor(WAIT);
  };

  it("shows the shared directory card, hides and restores it, and overrides it for the tour", async () => {
    const [directory] = await insert("venues", {
      name: `Webster Hall ${stamp}`,
      city: "New York",
      country: "US",
      capacity: 1400,
      parking_info: "Street only",
      created_by: admin.id,
    });
    await openVenue("2026-06-05");
    const section = page.getByRole("region", {
      name: "Venue Details",
      exact: true,
    });
    const card = section.getByTestId("shared-venue");
    await card.getByText("Capacity: 1,400").waitFor(WAIT);
    await section.getByRole("button", { name: "Hide venue info" }).click();
    await page
      .getByRole("alertdialog")
      .getByRole("button", { name: "Hide", exact: true })
      .click();
    await section.getByText("No venue details yet").waitFor(WAIT);
    const markers = () =>
      rows(
        "quelvar_venue_details",
        `venue_id=eq.${dates["2026-06-05"].id}&visibility_mode=eq.canonical_hidden`,
      );
    await eventually(markers, (r) => r.length === 1, "hidden marker");
    await section
      .getByRole("button", { name: "Restore shared venue info" })
      .click();
    await card.waitFor(WAIT);
    await eventually(markers, (r) => r.length === 0, "marker removed");

    await section
      .getByRole("button", { name: "Override for this tour" })
      .click();
    const form = page.getByRole("form", { name: "Venue Detail" });
    assert.equal(
      await form.getByLabel("Parking Info").inputValue(),
      "Street only",
    );
    assert.equal(await form.getByLabel("Capacity").inputValue(), "1400");
    await form.getByLabel("Address").fill("125 E 11th St, New York");
    await form.getByRole("button", { name: "Add", exact: true }).click();
    await section
      .getByTestId("venue-detail")
      .filter({ hasText: "125 E 11th St" })
      .waitFor(WAIT);
    assert.equal(await section.getByTestId("shared-venue").count(), 0);
    // The save fed the shared cache in the user's name; the directory row was not duplicated.
    const cache = await eventually(
      () =>
        rows(
          "global_venue_details",
          `venue_name=eq.Webster Hall&city=eq.New York&created_by=eq.${admin.id}`,
        ),
      (r) => r.length === 1,
      "cache entry",
    );
    assert.equal(cache[0].address, "125 E 11th St, New York");
    const twins = await rows(
      "venues",
      `city=eq.New York&name=like.Webster Hall*&created_by=eq.${admin.id}`,
    );
    assert.deepEqual(
      twins.map((v) => v.id),
      [directory.id],
    );
  });

  it("offers another user's cached details, refreshes from the place service and seeds the directory", async () => {
    const city = `Leeds ${stamp}`;
    // Kept from another user's earlier lookup (the server keeps what the place service said).
    adminSql(
      `insert into private.venue_lookup_answers (venue_key, answer, fetched_by)
       values (private.venue_lookup_key('Brudenell Social Club', '${city}', 'GB'),
               '{"address": "Old address, Leeds"}', '${OTHER}')`,
    );
    await openVenue("2026-06-07");
    const section = page.getByRole("region", {
      name: "Venue Details",
      exact: true,
    });
    await section.getByText("No venue details yet").waitFor(WAIT);
    await section.getByRole("button", { name: "Auto-Fill" }).click();
    const found = page.getByRole("dialog", { name: "Venue Info Found" });
    await found.getByText("Address: Old address, Leeds").waitFor(WAIT);
    await found.getByRole("button", { name: "Refresh from Google" }).click();
    const form = page.getByRole("form", { name: "Venue Detail" });
    await form.waitFor(WAIT);
    await eventually(
      () => form.getByLabel("Address").inputValue(),
      (v) => v === "33 Queens Road, Leeds LS6 1NY",
      "filled",
    );
    assert.equal(
      await form.getByLabel("Website").inputValue(),
      "https://www.brudenellsocialclub.co.uk",
    );
    const ask = travel.asked.filter((a) => a.path === "/places").at(-1);
    assert.equal(ask.query.key, "places-test-key");
    const [seeded] = await eventually(
      () => rows("venues", `google_place_id=eq.PLACE-BRUDENELL-${stamp}`),
      (r) => r.length === 1,
      "seeded",
    );
    assert.equal(seeded.name, "Brudenell Social Club");
    assert.equal(seeded.city, city);
    assert.equal(seeded.created_by, admin.id);
    await form.getByRole("button", { name: "Add", exact: true }).click();
    await section
      .getByTestId("venue-detail")
      .filter({ hasText: "33 Queens Road" })
      .waitFor(WAIT);
  });

  it("routes a fleet of two vehicles, the slowest setting the arrival", async () => {
    const fleet = await insert("tour_fleet", [
      {
        tour_id: tourId,
        snapshot: { name: "Splitter", vehicle_type: "van", height_m: 2.6 },
      },
      {
        tour_id: tourId,
        snapshot: {
          name: "Artic",
          vehicle_type: "artic",
          height_m: 4,
          weight_t: 40,
          axles: 5,
        },
      },
    ]);
    await openLogistics("2026-06-02");
    await page.getByRole("button", { name: "Add Travel Info" }).click();
    const form = legForm();
    await form.getByRole("button", { name: "Road" }).click();
    await form.getByLabel("Splitter").check();
    await form.getByLabel("Artic").check();
    await form.getByLabel("Origin name").fill("Manchester");
    await form.getByLabel("Origin address").fill("Premier Inn, Manchester");
    await form
      .getByRole("group", { name: "Destination" })
      .getByRole("button", { name: "Venue" })
      .click();
    await form.getByLabel("Departure time").fill("22:30");
    await form.getByRole("button", { name: "Add", exact: true }).click();
    const [leg] = await eventually(
      () =>
        rows(
          "quelvar_travel_info",
          `venue_id=eq.${dates["2026-06-02"].id}&origin_name=eq.Manchester`,
        ),
      // The editor's live estimate may already hold the 242 minutes when the leg is first
      // written, before its schedule item is linked.
      (r) =>
        r.length === 1 &&
        r[0].estimated_duration_minutes === 242 &&
        !!r[0].linked_schedule_item_id,
      "leg routed",
    );
    // The first vehicle's kind names the leg; the artic's 4 h 02 min beats the van's 3 h 10 min.
    assert.equal(leg.travel_type, "splitter_van");
    assert.equal(leg.arrival_time.slice(0, 5), "02:32");
    assert.equal(leg.arrival_date_offset, "day_after");
    const [item] = await eventually(
      () =>
        rows("quelvar_schedule_items", `id=eq.${leg.linked_schedule_item_id}`),
      (r) => r[0]?.end_time?.slice(0, 5) === "02:32",
      "schedule item end",
    );
    assert.equal(item.estimated_duration_minutes, 242);
    const legVehicles = await rows(
      "travel_leg_vehicles",
      `travel_info_id=eq.${leg.id}`,
    );
    assert.deepEqual(
      legVehicles.map((v) => v.route_duration_sec).sort(),
      [11400, 14520],
    );
    const panel = page
      .getByTestId("travel-leg")
      .filter({ hasText: "Manchester" })
      .getByTestId("route-panel");
    await panel.getByText("Artic · 4h 2m · 331 km").waitFor(WAIT);
    await panel.getByText("Splitter · 3h 10m · 320 km").waitFor(WAIT);
    // Each vehicle went with its own profile; the artic's height and weight as HERE units.
    const routeAsks = travel.asked
      .filter((a) => a.path === "/routes")
      .map((a) => a.query);
    const artic = routeAsks.find((q) => q["vehicle[height]"] === "400");
    assert.equal(artic.transportMode, "truck");
    assert.equal(artic["vehicle[grossWeight]"], "40000");
    assert.equal(artic.origin, "53.480000,-2.240000");
    assert.ok(routeAsks.some((q) => q["vehicle[height]"] === "260"));
    assert.equal(fleet.length, 2);
  });

  // Opens one navigation app from the button titled `title`; answers the link it opened.
  const navigate = async (scope, title, app = "Uber") => {
    await scope.getByTitle(title).click(WAIT);
    const [popup] = await Promise.all([
      page.waitForEvent("popup", WAIT),
      page
        .getByRole("dialog", { name: title })
        .getByRole("button", { name: app })
        .click(),
    ]);
    const url = decodeURIComponent(popup.url());
    await popup.close();
    return url;
  };
  const searchedFor = (address) =>
    maps.asked.filter((a) => a.path === "/search" && a.query.q === address)
      .length;

  it("starts a new stay with one night and navigates to a stay, keeping its coordinates", async () => {
    const day = dates["2026-06-10"];
    const [stay] = await insert("accommodations", {
      tour_id: tourId,
      venue_id: day.id,
      property_name: "Camden Lodge",
      address: CAMDEN_HOTEL,
      check_in_date: "2026-06-10",
      check_out_date: "2026-06-11",
    });
    await page
      .context()
      .route(/^https:\/\/m\.uber\.com\//, (r) =>
        r.fulfill({ status: 200, contentType: "text/html", body: "<p>ok</p>" }),
      );
    await openLogistics("2026-06-10");
    const hotels = page.getByRole("region", { name: "Hotels", exact: true });
    await hotels.getByRole("button", { name: "Add", exact: true }).click();
    const form = page.getByRole("form", { name: "Accommodation" });
    assert.deepEqual(
      [
        await form.getByLabel("Check-in").inputValue(),
        await form.getByLabel("Check-out").inputValue(),
      ],
      ["2026-06-10", "2026-06-11"],
    );
    await form.getByRole("button", { name: "Cancel" }).click();

    const card = hotels
      .getByTestId("hotel")
      .filter({ hasText: "Camden Lodge" });
    assert.match(
      await navigate(card, "Navigate to Camden Lodge"),
      /dropoff\[latitude\]=51\.539&dropoff\[longitude\]=-0\.146&dropoff\[formatted_address\]=Camden Lodge/,
    );
    const [located] = await eventually(
      () => rows("accommodations", `id=eq.${stay.id}`),
      (r) => r[0]?.latitude !== null,
      "the stay's coordinates",
    );
    assert.deepEqual([located.latitude, located.longitude], [51.539, -0.146]);
    // Kept: the next trip asks no look-up.
    assert.equal(searchedFor(CAMDEN_HOTEL), 1);
    await openLogistics("2026-06-10");
    await navigate(card, "Navigate to Camden Lodge");
    assert.equal(searchedFor(CAMDEN_HOTEL), 1);
  });

  it("navigates to a venue detail and to the shared venue, and opens the shared tech spec", async () => {
    const [detail] = await insert("quelvar_venue_details", {
      tour_id: tourId,
      venue_id: dates["2026-06-10"].id,
      address: CAMDEN_VENUE,
    });
    const spec = `https://specs.example.test/jazz-cafe-${stamp}.pdf`;
    await insert("venues", {
      name: `Jazz Cafe ${stamp}`,
      city: "London",
      country: "GB",
      address: "5 Parkway, Camden",
      latitude: 51.5384,
      longitude: -0.1437,
      tech_specs_url: spec,
      created_by: admin.id,
    });
    await page
      .context()
      .route(/^https:\/\/(m\.uber\.com|specs\.example\.test)\//, (r) =>
        r.fulfill({ status: 200, contentType: "text/html", body: "<p>ok</p>" }),
      );
    const section = page.getByRole("region", {
      name: "Venue Details",
      exact: true,
    });

    // The tour's own detail is named after the date; what the look-up found is kept on it.
    await openVenue("2026-06-10");
    const card = section.getByTestId("venue-detail");
    assert.match(
      await navigate(card, "Navigate to Koko"),
      /dropoff\[latitude\]=51\.5345&dropoff\[longitude\]=-0\.1387&dropoff\[formatted_address\]=Koko/,
    );
    const [located] = await eventually(
      () => rows("quelvar_venue_details", `id=eq.${detail.id}`),
      (r) => r[0]?.latitude !== null,
      "the detail's coordinates",
    );
    assert.deepEqual([located.latitude, located.longitude], [51.5345, -0.1387]);

    // The shared card is named after the directory venue and uses its coordinates as they are.
    await openVenue("2026-06-11");
    const sharedCard = section.getByTestId("shared-venue");
    assert.match(
      await navigate(sharedCard, `Navigate to Jazz Cafe ${stamp}`),
      /dropoff\[latitude\]=51\.5384&dropoff\[longitude\]=-0\.1437/,
    );
    assert.equal(searchedFor("5 Parkway, Camden"), 0);
    assert.match(
      await sharedCard.innerText(),
      /Tech Spec:\s*Open venue tech spec \(PDF\)/,
    );
    const [popup] = await Promise.all([
      page.waitForEvent("popup", WAIT),
      sharedCard
        .getByRole("button", { name: "Open venue tech spec (PDF)" })
        .click(),
    ]);
    assert.equal(popup.url(), spec);
    await popup.close();
  });

  it("looks up the venue whose name is still being typed into the date's title", async () => {
    const day = dates["2026-06-12"];
    await openVenue("2026-06-12");
    const section = page.getByRole("region", {
      name: "Venue Details",
      exact: true,
    });
    await section.getByText("No venue details yet").waitFor(WAIT);
    // Straight from typing to the button: the title is saved as the press takes the focus.
    await page.getByLabel("Day title").fill("Belgrave Music Hall");
    await section.getByRole("button", { name: "Auto-Fill" }).click();
    const form = page.getByRole("form", { name: "Venue Detail" });
    await form.waitFor(WAIT);
    await eventually(
      () => form.getByLabel("Address").inputValue(),
      (v) => v === "1-1A Cross Belgrave St, Leeds LS2 8JP",
      "filled from the look-up",
    );
    const asked = travel.asked.filter(
      (a) => a.path === "/places" && /Belgrave/.test(a.query.query),
    );
    assert.deepEqual(
      asked.map((a) => a.query.query),
      [`Belgrave Music Hall, Leeds ${stamp}, GB`],
    );
    // The directory gets the venue under its real name, never the placeholder.
    const [seeded] = await eventually(
      () => rows("venues", `google_place_id=eq.PLACE-BELGRAVE-${stamp}`),
      (r) => r.length === 1,
      "seeded",
    );
    assert.equal(seeded.name, "Belgrave Music Hall");
    const [saved] = await rows("tour_dates", `id=eq.${day.id}`);
    assert.equal(saved.name, "Belgrave Music Hall");
    await form.getByRole("button", { name: "Cancel" }).click();
  });

  it("puts a leg whose place no zone table or model names in the date's own zone", async () => {
    const day = dates["2026-06-14"];
    await insert("quelvar_venue_details", {
      tour_id: tourId,
      venue_id: day.id,
      address: CAMDEN_VENUE,
    });
    const asked = model.requests.length;
    await openLogistics("2026-06-14");
    // The date's zone is known (London in June) before the editor opens.
    await page.getByTestId("hero-date").getByText("BST").waitFor(WAIT);
    await page.getByRole("button", { name: "Add Travel Info" }).click();
    const form = legForm();
    await form.getByRole("button", { name: "Train" }).click();
    // The model, asked about the venue's address, has no answer.
    await eventually(
      () => model.requests.length,
      (n) => n > asked,
      "the model asked",
    );
    await form.getByLabel("Origin name").fill("Euston");
    await form.getByLabel("Destination name").fill("Camden Assembly");
    await form.getByLabel("Departure time").fill("13:30");
    for (const zone of ["#leg-origin-zone", "#leg-destination-zone"])
      assert.equal(await form.locator(zone).inputValue(), "BST", zone);
    await form.getByRole("button", { name: "Add", exact: true }).click();
    const [leg] = await eventually(
      () =>
        rows(
          "quelvar_travel_info",
          `venue_id=eq.${day.id}&origin_name=eq.Euston`,
        ),
      (r) => r.length === 1,
      "leg saved",
    );
    assert.deepEqual(
      [
        leg.departure_time.slice(0, 5),
        leg.departure_timezone,
        leg.arrival_timezone,
      ],
      ["13:30", "BST", "BST"],
    );
  });

  it("estimates a leg again when its vehicles change, whatever their kind", async () => {
    // A library vehicle saved without a kind.
    await insert("tour_fleet", {
      tour_id: tourId,
      snapshot: { name: "Hire Van", vehicle_type: null, height_m: 2.5 },
    });
    await openLogistics("2026-06-02");
    await page.getByRole("button", { name: "Add Travel Info" }).click();
    const form = legForm();
    await form.getByRole("button", { name: "Road" }).click();
    await form.getByLabel("Hire Van").check();
    await form.getByLabel("Origin address").fill("Premier Inn, Manchester");
    await form
      .getByRole("group", { name: "Destination" })
      .getByRole("button", { name: "Venue" })
      .click();
    const estimate = async () => [
      await form.getByLabel("Hours").inputValue(),
      await form.getByLabel("Minutes").inputValue(),
    ];
    // The van's own route: 3 h 10 min.
    await eventually(
      estimate,
      (e) => e.join(":") === "3:10",
      "routed for the vehicle",
    );
    // Without it the drive is estimated by directions: 2 h 30 min.
    await form.getByLabel("Hire Van").uncheck();
    await eventually(
      estimate,
      (e) => e.join(":") === "2:30",
      "estimated by directions",
    );
    await form.getByLabel("Hire Van").check();
    await eventually(
      estimate,
      (e) => e.join(":") === "3:10",
      "routed for the vehicle again",
    );
    await form.getByRole("button", { name: "Cancel" }).click();
  });

  it("seeds the directory from a new detail with the date's place id", async () => {
    const place = `PLACE-HARE-${stamp}`;
    const day = dates["2026-06-16"];
    await openVenue("2026-06-16");
    const section = page.getByRole("region", {
      name: "Venue Details",
      exact: true,
    });
    await section.getByText("No venue details yet").waitFor(WAIT);
    await section.getByRole("button", { name: "Add", exact: true }).click();
    const form = page.getByRole("form", { name: "Venue Detail" });
    await form.getByLabel("Address").fill("106 High St, Kings Heath");
    await form.getByLabel("Capacity").fill("250");
    await form.getByRole("button", { name: "Add", exact: true }).click();
    const [seeded] = await eventually(
      () => rows("venues", `google_place_id=eq.${place}`),
      (r) => r.length === 1,
      "seeded",
    );
    assert.deepEqual(
      [seeded.name, seeded.city, seeded.address, seeded.capacity],
      [
        "Hare and Hounds",
        `Birmingham ${stamp}`,
        "106 High St, Kings Heath",
        250,
      ],
    );
    assert.equal(day.google_place_id, place);
  });
});
