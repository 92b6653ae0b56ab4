// The rough user's edits (rules in rough-user.mjs): refused where the page reports a failure, and
// unanswered on the advance form, the hotel and the venue details; Enter pressed twice in a form
// saves once. Then the sequences and the page's own obstacles found by hand: merchandise stock
// after a lowered start and a deleted sale, an empty toast area over the page, and the to-do
// panel's template choice with a long tour name.
import assert from "node:assert/strict";
import {
  roughUser,
  WAIT,
  eventually,
  insert,
  rows,
  within,
} from "./rough-user.mjs";
import { backend, serviceKey } from "./backend-session.mjs";
import { taskTemplateChoice } from "./tour-fixture.mjs";

roughUser("the rough user: every edit once, failures said in words", {
  kinds: ["edit"],
  more: (t, { it }) => {
    const { page, site, POLL } = t;
    const drain = t.drain;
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
  writes: (t) => {
    const { page, site } = t;
    const openAdvance = async () => {
      await page.goto(`${site.url}/advance?tourId=${t.tourId}`);
      await page.getByRole("button", { name: "New thread" }).waitFor(WAIT);
    };
    let renamed = 0;
    let newName = "";
    return {
      edit: [
        {
          name: "/artist-management › page › Rename",
          open: async () => {
            const artist = await t.ownArtist(
              `Rough Named ${t.stamp}-${++renamed}`,
            );
            newName = `Rough Renamed ${t.stamp}-${renamed}`;
            const tile = await t.artistTile(artist.name);
            await tile
              .getByRole("button", { name: "Rename", exact: true })
              .click();
            await page
              .getByRole("dialog")
              .getByLabel("Artist name")
              .fill(newName);
          },
          press: () =>
            page.getByRole("dialog").getByRole("button", { name: "Update" }),
          records: t.count(
            "artists",
            () => `name=eq.${encodeURIComponent(newName)}`,
          ),
        },
        {
          name: "/advance › Edit Advance Form Templates › Save Template",
          open: async () => {
            // Each run saves the same form anew: what an earlier run saved is gone.
            await backend(
              `/rest/v1/advance_form_templates?tour_id=eq.${t.tourId}&name=eq.production`,
              { method: "DELETE", key: serviceKey() },
            );
            await openAdvance();
            await page.getByRole("button", { name: "Edit Forms" }).click();
            const title = page.getByRole("dialog").getByLabel("Form Title");
            const before = await title.inputValue();
            await page
              .getByRole("dialog")
              .getByRole("tab", { name: "Production" })
              .click();
            // The tab's own form replaces the fields after the click renders: typing before
            // then would land in the form being replaced.
            await eventually(
              () => title.inputValue(),
              (value) => value !== before,
              "the Production form shown",
              { timeoutMs: 20_000, intervalMs: 100 },
            );
          },
          fill: () =>
            page.getByRole("dialog").getByLabel("Form Title").fill("Hot Food"),
          kept: [
            () => page.getByRole("dialog").getByLabel("Form Title"),
            "Hot Food",
          ],
          press: () =>
            page
              .getByRole("dialog")
              .getByRole("button", { name: "Save Template" }),
          failure: "Could not save template",
          unanswered: true,
          records: t.count(
            "advance_form_templates",
            () =>
              `tour_id=eq.${t.tourId}&name=eq.production&title=eq.Hot%20Food`,
          ),
          fail: (answer) =>
            answer(/\/rest\/v1\/advance_form_templates(\?|$)/, [
              "POST",
              "PATCH",
            ]),
        },
        {
          name: "/quelvar-tour › Accommodation › Add",
          form: true,
          unanswered: true,
          open: async () => {
            await page.goto(
              `${site.url}/quelvar-tour?id=${t.tourId}&date=${t.shows[0].date}`,
            );
            await page
              .getByRole("tab", { name: "Hotels & Travel" })
              .click(WAIT);
            await page
              .getByRole("region", { name: "Hotels", exact: true })
              .getByRole("button", { name: "Add", exact: true })
              .click(WAIT);
          },
          fill: () =>
            page
              .getByRole("form", { name: "Accommodation" })
              .getByLabel("Property Name")
              .fill("Rough Inn"),
          kept: [
            () =>
              page
                .getByRole("form", { name: "Accommodation" })
                .getByLabel("Property Name"),
            "Rough Inn",
          ],
          press: () =>
            page
              .getByRole("form", { name: "Accommodation" })
              .getByRole("button", { name: "Add", exact: true }),
          failure: "Could not save the hotel",
          records: t.count(
            "accommodations",
            () => `tour_id=eq.${t.tourId}&property_name=eq.Rough%20Inn`,
          ),
          // Neither the backend nor the device can take it.
          fail: t.withFullDevice((answer) =>
            answer(/\/rest\/v1\/accommodations(\?|$)/, ["POST", "PATCH"]),
          ),
        },
        {
          name: "/quelvar-tour › Venue Detail › Add",
          form: true,
          unanswered: true,
          open: async () => {
            await page.goto(
              `${site.url}/quelvar-tour?id=${t.tourId}&date=${t.shows[1].date}`,
            );
            await page
              .getByRole("tab", { name: "Venue", exact: true })
              .click(WAIT);
            const section = page.getByRole("region", {
              name: "Venue Details",
              exact: true,
            });
            await section
              .getByRole("button", { name: "Add", exact: true })
              .click(WAIT);
          },
          fill: () =>
            page
              .getByRole("form", { name: "Venue Detail" })
              .getByLabel("Address")
              .fill("1 Rough Street, Leeds"),
          kept: [
            () =>
              page
                .getByRole("form", { name: "Venue Detail" })
                .getByLabel("Address"),
            "1 Rough Street, Leeds",
          ],
          press: () =>
            page
              .getByRole("form", { name: "Venue Detail" })
              .getByRole("button", { name: "Add", exact: true }),
          failure: "Could not save the venue details",
          records: t.count(
            "quelvar_venue_details",
            () =>
              `tour_id=eq.${t.tourId}&address=eq.${encodeURIComponent("1 Rough Street, Leeds")}`,
          ),
          fail: t.withFullDevice((answer) =>
            answer(/\/rest\/v1\/quelvar_venue_details(\?|$)/, [
              "POST",
              "PATCH",
            ]),
          ),
        },
      ],
    };
  },
});
