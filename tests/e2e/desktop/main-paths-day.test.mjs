// A tour's show day in the real program against the real backend, reached by clicking from Home
// through the Quelvar module: on the guest list a guest edited and another declined; in the tour's
// fleet a vehicle the artist's library has changed taken in again, and "Route all" run after a leg
// was deleted (its vehicle's row removed from the local copy, a leg without a destination reported).
// Every notice is checked in the page and every record in the local store and on the backend. The
// clicking steps are shared with Chromium's venue-day and fleet tests (../day-steps.mjs).
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { startDriver, waitFor, webdriver } from "./harness.mjs";
import { LOAD_MS, openTab, waitText } from "./budget-app.mjs";
import {
  accountWith,
  clickCard,
  clickIn,
  desktopDayUi,
  headerMenu,
  skipWithoutService,
} from "./main-paths.mjs";
import {
  liveLocalRows,
  nativeDialog,
  onBackend,
  signedIn,
  stored,
} from "./main-path-steps.mjs";
import {
  decideGuest,
  editGuest,
  refreshFleetVehicle,
  routeAll,
} from "../day-steps.mjs";
import {
  backend,
  insertRows,
  serviceKey,
} from "../browser/backend-session.mjs";
import { tourFixture } from "../browser/tour-fixture.mjs";

const { By } = webdriver;
const skip = skipWithoutService("the desktop show-day sub-path test");
const GUESTS = "section[aria-label='Guest List']";

