// Merchandise in Chromium against the real local backend, with a fake AI model behind a second
// gateway and a fake latest-rate service: an inventory imported from a stock sheet (variants,
// prices in two currencies) and exported back as CSV; a restock that reconcile leaves alone; a
// show's sales added by hand and uploaded through the AI, matched and merged; the settlement with
// venue cut, seller fee and card fee; seller payments whose rate is missing (receipt kept, no
// expense) or known (expense at the rate); the push into the cash tracker and the budget; the
// nightly sheet read back; and a comp entered offline that reaches the backend on reconnect.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { launch, recordTextsShown, serve } from "./harness.mjs";
import {
  backend,
  buildApp,
  dropTourAndArtist,
  eventually,
  insertRows,
  rows,
  serviceKey,
  signIn,
  signUp,
  skipWithoutBackend as skip,
} from "./backend-session.mjs";
import { tourFixture } from "./tour-fixture.mjs";
import {
  RECEIPT_PNG,
  startFakeModel,
  startGatewayWithAi,
  startRateService,
} from "../road-fakes.mjs";
import { limit, within } from "../../timeScale.mjs";

const WAIT = limit(20_000);
// EUR has no rate anywhere: a seller paid in euros must not be booked at 1:1.
const LATEST = { USD: { GBP: 0.8 } };

