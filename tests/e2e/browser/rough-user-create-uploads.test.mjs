// The rough user's creates on the road dashboard, the merchandise pages and the rider's stage plot
// (rules in rough-user.mjs): the manual expense and the cash entry typed in, and the creates that
// begin with a file (a dropped receipt, a stock sheet, a card summary, a stage plot image). Where
// the file itself is the press (the receipt, the plot image), a double one puts it twice, the
// second while the first is still on its way. Each is refused on the backend: the upload where the
// file is the press, else the create (the stock sheet's price, after its item is taken), with the
// device full too, as those writes go through the local store; the stock sheet's price is also
// left unanswered.
import {
  createsFromFiles,
  roughUser,
  WAIT,
  eventually,
  insert,
  manualExpenseRow,
  rows,
  seedMerchItem,
  seedRiderPack,
  tourFixture,
} from "./rough-user.mjs";
import { adminSql } from "./backend-session.mjs";
import { grantModules } from "./module-member.mjs";
import {
  RECEIPT_PNG,
  startFakeModel,
  startGatewayWithAi,
} from "../road-fakes.mjs";

/** Where a dropped receipt is stored, and a stage plot's image. */
const RECEIPT_UPLOAD = /\/storage\/v1\/object\/uploads\/receipts\//;
const PLOT_UPLOAD = /\/storage\/v1\/object\/uploads\/artists\//;

/** The stored objects of the uploads bucket whose path matches `like` (SQL LIKE). */
const storedObjects = (like) =>
  Number(
    adminSql(
      `select count(*) from storage.objects where bucket_id = 'uploads' and name like '${like}'`,
    ).trim(),
  );

