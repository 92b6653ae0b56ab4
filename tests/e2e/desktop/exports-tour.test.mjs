// The tour-wide documents saved by the real program, each reached by clicks: Home's calendar as a
// workbook, and from the tour's "Quelvar" tile the day sheets of several days and today's sheet. Each goes through the
// program's native save dialog, is read back (the PDF's text, the workbook's cells) for the
// tour's own records, and each notice is checked in the page.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { startDriver } from "./harness.mjs";
import {
  clickOn,
  openFromHome,
  ownerWorld,
  press,
  signedIn,
  skipMainPath,
} from "./main-path-steps.mjs";
import {
  exported,
  holds,
  menuItem,
  pdfText,
  saveAnswers,
  savedNotice,
  showing,
  workbookRows,
} from "./export-steps.mjs";

const skip = skipMainPath("the desktop tour documents");
const DIALOG = "[role=dialog]";

/** Today in the program's (and this process's) time zone, as YYYY-MM-DD. */
function today() {
  const d = new Date();
  const pad = (n) => String(n).padStart(2, "0");
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

describe("tour documents saved by the desktop program", { skip }, () => {
  let driver, world;

  before(async () => {
    driver = await startDriver();
    const date = today();
    world = await ownerWorld("TourOut", {
      dates: [
        {
          date,
          name: "Roundhouse",
          venue_name: "Roundhouse",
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

  it("saves the calendar, the day sheets and today's sheet, each read back", async () => {
    const { user, band, tourName } = world;
    const answers = saveAnswers(["days.pdf", "today.pdf", "calendar.xlsx"]);
    await signedIn(
      driver,
      user,
      { dialogAnswers: answers },
      async (app, ui) => {
        // The day sheets of the chosen days, then today's sheet.
        await openFromHome(app, ui, {
          artist: band,
          tour: tourName,
          module: "Quelvar",
        });
        await showing(app, "Today View");
        const days = await exported(
          app,
          ui,
          "days.pdf",
          savedNotice("days.pdf"),
          async () => {
            await press(app, "Export");
            await menuItem(app, "Export Multiple Days as PDF");
            await press(app, "Export 1 Day as PDF", DIALOG);
          },
        );
        assert.match(days.proposed, /\.pdf$/);
        holds(pdfText(days.file), [band, "Roundhouse"], "the day sheets");
        await clickOn(app, "a, button", "Today View", { exact: true });
        await ui.see("TODAY");
        const sheet = await exported(
          app,
          ui,
          "today.pdf",
          savedNotice("today.pdf"),
          () => press(app, "Export PDF"),
        );
        assert.equal(sheet.proposed, `Today - Roundhouse - ${today()}.pdf`);
        holds(pdfText(sheet.file), ["Roundhouse"], "today's sheet");
        // Home's calendar as a workbook.
        await ui.open("/");
        await clickOn(app, "button, [role=tab]", "My Calendar", {
          exact: true,
        });
        await clickOn(
          app,
          "button[title='Export calendar as a spreadsheet']",
          "Export",
        );
        await ui.see("1 row will be exported.");
        const calendar = await exported(
          app,
          ui,
          "calendar.xlsx",
          savedNotice("calendar.xlsx"),
          () => press(app, "Export .xlsx", DIALOG),
        );
        assert.match(calendar.proposed, /^Calendar_.*\.xlsx$/);
        const { Calendar: rows } = await workbookRows(calendar.file);
        assert.deepEqual(rows[0], [
          "Day",
          "Date",
          "Artist",
          "Tour",
          "Venue",
          "City, Country",
        ]);
        holds(
          rows.flat().join("\n"),
          [band, tourName, "Roundhouse", "London"],
          "the calendar",
        );
      },
    );
  });
});
