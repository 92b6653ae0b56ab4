// Merchandise exports in the real program, reached from Home through the tour's "Merch" tile:
// the inventory (CSV, first cancelled in the save dialog, then saved, and PDF), the tour summary,
// the pricelist through its preview, the show's nightly sheet with its settlement (CSV and PDF)
// and a cash receipt printed again. Each goes through the program's native save dialog, is read
// back (PDFs with pdftotext, CSVs as text) for the tour's own items and figures, and its notice
// is checked in the page.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { insertRows } from "../browser/backend-session.mjs";
import {
  clickOn,
  openFromHome,
  ownerWorld,
  press,
  signedIn,
  skipMainPath,
} from "./main-path-steps.mjs";
import { startDriver } from "./harness.mjs";

import {
  closeWith,
  enabled,
  exported,
  holds,
  menuItem,
  noSaveNotice,
  pdfText,
  saveAnswers,
  saveAsked,
  ownNoticeOnly,
  savedNotice,
} from "./export-steps.mjs";

const skip = skipMainPath("the desktop merchandise exports");
const DIALOG = "[role=dialog]";

describe("merchandise exports saved by the desktop program", { skip }, () => {
  let driver, world;

  before(async () => {
    driver = await startDriver();
    world = await ownerWorld("MerchOut", {
      artist: { merch_module_enabled: true },
      dates: [
        {
          date: "2031-05-02",
          name: "Amsterdam",
          venue_name: "Paradiso",
          day_type: "show_day",
        },
      ],
    });
    const { tourId, artistId } = world;
    const [show] = world.dates;
    const [tee, cap] = await insertRows("merch_items", [
      {
        tour_id: tourId,
        artist_id: artistId,
        name: "Desk Tee",
        variants: ["S", "M"],
        sort_order: 0,
      },
      {
        tour_id: tourId,
        artist_id: artistId,
        name: "Desk Cap",
        variants: [],
        sort_order: 1,
      },
    ]);
    await insertRows("merch_prices", [
      { item_id: tee.id, variant: "", currency: "GBP", amount: 25 },
      { item_id: cap.id, variant: "", currency: "GBP", amount: 12 },
    ]);
    await insertRows("merch_stock", [
      {
        tour_id: tourId,
        item_id: tee.id,
        variant: "S",
        starting_quantity: 10,
        quantity_on_hand: 10,
      },
      {
        tour_id: tourId,
        item_id: tee.id,
        variant: "M",
        starting_quantity: 10,
        quantity_on_hand: 7,
      },
      {
        tour_id: tourId,
        item_id: cap.id,
        variant: "",
        starting_quantity: 6,
        quantity_on_hand: 6,
      },
    ]);
    await insertRows("merch_sales", {
      tour_id: tourId,
      tour_date_id: show.id,
      item_id: tee.id,
      variant: "M",
      quantity: 3,
      unit_price: 25,
      currency: "GBP",
      payment_method: "card",
      source: "manual",
      sold_at: "2031-05-02T21:00:00.000Z",
    });
    await insertRows("merch_cash_receipts", {
      tour_date_id: show.id,
      receipt_type: "customer_sale",
      recipient_name: "Jo Fan",
      amount: 30,
      currency: "GBP",
      description: "Two caps and change",
      issued_at: "2031-05-02T22:15:00.000Z",
    });
  });
  after(async () => {
    await driver?.stop();
    await world?.drop();
  });

  it("saves the inventory, tour summary, pricelist, nightly sheet and a receipt, each read back", async () => {
    const { user, band, tourName } = world;
    const tour = tourName.replace(/ /g, "_");
    const answers = saveAnswers([
      null, // the inventory's CSV, cancelled
      "inventory.csv",
      "inventory.pdf",
      "summary.pdf",
      "pricelist.pdf",
      "night.csv",
      "night.pdf",
      "receipt.pdf",
    ]);
    await signedIn(
      driver,
      user,
      { dialogAnswers: answers },
      async (app, ui) => {
        await openFromHome(app, ui, {
          artist: band,
          tour: tourName,
          module: "Merch",
        });
        await ui.see("Desk Cap");

        // The inventory: cancelled in the save dialog, the page says nothing was exported; then
        // saved as CSV and as PDF, each with the page's count of rows.
        await press(app, "Actions");
        await menuItem(app, "Inventory (CSV / PDF)");
        await ui.see("Export inventory");
        await saveAsked(app, () => press(app, "CSV", DIALOG));
        await enabled(app, "CSV", DIALOG);
        await noSaveNotice(app, ["rows to CSV"]);
        const csv = await exported(
          app,
          ui,
          "inventory.csv",
          "Exported 3 rows to CSV",
          () => press(app, "CSV", DIALOG),
        );
        assert.equal(
          csv.proposed,
          `${tourName.toLowerCase().replace(/ /g, "-")}-inventory-gbp.csv`,
        );
        const lines = readFileSync(csv.file, "utf8")
          .replace(/^\uFEFF/, "")
          .split("\r\n");
        holds(
          lines,
          [
            "Item Name,Variant,Current Stock,Starting Stock,Price (£ GBP)",
            "Desk Tee,S,10,10,25.00",
            "Desk Tee,M,7,10,25.00",
            "Desk Cap,,6,6,12.00",
          ],
          "the inventory CSV",
        );
        const inventory = await exported(
          app,
          ui,
          "inventory.pdf",
          "Exported 3 rows to PDF",
          () => press(app, "PDF", DIALOG),
        );
        holds(
          pdfText(inventory.file),
          [
            "Merch Inventory",
            "Prices in £ GBP",
            "Desk Tee",
            "Desk Cap",
            "12.00",
          ],
          "the inventory PDF",
        );
        await closeWith(app, "Close", "Export inventory");

        // The tour's summary of units per show with its settlement.
        const summary = await exported(
          app,
          ui,
          "summary.pdf",
          savedNotice("summary.pdf"),
          async () => {
            await press(app, "Actions");
            await menuItem(app, "Tour summary");
          },
        );
        assert.equal(summary.proposed, `merch-tour-summary-${tour}.pdf`);
        holds(
          pdfText(summary.file),
          [
            "Merch tour summary",
            "Paradiso",
            "Shows: 1",
            "Items sold: 3",
            "75.00",
          ],
          "the tour summary",
        );

        // The pricelist, downloaded from its preview.
        await press(app, "Actions");
        await menuItem(app, "Pricelist");
        await ui.see("Items (2 / 2)");
        await press(app, "Preview", DIALOG);
        await ui.see("Preview pricelist");
        const pricelist = await exported(
          app,
          ui,
          "pricelist.pdf",
          "Downloaded",
          () => press(app, "Download", DIALOG),
        );
        await ownNoticeOnly(app, "pricelist.pdf");
        assert.match(pricelist.proposed, /-pricelist-GBP\.pdf$/);
        holds(
          pdfText(pricelist.file),
          ["Desk Tee", "Desk Cap", "25", "12"],
          "the pricelist",
        );

        await closeWith(app, "Cancel", "Export pricelist");

        // The show's night: the nightly sheet with the night's settlement, as CSV and as PDF.
        await clickOn(app, "[data-testid=merch-show-link]", "Paradiso");
        await ui.see("Tonight's net settlement");
        const nightCsv = await exported(
          app,
          ui,
          "night.csv",
          savedNotice("night.csv"),
          async () => {
            await press(app, "Export");
            await menuItem(app, "CSV / Spreadsheet");
          },
        );
        assert.equal(
          nightCsv.proposed,
          `merch-${tour}-2031-05-02-Paradiso.csv`,
        );
        holds(
          readFileSync(nightCsv.file, "utf8").split(/\r?\n/),
          [
            "Merch nightly sales sheet",
            "Venue,Paradiso",
            "Desk Tee,M,£ 25.00,3,,£ 75.00,£ 0.00,10,7",
            "GBP,£ 75.00,£ 0.00,£ 0.00,£ 75.00",
            "Items sold,3",
          ],
          "the nightly CSV",
        );
        const nightPdf = await exported(
          app,
          ui,
          "night.pdf",
          savedNotice("night.pdf"),
          async () => {
            await press(app, "Export");
            await menuItem(app, "PDF");
          },
        );
        holds(
          pdfText(nightPdf.file),
          [
            "Merch nightly sales sheet",
            "Paradiso",
            "Items sold: 3",
            "Net settlement",
            "75.00",
          ],
          "the nightly PDF",
        );

        // A cash receipt of the night, printed again.
        const receipt = await exported(
          app,
          ui,
          "receipt.pdf",
          savedNotice("receipt.pdf"),
          () => clickOn(app, "[aria-label='Re-download receipt']", "PDF"),
        );
        holds(
          pdfText(receipt.file),
          ["Jo Fan", "30.00", "Two caps and change"],
          "the receipt",
        );
      },
    );
  });
});
