// The advance page's bookings in Chromium against the real backend, with a fake language model
// behind a second gateway: a flight read from a dropped confirmation (its document kept by its
// stored path, not a long-lived signed address), synced into travel legs and schedule items of
// two dates; a hotel typed in and synced into a stay; the workbook and PDF read back.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import ExcelJS from "exceljs";
import { launch, recordTextsShown, serve } from "./harness.mjs";
import {
  backend,
  buildApp,
  eventually,
  insertRows as insert,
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
} from "../road-fakes.mjs";
import { limit } from "../../timeScale.mjs";

const WAIT = limit(25_000);

describe("advance bookings in Chromium", { skip }, () => {
  const stamp = `${Date.now()}-${process.pid}`;
  const admin = {
    email: `bk-admin-${stamp}@example.test`,
    password: "admin-Pass1",
  };
  let model, gateway, site, dist, browser, page, tourId, tmp;
  const dates = {};

  before(async () => {
    tmp = fs.mkdtempSync(path.join(os.tmpdir(), "qvs-bookings-"));
    model = await startFakeModel();
    gateway = await startGatewayWithAi(model.url);
    dist = await buildApp("advance-bookings-app", {
      settings: { VITE_SUPABASE_URL: gateway.url },
    });
    site = await serve(dist);
    Object.assign(admin, await signUp(admin.email, admin.password));
    const world = await tourFixture({
      artist: { name: `Bookings Band ${stamp}` },
      members: [{ userId: admin.id }],
      tour: { name: `Bookings Tour ${stamp}` },
      dates: [
        {
          date: "2031-07-05",
          name: "Roundhouse",
          city: "London",
          country: "GB",
        },
        {
          date: "2031-07-06",
          name: "Barrowland",
          city: "Glasgow",
          country: "GB",
        },
      ],
    });
    tourId = world.tourId;
    for (const d of world.dates) dates[d.date] = d;
    browser = await launch();
    page = await browser.newPage();
    page.on("dialog", (d) => void d.accept());
    await signIn(page, site, admin.email, admin.password, WAIT);
  });

  after(async () => {
    await browser?.close();
    await site?.close();
    await gateway?.stop();
    await model?.close();
    if (dist) fs.rmSync(dist, { recursive: true, force: true });
    if (tmp) fs.rmSync(tmp, { recursive: true, force: true });
    if (tourId)
      await backend(`/rest/v1/tours?id=eq.${tourId}`, {
        method: "DELETE",
        key: serviceKey(),
      });
  });

  it("reads a confirmation, syncs flights and a hotel into the days, and exports both documents", async () => {
    model.answers.push({
      booking_type: "flight",
      bookings: [
        {
          booking_reference: "NPWG5N",
          passengers: [{ name: "Ana Lead" }, { name: "Ben Bass" }],
          airline_name: "WizzAir",
          flight_number: "W43302",
          departure_airport: "LTN",
          arrival_airport: "CLJ",
          departure_time: "08:15",
          arrival_time: "13:10",
          baggage_allowance: "Large Carry on",
          booking_date: "2031-07-05",
        },
      ],
    });
    await page.goto(`${site.url}/advance?tourId=${tourId}`);
    await page.getByRole("tab", { name: "Bookings" }).click();
    await page.getByText("No bookings yet").waitFor(WAIT);
    const png = path.join(tmp, "confirmation.png");
    fs.writeFileSync(png, RECEIPT_PNG);
    await page.getByLabel("Booking confirmations").setInputFiles(png);
    const flight = page.getByRole("article", { name: "WizzAir W43302" });
    await flight.waitFor(WAIT);
    await flight.getByText("08:15 LTN → 13:10 CLJ").waitFor(WAIT);
    assert.match(JSON.stringify(model.requests[0]), /data:image\/jpeg;base64,/);
    const [stored] = await eventually(
      () => rows("advance_bookings", `tour_id=eq.${tourId}`),
      (r) => r.length === 1,
      "the booking stored",
    );
    assert.equal(stored.ai_parsed, true);
    assert.match(
      stored.file_url,
      /^booking-docs\/\d+-confirmation\.png$/,
      "kept by its path",
    );

    // Synced to both dates: two legs, two schedule items; the first date's leg is linked.
    // The notice of a sync stays three seconds.
    const shown = await recordTextsShown(page);
    await flight.getByRole("button", { name: "Sync to Quelvar" }).click();
    const dialog = page.getByRole("dialog");
    await dialog.getByRole("button", { name: /Barrowland/ }).click();
    await dialog.getByRole("button", { name: "Sync to Quelvar" }).click();
    await shown("Synced to 2 Quelvar dates", WAIT);
    const legs = await rows(
      "quelvar_travel_info",
      `tour_id=eq.${tourId}&order=date`,
    );
    assert.deepEqual(
      legs.map((l) => [l.date, l.travel_type, l.origin_name, l.departure_time]),
      [
        ["2031-07-05", "flight", "LTN", "08:15"],
        ["2031-07-06", "flight", "LTN", "08:15"],
      ],
    );
    const items = await rows("quelvar_schedule_items", `tour_id=eq.${tourId}`);
    assert.deepEqual(
      items.map((i) => i.title),
      ["Flight: LTN → CLJ", "Flight: LTN → CLJ"],
    );
    const [synced] = await rows("advance_bookings", `id=eq.${stored.id}`);
    assert.equal(synced.sync_status, "synced");
    assert.equal(synced.linked_travel_info_id, legs[0].id);

    // A hotel typed in for 6 July; without a check-in date the stay starts that day.
    await page.getByRole("button", { name: "Add Booking" }).click();
    const form = page.getByRole("dialog");
    await form.getByRole("button", { name: "Hotel", exact: true }).click();
    await form.getByRole("button", { name: /Barrowland/ }).click();
    await form.getByLabel("Hotel Name").fill("Hotel Zeta");
    await form.getByLabel("Check Out").fill("2031-07-07");
    await form.getByLabel("Passenger name").fill("Ana Lead");
    await form.getByRole("button", { name: "Add passenger" }).click();
    await form.getByRole("button", { name: "Add Booking" }).click();
    const hotel = page.getByRole("article", { name: "Hotel Zeta" });
    // The card reads the stay in days, not stored dates.
    await hotel
      .getByText("→ 7 Jul 2031 • 1 room", { exact: true })
      .waitFor(WAIT);
    await hotel.getByRole("button", { name: "Sync to Quelvar" }).click();
    await page
      .getByRole("dialog")
      .getByRole("button", { name: "Sync to Quelvar" })
      .click();
    await shown("Synced to 1 Quelvar date", WAIT);
    const [stay] = await rows("accommodations", `tour_id=eq.${tourId}`);
    assert.equal(stay.venue_id, dates["2031-07-06"].id);
    assert.equal(stay.check_in_date, "2031-07-06");

    // The workbook, for 6 July only: the flight (listed on 5 July) is left out.
    await page.getByRole("button", { name: "Spreadsheet" }).click();
    const ask = page.getByRole("dialog");
    await ask.getByRole("button", { name: "5 July 2031" }).click();
    const [xlsx] = await Promise.all([
      page.waitForEvent("download"),
      ask.getByRole("button", { name: "Export 1 date" }).click(),
    ]);
    const wb = new ExcelJS.Workbook();
    await wb.xlsx.readFile(await xlsx.path());
    assert.deepEqual(
      wb.worksheets.map((s) => s.name),
      ["Accommodation"],
    );
    const sheet = wb.getWorksheet("Accommodation");
    assert.equal(
      sheet.getCell("A2").value,
      `Bookings Tour ${stamp} — Accommodation`,
    );
    assert.equal(sheet.getCell("A4").value, "6 July 2031");
    assert.deepEqual(sheet.getRow(6).values.slice(1, 3), [
      "Ana Lead",
      "Hotel Zeta",
    ]);

    // The PDF of all dates: a page per section and date, one row per passenger.
    await page.getByRole("button", { name: "PDF" }).click();
    const [pdf] = await Promise.all([
      page.waitForEvent("download"),
      page
        .getByRole("dialog")
        .getByRole("button", { name: "Export All" })
        .click(),
    ]);
    const text = execFileSync("pdftotext", ["-layout", await pdf.path(), "-"], {
      encoding: "utf8",
    });
    assert.equal(text.match(/W43302/g)?.length, 2, "one row per passenger");
    assert.match(text, /5 July 2031 — Flights/);
    assert.match(text, /6 July 2031 — Hotels/);
    assert.equal(text.match(/Exported from Quelvar Suite/g)?.length, 2);
  });

  it("exports a booking of two dates under the chosen date only", async () => {
    await insert("advance_bookings", {
      tour_id: tourId,
      booking_type: "transport",
      booking_date: "2031-07-05,2031-07-06",
      transport_type: "transfer",
      transport_provider: "Night Coaches",
      pickup_location: "Hotel Zeta",
      passengers: [{ name: "Cara Crew" }],
    });
    await page.goto(`${site.url}/advance?tourId=${tourId}`);
    await page.getByRole("tab", { name: "Bookings" }).click();
    await page
      .getByRole("article", { name: /Night Coaches/ })
      .first()
      .waitFor(WAIT);
    /** Exports one document for 6 July alone. */
    const exportSixth = async (kind) => {
      await page.getByRole("button", { name: kind, exact: true }).click();
      const ask = page.getByRole("dialog");
      await ask.getByRole("button", { name: "5 July 2031" }).click();
      const [file] = await Promise.all([
        page.waitForEvent("download"),
        ask.getByRole("button", { name: "Export 1 date" }).click(),
      ]);
      return file.path();
    };
    const text = execFileSync(
      "pdftotext",
      ["-layout", await exportSixth("PDF"), "-"],
      { encoding: "utf8" },
    );
    assert.match(text, /6 July 2031 — Transport/);
    assert.doesNotMatch(text, /5 July 2031/, text);
    assert.equal(text.match(/Cara Crew/g)?.length, 1, "listed once");

    const wb = new ExcelJS.Workbook();
    await wb.xlsx.readFile(await exportSixth("Spreadsheet"));
    const travel = wb.getWorksheet("Travel");
    const groups = [];
    travel.eachRow((row) => {
      const v = String(row.getCell(1).value ?? "");
      if (/July 2031/.test(v)) groups.push(v);
    });
    assert.deepEqual(groups, ["6 July 2031"]);
  });
});
