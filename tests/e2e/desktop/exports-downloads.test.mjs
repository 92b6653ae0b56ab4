// Single files saved by the real program, each reached by clicks from Home: the rider's stage
// plot drawn as an image ("Export PNG"), a file the venue sent with its advance answers saved
// from the attachment viewer, a receipt saved from the road's receipt viewer and from the shared
// gallery, and an administrator's backup of a tour's budget data. Each goes through the
// program's native save dialog, its notice is checked in the page, and the file is compared with
// what it was made from: the plot with the page's own drawing, the attachment and the receipts
// with the stored files, the backup with the tour's records on the backend.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { readFileSync } from "node:fs";
import {
  backend,
  BACKEND,
  insertRows,
  rows,
  serviceKey,
} from "../browser/backend-session.mjs";
import { startDriver } from "./harness.mjs";
import { openTab } from "./budget-app.mjs";
import { choose, clickCard, headerMenu } from "./main-paths.mjs";
import {
  clickOn,
  nativeDialog,
  openFromHome,
  ownerWorld,
  press,
  signedIn,
  skipMainPath,
} from "./main-path-steps.mjs";
import {
  exported,
  pngSize,
  saveAnswers,
  savedNotice,
  showing,
  uploadAs,
} from "./export-steps.mjs";

const skip = skipMainPath("the desktop single downloads");
const DIALOG = "[role=dialog]";
// A 2×1 PNG (a red and a blue pixel): the receipt photo kept in storage.
const PHOTO = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAIAAAB7QOjdAAAADUlEQVR4nGP4zwAE/wEHAAH/4iOeWQAAAABJRU5ErkJggg==",
  "base64",
);
// What the venue sent: a document the viewer cannot show, only save.
const RULES = Buffer.from("House rules: no confetti, curfew 23:00.\n");

