// The day-sheet document import of the venue-day tour page in Chromium, against the real local
// backend behind a second gateway whose language model is a local fake: a document analysed
// and saved, reviewed with some contacts left out and imported into schedule, contacts, notes,
// venue details and a hotel stay; several files stored before the first is analysed; and an
// answer with nothing in it refused; and a stored PDF contributed to the venue's directory entry
// as a shared tech spec, which a stranger may not do. In the travel-leg editor an itinerary
// becomes one schedule item per leg and the leg with its details and file, a model failure is
// named, and a leg card's navigation writes the looked-up destination to the leg.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import { launch, serve } from "./harness.mjs";
import {
  ANON,
  backend,
  buildApp,
  dropTourAndArtist,
  eventually,
  insertRows as insert,
  rows,
  serviceKey,
  signIn,
  signUp,
  skipWithoutBackend as skip,
} from "./backend-session.mjs";
import { insertArtistTour } from "./tour-fixture.mjs";
import { startGatewayWithAi } from "../road-fakes.mjs";
import { startStructuredModel } from "../travel-fakes.mjs";
import { startMapServices } from "../map-fakes.mjs";
import { limit, within } from "../../timeScale.mjs";

const WAIT = limit(20_000);
const pdf = (name) => ({
  name,
  mimeType: "application/pdf",
  buffer: Buffer.from(`%PDF-1.4\n% ${name}\n%%EOF\n`),
});
const contact = (i) => ({
  name: `Person ${i}`,
  role: `Role ${i}`,
  phone: `0700 00000${i}`,
  email: "",
});

