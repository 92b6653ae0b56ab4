// Advancing a show in the real program against the real backend, reached from Home through the
// tour's "Advance" tile: the general category's recipients saved and its form sent (the e-mail
// waits in the outbox, as no mail server is set up), a reply written in the conversation panel,
// and a flight typed into the bookings tracker and synced into the show's day as a travel leg.
// The page writes straight to the backend (the local store takes its rows on the next pull), so
// each write is read there. Each notice is checked with its words.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { startDriver, waitFor, webdriver } from "./harness.mjs";
import { LOAD_MS } from "./budget-app.mjs";
import {
  clickOn,
  nativeDialog,
  onBackend,
  openFromHome,
  ownerWorld,
  press,
  signedIn,
  skipMainPath,
  type,
  typeRich,
} from "./main-path-steps.mjs";
import { rows } from "../browser/backend-session.mjs";

const { Key } = webdriver;
const skip = skipMainPath("the desktop advance main path");
const CARD = "[aria-label='General advance']";
const PANEL = "[aria-label=Conversation]";
const DIALOG = "[role=dialog]";

describe("advancing a show in the desktop program", { skip }, () => {
  let driver, world, venue;

  before(async () => {
    driver = await startDriver();
    world = await ownerWorld("Advance", {
      dates: [
        {
          date: "2031-07-05",
          name: "Roundhouse",
          city: "London",
          country: "GB",
        },
      ],
    });
    venue = `venue-${world.stamp}@venue.test`;
  });
  after(async () => {
    await driver?.stop();
    await world?.drop();
  });

  it("sends the general form, replies in the conversation and syncs a booked flight", async () => {
    const { user, band, tourName, tourId } = world;
    const [show] = world.dates;
    await signedIn(driver, user, { dialogAnswers: [true] }, async (app, ui) => {
      await openFromHome(app, ui, {
        artist: band,
        tour: tourName,
        module: "Advance",
      });

      // The category's recipients are kept as typed, then its form goes to them.
      await type(app, "General recipients", venue, CARD);
      await onBackend(
        "advance_contact_groups",
        `tour_id=eq.${tourId}`,
        (r) => r.general_contacts === venue,
        "the general recipients",
      );
      await press(app, "Send advance", CARD);
      // The program asks and tells through its own native dialogs.
      const asked = await nativeDialog(app, "confirm", (m) =>
        m.startsWith("Send advance forms to 1 recipient(s)?"),
      );
      assert.deepEqual([asked.title, asked.okLabel], ["Send Advance", "Send"]);
      await nativeDialog(app, "message", (m) =>
        m.startsWith(
          "✅ Queued for 1 recipient(s)\n\nNo mail server is set up yet",
        ),
      );
      const request = await onBackend(
        "advance_requests",
        `tour_id=eq.${tourId}`,
        (r) => r.recipient_email === venue,
        "the advance request",
      );
      assert.equal(request.venue_id, show.id);
      await ui.see("Queued · not e-mailed yet", `${CARD} *`);
      const [mail] = await rows(
        "email_outbox",
        `kind=eq.send-advance-email&to_address=eq.${encodeURIComponent(venue)}`,
      );
      assert.ok(
        mail?.body_text.includes(`/advance-form?token=${request.token}`),
        "the form's link waits in the outbox",
      );

      // A reply to the venue from the conversation panel, written in its rich-text editor.
      await press(app, "Conversation", CARD);
      await clickOn(app, `${PANEL} [role=tab]`, "Conversation (0)");
      await ui.see(`Start a conversation with ${venue}`, `${PANEL} *`);
      await typeRich(app, PANEL, "Could you confirm the dock height?");
      await press(app, "Send", PANEL);
      await ui.see("Reply will be threaded with original email", `${PANEL} *`);
      const thread = await onBackend(
        "advance_email_threads",
        `advance_request_id=eq.${request.id}`,
        (r) => r.advance_request_id === request.id,
        "the reply's thread",
      );
      const [reply] = await waitFor(
        () =>
          rows(
            "email_outbox",
            `kind=eq.send-threaded-reply&to_address=eq.${encodeURIComponent(venue)}`,
          ).then((r) => r.length && r),
        LOAD_MS,
      );
      assert.match(reply?.html ?? "", /dock height/, "the reply in the outbox");
      assert.ok(thread.id);
      await app.session.actions().sendKeys(Key.ESCAPE).perform();

      // Bookings: a flight typed in for the show, then synced into its day as a travel leg.
      await clickOn(app, "[role=tab]", "Bookings", { exact: true });
      await ui.see("No bookings yet");
      await press(app, "Add Booking");
      await clickOn(app, `${DIALOG} button`, "Roundhouse");
      await type(app, "Airline", "WizzAir", DIALOG);
      await type(app, "Flight No", "W43302", DIALOG);
      await type(app, "Departs", "08:15", DIALOG);
      await type(app, "Departure airport", "LTN", DIALOG);
      await type(app, "Arrives", "13:10", DIALOG);
      await type(app, "Arrival airport", "CLJ", DIALOG);
      await press(app, "Add Booking", DIALOG);
      await ui.see("08:15 LTN → 13:10 CLJ", "[aria-label='WizzAir W43302'] *");
      const booking = await onBackend(
        "advance_bookings",
        `tour_id=eq.${tourId}`,
        (r) => r.flight_number === "W43302",
        "the booking",
      );
      assert.equal(booking.booking_date, "2031-07-05");
      await press(app, "Sync to Quelvar", "[aria-label='WizzAir W43302']");
      await press(app, "Sync to Quelvar", DIALOG);
      await ui.see("Synced to 1 Quelvar date");
      const leg = await onBackend(
        "quelvar_travel_info",
        `venue_id=eq.${show.id}`,
        (r) => r.flight_number === "W43302",
        "the flight's travel leg",
      );
      assert.deepEqual(
        [leg.origin_name, leg.destination_name, leg.departure_time],
        ["LTN", "CLJ", "08:15"],
      );
    });
  });
});