describe("merchandise in Chromium", { skip }, () => {
  const stamp = `${Date.now()}-${process.pid}`;
  const owner = {
    email: `merch-${stamp}@example.test`,
    password: "merch-Pass1",
  };
  const tourName = `Merch Tour ${stamp}`;
  let model,
    rates,
    gateway,
    dist,
    site,
    browser,
    page,
    tourId,
    artistId,
    showId;
  const items = {};

  const download = async (click) => {
    // What the page shows from here on tells why a file never came (a refusal, a failed step).
    await recordTextsShown(page);
    const [d] = await Promise.all([
      page.waitForEvent("download", WAIT).catch(async (e) => {
        const shown = await page
          .evaluate(() => window.__textsShown.slice(-20))
          .catch(() => []);
        throw new Error(
          `${e.message}\nlast texts shown: ${JSON.stringify(shown)}`,
        );
      }),
      click(),
    ]);
    const file = path.join(
      fs.mkdtempSync(path.join(os.tmpdir(), "merch-dl-")),
      d.suggestedFilename(),
    );
    await d.saveAs(file);
    return { name: d.suggestedFilename(), file };
  };
  const dialog = () => page.getByRole("dialog");
  const showPage = async () => {
    await page.goto(`${site.url}/merch-show?tourDateId=${showId}`);
    await page.getByText("Tonight's net settlement").waitFor(WAIT);
  };
  const stockOf = async (itemId, variant) =>
    (
      await rows(
        "merch_stock",
        `item_id=eq.${itemId}&variant=eq.${encodeURIComponent(variant)}`,
      )
    )[0];
  /**
   * Draws a stroke on the signature pad named `label` until the pad holds it ("Sign here" is
   * gone). Each point of the stroke is first found on the pad itself: on a busy machine the
   * dialog may still be sliding into place, or a toast may cover the pad, and a press beside
   * the pad leaves it empty, or lands outside the dialog, which then closes.
   */
  const sign = async (label) => {
    const pad = page.getByLabel(label, { exact: true });
    const placeholder = pad.locator("xpath=..").getByText("Sign here");
    const clearStroke = () =>
      pad.evaluate((c) => {
        const r = c.getBoundingClientRect();
        const points = [
          [20, 40],
          [80, 70],
          [140, 30],
        ].map(([x, y]) => [r.x + x, r.y + y]);
        return points.every(([x, y]) => document.elementFromPoint(x, y) === c)
          ? points
          : null;
      });
    for (let attempt = 0; ; attempt++) {
      const [from, via, to] = await eventually(
        clearStroke,
        Boolean,
        `the pad "${label}" clear to sign`,
      );
      await page.mouse.move(...from);
      await page.mouse.down();
      await page.mouse.move(...via, { steps: 5 });
      await page.mouse.move(...to, { steps: 5 });
      await page.mouse.up();
      const held = await placeholder
        .waitFor({ state: "detached", timeout: within(2_000) })
        .then(() => true)
        .catch(() => false);
      if (held) {
        assert.equal(await pad.count(), 1, `the pad "${label}" went away`);
        return;
      }
      assert.ok(attempt < 4, `the pad "${label}" never took a stroke`);
    }
  };

  before(async () => {
    model = await startFakeModel();
    rates = await startRateService(LATEST);
    gateway = await startGatewayWithAi(model.url);
    dist = await buildApp("merch-app", {
      settings: {
        VITE_SUPABASE_URL: gateway.url,
        VITE_FX_LATEST_URL: rates.url,
        VITE_FX_DATED_URL: `${rates.url}/no-dated-service`,
      },
    });
    site = await serve(dist);
    const made = await signUp(owner.email, owner.password);
    owner.id = made.id;
    owner.token = made.token;
    // The artist's logo, drawn on every merchandise PDF in the name's place.
    const logoPath = `logos/${stamp}-logo.png`;
    const up = await fetch(
      `${gateway.url}/storage/v1/object/uploads/${logoPath}`,
      {
        method: "POST",
        headers: {
          Authorization: `Bearer ${owner.token}`,
          apikey: process.env.QUELVAR_ANON_KEY,
          "Content-Type": "image/png",
        },
        body: RECEIPT_PNG,
      },
    );
    assert.ok(up.ok, `upload: ${up.status} ${await up.text()}`);
    const world = await tourFixture({
      artist: {
        name: `Merch Band ${stamp}`,
        owner_email: owner.email,
        merch_module_enabled: true,
        logo_url: `${gateway.url}/storage/v1/object/authenticated/uploads/${logoPath}`,
      },
      members: [{ userId: owner.id }],
      tour: { name: tourName },
      dates: [
        {
          date: "2031-05-02",
          name: "Amsterdam",
          venue_name: "Paradiso",
          day_type: "show_day",
        },
      ],
    });
    ({ artistId, tourId } = world);
    showId = world.dates[0].id;
    await insertRows("budgets", {
      tour_id: tourId,
      name: "Default Budget",
      is_default: true,
    });
    browser = await launch();
    // Tall enough that the longer dialogs (pricelist, seller payment) fit without scrolling.
    page = await browser.newPage({ viewport: { width: 1280, height: 1500 } });
    await signIn(page, site, owner.email, owner.password, WAIT);
  });

  after(async () => {
    await browser?.close();
    await site?.close();
    await gateway?.stop();
    await model?.close();
    await rates?.close();
    await dropTourAndArtist(tourId, artistId);
    if (dist) fs.rmSync(dist, { recursive: true, force: true });
  });

  it("imports an inventory from a stock sheet, restocks, reconciles and exports it as CSV", async () => {
    await page.goto(`${site.url}/tour-dashboard?id=${tourId}&stay=true`);
    await page.getByText("Merch", { exact: true }).click(WAIT);
    await page.getByRole("heading", { name: "Merch inventory" }).waitFor(WAIT);
    await page.getByText("No merch items yet").waitFor(WAIT);
    await page.getByRole("button", { name: "Actions" }).click();
    await page.getByRole("menuitem", { name: "Import" }).click();
    // A file dropped on the drop area is read as a picked one; a file the picker would not
    // offer is refused.
    const drop = async (name, type, text) => {
      const dataTransfer = await page.evaluateHandle(
        (f) => {
          const dt = new DataTransfer();
          dt.items.add(new File([f.text], f.name, { type: f.type }));
          return dt;
        },
        { name, type, text },
      );
      const area = dialog()
        .locator("label")
        .filter({ hasText: "Choose a .csv file" });
      await area.dispatchEvent("dragover", { dataTransfer });
      await area.dispatchEvent("drop", { dataTransfer });
    };
    await drop("night.pdf", "application/pdf", "%PDF-1.4 not a sheet");
    await dialog()
      .getByText("Could not read the file — is it a plain .csv?")
      .waitFor(WAIT);
    await drop("dropped.csv", "text/csv", "Item,Stock\nDropped Cap,4\n");
    await dialog().getByText("Name → Item").waitFor(WAIT);
    await dialog().getByText("Preview: 1 item will be created").waitFor(WAIT);
    assert.equal(
      await dialog().getByTestId("import-preview").innerText(),
      "Dropped Cap no variants · 4 in stock",
    );
    await dialog().getByRole("button", { name: "Change file" }).click();
    await dialog()
      .getByLabel("Choose a .csv file")
      .setInputFiles({
        name: "stock.csv",
        mimeType: "text/csv",
        buffer: Buffer.from(
          'Product,Size,gbp,EUR,Qty\r\nTour Tee,S,£25.00,30,10\r\nTour Tee,M,"25",30,12\r\nVinyl LP,,28,,5\r\n@Poster,,10,,\r\n,Orphan,1,1,1\r\n',
        ),
      });
    await dialog().getByText("Name → Product").waitFor(WAIT);
    await dialog().getByText("Preview: 3 items will be created").waitFor(WAIT);
    await dialog().getByRole("button", { name: "Import 3 items" }).click();
    await page.getByText("Imported 3 items").waitFor(WAIT);

    const made = await eventually(
      () => rows("merch_items", `tour_id=eq.${tourId}&order=name`),
      (r) => r.length === 3,
      "items",
    );
    for (const i of made) items[i.name] = i;
    assert.deepEqual(items["Tour Tee"].variants, ["S", "M"]);
    const prices = await eventually(
      () =>
        rows(
          "merch_prices",
          `item_id=eq.${items["Tour Tee"].id}&order=variant,currency`,
        ),
      (r) => r.length === 4,
      "tee prices",
    );
    assert.deepEqual(
      prices.map((p) => [p.variant, p.currency, Number(p.amount)]),
      [
        ["M", "EUR", 30],
        ["M", "GBP", 25],
        ["S", "EUR", 30],
        ["S", "GBP", 25],
      ],
    );
    await eventually(
      () => stockOf(items["Vinyl LP"].id, ""),
      (s) => s?.starting_quantity === 5,
      "LP stock",
    );

    // A restock raises both figures and logs +3; reconcile must not count it a second time.
    await page
      .getByTestId("merch-item")
      .filter({ hasText: "Vinyl LP" })
      .getByRole("button", { name: "Adjust stock" })
      .click();
    await dialog().getByLabel("Quantity Default").fill("3");
    await dialog().getByRole("button", { name: "Save adjustment" }).click();
    await page.getByText("Stock updated").waitFor(WAIT);
    const lp = await eventually(
      () => stockOf(items["Vinyl LP"].id, ""),
      (s) => s.quantity_on_hand === 8,
      "restocked LP",
    );
    assert.equal(lp.starting_quantity, 8);
    await page.getByRole("button", { name: "Actions" }).click();
    await page.getByRole("menuitem", { name: "Reconcile stock" }).click();
    await dialog().getByText("Stock already matches movements").waitFor(WAIT);
    await dialog().getByRole("button", { name: "Close" }).first().click();

    await page.getByRole("button", { name: "Actions" }).click();
    await page.getByRole("menuitem", { name: "Inventory (CSV / PDF)" }).click();
    await dialog().getByLabel("Price currency").selectOption("GBP");
    const csv = await download(() =>
      dialog().getByRole("button", { name: "CSV", exact: true }).click(),
    );
    assert.equal(csv.name, `merch-tour-${stamp}-inventory-gbp.csv`);
    assert.equal(
      fs.readFileSync(csv.file, "utf8"),
      "\uFEFFItem Name,Variant,Current Stock,Starting Stock,Price (£ GBP)\r\n" +
        "'@Poster,,0,0,10.00\r\nTour Tee,S,10,10,25.00\r\nTour Tee,M,12,12,25.00\r\nVinyl LP,,8,8,28.00\r\n",
    );
    const pdf = await download(() =>
      dialog().getByRole("button", { name: "PDF", exact: true }).click(),
    );
    const text = execFileSync("pdftotext", ["-layout", pdf.file, "-"], {
      encoding: "utf8",
    });
    for (const expected of [
      "Merch Inventory",
      "Prices in £ GBP",
      "Tour Tee",
      "28.00",
    ])
      assert.ok(text.includes(expected), `PDF has "${expected}":\n${text}`);

    // A price changed elsewhere is in the export the next time the dialog opens.
    await page.keyboard.press("Escape");
    const [poster] = await rows(
      "merch_prices",
      `item_id=eq.${items["@Poster"].id}&currency=eq.GBP`,
    );
    const patched = await backend(`/rest/v1/merch_prices?id=eq.${poster.id}`, {
      method: "PATCH",
      key: serviceKey(),
      body: { amount: 12, updated_at: new Date().toISOString() },
    });
    assert.ok(patched.status < 300, JSON.stringify(patched.json));
    await eventually(
      async () => {
        await page.getByRole("button", { name: "Actions" }).click();
        await page
          .getByRole("menuitem", { name: "Inventory (CSV / PDF)" })
          .click();
        const again = await download(() =>
          dialog().getByRole("button", { name: "CSV", exact: true }).click(),
        );
        await page.keyboard.press("Escape");
        await dialog().waitFor({ state: "hidden", ...WAIT });
        return fs.readFileSync(again.file, "utf8");
      },
      (text) => text.includes("'@Poster,,0,0,12.00\r\n"),
      "the changed price exported",
    );
  });

  it("adds a sale by hand, then merges an AI-read summary with it and matches an unknown line", async () => {
    await page.goto(`${site.url}/merch-dashboard?tourId=${tourId}`);
    await page
      .getByTestId("merch-show-link")
      .filter({ hasText: "Paradiso" })
      .click();
    await page.getByText("Tonight's net settlement").waitFor(WAIT);
    await page
      .getByText("No sales yet — upload a card summary or add a sale below.")
      .waitFor(WAIT);

    await page.getByRole("button", { name: "Add sale" }).click();
    await dialog().getByLabel("Item").selectOption({ label: "Tour Tee" });
    await dialog().getByLabel("Variant").selectOption("M");
    await dialog().getByLabel("Quantity").fill("2");
    // The price is filled from the item's GBP price.
    await eventually(
      () => dialog().getByLabel("Unit price").inputValue(),
      (v) => v === "25",
      "GBP price",
    );
    await dialog().getByRole("button", { name: "Add sale" }).click();
    await page.getByText("Sale added").waitFor(WAIT);

    model.answers.push([
      {
        item: "TOUR TEE - BLACK s",
        variant: "s",
        quantity: 1,
        unit_price: 25,
        currency: "gbp",
        payment_method: "card",
      },
      {
        item: "Tour Tee",
        variant: "S",
        quantity: 2,
        unit_price: 25,
        currency: "GBP",
        payment_method: "card",
      },
      {
        item: "Record",
        variant: "",
        quantity: 1,
        unit_price: 30,
        currency: "EUR",
        payment_method: "card",
      },
    ]);
    await page.getByRole("button", { name: "Upload card summary" }).click();
    await dialog()
      .getByText(
        "A sales report has already been imported for this show (1 sale).",
        { exact: false },
      )
      .waitFor(WAIT);
    await dialog()
      .getByLabel("Sales summary file")
      .setInputFiles({
        name: "sumup-night.csv",
        mimeType: "text/csv",
        buffer: Buffer.from("Item,Qty\nTour Tee S,3\nRecord,1\n"),
      });
    await dialog().getByRole("button", { name: "Merge" }).click();
    await dialog().getByText("Found 2 sales.", { exact: false }).waitFor(WAIT);
    await dialog()
      .getByText("1 row couldn't be matched", { exact: false })
      .waitFor(WAIT);
    // Every field of a review row stands under its column's label.
    const columns = [
      "Keep",
      "Item",
      "Variant",
      "Quantity",
      "Currency",
      "Unit price",
      "Payment",
    ];
    const review = dialog().getByRole("table");
    assert.deepEqual(
      await review.getByRole("columnheader").allInnerTexts(),
      columns,
    );
    const firstRow = dialog().getByTestId("review-row").first();
    for (const label of columns) {
      const head = await review
        .getByRole("columnheader", { name: label, exact: true })
        .boundingBox();
      const field = await firstRow
        .getByLabel(label, { exact: true })
        .boundingBox();
      const middle = field.x + field.width / 2;
      assert.ok(
        middle > head.x && middle < head.x + head.width,
        `${label}: field at ${middle}, heading ${head.x}-${head.x + head.width}`,
      );
    }
    const prompt = model.requests.at(-1).messages[0].content[0].text;
    assert.ok(prompt.startsWith("Analyse this card / cash sales summary"));
    assert.ok(
      prompt.endsWith("<CSV>\nItem,Qty\nTour Tee S,3\nRecord,1\n\n</CSV>"),
      prompt.slice(-80),
    );
    await dialog()
      .getByRole("button", { name: "Match all rows first" })
      .waitFor(WAIT);
    await dialog()
      .getByTestId("review-row")
      .nth(1)
      .getByLabel("Item")
      .selectOption({ label: "Vinyl LP" });
    await dialog().getByRole("button", { name: "Import 2 sales" }).click();
    await page.getByText("Imported 2 sales").waitFor(WAIT);

    const sales = await eventually(
      () =>
        rows("merch_sales", `tour_date_id=eq.${showId}&order=item_name_raw`),
      (r) => r.length === 3,
      "three sales",
    );
    assert.deepEqual(
      sales.map((s) => [
        s.item_name_raw,
        s.variant,
        s.quantity,
        Number(s.unit_price),
        s.currency,
        s.payment_method,
        s.source,
      ]),
      [
        ["Record", null, 1, 30, "EUR", "card", "upload"],
        ["TOUR TEE - BLACK s", "S", 3, 25, "GBP", "card", "upload"],
        ["Tour Tee", "M", 2, 25, "GBP", "cash", "manual"],
      ],
    );
    const [upload] = await rows(
      "merch_sales_uploads",
      `tour_date_id=eq.${showId}`,
    );
    assert.equal(upload.source_platform, "sumup");
    assert.match(upload.file_url, /^merch-sales\/\d+-sumup-night\.csv$/);
    assert.ok(upload.reconciled_at);
    await eventually(
      () => stockOf(items["Tour Tee"].id, "S"),
      (s) => s.quantity_on_hand === 7,
      "S stock lowered",
    );
    await eventually(
      () => stockOf(items["Tour Tee"].id, "M"),
      (s) => s.quantity_on_hand === 10,
      "M stock lowered",
    );
    const moves = await rows(
      "merch_stock_movements",
      `tour_date_id=eq.${showId}&reason=eq.sale`,
    );
    assert.equal(moves.length, 3);
    await page
      .getByTestId("sales-summary")
      .getByText("£75 + €30 card · £50 cash · 6 sold", { exact: false })
      .waitFor(WAIT);
  });

  it("asks before a sale takes stock below zero; recorded anyway, stock, log and deletion agree", async () => {
    await showPage();
    await page.getByRole("button", { name: "Add sale" }).click();
    await dialog().getByLabel("Item").selectOption({ label: "Vinyl LP" });
    await dialog().getByLabel("Quantity").fill("9");
    await dialog().getByRole("button", { name: "Add sale" }).click();
    await page
      .getByText("Vinyl LP: 7 on hand, 9 taken", { exact: false })
      .waitFor(WAIT);
    await page
      .getByRole("alertdialog")
      .getByRole("button", { name: "Cancel" })
      .click();
    await dialog().getByRole("button", { name: "Cancel" }).click();
    assert.equal(
      (await rows("merch_sales", `tour_date_id=eq.${showId}`)).length,
      3,
    );

    // Recorded anyway, the sale takes the 7 that are there: the log says −7, so deleting the
    // sale gives back 7, not 9.
    const lp = items["Vinyl LP"].id;
    await dialog().waitFor({ state: "hidden", ...WAIT });
    await page.getByRole("button", { name: "Add sale" }).click();
    await dialog().getByLabel("Item").selectOption({ label: "Vinyl LP" });
    await dialog().getByLabel("Quantity").fill("9");
    await dialog().getByRole("button", { name: "Add sale" }).click();
    await page
      .getByRole("alertdialog")
      .getByRole("button", { name: "Record anyway" })
      .click();
    const [over] = await eventually(
      () => rows("merch_sales", `tour_date_id=eq.${showId}&quantity=eq.9`),
      (r) => r.length === 1,
      "the sale recorded anyway",
    );
    await eventually(
      () => rows("merch_stock_movements", `sale_id=eq.${over.id}`),
      (r) => r.length === 1 && r[0].delta === -7,
      "its movement takes what was on hand",
    );
    await eventually(
      () => stockOf(lp, ""),
      (s) => s.quantity_on_hand === 0,
      "LP stock at 0",
    );
    await page.getByRole("button", { name: "View 4 sales" }).click();
    await page
      .getByTestId("sale-row")
      .filter({ hasText: "9 ×" })
      .getByRole("button", { name: "Delete sale (adds qty back to stock)" })
      .click();
    await page
      .getByRole("alertdialog")
      .getByRole("button", { name: "Delete" })
      .click();
    await eventually(
      () => stockOf(lp, ""),
      (s) => s.quantity_on_hand === 7,
      "LP stock given back",
    );
    await eventually(
      () => rows("merch_sales", `tour_date_id=eq.${showId}`),
      (r) => r.length === 3,
      "the sale deleted",
    );

    // A correction past 0 logs what it took, so reconcile finds the figure on hand.
    await page.goto(`${site.url}/merch-dashboard?tourId=${tourId}`);
    const correct = async (sign, quantity, onHand) => {
      await page
        .getByTestId("merch-item")
        .filter({ hasText: "Vinyl LP" })
        .getByRole("button", { name: "Adjust stock" })
        .click();
      await dialog().getByRole("button", { name: "Correction" }).click();
      if (sign < 0) await dialog().getByLabel("Sign Default").click();
      await dialog().getByLabel("Quantity Default").fill(quantity);
      await dialog().getByRole("button", { name: "Save adjustment" }).click();
      await dialog().waitFor({ state: "hidden", ...WAIT });
      await eventually(
        () => stockOf(lp, ""),
        (s) => s.quantity_on_hand === onHand,
        `LP stock ${onHand}`,
      );
    };
    await correct(-1, "9", 0);
    const corrections = await eventually(
      () =>
        rows("merch_stock_movements", `item_id=eq.${lp}&reason=eq.correction`),
      (r) => r.length === 1,
      "the correction logged",
    );
    assert.equal(corrections[0].delta, -7);
    await page.getByRole("button", { name: "Actions" }).click();
    await page.getByRole("menuitem", { name: "Reconcile stock" }).click();
    await dialog().getByText("Stock already matches movements").waitFor(WAIT);
    await dialog().getByRole("button", { name: "Close" }).first().click();
    await dialog().waitFor({ state: "hidden", ...WAIT });
    await correct(1, "7", 7);
  });

  it("waits for the show's sales before taking a file, so the merge-or-replace question is asked", async () => {
    const [berlin] = await insertRows("tour_dates", {
      tour_id: tourId,
      date: "2031-05-04",
      name: "Berlin",
      venue_name: "Columbiahalle",
      day_type: "show_day",
    });
    try {
      await page.goto(`${site.url}/merch-show?tourDateId=${berlin.id}`);
      await page
        .getByText("No sales yet — upload a card summary or add a sale below.")
        .waitFor(WAIT);
      // Another device's sale reaches the backend after the page read the show's sales; the
      // dialog's read of them answers slowly.
      await page.route(
        (url) => url.pathname.endsWith("/rest/v1/merch_sales"),
        async (route) => {
          await new Promise((r) => setTimeout(r, 4_000));
          await route.continue().catch(() => undefined);
        },
      );
      await insertRows("merch_sales", {
        tour_date_id: berlin.id,
        item_id: items["Tour Tee"].id,
        item_name_raw: "Tour Tee",
        variant: "S",
        quantity: 1,
        unit_price: 25,
        currency: "GBP",
        payment_method: "card",
        source: "manual",
        sold_at: new Date().toISOString(),
      });
      await page.getByRole("button", { name: "Upload card summary" }).click();
      await dialog()
        .getByLabel("Sales summary file")
        .setInputFiles({
          name: "zettle-night.csv",
          mimeType: "text/csv",
          buffer: Buffer.from("Item,Qty\nTour Tee S,1\n"),
        });
      await dialog()
        .getByText(
          "You've already uploaded a sales report for this show — 1 sale are on record.",
          { exact: false },
        )
        .waitFor(WAIT);
      await dialog().getByRole("button", { name: "Cancel" }).first().click();
      await dialog().getByText("Choose a file or drop one in").waitFor(WAIT);
      assert.deepEqual(
        await rows("merch_sales_uploads", `tour_date_id=eq.${berlin.id}`),
        [],
        "no file taken without an answer",
      );
    } finally {
      await page.unrouteAll({ behavior: "ignoreErrors" });
      await backend(`/rest/v1/tour_dates?id=eq.${berlin.id}`, {
        method: "DELETE",
        key: serviceKey(),
      });
    }
    // The tour's later documents count the tour's shows: the page has let the date go.
    await eventually(
      async () => {
        await page.goto(`${site.url}/merch-dashboard?tourId=${tourId}`);
        await page.getByTestId("merch-show-link").first().waitFor(WAIT);
        return page
          .getByTestId("merch-show-link")
          .filter({ hasText: "Columbiahalle" })
          .count();
      },
      (n) => n === 0,
      "the deleted show gone from the page",
    );
  });

  it("refuses a negative venue cut or seller fee and a percentage over 100", async () => {
    await showPage();
    const refused = async (open, fill, save, title, problem) => {
      await page.getByRole("button", { name: open }).click();
      await fill(dialog());
      await dialog().getByRole("button", { name: save }).click();
      const notice = page.getByText(problem).last();
      await notice.waitFor(WAIT);
      await page.getByText(title).last().waitFor(WAIT);
      await dialog().getByRole("button", { name: "Cancel" }).click();
      await dialog().waitFor({ state: "detached", ...WAIT });
    };
    await refused(
      "+ Add concession",
      async (d) => {
        await d.getByRole("button", { name: "Flat amount" }).click();
        await d.getByLabel("Flat amount per show").fill("-150");
      },
      "Add concession",
      "Could not save concession",
      "The amount cannot be negative.",
    );
    await refused(
      "+ Add concession",
      (d) => d.getByLabel("Percentage of gross").fill("150"),
      "Add concession",
      "Could not save concession",
      "The percentage must be between 0 and 100.",
    );
    await refused(
      "+ Add seller",
      async (d) => {
        await d.getByLabel("Seller name").fill("Sam");
        await d.getByLabel("Flat payment").fill("-20");
      },
      "Add seller",
      "Could not save seller fee",
      "The amount cannot be negative.",
    );
    // Nothing was stored, and the night's net is untouched (no deductions yet).
    assert.equal(
      (await rows("merch_concessions", `tour_date_id=eq.${showId}`)).length,
      0,
    );
    assert.equal(
      (await rows("merch_seller_fees", `tour_date_id=eq.${showId}`)).length,
      0,
    );
  });

  it("settles per currency and keeps a seller receipt whose rate is missing without booking it", async () => {
    await showPage();
    await page.getByRole("button", { name: "+ Add concession" }).click();
    await dialog().getByLabel("Percentage of gross").fill("10");
    await dialog().getByRole("button", { name: "Add concession" }).click();
    await page.getByText("Concession added").waitFor(WAIT);
    await page.getByRole("button", { name: "+ Add seller" }).click();
    await dialog().getByLabel("Seller name").fill("Sarah");
    await dialog().getByLabel("% commission on gross").fill("5");
    await dialog().getByRole("button", { name: "Add seller" }).click();
    await page.getByText("Seller added").waitFor(WAIT);
    await page.getByRole("button", { name: "Add card fee" }).click();
    await dialog().getByLabel("Processor").selectOption("SumUp");
    await dialog().getByLabel("Fee per transaction").fill("1.69");
    await dialog().getByRole("button", { name: "Save" }).click();
    await page.getByRole("button", { name: "SumUp · 1.69%" }).waitFor(WAIT);
    // GBP: 125 gross (75 card) − 12.50 − 6.25 − 1.27 = 104.98; EUR: 30 − 3 − 1.50 − 0.51 = 24.99.
    await page
      .getByTestId("net-line")
      .filter({ hasText: "Net GBP" })
      .getByText("£ 104.98")
      .waitFor(WAIT);
    await page
      .getByTestId("net-line")
      .filter({ hasText: "Net EUR" })
      .getByText("€ 24.99")
      .waitFor(WAIT);

    const pay = async (currency, amount, { refusedFirst = false } = {}) => {
      await page.getByRole("button", { name: "+ Seller payment" }).click();
      await dialog().getByLabel("Seller name").fill("Sarah ");
      await dialog().getByLabel("Currency").selectOption(currency);
      await dialog().getByLabel("Amount").fill(amount);
      await sign("Issued by (TM / tour) signature");
      if (refusedFirst) {
        await dialog()
          .getByRole("button", { name: "Save + generate PDF" })
          .click();
        await page.getByText("Seller signature is required").waitFor(WAIT);
        assert.equal(
          (await rows("merch_cash_receipts", `tour_date_id=eq.${showId}`))
            .length,
          0,
        );
      }
      await sign("Seller signature");
      return download(() =>
        dialog().getByRole("button", { name: "Save + generate PDF" }).click(),
      );
    };
    const pdf = await pay("EUR", "120", { refusedFirst: true });
    await page
      .getByText("Receipt saved but Expense entry failed")
      .waitFor(WAIT);
    await page
      .getByText("Could not fetch EUR→GBP rate", { exact: false })
      .waitFor(WAIT);
    assert.equal(
      pdf.name,
      `seller-payment-${tourName.replace(/ /g, "_")}-2031-05-02-Paradiso.pdf`,
    );
    const text = execFileSync("pdftotext", ["-layout", pdf.file, "-"], {
      encoding: "utf8",
    });
    for (const expected of [
      "PAYMENT TO SELLER",
      "120.00",
      "Paid to",
      "Sarah",
      "Received by Sarah",
      "2 May 2031",
    ])
      assert.ok(text.includes(expected), `PDF has "${expected}":\n${text}`);
    const [receipt] = await eventually(
      () => rows("merch_cash_receipts", `tour_date_id=eq.${showId}`),
      (r) => r.length === 1,
      "receipt",
    );
    assert.equal(receipt.budget_entry_id, null);
    assert.ok(receipt.issuer_signature_url && receipt.recipient_signature_url);
    assert.equal((await rows("expenses", `tour_id=eq.${tourId}`)).length, 0);

    // The file comes before the save has finished: its dialog closes, with its toast, only
    // after the page has read the receipts again. The next payment starts once it has closed,
    // and the first toast is gone, so the one waited for is the second's.
    await dialog().waitFor({ state: "detached", ...WAIT });
    const recorded = page.getByText("Payment recorded + receipt generated");
    await recorded.waitFor({ ...WAIT, state: "hidden" });
    await pay("USD", "50");
    await recorded.waitFor(WAIT);
    const [expense] = await eventually(
      () => rows("expenses", `tour_id=eq.${tourId}`),
      (r) => r.length === 1,
      "USD expense",
    );
    assert.deepEqual(
      [
        Number(expense.amount),
        expense.currency,
        Number(expense.exchange_rate_to_gbp),
        expense.category,
        expense.payment_method,
      ],
      [40, "USD", 0.8, "salaries", "cash"],
    );
    await eventually(
      () =>
        rows(
          "merch_cash_receipts",
          `tour_date_id=eq.${showId}&currency=eq.USD`,
        ),
      (r) => r[0]?.budget_entry_id === expense.id,
      "receipt linked to its expense",
    );
  });

  it("pushes the night into the cash tracker and the budget, updating the roll-up on a second push", async () => {
    await showPage();
    await page.getByRole("button", { name: "Push to Budget" }).click();
    await dialog().getByText("Cash takings (GBP)").waitFor(WAIT);
    // EUR has no rate: its ticked income blocks the push until it is unticked.
    await dialog().getByText("FX unavailable").first().waitFor(WAIT);
    const push = dialog().getByRole("button", { name: "Push", exact: true });
    assert.equal(await push.isDisabled(), true);
    for (const label of ["Card revenue (EUR)", "Venue cut (10% of EUR gross)"])
      await dialog()
        .getByTestId("push-line")
        .filter({ hasText: label })
        .getByRole("checkbox")
        .uncheck();
    const sarah = dialog()
      .getByTestId("push-line")
      .filter({ hasText: "Sarah (5% of GBP gross)" });
    await sarah.getByText("Already in Budget via a cash receipt").waitFor(WAIT);
    await push.click();
    await page.getByText("Pushed to Cash Tracker + Budget").waitFor(WAIT);

    const cash = await eventually(
      () => rows("cash_entries", `tour_id=eq.${tourId}`),
      (r) => r.length === 1,
      "cash roll-up",
    );
    assert.equal(Number(cash[0].amount), 50);
    assert.ok(
      cash[0].description.endsWith(`[merch:${showId}:GBP]`),
      cash[0].description,
    );
    const incomes = await eventually(
      () => rows("income", `tour_id=eq.${tourId}`),
      (r) => r.length === 1,
      "income",
    );
    assert.equal(Number(incomes[0].amount_gbp), 75);
    const expenses = await eventually(
      () =>
        rows(
          "expenses",
          `tour_id=eq.${tourId}&custom_payment_method=eq.Deducted%20at%20source`,
        ),
      (r) => r.length === 1,
      "venue cut expense",
    );
    assert.equal(Number(expenses[0].amount), 12.5);
    const [alloc] = await rows(
      "budget_allocations",
      `expense_id=eq.${expenses[0].id}`,
    );
    const [line] = await rows("budget_items", `id=eq.${alloc.budget_line_id}`);
    assert.equal(line.description, "Venue concessions");
    await page.getByText("Pushed", { exact: true }).waitFor(WAIT);

    // A second push of the cash alone updates the roll-up in place.
    await page.getByRole("button", { name: "Push to Budget" }).click();
    await dialog().getByText("Replaces previous roll-up").waitFor(WAIT);
    for (const box of await dialog()
      .getByTestId("push-line")
      .getByRole("checkbox")
      .all())
      await box.uncheck();
    await dialog()
      .getByTestId("push-line")
      .filter({ hasText: "Cash takings (GBP)" })
      .getByRole("checkbox")
      .check();
    await dialog().getByRole("button", { name: "Push", exact: true }).click();
    // The first push's "… + Budget" toast may still be up on a slow machine.
    await page
      .getByText("Pushed to Cash Tracker", { exact: true })
      .waitFor(WAIT);
    assert.equal(
      (await rows("cash_entries", `tour_id=eq.${tourId}`)).length,
      1,
    );
  });

  it("exports the nightly sheet as CSV and PDF", async () => {
    await showPage();
    await page.getByRole("button", { name: "Export" }).click();
    const csv = await download(() =>
      page.getByRole("menuitem", { name: "CSV / Spreadsheet" }).click(),
    );
    assert.equal(
      csv.name,
      `merch-${tourName.replace(/ /g, "_")}-2031-05-02-Paradiso.csv`,
    );
    const lines = fs.readFileSync(csv.file, "utf8").split("\n");
    for (const expected of [
      "Merch nightly sales sheet",
      "Venue,Paradiso",
      "Tour Tee,M,£ 25.00,2,,£ 0.00,£ 50.00,12,10",
      "Tour Tee,S,£ 25.00,3,,£ 75.00,£ 0.00,10,7",
      "Vinyl LP,,€ 30.00,1,,€ 30.00,€ 0.00,8,7",
      "'@Poster,,,0,,,,,",
      "Items sold,6",
      "Venue cut (10% of GBP gross),£ 12.50",
      "GBP,£ 125.00,£ 12.50,£ 6.25,£ 1.27,£ 104.98",
    ])
      assert.ok(
        lines.includes(expected),
        `CSV has ${expected}:\n${lines.join("\n")}`,
      );
    await page.getByRole("button", { name: "Export" }).click();
    const pdf = await download(() =>
      page.getByRole("menuitem", { name: "PDF" }).click(),
    );
    const text = execFileSync("pdftotext", ["-layout", pdf.file, "-"], {
      encoding: "utf8",
    });
    for (const expected of [
      "Merch nightly sales sheet",
      "Paradiso",
      "Items sold: 6",
      "Net settlement",
      "104.98",
    ])
      assert.ok(text.includes(expected), `PDF has "${expected}":\n${text}`);
  });

  it("exports the tour summary of units per show with the tour's settlement", async () => {
    await page.goto(`${site.url}/merch-dashboard?tourId=${tourId}`);
    await page.getByRole("heading", { name: "Merch inventory" }).waitFor(WAIT);
    await page.getByRole("button", { name: "Actions" }).click();
    const pdf = await download(() =>
      page.getByRole("menuitem", { name: "Tour summary" }).click(),
    );
    assert.equal(
      pdf.name,
      `merch-tour-summary-${tourName.replace(/ /g, "_")}.pdf`,
    );
    const text = execFileSync("pdftotext", ["-layout", pdf.file, "-"], {
      encoding: "utf8",
    });
    for (const expected of [
      "Merch tour summary",
      "02/05",
      "Paradiso",
      "Shows: 1",
      "Items sold: 6",
      "Total sold",
      "104.98",
      "Compiled from Quelvar Suite nightly sales sheets",
    ])
      assert.ok(text.includes(expected), `PDF has "${expected}":\n${text}`);
  });

  it("previews and downloads the pricelist with the artist's logo", async () => {
    await page.goto(`${site.url}/merch-dashboard?tourId=${tourId}`);
    await page.getByRole("heading", { name: "Merch inventory" }).waitFor(WAIT);
    await page.getByRole("button", { name: "Actions" }).click();
    await page.getByRole("menuitem", { name: "Pricelist" }).click();
    await dialog().getByText("Items (3 / 3)").waitFor(WAIT);
    // One box selects or clears every item.
    const all = dialog().getByRole("checkbox", { name: "Clear all" });
    await all.uncheck();
    await dialog().getByText("Items (0 / 3)").waitFor(WAIT);
    await dialog().getByRole("checkbox", { name: "Select all" }).check();
    await dialog().getByText("Items (3 / 3)").waitFor(WAIT);
    await dialog().getByLabel("Include @Poster").uncheck();
    assert.equal(
      await dialog()
        .getByRole("checkbox", { name: "Select all" })
        .evaluate((el) => el.indeterminate),
      true,
    );
    // A long name in Cyrillic wraps onto a second line and prints in an embedded font.
    const longName =
      "Футболка мирового тура с очень длинным названием для стенда продаж";
    await dialog().getByLabel("Sheet name Tour Tee").fill(longName);
    await dialog()
      .getByText('renamed from "Tour Tee"', { exact: false })
      .waitFor(WAIT);
    await dialog().getByRole("button", { name: "Preview" }).click();
    await page.getByText("Preview pricelist").waitFor(WAIT);
    const pdf = await download(() =>
      page.getByRole("button", { name: "Download" }).click(),
    );
    assert.equal(pdf.name, `Merch_Band_${stamp}-pricelist-GBP.pdf`);
    const text = execFileSync("pdftotext", ["-layout", pdf.file, "-"], {
      encoding: "utf8",
    });
    for (const word of longName.split(" "))
      assert.ok(text.includes(word), `"${word}" printed:\n${text}`);
    const nameLines = text.split("\n").filter((l) => /[А-Яа-я]/.test(l));
    assert.equal(nameLines.length, 2, `wrapped once:\n${text}`);
    assert.match(
      execFileSync("pdffonts", [pdf.file], { encoding: "utf8" }),
      /CID TrueType\s+Identity-H\s+yes/,
      "a Unicode font embedded",
    );
    for (const expected of ["PRICELIST", "£ 25.00", "Vinyl LP", "£ 28.00"])
      assert.ok(text.includes(expected), `PDF has "${expected}":\n${text}`);
    assert.ok(!text.includes("Poster"), text);
    // The logo takes the name's place: two pictures, the logo and the note.
    assert.ok(!text.includes(`MERCH BAND ${stamp}`), text);
    const images =
      fs.readFileSync(pdf.file, "latin1").match(/\/Subtype \/Image/g) ?? [];
    assert.equal(images.length, 2);
  });

  it("a comp counted offline reaches the backend on reconnect", async () => {
    await showPage();
    await page.context().setOffline(true);
    try {
      await page.getByRole("button", { name: "+ Add comp" }).click();
      await dialog().getByLabel("Item").selectOption({ label: "Tour Tee" });
      await dialog().getByLabel("Variant").selectOption("S");
      await dialog().getByLabel("Quantity").fill("2");
      await dialog()
        .getByLabel("Recipient / reason (optional)")
        .fill("Support band");
      await dialog().getByRole("button", { name: "Log comp" }).click();
      await page.getByText("Comp logged").waitFor(WAIT);
      await page
        .getByTestId("comp-row")
        .filter({ hasText: "Support band" })
        .waitFor(WAIT);
    } finally {
      await page.context().setOffline(false);
    }
    const [comp] = await eventually(
      () =>
        rows(
          "merch_stock_movements",
          `tour_date_id=eq.${showId}&reason=eq.comp`,
        ),
      (r) => r.length === 1,
      "comp synced",
      { timeoutMs: 60_000 },
    );
    assert.deepEqual(
      [comp.delta, comp.notes, comp.variant],
      [-2, "Support band", "S"],
    );
    await eventually(
      () => stockOf(items["Tour Tee"].id, "S"),
      (s) => s.quantity_on_hand === 5,
      "S stock after comp",
      {
        timeoutMs: 60_000,
      },
    );
  });
});
