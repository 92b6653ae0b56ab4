// The rough user's sequences and the page's own obstacles, found by hand: merchandise stock after
// a lowered start and a deleted sale, a channel's cell whose save fails, an empty toast area over
// the page, and the to-do panel's template choice with a long tour name.
import assert from "node:assert/strict";
import {
  roughUser,
  WAIT,
  eventually,
  insert,
  rows,
  seedRider,
  within,
} from "./rough-user.mjs";
import { taskTemplateChoice } from "./tour-fixture.mjs";

roughUser("the rough user: sequences and the page in its own way", {
  kinds: [],
  writes: () => ({}),
  seed: async (t) => {
    const pack = await seedRider(t);
    await insert("rider_channels", {
      rider_pack_id: pack.id,
      channel_number: 1,
      source_name: "Kick In",
      mic_di: "",
      phantom: false,
    });
  },
  more: (t, { it }) => {
    const { page, site, POLL } = t;
    const drain = t.drain;
    it("a channel's cell that could not be saved says so and keeps what was typed; saved again, it is stored", async () => {
      await page.goto(
        `${site.url}/rider-detail?artist_id=${t.artistId}&artistName=${encodeURIComponent(t.world.artist.name)}`,
      );
      await page.getByRole("tab", { name: "Channel List" }).click(WAIT);
      const row = page.getByTestId("channel-row").first();
      await row.getByRole("button", { name: "Kick In" }).click(WAIT);
      const cell = row.getByRole("textbox");
      await cell.fill("Kick Out");
      await t.watchNotices();
      const stored = () =>
        rows(
          "rider_channels",
          `rider_pack_id=eq.${t.riderPack.id}&source_name=eq.Kick%20Out`,
        );
      // Neither the backend nor the device can take it.
      const failing = await t.withFullDevice((answer) =>
        answer(t.rest("rider_channels"), ["POST", "PATCH"]),
      )(t.refuse);
      try {
        await cell.press("Enter");
        await t.noticeShown("Could not save the channel");
        assert.equal(await cell.inputValue(), "Kick Out");
        assert.deepEqual(await stored(), []);
      } finally {
        await failing.heal();
      }
      // Saved again from the cell as it was left.
      await cell.press("Enter");
      await eventually(stored, (r) => r.length === 1, "the channel saved", {
        ...POLL,
        nudge: drain,
      });
      await row.getByRole("button", { name: "Kick Out" }).waitFor(WAIT);
    });
    it("the stock of an item is what its start and its log account for after a lowered start and a deleted sale", async () => {
      const [tee] = await insert("merch_items", {
        tour_id: t.tourId,
        artist_id: t.artistId,
        name: "Rough Tee",
        variants: [],
      });
      await insert("merch_prices", {
        item_id: tee.id,
        variant: "",
        currency: "GBP",
        amount: 20,
      });
      await insert("merch_stock", {
        tour_id: t.tourId,
        item_id: tee.id,
        variant: "",
        starting_quantity: 10,
        quantity_on_hand: 10,
      });
      const stock = async () => {
        const [s] = await rows("merch_stock", `item_id=eq.${tee.id}`);
        return [s.quantity_on_hand, s.starting_quantity];
      };
      // Sell 8.
      await page.goto(`${site.url}/merch-show?tourDateId=${t.shows[0].id}`);
      await page.getByText("Tonight's net settlement").waitFor(WAIT);
      await page.getByRole("button", { name: "Add sale" }).click();
      const dialog = page.getByRole("dialog");
      await dialog.getByLabel("Item").selectOption({ label: "Rough Tee" });
      await dialog.getByLabel("Quantity").fill("8");
      await dialog.getByRole("button", { name: "Add sale" }).click();
      await eventually(stock, (s) => s[0] === 2, "8 sold", {
        ...POLL,
        nudge: drain,
      });
      // Start lowered to 5 under the 8 sold: nothing is left.
      await page.goto(`${site.url}/merch-dashboard?tourId=${t.tourId}`);
      await page
        .getByTestId("merch-item")
        .filter({ hasText: "Rough Tee" })
        .click(WAIT);
      await dialog.getByLabel("Starting stock", { exact: true }).fill("5");
      await dialog.getByRole("button", { name: "Save changes" }).click();
      await eventually(
        stock,
        (s) => s[0] === 0 && s[1] === 5,
        "restarted at 5",
        {
          ...POLL,
          nudge: drain,
        },
      );
      // The sale was a mistake: deleted, the tee is back to its start.
      await page.goto(`${site.url}/merch-show?tourDateId=${t.shows[0].id}`);
      await page.getByRole("button", { name: "View 1 sale" }).click(WAIT);
      await page
        .getByTestId("sale-row")
        .getByRole("button", { name: "Delete sale (adds qty back to stock)" })
        .click();
      await page
        .getByRole("alertdialog")
        .getByRole("button", { name: "Delete" })
        .click();
      await eventually(
        () => rows("merch_sales", `tour_date_id=eq.${t.shows[0].id}`),
        (r) => r.length === 0,
        "the sale deleted",
        POLL,
      );
      assert.deepEqual(
        await eventually(stock, (s) => s[0] !== 0, "stock given back", POLL),
        [5, 5],
      );
      await page.goto(`${site.url}/merch-dashboard?tourId=${t.tourId}`);
      const shown = page
        .getByTestId("merch-item")
        .filter({ hasText: "Rough Tee" })
        .getByTestId("item-stock");
      await eventually(
        () => shown.innerText(),
        (t) => t.replace(/\s+/g, " ") === "5 of 5",
        "5 of 5 shown",
        POLL,
      );
    });

    it("an empty toast area takes no clicks: the on-the-road diagnostics open beneath it", async () => {
      await page.goto(`${site.url}/on-the-road`);
      const debug = page
        .locator("details")
        .filter({ hasText: "OnTheRoad Debug" });
      await debug.locator("summary").waitFor(WAIT);
      const box = await page.getByTestId("toast-viewport").boundingBox();
      assert.ok(box && box.height > 0, "the toast area is there, empty");
      await debug.locator("summary").click({ timeout: within(5_000) });
      assert.equal(await debug.evaluate((d) => d.open), true);
    });

    it("the to-do panel's template choice fits its panel with a long tour name, Apply in reach", async () => {
      const [template] = await insert("task_templates", {
        artist_id: t.artistId,
        name: "Show prep",
        is_active: true,
      });
      await insert("task_template_items", [
        { template_id: template.id, title: "Settle show", days_offset: 0 },
      ]);
      const { panel, choice } = await taskTemplateChoice(
        page,
        `${site.url}/tour-dashboard?id=${t.tourId}&stay=true`,
        "Show prep",
        { wait: WAIT, poll: POLL },
      );
      const apply = panel.getByRole("button", { name: "Apply" });
      const [p, s, a] = await Promise.all([
        panel.boundingBox(),
        choice.boundingBox(),
        apply.boundingBox(),
      ]);
      const viewport = page.viewportSize();
      assert.ok(
        s.x + s.width <= p.x + p.width + 0.5,
        `select ${s.width} px in a ${p.width} px panel`,
      );
      assert.ok(
        a.x + a.width <= Math.min(p.x + p.width, viewport.width) + 0.5,
        "Apply in the panel",
      );
      // Applied once however often it is pressed while it runs.
      await choice.selectOption({ label: "Show prep" });
      await apply.dblclick();
      const made = await eventually(
        t.count("tasks", () => `tour_id=eq.${t.tourId}&title=eq.Settle%20show`),
        (n) => n >= 2,
        "the template's tasks",
        { ...POLL, nudge: drain },
      );
      await page.waitForLoadState("networkidle");
      assert.equal(made, 2);
      assert.equal(
        await t.count(
          "tasks",
          () => `tour_id=eq.${t.tourId}&title=eq.Settle%20show`,
        )(),
        2,
      );
    });
  },
});