describe(
  "a show day's guests and fleet in the desktop program",
  { skip },
  () => {
    const stamp = `${Date.now()}-${process.pid}`;
    const user = {
      email: `desk-sub-${stamp}@example.test`,
      password: "Sub-Pass1",
    };
    const band = `Sub Band ${stamp}`;
    const tourName = `Sub Run ${stamp}`;
    const date = `${new Date().getFullYear() + 1}-06-01`;
    let driver, world, splitter, entries, legs, guests;

    before(async () => {
      driver = await startDriver();
      await accountWith(user, { role: "admin", full_name: "Sam Sub" });
      world = await tourFixture({
        artist: { name: band, owner_email: user.email },
        members: [{ userId: user.id }],
        tour: { name: tourName, start_date: date, end_date: date },
        dates: [
          {
            date,
            name: "Roundhouse",
            city: "London",
            country: "GB",
            day_type: "show_day",
          },
        ],
      });
      const day = world.dates[0].id;
      await insertRows("tour_module_links", {
        tour_id: world.tourId,
        module_name: "quelvar",
      });
      const on = { tour_id: world.tourId, venue_id: day, tour_date_id: day };
      guests = await insertRows("guest_list_entries", [
        {
          ...on,
          guest_name: "Eddie Edit",
          status: "confirmed",
          requested_by: user.email,
        },
        {
          ...on,
          guest_name: "Dee Decline",
          status: "pending",
          requested_by: user.email,
        },
      ]);
      // Two library vehicles in the tour's fleet, taken in before the van was made taller.
      const vehicles = await insertRows("artist_vehicles", [
        {
          artist_id: world.artistId,
          name: "Splitter",
          vehicle_type: "van",
          height_m: 2.6,
          is_archived: false,
        },
        {
          artist_id: world.artistId,
          name: "Big Artic",
          vehicle_type: "artic",
          height_m: 4,
          is_archived: false,
        },
      ]);
      [splitter] = vehicles;
      entries = await insertRows(
        "tour_fleet",
        vehicles.map((v) => ({
          tour_id: world.tourId,
          artist_vehicle_id: v.id,
          snapshot: {
            name: v.name,
            vehicle_type: v.vehicle_type,
            height_m: v.height_m,
            snapshotted_at: new Date().toISOString(),
            source_artist_vehicle_id: v.id,
          },
        })),
      );
      const r = await backend(`/rest/v1/artist_vehicles?id=eq.${splitter.id}`, {
        method: "PATCH",
        key: serviceKey(),
        body: { height_m: 3.9 },
      });
      assert.ok(r.status < 300, JSON.stringify(r.json));
      // The van goes from Leeds without a destination yet; the artic from Bristol.
      legs = await insertRows(
        "quelvar_travel_info",
        [
          { origin_name: "Leeds", departure_time: "09:00" },
          {
            origin_name: "Bristol",
            origin_address: "Temple Meads, Bristol",
            destination_address: "Chalk Farm Road, London NW1 8EH",
            departure_time: "08:00",
          },
        ].map((leg) => ({
          ...leg,
          tour_id: world.tourId,
          venue_id: day,
          date,
          travel_type: "splitter_van",
        })),
      );
      await insertRows("travel_leg_vehicles", [
        { travel_info_id: legs[0].id, tour_fleet_id: entries[0].id },
        { travel_info_id: legs[1].id, tour_fleet_id: entries[1].id },
      ]);
    });
    after(async () => {
      await driver?.stop();
      await world?.drop();
    });

    it("edits and declines guests, refreshes a vehicle and routes all legs", async () => {
      await signedIn(driver, user, { dialogAnswers: [true] }, async (app) => {
        const ui = desktopDayUi(app);
        await ui.open("/");
        await headerMenu(app, "Modules", "Quelvar");
        await ui.see("Select an artist to view tours", "p");
        await clickCard(app, "self::button", band);
        await clickCard(app, "self::a", tourName);

        // The guest list: one guest renamed, another declined.
        await openTab(app, "Contacts & Guests");
        await ui.see("Guest List (1/10)", `${GUESTS} h4`);
        await editGuest(ui, "Eddie Edit", {
          "Guest Name *": "Edwina Edit",
          "+1s": "1",
        });
        // The form closes once the edit is taken; if not, what it holds says why.
        const closed = await waitFor(
          async () =>
            (await app.session.findElements(By.css("form[aria-label=Guest]")))
              .length === 0,
          LOAD_MS,
        );
        if (!closed) {
          const held = await app.page(
            `return [...document.querySelectorAll("form[aria-label=Guest] input")].map(
               (i) => [i.id, i.value, i.validationMessage]);`,
          );
          assert.fail(
            `the guest form closed on "Update Guest"; it holds ${JSON.stringify(held.value)}; ${await app.shows()}`,
          );
        }
        await decideGuest(ui, "Dee Decline", "Decline");
        await waitText(
          app,
          `${GUESTS} [data-testid=guest] span`,
          "Edwina Edit +1",
        );
        await ui.see("Declined", `${GUESTS} [data-testid=guest-status]`);
        const edited = await stored(
          app,
          "guest_list_entries",
          `id=eq.${guests[0].id}`,
          (g) => g.guest_name === "Edwina Edit" && g.plus_ones === 1,
          "the edited guest",
        );
        assert.equal(edited.status, "confirmed");
        await stored(
          app,
          "guest_list_entries",
          `id=eq.${guests[1].id}`,
          (g) => g.status === "declined" && g.guest_name === "Dee Decline",
          "the declined guest",
        );

        // The travel legs: the artic's Bristol leg deleted here (the program asks natively); its vehicle's row stays in the
        // local copy for "Route all" to clear.
        await openTab(app, "Hotels & Travel");
        await clickIn(app, "[data-testid=travel-leg]", "Bristol", "Delete");
        const asked = await nativeDialog(
          app,
          "confirm",
          (m) => m === "Delete this travel info?",
        );
        assert.deepEqual(
          [asked.title, asked.okLabel],
          ["Delete Travel Info", "Delete"],
        );
        await onBackend(
          "quelvar_travel_info",
          `tour_id=eq.${world.tourId}`,
          (leg) => leg.id === legs[0].id,
          "only the Leeds leg left",
        );

        // The fleet: the van's library change taken in, then every leg routed.
        await ui.click("Fleet");
        await ui.see(
          "Artist library has been edited since — refresh to apply.",
          "[data-testid=fleet-entry] *",
        );
        await refreshFleetVehicle(ui, "Splitter");
        // The Leeds leg cannot be routed without its destination.
        await ui.see("0/1 legs rerouted");
        const entry = await onBackend(
          "tour_fleet",
          `id=eq.${entries[0].id}`,
          (e) => Number(e.snapshot?.height_m) === 3.9,
          "the van's new height in the tour's snapshot",
        );
        assert.equal(entry.snapshot.source_artist_vehicle_id, splitter.id);
        await routeAll(ui);
        await ui.see("1 orphan removed");
        await ui.see(
          '1 still failing — first: missing destination on "Leeds" → "(unnamed)"',
        );
        // Only this tour's rows: an application administrator's copy holds every team's.
        const fleetIds = entries.map((e) => e.id);
        const legsOfVehicles = () =>
          liveLocalRows(app, "travel_leg_vehicles")
            .filter((v) => fleetIds.includes(v.tour_fleet_id))
            .map((v) => v.travel_info_id);
        assert.ok(
          await waitFor(() => legsOfVehicles().join() === legs[0].id, LOAD_MS),
          `the deleted leg's vehicle row cleared from the local copy: ${legsOfVehicles()}`,
        );
        const kept = await onBackend(
          "travel_leg_vehicles",
          `tour_fleet_id=in.(${entries.map((e) => e.id)})`,
          () => true,
          "the van's row on the Leeds leg",
        );
        assert.equal(kept.travel_info_id, legs[0].id);
        assert.equal(kept.route_polyline ?? null, null);
        await app.session
          .findElements(By.css("[role=dialog]"))
          .then((d) => assert.ok(d.length > 0, "the fleet stays open"));
      });
    });
  },
);