roughUser("the rough user: every create from a file or the road once", {
  kinds: ["create"],
  area: createsFromFiles,
  // A card summary is read by the AI model: a stand-in behind a gateway of its own.
  app: async (t) => {
    t.model = await startFakeModel();
    const gateway = await startGatewayWithAi(t.model.url);
    return {
      settings: { VITE_SUPABASE_URL: gateway.url },
      stop: async () => {
        await gateway.stop();
        await t.model.close();
      },
    };
  },
  seed: async (t) => {
    // The road dashboard is an editor's of the artist.
    await grantModules(t.admin, t.world.artist);
    // What the card summaries sold.
    await seedMerchItem(t, "Rough Cap");
    t.cardShows = [...t.shows];
    // The stage plot rows' riders, one a case (once, refused): a rider without a plot for the
    // first upload, and one with a drawn plot, which the image joins.
    t.plotRiders = {};
    let made = 0;
    for (const [name, drawn] of [
      ["/rider-detail › page › Upload Image", false],
      ["/rider-detail › page › Upload Stage Plot Image", true],
    ]) {
      t.plotRiders[name] = [];
      for (let i = 0; i < 2; i++) {
        const { artist } = await tourFixture({
          artist: {
            name: `Rough Plot ${t.stamp}-${++made}`,
            owner_email: t.admin.email,
          },
          members: [{ userId: t.admin.id }],
        });
        t.extraArtists.push(artist.id);
        const pack = await seedRiderPack(artist);
        if (drawn)
          await insert("rider_stage_plots", {
            rider_pack_id: pack.id,
            orientation: "FOH bottom",
            canvas_json: { objects: [] },
          });
        t.plotRiders[name].push({ artist, pack });
      }
    }
  },
  writes: (t) => {
    const { page, site } = t;
    const dialog = () => page.getByRole("dialog");
    /** `put` (a drop or a pick) twice: the second while the first's file is held on its way. */
    const againWhileStored = async (url, put) => {
      const held = [];
      const hold = (route) => void held.push(route);
      await page.route(url, hold);
      try {
        await put();
        await eventually(
          async () => held.length,
          (n) => n > 0,
          "the first file on its way",
          t.POLL,
        );
        await put();
      } finally {
        await page.unroute(url, hold);
        for (const r of held) await r.fallback();
      }
    };
    /**
     * A create that begins with a file: `put` on the page (`twice`: again while the first is
     * still on its way to `url`), then, once the page offers `save`, made `ready` and pressed
     * (`press`: click or dblclick); a refused file is said as `failure` instead. As a row's
     * press: `click` once, `dblclick` twice.
     */
    const fromFile =
      ({ url, put, failure, save, ready = async () => {} }) =>
      () => {
        const act = (twice, press) => async () => {
          const failed = (await t.noticesWith(failure)).length;
          if (twice) await againWhileStored(url, put);
          else await put();
          const offered = await eventually(
            async () =>
              (await save().count()) > 0
                ? "offered"
                : (await t.noticesWith(failure)).length > failed
                  ? "refused"
                  : null,
            (o) => o !== null,
            "the file taken, or its failure said",
            t.POLL,
          );
          if (offered !== "offered") return;
          await ready();
          await save()[press](WAIT);
        };
        return { click: act(false, "click"), dblclick: act(true, "dblclick") };
      };
    const roadPage = async () => {
      await page.goto(`${site.url}/on-the-road-dashboard?id=${t.tourId}`);
      await page.getByText("Expense Log").waitFor(WAIT);
    };

    let entries = 0;
    let entry = "";
    const entryField = () => page.getByLabel("Description / Source");

    // Each drop a receipt of its own name: its stored file and the expense made from it.
    let receipts = 0;
    let receipt = "";
    const drop = async () => {
      const zone = page.getByTestId("receipt-drop");
      const files = await page.evaluateHandle(
        ([name, bytes]) => {
          const dt = new DataTransfer();
          dt.items.add(
            new File([new Uint8Array(bytes)], name, { type: "image/png" }),
          );
          return dt;
        },
        [receipt, [...RECEIPT_PNG]],
      );
      await zone.dispatchEvent("drop", { dataTransfer: files });
    };
    const dropped = fromFile({
      url: RECEIPT_UPLOAD,
      put: drop,
      failure: "Failed to upload",
      save: () => dialog().getByRole("button", { name: "Save Expense" }),
      // The reader gave nothing here: the amount is the user's.
      ready: () => dialog().getByLabel("Amount (Net)").fill("7.20"),
    });

    // Each import a sheet of one item of its own name: the item, its price and its stock.
    let sheets = 0;
    let sheetItem = "";
    const importDialog = () =>
      page.getByRole("dialog", { name: "Import from spreadsheet" });
    const sheetRecords = async () => {
      const items = await rows(
        "merch_items",
        `tour_id=eq.${t.tourId}&name=eq.${encodeURIComponent(sheetItem)}`,
      );
      const of = `item_id=in.(${items.map((i) => i.id).join(",")})`;
      return items.length === 0
        ? 0
        : items.length +
            (await rows("merch_prices", of)).length +
            (await rows("merch_stock", of)).length;
    };

    // The stage plot's image, picked, then the plot saved with it. A rider of its own each case:
    // without a plot yet, or with one drawn.
    let plotRider;
    const plotUpload = () =>
      page
        .locator("label", { hasText: "Upload Stage Plot" })
        .locator("input[type=file]");
    const plotSave = () =>
      page.getByRole("button", { name: "Save", exact: true });
    const picked = fromFile({
      url: PLOT_UPLOAD,
      put: () =>
        plotUpload().setInputFiles({
          name: "rough-plot.png",
          mimeType: "image/png",
          buffer: RECEIPT_PNG,
        }),
      failure: "Upload failed",
      save: plotSave,
    });
    const plotRow = (name) => ({
      name,
      open: async () => {
        plotRider = t.plotRiders[name].shift();
        const { artist } = plotRider;
        await page.goto(
          `${site.url}/rider-detail?artist_id=${artist.id}&artistName=${encodeURIComponent(artist.name)}`,
        );
        const tab = page.getByRole("tab", { name: "Stage Plot" });
        await t.shownAfterSync(tab);
        await tab.click();
        await page.getByRole("tab", { name: "Upload Image" }).click(WAIT);
        await plotUpload().waitFor({ state: "attached", ...WAIT });
      },
      press: picked,
      notice: "Stage plot saved",
      failure: "Upload failed",
      // The stored image and the plot showing it.
      perPress: 2,
      records: async () =>
        storedObjects(
          `artists/${plotRider.artist.id}/riders/${plotRider.pack.id}/%`,
        ) +
        (
          await rows(
            "rider_stage_plots",
            `rider_pack_id=eq.${plotRider.pack.id}&thumbnail_url=not.is.null`,
          )
        ).length,
      fail: (answer) => answer(PLOT_UPLOAD, ["POST"]),
    });

    // Each summary read on a show of its own, without sales yet: one sale and its stock movement.
    let cardShow;
    const cardDialog = () =>
      page.getByRole("dialog", { name: "Upload card / cash summary" });

    return {
      create: [
        manualExpenseRow(t, {
          name: "/on-the-road-dashboard › Add Manual Expense › Save Expense",
          open: async () => {
            await roadPage();
            await page
              .getByRole("button", { name: "Add Expense", exact: true })
              .click(WAIT);
            await page.getByText("Add Manual Expense").waitFor(WAIT);
          },
          vendors: "Road Vendor",
        }),
        {
          name: "/on-the-road-dashboard › form › Add Entry",
          form: true,
          open: async () => {
            await roadPage();
            await page.getByRole("tab", { name: "Cash Tracker" }).click();
            await entryField().waitFor(WAIT);
          },
          fill: async () => {
            entry = `Rough takings ${++entries}`;
            await page.getByLabel("Amount", { exact: true }).fill("40");
            await entryField().fill(entry);
          },
          kept: [entryField, () => entry],
          press: () => page.getByRole("button", { name: "Add Entry" }),
          failure: "Failed to save cash entry",
          records: t.count(
            "cash_entries",
            () =>
              `tour_id=eq.${t.tourId}&description=eq.${encodeURIComponent(entry)}`,
          ),
          fail: t.withFullDevice((answer) =>
            answer(t.rest("cash_entries"), ["POST"]),
          ),
        },
        {
          name: "/on-the-road-dashboard › page › Drag & Drop Receiptsor click to upload (Images, PDF)",
          open: async () => {
            await roadPage();
            receipt = `rough-receipt-${t.stamp}-${++receipts}.png`;
          },
          // The drop, then the save of the expense it opens.
          press: dropped,
          // Its stored file and its expense.
          perPress: 2,
          failure: "Failed to upload",
          records: async () =>
            storedObjects(`receipts/%-${receipt}`) +
            (
              await rows(
                "expenses",
                `tour_id=eq.${t.tourId}&description=eq.${encodeURIComponent(receipt)}`,
              )
            ).length,
          fail: (answer) => answer(RECEIPT_UPLOAD, ["POST"]),
        },
        {
          name: "/merch-dashboard › Actions › Import",
          open: async () => {
            await page.goto(`${site.url}/merch-dashboard?tourId=${t.tourId}`);
            await page.getByRole("button", { name: "Actions" }).click(WAIT);
            await page.getByRole("menuitem", { name: "Import" }).click();
            sheetItem = `Rough Hat ${++sheets}`;
            await importDialog()
              .getByLabel("Choose a .csv file")
              .setInputFiles({
                name: "stock.csv",
                mimeType: "text/csv",
                buffer: Buffer.from(`Name,GBP,Stock\n${sheetItem},15,10\n`),
              });
          },
          press: () =>
            importDialog().getByRole("button", { name: "Import 1 item" }),
          notice: "Imported 1 item",
          failure: "Import failed",
          // The item, its price and its stock: all of them or none.
          perPress: 3,
          records: sheetRecords,
          // The item is taken, then neither the backend nor the device takes its price (refused,
          // or its answer lost).
          unanswered: true,
          fail: t.withFullDevice((answer) =>
            answer(t.rest("merch_prices"), ["POST"]),
          ),
        },
        {
          name: "/merch-show › page › Upload card summary",
          open: async () => {
            cardShow = t.cardShows.shift();
            await page.goto(`${site.url}/merch-show?tourDateId=${cardShow.id}`);
            await page.getByText("Tonight's net settlement").waitFor(WAIT);
            await page
              .getByRole("button", { name: "Upload card summary" })
              .click();
          },
          fill: async () => {
            t.model.answers.push([
              {
                item: "Rough Cap",
                variant: "",
                quantity: 1,
                unit_price: 12,
                currency: "GBP",
                payment_method: "card",
              },
            ]);
            await cardDialog()
              .getByLabel("Sales summary file")
              .setInputFiles({
                name: "sumup-night.csv",
                mimeType: "text/csv",
                buffer: Buffer.from("Item,Qty\nRough Cap,1\n"),
              });
            await cardDialog()
              .getByText("Found 1 sale", { exact: false })
              .waitFor(WAIT);
          },
          press: () =>
            cardDialog().getByRole("button", { name: "Import 1 sale" }),
          notice: "Imported 1 sale",
          failure: "Import failed",
          // The sale and its stock movement.
          perPress: 2,
          records: async () =>
            (await rows("merch_sales", `tour_date_id=eq.${cardShow.id}`))
              .length +
            (
              await rows(
                "merch_stock_movements",
                `tour_date_id=eq.${cardShow.id}&reason=eq.sale`,
              )
            ).length,
          fail: t.withFullDevice((answer) =>
            answer(t.rest("merch_sales"), ["POST"]),
          ),
        },
        plotRow("/rider-detail › page › Upload Image"),
        plotRow("/rider-detail › page › Upload Stage Plot Image"),
      ],
    };
  },
});
