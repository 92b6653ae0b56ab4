// The rider's tabs in the real program against the real backend, reached by clicking from Home
// through the header's "Modules": a touring party row added and edited (cells save as the cursor
// leaves them), a backline item added and edited in its dialog, a channel added and its cells
// typed, and a stage plot image chosen from the disk, uploaded to the private bucket, drawn back
// from it and saved. Every record is checked in the local store and on the backend.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import path from "node:path";
import { startDriver, waitFor, webdriver } from "./harness.mjs";
import { LOAD_MS, openTab } from "./budget-app.mjs";
import {
  accountWith,
  clickCard,
  clickIn,
  headerMenu,
  skipWithoutService,
} from "./main-paths.mjs";
import {
  choose,
  field,
  onBackend,
  press,
  settled,
  signedIn,
  stored,
  type,
} from "./main-path-steps.mjs";
import { BACKEND, serviceKey } from "../browser/backend-session.mjs";
import { tourFixture } from "../browser/tour-fixture.mjs";
import { RECEIPT_PNG } from "../road-fakes.mjs";

const { By, Key } = webdriver;
const skip = skipWithoutService("the desktop rider tabs test");
const DIALOG = "[role=dialog]";
const PANEL = "[role=tabpanel][data-state=active]";

describe("a rider's tabs in the desktop program", { skip }, () => {
  const stamp = `${Date.now()}-${process.pid}`;
  const user = {
    email: `desk-rider-${stamp}@example.test`,
    password: "Rider-Pass1",
  };
  const band = `Rider Band ${stamp}`;
  let driver, world;

  before(async () => {
    driver = await startDriver();
    await accountWith(user, { role: "admin", full_name: "Rory Rider" });
    world = await tourFixture({
      artist: { name: band, owner_email: user.email },
      members: [{ userId: user.id }],
    });
  });
  after(async () => {
    await driver?.stop();
    await world?.drop();
  });

  it("fills the party, backline and channel list, and uploads a stage plot image", async () => {
    await signedIn(driver, user, {}, async (app, ui) => {
      await ui.open("/");
      await headerMenu(app, "Modules", "Riders");
      // Home shows the same artist cards until the riders page has drawn.
      await ui.see("Select an artist to manage their technical rider");
      await clickCard(app, "self::a", band);
      await ui.click("Create Rider");
      const pack = await onBackend(
        "rider_packs",
        `artist_id=eq.${world.artistId}`,
        () => true,
        "the new rider",
      );
      const ofPack = `rider_pack_id=eq.${pack.id}`;
      /** Types into the field and leaves it, as the cells save when left. */
      const cell = async (name, value) => {
        await type(app, name, value, PANEL);
        await (await field(app, name, PANEL)).sendKeys(Key.TAB);
      };

      // Party: a row added, its cells typed, then its role changed.
      await openTab(app, "Party");
      await ui.see('No party members yet. Click "+ Add row" to start.');
      await ui.click("+ Add row");
      await cell("Full name", "Rita Road");
      await cell("e.g. FOH, TM, Guitar", "FOH");
      const member = await stored(
        app,
        "rider_party_members",
        ofPack,
        (m) => m.name === "Rita Road" && m.role === "FOH",
        "the party row",
      );
      await cell("e.g. FOH, TM, Guitar", "Tour Manager");
      await stored(
        app,
        "rider_party_members",
        `id=eq.${member.id}`,
        (m) => m.id === member.id && m.role === "Tour Manager",
        "the party row's new role",
      );

      // Backline: an item added in its dialog, then edited there.
      await openTab(app, "Backline");
      await ui.see("No backline items added yet");
      await ui.click("Add Item", PANEL);
      await ui.see("Add Backline Item", `${DIALOG} h2`);
      await settled(app);
      await type(app, "Item", "Shure SM58", DIALOG);
      // Typed over the 1 it starts with: the field may stand empty between keys.
      await type(app, "Quantity", "2", DIALOG);
      await choose(app, "Category", "vocals", DIALOG);
      await choose(app, "Provided By", "artist", DIALOG);
      await press(app, "Add Item", DIALOG);
      await ui.see("2x Shure SM58 artist", `${PANEL} span`);
      const item = await stored(
        app,
        "rider_backline",
        ofPack,
        (i) => i.item === "Shure SM58",
        "the backline item",
      );
      assert.deepEqual(
        [item.qty, item.category, item.provided_by],
        [2, "vocals", "artist"],
      );
      await clickIn(app, PANEL, "Shure SM58", "Edit item");
      await ui.see("Edit Backline Item", `${DIALOG} h2`);
      await settled(app);
      await type(app, "Item", "Shure SM57", DIALOG);
      await press(app, "Update Item", DIALOG);
      await ui.see("2x Shure SM57 artist", `${PANEL} span`);
      await stored(
        app,
        "rider_backline",
        `id=eq.${item.id}`,
        (i) => i.id === item.id && i.item === "Shure SM57" && i.qty === 2,
        "the edited backline item",
      );

      // Channel list: one channel added, its source and microphone typed into its cells.
      await openTab(app, "Channel List");
      await ui.see("No channels added yet");
      await ui.click("Add One");
      for (const value of ["Kick In", "Beta 91"]) {
        await clickIn(app, "[data-testid=channel-row]", "", "Click to edit");
        const input = await waitFor(
          async () =>
            (
              await app.session.findElements(
                By.css("[data-testid=channel-row] input:not([type=checkbox])"),
              )
            )[0],
          LOAD_MS,
        );
        assert.ok(input, "the channel's cell opens for typing");
        await input.sendKeys(value, Key.ENTER);
        await ui.see(value, "[data-testid=channel-row] button");
      }
      const channel = await stored(
        app,
        "rider_channels",
        ofPack,
        (c) => c.source_name === "Kick In" && c.mic_di === "Beta 91",
        "the channel",
      );
      assert.equal(channel.channel_number, 1);

      // Stage plot: an image chosen from the disk, drawn back from the private bucket, saved.
      await openTab(app, "Stage Plot");
      await openTab(app, "Upload Image");
      const image = path.join(app.dirs.root, "plot.png");
      writeFileSync(image, RECEIPT_PNG);
      const input = await waitFor(
        async () =>
          (
            await app.session.findElements(
              By.css(`${PANEL} ${PANEL} input[type=file]`),
            )
          )[0],
        LOAD_MS,
      );
      assert.ok(input, "the stage plot's file field");
      await input.sendKeys(image);
      const drawn = await waitFor(
        async () =>
          (
            await app.page(
              `const img = document.querySelector("img[alt='Stage plot']");
               return !!img && img.complete && img.naturalWidth === 16;`,
            )
          ).value,
        LOAD_MS,
      );
      assert.ok(drawn, `the uploaded plot drawn; ${await app.shows()}`);
      await press(app, "Save", PANEL);
      await ui.see("Stage plot saved");
      const plot = await stored(
        app,
        "rider_stage_plots",
        ofPack,
        (p) => /plot\.png$/.test(p.thumbnail_url ?? ""),
        "the stage plot with its image",
      );
      // The stored address names the private bucket's object, which holds the file chosen.
      const object = plot.thumbnail_url.split("/uploads/").pop();
      assert.match(object, new RegExp(`^artists/${world.artistId}/riders/`));
      const got = await fetch(
        `${BACKEND}/storage/v1/object/authenticated/uploads/${object}`,
        {
          headers: {
            apikey: serviceKey(),
            Authorization: `Bearer ${serviceKey()}`,
          },
        },
      );
      assert.equal(got.status, 200);
      assert.deepEqual(Buffer.from(await got.arrayBuffer()), RECEIPT_PNG);
    });
  });
});
