// The tour fleet and per-vehicle routes of the venue-day tour page in Chromium, against the real
// local backend behind a second gateway whose HERE routing and geocoding are a local fake (a
// vehicle 3.8 m or taller takes the slower road and gets a low-bridge warning): vehicles chosen
// from the artist's library into the tour's fleet, every leg routed at once with a leg lacking
// its destination reported, a route warning opened, one vehicle routed again, the editor's live
// estimate from the vehicles, and a library edit refreshed into the fleet and its legs.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import { browserUi, launch, serve } from "./harness.mjs";
import {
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
import { addMember, tourFixture } from "./tour-fixture.mjs";
import { startGatewayWithAi } from "../road-fakes.mjs";
import { startStructuredModel, startTravelServices } from "../travel-fakes.mjs";
import { limit } from "../../timeScale.mjs";
import { refreshFleetVehicle, routeAll } from "../day-steps.mjs";

const WAIT = limit(20_000);
const VENUE = "Chalk Farm Road, London NW1 8EH";
const ORIGIN = "Premier Inn, Manchester";

describe("tour fleet and vehicle routes in Chromium", { skip }, () => {
  const stamp = `${Date.now()}-${process.pid}`;
  const admin = {
    email: `fleet-${stamp}@example.test`,
    password: "fleet-Pass1",
  };
  let model, travel, gateway, dist, site, browser, page, tourId, artistId;
  let dateId, splitter, artic;
  const routeAsks = () => travel.asked.filter((a) => a.path === "/routes");
  const openTour = async () => {
    await page.goto(`${site.url}/quelvar-tour?id=${tourId}&date=2026-06-01`);
    await page.getByRole("tab", { name: "Hotels & Travel" }).click(WAIT);
    await page
      .getByRole("region", { name: "Travel Info", exact: true })
      .waitFor(WAIT);
  };
  const openFleet = async () => {
    await page.getByRole("button", { name: "Fleet", exact: true }).click();
    const dialog = page.getByRole("dialog", { name: "Fleet for this tour" });
    await dialog.waitFor(WAIT);
    return dialog;
  };
  const legCard = (text) =>
    page.getByTestId("travel-leg").filter({ hasText: text });
  const chip = (leg, name) =>
    legCard(leg).getByTestId("route-chip").filter({ hasText: name });

  before(async () => {
    model = await startStructuredModel();
    travel = await startTravelServices({
      geocodes: {
        [ORIGIN]: { lat: 53.48, lng: -2.24 },
        [VENUE]: { lat: 51.543, lng: -0.152 },
      },
    });
    gateway = await startGatewayWithAi(model.url, travel.settings);
    dist = await buildApp("fleet-app", {
      settings: { VITE_SUPABASE_URL: gateway.url },
    });
    site = await serve(dist);
    const a = await signUp(admin.email, admin.password);
    admin.id = a.id;
    const world = await tourFixture({
      artist: { name: `Fleet Band ${stamp}` },
      members: [{ userId: admin.id }],
      tour: { name: `Fleet Tour ${stamp}` },
      dates: [
        {
          date: "2026-06-01",
          name: "Roundhouse",
          city: "London",
          country: "GB",
          day_type: "show_day",
        },
      ],
    });
    ({ artistId, tourId } = world);
    dateId = world.dates[0].id;
    [splitter, artic] = await insert("artist_vehicles", [
      {
        artist_id: artistId,
        name: "Splitter",
        vehicle_reg: "SP11 TER",
        vehicle_type: "van",
        height_m: 2.6,
        width_m: 2,
        length_m: 6,
        weight_t: 3.5,
        default_avoid_tolls: true,
        is_archived: false,
      },
      {
        artist_id: artistId,
        name: "Big Artic",
        vehicle_type: "artic",
        height_m: 4,
        weight_t: 40,
        axles: 5,
        has_trailer: true,
        is_archived: false,
      },
    ]);
    await insert("artist_vehicles", {
      artist_id: artistId,
      name: "Old Coach",
      vehicle_type: "coach",
      is_archived: true,
    });
    await insert("quelvar_venue_details", {
      tour_id: tourId,
      venue_id: dateId,
      name: "Roundhouse",
      address: VENUE,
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
    await model?.close();
    await dropTourAndArtist(tourId, artistId);
    if (dist) fs.rmSync(dist, { recursive: true, force: true });
  });

  it("takes library vehicles into the tour's fleet as snapshots", async () => {
    await openTour();
    const dialog = await openFleet();
    await dialog
      .getByText(
        "No vehicles on this tour yet. Add one to start assigning per-leg routes.",
      )
      .waitFor(WAIT);
    for (const name of ["Splitter", "Big Artic"]) {
      await dialog.getByRole("button", { name: "Add vehicle" }).click();
      const items = page.getByRole("menuitem");
      // The archived coach is never offered.
      assert.equal(await items.filter({ hasText: "Old Coach" }).count(), 0);
      await items.filter({ hasText: name }).click();
      await page.getByText("Vehicle added to tour").first().waitFor(WAIT);
    }
    await dialog.getByText("All artist vehicles added").waitFor(WAIT);
    const cards = dialog.getByTestId("fleet-entry");
    await cards
      .filter({ hasText: "SP11 TER" })
      .getByText("Van · 2.6m × 2m × 6m · 3.5t")
      .waitFor(WAIT);
    await cards
      .filter({ hasText: "Splitter" })
      .getByText("Avoids: tolls")
      .waitFor(WAIT);
    await cards
      .filter({ hasText: "Big Artic" })
      .getByText("Artic · 40t · 5 ax · + trailer")
      .waitFor(WAIT);
    const fleet = await eventually(
      () => rows("tour_fleet", `tour_id=eq.${tourId}`),
      (r) => r.length === 2,
      "fleet stored",
    );
    const s = fleet.find((f) => f.artist_vehicle_id === splitter.id).snapshot;
    assert.equal(s.name, "Splitter");
    assert.equal(Number(s.height_m), 2.6);
    assert.equal(s.axles, null);
    assert.equal(s.source_artist_vehicle_id, splitter.id);
    assert.ok(Date.parse(s.snapshotted_at) > 0);
    await page.keyboard.press("Escape");
  });

  it("estimates a new leg from its vehicles' routes as it is typed", async () => {
    await openTour();
    await page.getByRole("button", { name: "Add Travel Info" }).click();
    const form = page.getByRole("form", { name: "Travel Info" });
    await form.getByRole("button", { name: "Road" }).click();
    await form.getByLabel("Splitter").check();
    await form.getByLabel("Big Artic").check();
    await form.getByLabel("Origin address").fill(ORIGIN);
    await form
      .getByRole("group", { name: "Destination" })
      .getByRole("button", { name: "Venue" })
      .click();
    // The artic's 4 h 02 min, the slower of the two.
    await eventually(
      () => form.getByLabel("Hours").inputValue(),
      (v) => v === "4",
      "estimated",
    );
    assert.equal(await form.getByLabel("Minutes").inputValue(), "2");
    await form.getByText("HERE", { exact: true }).waitFor(WAIT);
    await form.getByRole("button", { name: "Cancel" }).click();
  });

  it("routes every leg missing a route, shows warnings and routes one vehicle again", async () => {
    const fleet = await rows("tour_fleet", `tour_id=eq.${tourId}`);
    const entry = (v) => fleet.find((f) => f.artist_vehicle_id === v.id).id;
    const [full, open, gone] = await insert("quelvar_travel_info", [
      {
        tour_id: tourId,
        venue_id: dateId,
        date: "2026-06-01",
        travel_type: "splitter_van",
        origin_name: "Manchester",
        origin_address: ORIGIN,
        destination_name: "Roundhouse",
        destination_address: VENUE,
        departure_time: "10:00",
        departure_date_offset: "day_of",
      },
      {
        tour_id: tourId,
        venue_id: dateId,
        date: "2026-06-01",
        travel_type: "splitter_van",
        origin_name: "Leeds",
        departure_time: "09:00",
      },
      {
        tour_id: tourId,
        venue_id: dateId,
        date: "2026-06-01",
        travel_type: "splitter_van",
        origin_name: "Bristol",
        origin_address: ORIGIN,
        destination_address: VENUE,
        departure_time: "08:00",
      },
    ]);
    await insert("travel_leg_vehicles", [
      { travel_info_id: full.id, tour_fleet_id: entry(splitter) },
      { travel_info_id: full.id, tour_fleet_id: entry(artic) },
      { travel_info_id: open.id, tour_fleet_id: entry(splitter) },
      { travel_info_id: gone.id, tour_fleet_id: entry(artic) },
    ]);
    await openTour();
    await chip("Manchester", "Splitter")
      .getByRole("button", { name: "Calculate route" })
      .waitFor(WAIT);
    // A leg deleted here leaves its vehicle row in the local copy: Route all removes it.
    await chip("Bristol", "Big Artic").waitFor(WAIT);
    await legCard("Bristol").getByRole("button", { name: "Delete" }).click();
    await page
      .getByRole("alertdialog")
      .getByRole("button", { name: "Delete" })
      .click();
    await legCard("Bristol").waitFor({ state: "detached", ...WAIT });
    const asked = routeAsks().length;
    await openFleet();
    await routeAll(browserUi(page, site.url));
    // Two vehicles routed and the orphan removed; the Leeds leg has no destination and says so.
    await page
      .getByText("2 routed, 1 orphan removed", { exact: true })
      .waitFor(WAIT);
    await page
      .getByText(
        '1 still failing — first: missing destination on "Leeds" → "(unnamed)"',
      )
      .waitFor(WAIT);
    assert.equal(routeAsks().length, asked + 2);
    const [leg] = await eventually(
      () => rows("quelvar_travel_info", `id=eq.${full.id}`),
      (r) => r[0]?.estimated_duration_minutes === 242,
      "slowest vehicle set the leg",
    );
    assert.equal(leg.arrival_time.slice(0, 5), "14:02");
    const [untouched] = await rows("quelvar_travel_info", `id=eq.${open.id}`);
    assert.equal(untouched.estimated_duration_minutes, null);
    await page.keyboard.press("Escape");

    await chip("Manchester", "Big Artic")
      .getByText("Big Artic · 4h 2m · 331 km")
      .waitFor(WAIT);
    await chip("Manchester", "Splitter")
      .getByText("Splitter · 3h 10m · 320 km")
      .waitFor(WAIT);
    // Only the tall artic was warned about the bridge.
    assert.equal(
      await chip("Manchester", "Splitter")
        .getByRole("button", { name: "View route warnings" })
        .count(),
      0,
    );
    await chip("Manchester", "Big Artic")
      .getByRole("button", { name: "View route warnings" })
      .click();
    const warnings = page.getByRole("list", { name: "Route warnings" });
    await warnings.getByText("Low bridge avoided").waitFor(WAIT);
    await warnings.getByText("Bridge clearance 3.7 m").waitFor(WAIT);
    await page.keyboard.press("Escape");

    // The Leeds leg cannot be routed without its destination.
    await chip("Leeds", "Splitter")
      .getByRole("button", { name: "Calculate route" })
      .click();
    await page
      .getByText("Need an origin and destination address")
      .waitFor(WAIT);
    await page.getByText("Add both to the leg, then try again.").waitFor(WAIT);

    // One vehicle routed again: only its row is fetched anew.
    const before = await rows(
      "travel_leg_vehicles",
      `travel_info_id=eq.${full.id}`,
    );
    const stamp = (list, fleetId) =>
      list.find((v) => v.tour_fleet_id === fleetId).route_fetched_at;
    await chip("Manchester", "Splitter")
      .getByRole("button", { name: "Recalculate route" })
      .click();
    await page.getByText("Route calculated").waitFor(WAIT);
    const after = await eventually(
      () => rows("travel_leg_vehicles", `travel_info_id=eq.${full.id}`),
      (r) => stamp(r, entry(splitter)) !== stamp(before, entry(splitter)),
      "splitter re-fetched",
    );
    assert.equal(stamp(after, entry(artic)), stamp(before, entry(artic)));
    assert.equal(routeAsks().length, asked + 3);
    const last = routeAsks().at(-1).query;
    assert.equal(last["vehicle[height]"], "260");
    assert.equal(last["avoid[features]"], "tollRoad");
  });

  it("refreshes a snapshot the library has changed and reroutes its legs", async () => {
    await backend(`/rest/v1/artist_vehicles?id=eq.${splitter.id}`, {
      method: "PATCH",
      key: serviceKey(),
      body: { height_m: 3.9 },
    });
    await openTour();
    const dialog = await openFleet();
    const card = dialog
      .getByTestId("fleet-entry")
      .filter({ hasText: "Splitter" });
    await card
      .getByText("Artist library has been edited since — refresh to apply.")
      .waitFor(WAIT);
    assert.equal(
      await dialog
        .getByTestId("fleet-entry")
        .filter({ hasText: "Big Artic" })
        .getByText("Artist library has been edited since")
        .count(),
      0,
    );
    await refreshFleetVehicle(browserUi(page, site.url), "Splitter");
    // The Leeds leg still lacks its destination.
    await page.getByText("1/2 legs rerouted").waitFor(WAIT);
    await card.getByText("Van · 3.9m × 2m × 6m · 3.5t").waitFor(WAIT);
    await eventually(
      () => card.getByText("Artist library has been edited since").count(),
      (n) => n === 0,
      "drift note gone",
    );
    const [entry] = await rows(
      "tour_fleet",
      `artist_vehicle_id=eq.${splitter.id}`,
    );
    assert.equal(Number(entry.snapshot.height_m), 3.9);
    const [row] = await eventually(
      () =>
        rows(
          "travel_leg_vehicles",
          `tour_fleet_id=eq.${entry.id}&route_duration_sec=not.is.null`,
        ),
      (r) => r.length === 1 && Number(r[0].route_duration_sec) === 14_520,
      "splitter rerouted as a tall vehicle",
    );
    assert.ok(row.route_polyline);
    await page.keyboard.press("Escape");
  });

  it("opens the fleet from the narrow layout's compact button and removes a vehicle", async () => {
    const size = page.viewportSize();
    await page.setViewportSize({ width: 420, height: 900 });
    try {
      await page.goto(`${site.url}/quelvar-tour?id=${tourId}&date=2026-06-01`);
      await page.getByRole("button", { name: "Tour fleet" }).click(WAIT);
      const dialog = page.getByRole("dialog", { name: "Fleet for this tour" });
      await dialog.getByTestId("fleet-entry").first().waitFor(WAIT);
      assert.equal(await dialog.getByTestId("fleet-entry").count(), 2);
      await dialog
        .getByTestId("fleet-entry")
        .filter({ hasText: "Big Artic" })
        .getByRole("button", { name: "Remove from tour" })
        .click();
      await page.getByText("Vehicle removed from tour").waitFor(WAIT);
      // The removed vehicle is offered again.
      await dialog.getByRole("button", { name: "Add vehicle" }).waitFor(WAIT);
      await eventually(
        () => rows("tour_fleet", `tour_id=eq.${tourId}`),
        (r) => r.length === 1 && r[0].artist_vehicle_id === splitter.id,
        "artic removed from the fleet",
      );
    } finally {
      await page.setViewportSize(size);
    }
  });

  it("offers a viewer no changes, and keeps a vehicle whose removal the backend refuses", async () => {
    const crew = {
      email: `fleet-crew-${stamp}@example.test`,
      password: "fleet-Pass1",
    };
    crew.id = (await signUp(crew.email, crew.password)).id;
    const member = await addMember(artistId, {
      userId: crew.id,
      role: "viewer",
      modules: ["quelvar"],
    });
    const setRole = async (role) => {
      const r = await backend(`/rest/v1/artist_members?id=eq.${member.id}`, {
        method: "PATCH",
        key: serviceKey(),
        body: { role },
      });
      assert.ok(r.status < 300, JSON.stringify(r.json));
    };
    const openAs = async () => {
      const b = await launch();
      const p = await b.newPage();
      await signIn(p, site, crew.email, crew.password, WAIT);
      await p.goto(`${site.url}/quelvar-tour?id=${tourId}&date=2026-06-01`);
      await p.getByRole("button", { name: "Fleet", exact: true }).click(WAIT);
      const dialog = p.getByRole("dialog", { name: "Fleet for this tour" });
      await dialog.getByTestId("fleet-entry").first().waitFor(WAIT);
      return { b, p, dialog };
    };
    // A viewer sees the fleet and nothing that would change it.
    let crewBrowser;
    try {
      const viewer = await openAs();
      crewBrowser = viewer.b;
      await viewer.dialog.getByText("Splitter").waitFor(WAIT);
      for (const name of ["Add vehicle", "Route all", "Remove from tour"])
        assert.equal(
          await viewer.dialog.getByRole("button", { name }).count(),
          0,
          `${name} is not offered to a viewer`,
        );
      await crewBrowser.close();
      crewBrowser = undefined;
      // An editor whose rights are taken away while the page is open is refused by the backend:
      // the vehicle stays, and the page says the removal failed.
      await setRole("editor");
      const editor = await openAs();
      crewBrowser = editor.b;
      const remove = editor.dialog.getByRole("button", {
        name: "Remove from tour",
      });
      await remove.waitFor(WAIT);
      await setRole("viewer");
      await remove.click();
      await editor.p.getByText("Could not remove vehicle").waitFor(WAIT);
      assert.equal(
        await editor.p.getByText("Vehicle removed from tour").count(),
        0,
      );
      await editor.dialog.getByText("Splitter").waitFor(WAIT);
      assert.equal(
        (await rows("tour_fleet", `tour_id=eq.${tourId}`)).length,
        1,
      );
    } finally {
      await crewBrowser?.close();
    }
  });
});
