// Merchandise in the real program against the real backend, reached from Home through the
// tour's "Merch" tile: an item with two sizes, a price and starting stock; a restock counted in;
// and on the show's page a sale typed in by hand and a comp given away, each taking its units
// off the stock. Each write is seen in the local store and on the backend, and each notice with
// its words.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { startDriver, waitFor } from "./harness.mjs";
import { LOAD_MS } from "./budget-app.mjs";
import {
  choose,
  clickOn,
  field,
  onBackend,
  openFromHome,
  ownerWorld,
  press,
  signedIn,
  skipMainPath,
  stored,
  type,
} from "./main-path-steps.mjs";

const skip = skipMainPath("the desktop merchandise main path");
const DIALOG = "[role=dialog]";

describe("merchandise in the desktop program", { skip }, () => {
  let driver, world;

  before(async () => {
    driver = await startDriver();
    world = await ownerWorld("Merch", {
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
  });
  after(async () => {
    await driver?.stop();
    await world?.drop();
  });

  it("adds an item, counts in a restock, and records a sale and a comp at the show", async () => {
    const { user, band, tourName, tourId } = world;
    const [show] = world.dates;
    await signedIn(driver, user, {}, async (app, ui) => {
      await openFromHome(app, ui, {
        artist: band,
        tour: tourName,
        module: "Merch",
      });

      // An item in two sizes, priced in pounds, with its starting stock.
      await press(app, "Add item");
      await type(app, "Item name", "Tour Tee", DIALOG);
      await type(app, "Variants", "S,M,", DIALOG);
      await type(app, "Price", "25", DIALOG);
      await type(app, "Starting stock S", "10", DIALOG);
      await type(app, "Starting stock M", "10", DIALOG);
      await press(app, "Add item", DIALOG);
      await ui.see("Item added");
      const item = await stored(
        app,
        "merch_items",
        `tour_id=eq.${tourId}`,
        (r) => r.name === "Tour Tee",
        "the item",
      );
      const stockOf = (variant, onHand) =>
        stored(
          app,
          "merch_stock",
          `item_id=eq.${item.id}`,
          (r) => r.variant === variant && r.quantity_on_hand === onHand,
          `${onHand} of ${variant} on hand`,
        );
      await stockOf("M", 10);
      await stored(
        app,
        "merch_prices",
        `item_id=eq.${item.id}`,
        (r) => r.currency === "GBP" && Number(r.amount) === 25,
        "the item's price",
      );

      // A restock of five mediums counted in.
      await press(app, "Adjust stock");
      await press(app, "Restock", DIALOG);
      await type(app, "Quantity M", "5", DIALOG);
      await press(app, "Save adjustment", DIALOG);
      await ui.see("Stock updated");
      await stockOf("M", 15);

      // The show's page: a sale by hand at the item's price, then a comp.
      await clickOn(app, "[data-testid=merch-show-link]", "Paradiso");
      await ui.see("Tonight's net settlement");
      await press(app, "Add sale");
      await choose(app, "Item", item.id, DIALOG);
      await choose(app, "Variant", "M", DIALOG);
      await type(app, "Quantity", "2", DIALOG);
      const price = await field(app, "Unit price", DIALOG);
      assert.ok(
        await waitFor(
          async () => (await price.getAttribute("value")) === "25",
          LOAD_MS,
        ),
        "the unit price is taken from the item's price in pounds",
      );
      await press(app, "Add sale", DIALOG);
      await ui.see("Sale added");
      const sale = await stored(
        app,
        "merch_sales",
        `tour_date_id=eq.${show.id}`,
        (r) => r.item_id === item.id,
        "the sale",
      );
      assert.deepEqual(
        [sale.variant, sale.quantity, Number(sale.unit_price), sale.currency],
        ["M", 2, 25, "GBP"],
      );
      await stockOf("M", 13);

      await press(app, "+ Add comp");
      await choose(app, "Item", item.id, DIALOG);
      await choose(app, "Variant", "S", DIALOG);
      await type(app, "Quantity", "1", DIALOG);
      await type(app, "Recipient / reason (optional)", "Support band", DIALOG);
      await press(app, "Log comp", DIALOG);
      await ui.see("Comp logged");
      await onBackend(
        "merch_stock_movements",
        `tour_date_id=eq.${show.id}&reason=eq.comp`,
        (r) => r.delta === -1 && r.notes === "Support band",
        "the comp",
      );
      await stockOf("S", 9);
    });
  });
});
