// The advance page's outputs in the real program, reached from Home through the tour's "Advance"
// tile: a venue's hospitality answers copied into the show's day sheet (the program's native
// message says how many fields, the day's records reach the backend), and the booking tracker's
// PDF and workbook saved through the program's native save dialog and read back for the booking.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { insertRows } from "../browser/backend-session.mjs";
import { startDriver } from "./harness.mjs";
import {
  clickOn,
  nativeDialog,
  onBackend,
  openFromHome,
  ownerWorld,
  press,
  signedIn,
  skipMainPath,
} from "./main-path-steps.mjs";
import {
  exported,
  holds,
  pdfText,
  saveAnswers,
  savedNotice,
  showing,
  workbookRows,
} from "./export-steps.mjs";

const skip = skipMainPath("the desktop advance outputs");
const DIALOG = "[role=dialog]";
const CARD = "[aria-label='Hospitality advance']";

describe("advance outputs of the desktop program", { skip }, () => {
  let driver, world;

  before(async () => {
    driver = await startDriver();
    world = await ownerWorld("AdvOut", {
      dates: [
        {
          date: "2031-07-05",
          name: "Roundhouse",
          city: "London",
          country: "GB",
          day_type: "show_day",
        },
      ],
    });
    const { tourId, stamp } = world;
    const [show] = world.dates;
    const [request] = await insertRows("advance_requests", {
      tour_id: tourId,
      venue_id: show.id,
      venue_name: show.name,
      show_date: show.date,
      category: "hospitality",
      recipient_email: `hal-${stamp}@venue.test`,
      status: "submitted",
      token: randomUUID(),
    });
    await insertRows("advance_responses", {
      advance_request_id: request.id,
      tour_id: tourId,
      venue_id: show.id,
      category: "hospitality",
      submitted_at: new Date().toISOString(),
      response_data: JSON.stringify({
        "Hospitality Contact Name": "Hal Host",
        "Hospitality Contact Email": "hal@venue.test",
        "Dressing Room Details": "Two rooms upstairs",
      }),
    });
    await insertRows("advance_bookings", {
      tour_id: tourId,
      booking_type: "flight",
      booking_date: "2031-07-05",
      airline_name: "WizzAir",
      flight_number: "W43302",
      departure_airport: "LTN",
      arrival_airport: "CLJ",
      departure_time: "08:15",
      arrival_time: "13:10",
      passengers: [{ name: "Ana Lead" }],
    });
  });
  after(async () => {
    await driver?.stop();
    await world?.drop();
  });

  it("copies a venue's answers into the day sheet and saves the bookings as PDF and workbook", async () => {
    const { user, band, tourName } = world;
    const [show] = world.dates;
    const answers = saveAnswers(["bookings.pdf", "bookings.xlsx"]);
    await signedIn(
      driver,
      user,
      { dialogAnswers: answers },
      async (app, ui) => {
        await openFromHome(app, ui, {
          artist: band,
          tour: tourName,
          module: "Advance",
        });

        // The venue's answers, copied into the show's day.
        await showing(app, "Two rooms upstairs");
        await press(app, "Copy to Day Sheet", CARD);
        await nativeDialog(app, "message", (m) =>
          /^✅ Copied to Quelvar day sheet \(\d+ fields updated\)$/.test(m),
        );
        const day = `venue_id=eq.${show.id}`;
        const contact = await onBackend(
          "quelvar_contacts",
          day,
          (r) => r.name === "Hal Host",
          "the venue's contact in the day",
        );
        assert.equal(contact.email, "hal@venue.test");
        await onBackend(
          "quelvar_notes",
          day,
          (r) => r.content === "Dressing Room Details: Two rooms upstairs",
          "the dressing room in the day's notes",
        );

        // The booking tracker's documents for every date.
        await clickOn(app, "[role=tab]", "Bookings", { exact: true });
        await showing(app, "W43302");
        const pdf = await exported(
          app,
          ui,
          "bookings.pdf",
          savedNotice("bookings.pdf"),
          async () => {
            await press(app, "PDF");
            await press(app, "Export All", DIALOG);
          },
        );
        assert.match(pdf.proposed, /\.pdf$/);
        holds(
          pdfText(pdf.file),
          ["5 July 2031 — Flights", "W43302", "Ana Lead", "LTN", "CLJ"],
          "the bookings PDF",
        );
        const book = await exported(
          app,
          ui,
          "bookings.xlsx",
          savedNotice("bookings.xlsx"),
          async () => {
            await press(app, "Spreadsheet");
            await press(app, "Export All", DIALOG);
          },
        );
        assert.match(book.proposed, /\.xlsx$/);
        const sheets = await workbookRows(book.file);
        const cells = Object.values(sheets).flat(2).join("\n");
        holds(
          cells,
          [`${tourName} — Travel`, "5 July 2031", "Ana Lead", "W43302"],
          "the bookings workbook",
        );
      },
    );
  });
});