describe("single files saved by the desktop program", { skip }, () => {
  let driver, world;

  before(async () => {
    driver = await startDriver();
    world = await ownerWorld("FileOut", {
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
    const { user, band, artistId, tourId, stamp } = world;
    const [show] = world.dates;
    // The recovery tools are the application administrators'.
    const role = await backend(`/rest/v1/profiles?id=eq.${user.id}`, {
      method: "PATCH",
      key: serviceKey(),
      body: { role: "admin" },
    });
    assert.ok(role.status < 300, JSON.stringify(role.json));
    await insertRows("rider_packs", {
      artist_id: artistId,
      artist_name: band,
      title: `${band} Technical Rider`,
      type: "combined",
      is_artist_default: true,
    });
    const [request] = await insertRows("advance_requests", {
      tour_id: tourId,
      venue_id: show.id,
      venue_name: show.name,
      show_date: show.date,
      category: "general",
      recipient_email: `gen-${stamp}@venue.test`,
      status: "submitted",
      token: randomUUID(),
    });
    await insertRows("advance_responses", {
      advance_request_id: request.id,
      tour_id: tourId,
      venue_id: show.id,
      category: "general",
      submitted_at: new Date().toISOString(),
      response_data: JSON.stringify({ "Venue Contact Name": "Rita Venue" }),
    });
    const object = `advance-responses/${request.id}/rules.docx`;
    const put = await fetch(
      `${BACKEND}/storage/v1/object/attachments/${object}`,
      {
        method: "POST",
        headers: {
          apikey: serviceKey(),
          Authorization: `Bearer ${serviceKey()}`,
          "Content-Type": "application/octet-stream",
        },
        body: RULES,
      },
    );
    assert.ok(put.ok, `the venue's file stored: ${put.status}`);
    await insertRows("advance_messages", {
      advance_request_id: request.id,
      message: "Our house rules.",
      sender_email: "rita@venue.test",
      sender_type: "venue",
      attachments: [
        {
          filename: "rules.docx",
          url: `${BACKEND}/storage/v1/object/public/attachments/${object}`,
          size: RULES.length,
        },
      ],
    });
    const receipt = await uploadAs(
      user,
      `receipts/${stamp}-strings.png`,
      PHOTO,
      "image/png",
    );
    await insertRows("expenses", {
      tour_id: tourId,
      category: "production_expenses",
      description: "Guitar strings",
      vendor: "Andertons",
      amount: 36,
      currency: "GBP",
      expense_date: "2031-07-04",
      payment_method: "cash",
      receipt_url: receipt,
    });
    await insertRows("budget_items", {
      tour_id: tourId,
      category: "production_expenses",
      description: "Lights",
      total_cost: 8000,
    });
    await insertRows("income", {
      tour_id: tourId,
      description: "Hall fee",
      amount_gbp: 12000,
    });
    await insertRows("expenses", {
      tour_id: tourId,
      category: "production_expenses",
      description: "Gel",
      amount: 250,
    });
  });
  after(async () => {
    await driver?.stop();
    await world?.drop();
  });

  it("saves the stage plot, a venue's attachment, receipts and a budget backup, each compared with its source", async () => {
    const { user, band, tourName, tourId } = world;
    const answers = saveAnswers([
      "plot.png",
      "rules.docx",
      "viewed.png",
      "gallery.png",
      "backup.json",
    ]);
    await signedIn(
      driver,
      user,
      { dialogAnswers: answers },
      async (app, ui) => {
        // The rider's stage plot as an image: the page's own drawing, at the plot's size.
        await ui.open("/");
        await headerMenu(app, "Modules", "Riders");
        await ui.see("Select an artist to manage their technical rider");
        await clickCard(app, "self::a", band);
        await openTab(app, "Stage Plot");
        const plot = await exported(
          app,
          ui,
          "plot.png",
          savedNotice("plot.png"),
          () => press(app, "Export PNG"),
        );
        assert.equal(plot.proposed, "stage-plot.png");
        const drawn = await app.page(
          `const c = document.querySelector("[data-testid=stage-plot-canvas]");
           const blob = await new Promise((r) => c.toBlob(r));
           const url = await new Promise((r) => {
             const f = new FileReader();
             f.onload = () => r(f.result);
             f.readAsDataURL(blob);
           });
           return { width: c.width, height: c.height, png: url.split(",")[1] };`,
        );
        const saved = readFileSync(plot.file);
        const { width, height, png } = drawn.value;
        assert.deepEqual(pngSize(saved), { width, height });
        assert.ok(
          saved.equals(Buffer.from(png, "base64")),
          "the saved image is the plot the page draws",
        );

        // A file the venue sent, saved from the attachment viewer: the stored bytes.
        await openFromHome(app, ui, {
          artist: band,
          tour: tourName,
          module: "Advance",
        });
        await press(app, "Conversation", "[aria-label='General advance']");
        await clickOn(app, "[data-testid=venue-messages] button", "rules.docx");
        await showing(app, "Preview not available");
        const file = await exported(
          app,
          ui,
          "rules.docx",
          savedNotice("rules.docx"),
          () => press(app, "Download", DIALOG),
        );
        assert.equal(file.proposed, "rules.docx");
        assert.deepEqual(readFileSync(file.file), RULES);

        // The road: one receipt saved from its viewer, then from the shared gallery.
        await openFromHome(app, ui, {
          artist: band,
          tour: tourName,
          module: "On The Road",
        });
        await showing(app, "Andertons");
        await clickOn(app, "table button", "View", { exact: true });
        const viewer = "[aria-label='Receipt viewer']";
        const viewed = await exported(
          app,
          ui,
          "viewed.png",
          savedNotice("viewed.png"),
          () => press(app, "Download", viewer),
        );
        assert.equal(viewed.proposed, "Andertons_2031-07-04.png");
        assert.deepEqual(readFileSync(viewed.file), PHOTO);
        await press(app, "×", viewer);

        await press(app, "Gallery");
        await clickOn(app, "[data-testid=receipt-category]", "Production");
        await press(app, "Select All");
        const gallery = await exported(
          app,
          ui,
          "gallery.png",
          savedNotice("gallery.png"),
          () => press(app, "Download Selected (1)"),
        );
        assert.equal(gallery.proposed, "Guitar_strings_2031-07-04.png");
        assert.deepEqual(readFileSync(gallery.file), PHOTO);

        // The tour's budget data backed up by an administrator: the records as stored.
        await ui.open("/");
        await headerMenu(app, "Modules", "Budget Data Recovery");
        await ui.see("Backup and repair budget data for tours");
        await choose(app, "Select Tour", `${tourName} - ${band}`);
        const backup = await exported(
          app,
          ui,
          "backup.json",
          savedNotice("backup.json"),
          () => press(app, "Download Backup"),
        );
        assert.ok(
          backup.proposed.startsWith(`budget-backup-${tourId}-`),
          backup.proposed,
        );
        await nativeDialog(app, "message", (m) =>
          m.startsWith("Backup created:"),
        );
        await ui.see("Backup Created");
        const data = JSON.parse(readFileSync(backup.file, "utf8"));
        const tour = `tour_id=eq.${tourId}`;
        assert.equal(data.tour_id, tourId);
        const byId = (list) =>
          [...list].sort((a, b) => a.id.localeCompare(b.id));
        for (const [key, table] of [
          ["budgetLineItems", "budget_items"],
          ["incomes", "income"],
          ["expenses", "expenses"],
          ["scenarios", "budgets"],
        ])
          assert.deepEqual(
            byId(data[key]),
            byId(await rows(table, tour)),
            `the backup's ${key}`,
          );
        assert.deepEqual(
          [
            data.counts.budgetLineItems,
            data.counts.incomes,
            data.counts.expenses,
          ],
          [1, 1, 2],
        );
      },
    );
  });
});