describe("document import in Chromium", { skip }, () => {
  const stamp = `${Date.now()}-${process.pid}`;
  const admin = {
    email: `docimport-${stamp}@example.test`,
    password: "docimport-Pass1",
  };
  const stranger = {
    email: `docimport-stranger-${stamp}@example.test`,
    password: "docimport-Pass1",
  };
  let model, gateway, dist, site, browser, page, tourId, artistId, dateId;
  let entryId, maps;
  const key = () => serviceKey();
  const ofDate = (table) =>
    rows(table, `tour_id=eq.${tourId}&venue_id=eq.${dateId}`);
  const chooseFiles = async (files, action) => {
    await page.getByLabel("Import document file").setInputFiles(files);
    await page.getByRole("button", { name: action }).click(WAIT);
  };

  before(async () => {
    model = await startStructuredModel();
    gateway = await startGatewayWithAi(model.url);
    maps = await startMapServices({
      places: { "Hamad International Airport, Doha": [25.2731, 51.6081] },
    });
    dist = await buildApp("document-import-app", {
      settings: { ...maps.settings, VITE_SUPABASE_URL: gateway.url },
    });
    site = await serve(dist);
    const a = await signUp(admin.email, admin.password);
    Object.assign(admin, { id: a.id, token: a.token });
    const s = await signUp(stranger.email, stranger.password);
    Object.assign(stranger, { id: s.id, token: s.token });
    ({ artistId, tourId } = await insertArtistTour(
      admin.id,
      { name: `Import Band ${stamp}` },
      { name: `Import Tour ${stamp}` },
    ));
    [{ id: dateId }] = await insert("tour_dates", {
      tour_id: tourId,
      date: "2026-07-01",
      name: "Paradiso",
      city: `Amsterdam ${stamp}`,
      country: "NL",
      day_type: "show_day",
    });
    [{ id: entryId }] = await insert("venues", {
      name: "Paradiso",
      city: `Amsterdam ${stamp}`,
      country: "NL",
      created_by: admin.id,
    });
    browser = await launch();
    page = await browser.newPage();
    await signIn(page, site, admin.email, admin.password, WAIT);
    await page.goto(`${site.url}/quelvar-tour?id=${tourId}&date=2026-07-01`);
    await page.getByTestId("import-drop").waitFor(WAIT);
  });

  after(async () => {
    await browser?.close();
    await site?.close();
    await gateway?.stop();
    await model?.close();
    await maps?.close();
    await backend(`/rest/v1/venues?created_by=eq.${admin.id}`, {
      method: "DELETE",
      key: key(),
    });
    await dropTourAndArtist(tourId, artistId);
    if (dist) fs.rmSync(dist, { recursive: true, force: true });
  });

  it("analyses and saves a day sheet, then imports what the review keeps", async () => {
    model.answers.push({
      schedule_items: [
        {
          title: "Doors",
          start_time: "19:00",
          end_time: null,
          description: " doors ",
        },
        {
          title: "Soundcheck",
          start_time: "16:00",
          end_time: "17:00",
          description: "Bring IEMs",
        },
        { title: "", start_time: "", description: "nothing to place" },
      ],
      contacts: [1, 2, 3, 4, 5].map(contact),
      notes: [
        { section: "Backstage", content: "Towels in the green room" },
        { section: "catering", content: "Dinner at 18:00" },
        { section: "general", content: "   " },
      ],
      venue_info: {
        address: "Weteringschans 6",
        capacity: "1500",
        wifi_info: "",
      },
      hotel_info: {
        property_name: "Hotel Nox",
        address: "Kerkstraat 1",
        booking_reference: "NOX-42",
      },
    });
    await chooseFiles([pdf("daysheet.pdf")], "Analyse and save");
    const review = page.getByRole("dialog", { name: "Select Data to Import" });
    await review.waitFor(WAIT);
    assert.equal(model.requests.length, 1);
    const sent = JSON.stringify(model.requests[0]);
    assert.ok(
      sent.includes("Analyse this day sheet / tour document carefully"),
    );
    assert.ok(
      sent.includes("data:application/pdf;base64,"),
      "the PDF goes inline",
    );

    await review.getByText("2 schedule items").waitFor(WAIT);
    await review.getByText("2 notes").waitFor(WAIT);
    const contacts = review.locator('[data-group="contacts"]');
    await contacts.getByRole("button", { name: "Expand" }).click();
    await contacts.getByRole("checkbox", { name: /Person 2/ }).uncheck();
    await contacts.getByRole("checkbox", { name: /Person 4/ }).uncheck();
    await contacts.getByText("3 of 5 contacts").waitFor(WAIT);
    const master = contacts.getByRole("checkbox", { name: "3 of 5 contacts" });
    assert.equal(await master.evaluate((b) => b.indeterminate), true);
    // The master box excludes them all, then takes them all back, then the two go again.
    await master.click();
    await contacts.getByText("0 of 5 contacts").waitFor(WAIT);
    await contacts.getByRole("checkbox", { name: "0 of 5 contacts" }).click();
    await contacts.getByText("5 contacts").waitFor(WAIT);
    await contacts.getByRole("checkbox", { name: /Person 2/ }).uncheck();
    await contacts.getByRole("checkbox", { name: /Person 4/ }).uncheck();
    await review.getByText("Hotel: Hotel Nox").waitFor(WAIT);
    await review.getByRole("button", { name: "Import Selected" }).click();
    await page
      .getByText("Selected data imported")
      .first()
      .waitFor({ timeout: within(30_000) });

    const schedule = await eventually(
      () => ofDate("quelvar_schedule_items"),
      (r) => r.length === 2,
      "two schedule items",
    );
    assert.deepEqual(
      schedule
        .map((s) => [s.title, s.start_time, s.end_time, s.description])
        .sort(),
      [
        ["Doors", "19:00", null, ""],
        ["Soundcheck", "16:00", "17:00", "Bring IEMs"],
      ],
    );
    const people = await eventually(
      () => ofDate("quelvar_contacts"),
      (r) => r.length === 3,
      "three contacts",
    );
    assert.deepEqual(people.map((c) => c.name).sort(), [
      "Person 1",
      "Person 3",
      "Person 5",
    ]);
    const notes = await eventually(
      () => ofDate("quelvar_notes"),
      (r) => r.length === 2,
      "two notes",
    );
    assert.deepEqual(
      notes.map((n) => [n.section, n.content, n.tour_date_id]).sort(),
      [
        ["catering", "Dinner at 18:00", dateId],
        ["general", "Towels in the green room", dateId],
      ],
    );
    const [venue] = await eventually(
      () => ofDate("quelvar_venue_details"),
      (r) => r.length === 1,
      "one venue detail",
    );
    assert.equal(venue.address, "Weteringschans 6");
    assert.equal(String(venue.capacity), "1500");
    const [stay] = await eventually(
      () => ofDate("accommodations"),
      (r) => r.length === 1,
      "one stay",
    );
    assert.deepEqual(
      [stay.property_name, stay.address, stay.booking_reference],
      ["Hotel Nox", "Kerkstraat 1", "NOX-42"],
    );
    const [file] = await eventually(
      () => ofDate("quelvar_attachments"),
      (r) => r.length === 1,
      "the stored day sheet",
    );
    assert.equal(file.file_name, "daysheet.pdf");
    assert.equal(file.uploaded_by, admin.id);
    assert.match(file.file_url, /\/uploads\/quelvar-docs\/\d+-daysheet\.pdf$/);
  });

  it("stores the other files before the first is analysed, and refuses an empty reading", async () => {
    model.answers.push({
      schedule_items: [],
      contacts: [],
      notes: [],
      venue_info: { address: "", phone: " " },
      hotel_info: null,
    });
    await chooseFiles(
      [pdf("first.pdf"), pdf("second.pdf"), pdf("third.pdf")],
      "Analyse and save (analyse first, save all)",
    );
    await page.getByText("Could not extract data").first().waitFor(WAIT);
    const files = await eventually(
      () => ofDate("quelvar_attachments"),
      (r) => r.length === 4,
      "three more attachments",
    );
    const order = files
      .filter((f) => f.file_name !== "daysheet.pdf")
      .map((f) => [
        Number(/quelvar-docs\/(\d+)-/.exec(f.file_url)[1]),
        f.file_name,
      ])
      .sort((a, b) => a[0] - b[0])
      .map(([, name]) => name);
    assert.deepEqual(order, ["second.pdf", "third.pdf", "first.pdf"]);
    assert.equal(
      await page.getByRole("dialog", { name: "Select Data to Import" }).count(),
      0,
    );

    // Analysis alone stores nothing.
    model.answers.push({ notes: ["Bus parks on the canal side"] });
    await chooseFiles([pdf("notes-only.pdf")], "Analyse for data only");
    const review = page.getByRole("dialog", { name: "Select Data to Import" });
    await review.getByText("1 note").waitFor(WAIT);
    await review.getByRole("button", { name: "Cancel" }).click();
    assert.equal((await ofDate("quelvar_attachments")).length, 4);
  });

  it("contributes a stored PDF to the venue's directory entry, which a stranger may not", async () => {
    await page.getByRole("tab", { name: "Notes & Files" }).click(WAIT);
    const row = page
      .getByTestId("attachment")
      .filter({ hasText: "daysheet.pdf" });
    await row
      .getByRole("button", {
        name: "Contribute to Quelvar Suite venue database",
      })
      .click(WAIT);
    const ask = page.getByRole("alertdialog").or(page.getByRole("dialog"));
    await ask
      .getByText(
        "Contribute this PDF (daysheet.pdf) to the Quelvar Suite venue database for Paradiso? Other users on this venue will see it as a shared tech spec.",
      )
      .waitFor(WAIT);
    await ask.getByRole("button", { name: "Contribute" }).click();
    await page.getByText("Shared as venue tech spec").first().waitFor(WAIT);
    const [entry] = await rows("venues", `id=eq.${entryId}`);
    assert.equal(entry.spec_pdf_urls.length, 1);
    const [spec] = entry.spec_pdf_urls;
    assert.equal(spec.filename, "daysheet.pdf");
    assert.equal(spec.uploaded_by, admin.id);
    assert.match(
      spec.url,
      new RegExp(
        `/storage/v1/object/public/venue-specs/${entryId}/\\d+-daysheet\\.pdf$`,
      ),
    );
    const copy = await fetch(
      spec.url.replace(/^https?:\/\/[^/]+/, gateway.url),
    );
    assert.equal(copy.status, 200);
    assert.match(await copy.text(), /^%PDF-1\.4\n% daysheet\.pdf/);

    // The shared spec is listed above the uploads and opens through a signed address.
    const listedDoc = page
      .getByRole("list", { name: "Venue documents" })
      .getByRole("button", { name: "daysheet.pdf" });
    await listedDoc.waitFor(WAIT);
    assert.equal(
      await page.getByText("Added by another contributor").count(),
      0,
      "one's own shared spec is not marked as another's",
    );
    const [popup] = await Promise.all([
      page.waitForEvent("popup", WAIT),
      listedDoc.click(),
    ]);
    assert.match(popup.url(), /\/storage\/v1\/object\/sign\/venue-specs\//);
    await popup.close();

    // A stranger can neither store a file under the entry nor list one on it.
    const stored = await fetch(
      `${gateway.url}/storage/v1/object/venue-specs/${entryId}/stranger.pdf`,
      {
        method: "POST",
        headers: {
          apikey: ANON,
          Authorization: `Bearer ${stranger.token}`,
          "Content-Type": "application/pdf",
        },
        body: "%PDF-1.4 stranger",
      },
    );
    assert.ok(stored.status >= 400, `stranger stored: ${stored.status}`);
    const listed = await backend("/rest/v1/rpc/append_venue_spec_pdf", {
      method: "POST",
      token: stranger.token,
      body: { p_venue_id: entryId, p_url: spec.url, p_filename: "mine.pdf" },
    });
    assert.ok(listed.status >= 400, `stranger listed: ${listed.status}`);
    const [after] = await rows("venues", `id=eq.${entryId}`);
    assert.equal(after.spec_pdf_urls.length, 1);
  });

  describe("travel documents and leg cards", () => {
    const openTravel = async () => {
      await page.goto(`${site.url}/quelvar-tour?id=${tourId}&date=2026-07-01`);
      await page.getByRole("tab", { name: "Hotels & Travel" }).click(WAIT);
    };
    const legs = () => ofDate("quelvar_travel_info");
    // A new leg first asks the model for the venue's zone; the document's answer comes after.
    const openNewLeg = async () => {
      const asked = model.requests.length;
      await page.getByRole("button", { name: "Add Travel Info" }).click(WAIT);
      await eventually(
        async () => model.requests.length,
        (n) => n > asked,
        "the zone guess",
      );
    };
    const analyse = async (name, keep) => {
      const form = page.getByRole("form", { name: "Travel Info" });
      await form.getByLabel("Travel document").setInputFiles([pdf(name)]);
      await form.getByRole("button", { name: "Upload & Analyze" }).click();
      await page
        .getByRole("alertdialog")
        .getByRole("button", { name: keep ? "Yes" : "No", exact: true })
        .click(WAIT);
      return form;
    };

    it("turns an itinerary into a schedule item per leg and the leg with its file", async () => {
      await openTravel();
      await openNewLeg();
      model.answers.push({
        schedule_items: [
          {
            title: "Flight: LGW → DOH",
            start_time: "09:00",
            end_time: "18:30",
            description: "Terminal N, seat 32A",
            item_type: "travel",
            estimated_duration_minutes: null,
            departure_timezone: "GMT",
            arrival_timezone: "Asia/Qatar",
          },
          {
            title: "Flight: DOH → BKK",
            start_time: "20:40",
            end_time: "07:05",
            description: null,
            item_type: "travel",
            estimated_duration_minutes: 385,
            departure_timezone: "AST",
            arrival_timezone: "ICT",
          },
        ],
        remaining_details: "Passenger: A. Drummer. E-ticket 157-2400",
      });
      await analyse("itinerary.pdf", true);
      const card = page
        .getByTestId("travel-leg")
        .filter({ hasText: "itinerary.pdf" });
      await card
        .getByText("E-ticket 157-2400")
        .waitFor({ timeout: within(30_000) });

      const sent = JSON.stringify(model.requests.at(-1));
      assert.ok(
        sent.includes("Analyze this travel document (e-ticket / itinerary)"),
      );
      assert.ok(
        sent.includes("remaining_details"),
        "the answer's shape is asked",
      );
      // The stored PDF itself reaches the model, not only its address.
      assert.ok(
        sent.includes(
          `data:application/pdf;base64,${pdf("itinerary.pdf").buffer.toString("base64")}`,
        ),
        "the stored file is read",
      );

      const items = await eventually(
        () => ofDate("quelvar_schedule_items"),
        (r) => r.filter((i) => i.title.startsWith("Flight:")).length === 2,
        "two schedule items",
      );
      const byTitle = Object.fromEntries(items.map((i) => [i.title, i]));
      // LGW (UTC+0) 09:00 to DOH (UTC+3) 18:30 is 6h30; the second leg's stated time is kept.
      assert.deepEqual(
        ["Flight: LGW → DOH", "Flight: DOH → BKK"].map((t) => {
          const i = byTitle[t];
          return [
            i.item_type,
            i.estimated_duration_minutes,
            i.departure_timezone,
            i.arrival_timezone,
            i.description,
          ];
        }),
        [
          ["travel", 390, "GMT", null, "Terminal N, seat 32A"],
          ["travel", 385, "AST", "ICT", ""],
        ],
      );
      const [leg] = await eventually(legs, (r) => r.length === 1, "the leg");
      assert.equal(leg.travel_type, "flight");
      assert.equal(leg.details, "Passenger: A. Drummer. E-ticket 157-2400");
      assert.equal(leg.file_name, "itinerary.pdf");
      assert.match(leg.file_url, /itinerary\.pdf$/);
      assert.equal(leg.uploaded_by, admin.id);
      // No times on the leg itself, so no linked item of its own.
      assert.equal(leg.linked_schedule_item_id, null);
      const attached = await eventually(
        () => ofDate("quelvar_attachments"),
        (r) => r.some((a) => a.file_name === "itinerary.pdf"),
        "the attachment",
      );
      const doc = attached.find((a) => a.file_name === "itinerary.pdf");
      assert.equal(doc.file_url, leg.file_url);
      assert.equal(doc.uploaded_by, admin.id);
    });

    it("names a failed analysis and saves nothing", async () => {
      const attachments = (await ofDate("quelvar_attachments")).length;
      const items = (await ofDate("quelvar_schedule_items")).length;
      await openTravel();
      await openNewLeg();
      // No answer queued: the fake model fails.
      const alerted = new Promise((resolve) =>
        page.once("dialog", (d) => {
          resolve(d.message());
          void d.accept();
        }),
      );
      const form = await analyse("broken.pdf", false);
      assert.equal(await alerted, "Failed to process travel document");
      await form
        .getByRole("button", { name: "Upload & Analyze" })
        .waitFor(WAIT);
      await form.getByRole("button", { name: "Cancel" }).click();
      assert.equal((await legs()).length, 1);
      assert.equal((await ofDate("quelvar_attachments")).length, attachments);
      assert.equal((await ofDate("quelvar_schedule_items")).length, items);
    });

    it("writes the destination a card's navigation looked up to the leg", async () => {
      const [leg] = await insert("quelvar_travel_info", {
        tour_id: tourId,
        venue_id: dateId,
        date: "2026-07-01",
        travel_type: "car",
        origin_name: "Paradiso",
        destination_name: "Hamad International Airport",
        destination_address: "Hamad International Airport, Doha",
      });
      await page.context().route(/^https:\/\/m\.uber\.com\//, (r) =>
        r.fulfill({
          status: 200,
          contentType: "text/html",
          body: "<p>ok</p>",
        }),
      );
      await openTravel();
      const name = "Navigate to Hamad International Airport";
      await page.getByTitle(name).click({ timeout: within(30_000) });
      const [popup] = await Promise.all([
        page.waitForEvent("popup", WAIT),
        page
          .getByRole("dialog", { name })
          .getByRole("button", { name: "Uber" })
          .click(),
      ]);
      assert.match(
        decodeURIComponent(popup.url()),
        /dropoff\[latitude\]=25\.2731&dropoff\[longitude\]=51\.6081/,
      );
      await popup.close();
      const [saved] = await eventually(
        () => rows("quelvar_travel_info", `id=eq.${leg.id}`),
        (r) => r[0]?.destination_latitude !== null,
        "the destination's coordinates",
      );
      assert.equal(saved.destination_latitude, 25.2731);
      assert.equal(saved.destination_longitude, 51.6081);
      assert.deepEqual(
        maps.asked.filter((a) => a.path === "/search").map((a) => a.query.q),
        ["Hamad International Airport, Doha"],
      );
    });
  });
});
