// On the road and on the day, in the real program against the real backend, each page reached
// from Home through the tour's dashboard: an expense added by hand with its receipt photo, then
// edited; and on the show's day page a schedule item, a travel leg, the venue's details and a
// note. Each write is seen in the local store and on the backend.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import path from "node:path";
import { startDriver, waitFor, webdriver } from "./harness.mjs";
import { clickFound, LOAD_MS } from "./budget-app.mjs";
import {
  choose,
  clickOn,
  openFromHome,
  ownerWorld,
  PIXEL,
  press,
  signedIn,
  skipMainPath,
  stored,
  type,
  typeRich,
} from "./main-path-steps.mjs";

const { By } = webdriver;
const skip = skipMainPath("the desktop road and venue-day main paths");
const DIALOG = "[role=dialog]";
describe("on the road and on the day in the desktop program", { skip }, () => {
  let driver, world;

  before(async () => {
    driver = await startDriver();
    world = await ownerWorld("Road", {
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
  });
  after(async () => {
    await driver?.stop();
    await world?.drop();
  });

  it("adds an expense with its receipt and edits it, then fills the show's day", async () => {
    const { user, band, tourName, tourId } = world;
    const [show] = world.dates;
    await signedIn(driver, user, {}, async (app, ui) => {
      // An expense typed in by hand, its receipt photo chosen from the disk.
      await openFromHome(app, ui, {
        artist: band,
        tour: tourName,
        module: "On The Road",
      });
      await press(app, "Add Expense");
      await ui.see("Add Manual Expense", `${DIALOG} *`);
      await choose(app, "Date", "2031-07-05", DIALOG);
      await choose(app, "Category", "production_expenses", DIALOG);
      await type(app, "Name (Merchant)", "Thomann", DIALOG);
      await type(app, "Description", "Strings", DIALOG);
      await choose(app, "Currency", "GBP", DIALOG);
      await type(app, "Amount (Net)", "40", DIALOG);
      await type(app, "VAT", "8", DIALOG);
      await choose(app, "Payment Method", "cash", DIALOG);
      const photo = path.join(app.dirs.root, "receipt.png");
      writeFileSync(photo, PIXEL);
      const [input] = await app.session.findElements(
        By.css(`${DIALOG} [data-testid=manual-receipt-input]`),
      );
      assert.ok(input, "the receipt's file field");
      await input.sendKeys(photo);
      await ui.see("View Receipt", `${DIALOG} *`);
      await press(app, "Save Expense", DIALOG);
      const expense = await stored(
        app,
        "expenses",
        `tour_id=eq.${tourId}`,
        (r) => r.vendor === "Thomann",
        "the expense",
      );
      assert.deepEqual(
        [Number(expense.amount), expense.currency, expense.description],
        [48, "GBP", "Strings"],
      );
      assert.ok(expense.receipt_url, "the receipt is kept with the expense");
      await ui.see("£48.00", "[data-testid=expense-row] *");

      // The stored receipt opens full size over the window, drawn from the backend.
      await clickFound(
        app,
        By.xpath(
          "//*[@data-testid='expense-row'][contains(., 'Thomann')]//button[normalize-space()='View']",
        ),
        "the expense's receipt",
      );
      const drawn = await waitFor(async () => {
        const r = await app.page(
          `const img = document.querySelector("[aria-label='Receipt viewer'] img[alt=Receipt]");
           return img ? { src: img.src, width: img.complete ? img.naturalWidth : -1 } : null;`,
        );
        return r.value?.width === 1 && r.value;
      }, LOAD_MS);
      assert.ok(
        drawn,
        `the receipt drawn in the viewer: ${JSON.stringify(
          (
            await app.page(
              `const img = document.querySelector("[aria-label='Receipt viewer'] img");
               return img && { src: img.src, complete: img.complete, width: img.naturalWidth };`,
            )
          ).value,
        )}; the window shows ${await app.shows()}`,
      );
      await clickOn(
        app,
        "[aria-label='Receipt viewer'] button[aria-label=Close]",
        "",
      );

      // Edited, the same record changes.
      await clickFound(
        app,
        By.xpath(
          "//*[@data-testid='expense-row'][contains(., 'Thomann')]//button[@title='Edit']",
        ),
        "the expense's Edit button",
      );
      await type(app, "Description", "Strings and picks", DIALOG);
      await press(app, "Save Expense", DIALOG);
      await stored(
        app,
        "expenses",
        `id=eq.${expense.id}`,
        (r) => r.id === expense.id && r.description === "Strings and picks",
        "the edited expense",
      );

      // The show's day: schedule, travel, venue details and a note.
      await openFromHome(app, ui, {
        artist: band,
        tour: tourName,
        module: "Quelvar",
      });
      await waitFor(
        async () =>
          (await app.session.findElements(By.css("[data-testid=dates-rail]")))
            .length > 0,
        LOAD_MS,
      );
      const section = async (tab, label) => {
        const tabs = await app.session.findElements(
          By.xpath(`//*[@role='tab'][normalize-space()='${tab}']`),
        );
        if (tabs.length) await clickOn(app, "[role=tab]", tab, { exact: true });
        return `section[aria-label='${label}']`;
      };

      const schedule = await section("Schedule", "Schedule");
      await press(app, "Add", schedule);
      const item = "form[aria-label='Add schedule item']";
      await type(app, "Title", "Load in", item);
      await choose(app, "Start Time", "14:00", item);
      await press(app, "Add Item", item);
      await ui.see("Load in", "[data-testid=schedule-row] *");
      await stored(
        app,
        "quelvar_schedule_items",
        `venue_id=eq.${show.id}`,
        (r) => r.title === "Load in" && r.start_time === "14:00",
        "the schedule item",
      );

      const travel = await section("Hotels & Travel", "Travel Info");
      await press(app, "Add Travel Info", travel);
      const leg = "form[aria-label='Travel Info']";
      await press(app, "Train", leg);
      await type(app, "Origin name", "Leeds", leg);
      await type(app, "Destination name", "London Kings Cross", leg);
      await choose(app, "Departure time", "09:30", leg);
      await press(app, "Add", leg);
      await stored(
        app,
        "quelvar_travel_info",
        `venue_id=eq.${show.id}`,
        (r) =>
          r.travel_type === "train" &&
          r.destination_name === "London Kings Cross",
        "the travel leg",
      );

      const venue = await section("Venue", "Venue Details");
      await press(app, "Add", venue);
      const details = "form[aria-label='Venue Detail']";
      await type(app, "Address", "Chalk Farm Rd, London NW1 8EH", details);
      await type(app, "Parking Info", "Two bays at the stage door", details);
      await press(app, "Add", details);
      await ui.see("Parking: Two bays at the stage door", `${venue} *`);
      await stored(
        app,
        "quelvar_venue_details",
        `venue_id=eq.${show.id}`,
        (r) => r.parking_info === "Two bays at the stage door",
        "the venue's details",
      );

      const notes = await section("Notes & Files", "Notes");
      await press(app, "Add Note", notes);
      const note = "form[aria-label='Note']";
      await typeRich(app, note, "Towels and fruit in the green room");
      await press(app, "Add Note", note);
      await ui.see("Towels and fruit in the green room", `${notes} *`);
      await stored(
        app,
        "quelvar_notes",
        `venue_id=eq.${show.id}`,
        (r) => String(r.content).includes("Towels and fruit"),
        "the note",
      );
    });
  });
});
