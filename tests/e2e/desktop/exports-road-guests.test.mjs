// The road's reports and the show's guest list, saved by the real program: from Home through the
// tour's "On The Road" tile, the financial CSV, the expense report PDF and the receipts' archive;
// through the "Quelvar" tile, the day's guest list as a PDF. Each goes through the program's
// native save dialog and is read back (the PDF's text, the CSV's lines, the archive's entries)
// for the tour's own records, and each notice is checked in the page.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import JSZip from "jszip";
import { insertRows } from "../browser/backend-session.mjs";
import { startDriver } from "./harness.mjs";
import {
  clickOn,
  openFromHome,
  ownerWorld,
  PIXEL,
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
  showing,
  savedNotice,
  uploadAs,
} from "./export-steps.mjs";

const skip = skipMainPath("the desktop road and guest-list exports");
describe(
  "road reports and the guest list saved by the desktop program",
  { skip },
  () => {
    let driver, world;

    before(async () => {
      driver = await startDriver();
      world = await ownerWorld("RoadOut", {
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
      const { tourId, user, stamp } = world;
      const [show] = world.dates;
      const receipt = await uploadAs(
        user,
        `receipts/${stamp}-strings.png`,
        PIXEL,
        "image/png",
      );
      await insertRows("cash_entries", {
        tour_id: tourId,
        date: "2031-07-01",
        amount: 200,
        currency: "GBP",
        description: "Float from the office",
      });
      await insertRows("expenses", [
        {
          tour_id: tourId,
          category: "production",
          description: "Guitar strings",
          vendor: "Andertons",
          amount: 36,
          currency: "GBP",
          expense_date: "2031-07-04",
          payment_method: "cash",
          receipt_url: receipt,
        },
        {
          tour_id: tourId,
          category: "misc_expenses",
          description: "Taxi to venue",
          amount: 27,
          currency: "GBP",
          expense_date: "2031-07-05",
          payment_method: "card",
        },
      ]);
      await insertRows("guest_list_entries", {
        tour_id: tourId,
        venue_id: show.id,
        tour_date_id: show.id,
        guest_name: "Gina Guest",
        plus_ones: 2,
        pass_type: "Guest List",
        status: "confirmed",
        requested_by: user.email,
      });
    });
    after(async () => {
      await driver?.stop();
      await world?.drop();
    });

    it("saves the financial CSV, the expense report, the receipts and the guest list, each read back", async () => {
      const { user, band, tourName } = world;
      const answers = saveAnswers([
        "finance.csv",
        "report.pdf",
        "receipts.zip",
        "guests.pdf",
      ]);
      await signedIn(
        driver,
        user,
        { dialogAnswers: answers },
        async (app, ui) => {
          await openFromHome(app, ui, {
            artist: band,
            tour: tourName,
            module: "On The Road",
          });
          await showing(app, "Andertons");

          // The financial CSV: the cash taken in and every expense, one line each.
          const csv = await exported(
            app,
            ui,
            "finance.csv",
            "CSV downloaded — 3 rows. Receipt links valid 21 days.",
            () => press(app, "CSV"),
          );
          assert.equal(csv.proposed, `financial_report_${tourName}.csv`);
          await ui.see(savedNotice("finance.csv"));
          const lines = readFileSync(csv.file, "utf8").split("\n");
          assert.equal(
            lines[0],
            "Type,Date,Category,Description,Amount,Currency,Payment Method,Receipt URL",
          );
          holds(
            lines.map((l) => l.split(",").slice(0, 7).join(",")),
            [
              'Expense,2031-07-05,misc_expenses,"Taxi to venue",-27,GBP,card',
              'Expense,2031-07-04,production,"Guitar strings",-36,GBP,cash',
            ],
            "the financial CSV",
          );
          const strings = lines.find((l) => l.includes('"Guitar strings"'));
          assert.match(
            strings.split(",").at(-1),
            /\/storage\/v1\/object\/sign\/uploads\/.*token=/,
          );

          // The expense report.
          const report = await exported(
            app,
            ui,
            "report.pdf",
            savedNotice("report.pdf"),
            () => press(app, "Export Report"),
          );
          assert.equal(report.proposed, `${tourName} - Expense Report.pdf`);
          holds(
            pdfText(report.file),
            [
              tourName,
              `Artist: ${band}`,
              "Cash Log (Income)",
              "Float from the office",
              "Expense Log",
              "Guitar strings",
              "£36.00",
              "Taxi to venue",
              "£27.00",
            ],
            "the expense report",
          );

          // The receipts, one archive holding the stored photo.
          const zip = await exported(
            app,
            ui,
            "receipts.zip",
            savedNotice("receipts.zip"),
            () => press(app, "Download All"),
          );
          assert.equal(zip.proposed, `receipts_${tourName}.zip`);
          const archive = await JSZip.loadAsync(readFileSync(zip.file));
          const names = Object.keys(archive.files);
          assert.equal(names.length, 1, names.join());
          assert.deepEqual(
            await archive.file(names[0]).async("nodebuffer"),
            PIXEL,
          );

          // The show's guest list as a PDF.
          await openFromHome(app, ui, {
            artist: band,
            tour: tourName,
            module: "Quelvar",
          });
          await clickOn(app, "[role=tab]", "Contacts & Guests", {
            exact: true,
          });
          const guests = "section[aria-label='Guest List']";
          await showing(app, "Guest List (1/10)");
          const pdf = await exported(
            app,
            ui,
            "guests.pdf",
            "Guest list downloaded",
            async () => {
              await press(app, "Download", guests);
              await menuItem(app, "Download PDF");
            },
          );
          await ui.see(savedNotice("guests.pdf"));
          holds(
            pdfText(pdf.file),
            ["Gina Guest", tourName, "Roundhouse"],
            "the guest list",
          );
        },
      );
    });
  },
);
