// Day sheets exported from the venue-day tour page in Chromium against the real local backend:
// one day with its sections chosen and the artist's logo, and several days in one file, each read
// back with pdftotext. A note carrying a script and a handler must reach the sheet as its text
// only. Share links made from the tour page are opened by a signed-out browser (the page the
// gateway serves): only the link's days and sections and what the tour shows everyone arrive, a
// password is asked for, and revoked, expired and guessed links open nothing.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";
import { launch, serve } from "./harness.mjs";
import {
  adminSql,
  ANON,
  backend,
  BACKEND,
  buildApp,
  insertRows as insert,
  rows,
  serviceKey,
  signIn,
  signUp,
  skipWithoutBackend as skip,
} from "./backend-session.mjs";
import { insertArtistTour } from "./tour-fixture.mjs";
import { limit } from "../../timeScale.mjs";

const WAIT = limit(30_000);
const DEAD = "This share link is not valid or has expired";

/** A 24 x 24 PNG of pure blue: a logo no other part of the sheet is drawn in. */
function bluePng() {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type), data]);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc(body));
    return Buffer.concat([len, body, sum]);
  };
  const size = 24;
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const row = Buffer.concat([Buffer.from([0]), Buffer.alloc(size * 3)]);
  for (let x = 0; x < size; x++) row[1 + x * 3 + 2] = 255;
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", zlib.deflateSync(Buffer.concat(Array(size).fill(row)))),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

/** Pixels of the PDF's first page that are plainly blue (the logo's colour). */
async function bluePixels(download) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "qvs-sheet-"));
  try {
    execFileSync("pdftoppm", [
      "-r",
      "40",
      "-f",
      "1",
      "-l",
      "1",
      await download.path(),
      `${dir}/p`,
    ]);
    const file = fs.readdirSync(dir).find((f) => f.endsWith(".ppm"));
    const ppm = fs.readFileSync(path.join(dir, file));
    // P6 header: magic, width, height, max value, each followed by white space.
    let at = 0;
    for (let fields = 0; fields < 4; at++)
      if (/\s/.test(String.fromCharCode(ppm[at]))) fields++;
    let blue = 0;
    for (let i = at; i + 2 < ppm.length; i += 3)
      if (ppm[i + 2] > 180 && ppm[i] < 80 && ppm[i + 1] < 80) blue++;
    return blue;
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

const pdfText = async (download) =>
  execFileSync("pdftotext", [await download.path(), "-"], {
    encoding: "utf8",
  });
const pdfPages = async (download) =>
  Number(
    /Pages:\s+(\d+)/.exec(
      execFileSync("pdfinfo", [await download.path()], { encoding: "utf8" }),
    )[1],
  );

describe("day-sheet export in Chromium", { skip }, () => {
  const stamp = `${Date.now()}-${process.pid}`;
  const admin = {
    email: `daysheet-${stamp}@example.test`,
    password: "Sheet-Pass1",
  };
  let dist,
    site,
    browser,
    page,
    tourId,
    artistId,
    logoServer,
    logoHits = 0,
    // While set, the logo's answer waits for it: an export is held at its start.
    logoHeld = null;
  let outsider, recipient;
  const dates = {};

  before(async () => {
    dist = await buildApp("daysheet-app");
    site = await serve(dist);
    // The artist's logo, at an outside address that any browser may load.
    const png = bluePng();
    logoServer = http.createServer(async (req, res) => {
      logoHits++;
      await logoHeld;
      res.writeHead(200, {
        "Content-Type": "image/png",
        "Access-Control-Allow-Origin": "*",
      });
      res.end(png);
    });
    await new Promise((r) => logoServer.listen(0, "127.0.0.1", r));
    const logoUrl = `http://127.0.0.1:${logoServer.address().port}/logo.png`;
    const a = await signUp(admin.email, admin.password);
    admin.id = a.id;
    ({ artistId, tourId } = await insertArtistTour(
      admin.id,
      { name: `Sheet Band ${stamp}`, logo_url: logoUrl },
      { name: "Spring Run", artist_name: "Sheet Band" },
    ));
    const made = await insert("tour_dates", [
      {
        tour_id: tourId,
        date: "2026-04-01",
        name: "AC/DC: Live?",
        city: "Berlin",
        country: "DE",
        day_type: "show_day",
      },
      {
        tour_id: tourId,
        date: "2026-04-02",
        name: "Docks",
        city: "Hamburg",
        country: "DE",
        day_type: "show_day",
      },
      {
        tour_id: tourId,
        date: "2026-04-03",
        name: "Gruenspan",
        city: "Hamburg",
        country: "DE",
        day_type: "show_day",
      },
    ]);
    for (const d of made) dates[d.date] = d;
    const first = dates["2026-04-01"].id;
    await insert("quelvar_schedule_items", [
      {
        tour_id: tourId,
        venue_id: first,
        title: "Bus call",
        start_time: "23:00",
        date_offset: "day_before",
      },
      {
        tour_id: tourId,
        venue_id: first,
        title: "Load in",
        start_time: "10:00:00",
        end_time: "12:00",
      },
      {
        tour_id: tourId,
        venue_id: first,
        title: "Manager meeting",
        start_time: "11:00",
        visibility_mode: "selected",
      },
    ]);
    await insert("quelvar_contacts", [
      {
        tour_id: tourId,
        venue_id: first,
        name: "Promoter Pia",
        phone: "+49 30 1234",
      },
      // Records the tour does not show everyone: kept off a handed-out sheet by default.
      {
        tour_id: tourId,
        venue_id: first,
        name: "Secret Sam",
        visibility_mode: "selected_users",
        visible_user_ids: [],
      },
    ]);
    await insert("quelvar_notes", [
      {
        tour_id: tourId,
        venue_id: first,
        section: "general",
        content: "<p>Restricted memo</p>",
        visibility_mode: "selected_users",
        visible_user_ids: [],
      },
      {
        tour_id: tourId,
        venue_id: first,
        section: "general",
        content: "<p>Unapproved idea</p>",
        status: "pending",
      },
    ]);
    await insert("guest_list_entries", [
      {
        tour_id: tourId,
        venue_id: first,
        guest_name: "Confirmed Carla",
        status: "confirmed",
        contact_email: "carla@guest.test",
      },
      {
        tour_id: tourId,
        venue_id: first,
        guest_name: "Pending Pete",
        status: "pending",
      },
      // Listed for someone else: the exporter, a tour administrator, may not see it at all.
      {
        tour_id: tourId,
        venue_id: first,
        guest_name: "Hidden Hana",
        status: "confirmed",
        requested_by: "tm@elsewhere.test",
        visible_to: ["tm@elsewhere.test"],
      },
    ]);
    await insert("quelvar_notes", {
      tour_id: tourId,
      venue_id: first,
      section: "green_room",
      content:
        '<p onmouseover="alert(1)">Towels and fruit<script>document.title="owned"</script></p>',
    });
    await insert("quelvar_venue_details", {
      tour_id: tourId,
      venue_id: first,
      name: "Columbiahalle",
      address: "Columbiadamm 13, 10965 Berlin, Germany",
      wifi_info: "Net-Pass-42",
    });
    await insert("quelvar_schedule_items", {
      tour_id: tourId,
      venue_id: dates["2026-04-03"].id,
      title: "Ferry check-in",
      start_time: "09:00",
    });
    browser = await launch();
    page = await browser.newPage();
    await signIn(page, site, admin.email, admin.password, WAIT);
    // The recipient has never signed in: a browser of its own.
    outsider = await launch();
    recipient = await outsider.newPage();
  });

  after(async () => {
    await browser?.close();
    await outsider?.close();
    await new Promise((r) => (logoServer ? logoServer.close(r) : r()));
    await site?.close();
    if (tourId)
      await backend(`/rest/v1/tours?id=eq.${tourId}`, {
        method: "DELETE",
        key: serviceKey(),
      });
    if (artistId)
      await backend(`/rest/v1/artists?id=eq.${artistId}`, {
        method: "DELETE",
        key: serviceKey(),
      });
  });

  /** Opens one entry of the hero card's "Export" menu. */
  async function exportMenu(item) {
    await page.getByRole("button", { name: "Export", exact: true }).click(WAIT);
    await page.getByRole("menuitem", { name: item }).click(WAIT);
  }

  it("exports one day with the chosen sections, the artist's logo and a safe note", async () => {
    await page.goto(`${site.url}/quelvar-tour?id=${tourId}&date=2026-04-01`);
    await exportMenu("Export Day as PDF");
    const dialog = page.getByRole("dialog", { name: "Export Day Sheet" });
    await dialog.getByText("Location: Berlin, Germany").waitFor(WAIT);
    await dialog.getByText("Schedule (3 items)").waitFor(WAIT);
    await dialog.getByRole("checkbox", { name: "Venue Info" }).uncheck();
    const [pdf] = await Promise.all([
      page.waitForEvent("download", WAIT),
      dialog.getByRole("button", { name: "Export PDF" }).click(),
    ]);
    assert.equal(pdf.suggestedFilename(), "AC-DC- Live- - 2026-04-01.pdf");
    const text = await pdfText(pdf);
    for (const words of [
      "Sheet Band",
      "Day before",
      "Bus call",
      "Show day",
      "Load in",
      "Towels and fruit",
      "Berlin, Germany",
    ])
      assert.ok(text.includes(words), `${words} in:\n${text}`);
    assert.ok(
      text.indexOf("Bus call") < text.indexOf("Load in"),
      "the day before comes first",
    );
    for (const words of [
      "Manager meeting",
      "Net-Pass-42",
      "owned",
      "alert",
      "Secret Sam",
      "Restricted memo",
      "Unapproved idea",
    ])
      assert.ok(!text.includes(words), `${words} must not be on the sheet`);
    assert.equal(await pdfPages(pdf), 1);
    assert.ok(logoHits > 0, "the logo was fetched");
    assert.ok((await bluePixels(pdf)) > 4, "the logo is drawn on the sheet");

    // The exporter may choose to print the private records too (never the schedule's).
    await exportMenu("Export Day as PDF");
    await dialog.getByText("Contacts (1)").waitFor(WAIT);
    await dialog
      .getByRole("checkbox", { name: /Include private items/ })
      .check();
    await dialog.getByText("Contacts (2)").waitFor(WAIT);
    await dialog.getByText("Guest List (2)").waitFor(WAIT);
    const [all] = await Promise.all([
      page.waitForEvent("download", WAIT),
      dialog.getByRole("button", { name: "Export PDF" }).click(),
    ]);
    const everything = await pdfText(all);
    for (const words of ["Secret Sam", "Restricted memo", "Unapproved idea"])
      assert.ok(everything.includes(words), `${words} in:\n${everything}`);
    for (const words of ["Manager meeting", "Hidden Hana"])
      assert.ok(!everything.includes(words), `${words} must not be printed`);
  });

  it("exports several days into one file, a page per day", async () => {
    await page.goto(`${site.url}/quelvar-tour?id=${tourId}&date=2026-04-01`);
    await exportMenu("Export Multiple Days as PDF");
    const dialog = page.getByRole("dialog", { name: "Export Day Sheets" });
    await dialog
      .getByRole("button", { name: "Export 3 Days as PDF" })
      .waitFor(WAIT);
    await dialog.getByRole("button", { name: "Select None" }).click();
    assert.ok(
      await dialog
        .getByRole("button", { name: "Export 0 Days as PDF" })
        .isDisabled(),
    );
    await dialog.getByRole("checkbox").nth(0).check();
    await dialog.getByRole("checkbox").nth(2).check();
    const [pdf] = await Promise.all([
      page.waitForEvent("download", WAIT),
      dialog.getByRole("button", { name: "Export 2 Days as PDF" }).click(),
    ]);
    assert.equal(
      pdf.suggestedFilename(),
      "Sheet Band - Spring Run - Day Sheets.pdf",
    );
    const text = await pdfText(pdf);
    assert.ok(
      text.includes("Load in") && text.includes("Ferry check-in"),
      text,
    );
    assert.ok(!text.includes("Docks"), "an unticked day is left out");
    assert.equal(await pdfPages(pdf), 2);
  });

  it("shows a multi-day export's progress and stops it on Cancel with nothing saved", async () => {
    const downloads = [];
    const alerts = [];
    let release;
    const seen = (d) => downloads.push(d.suggestedFilename());
    const alerted = (d) => {
      alerts.push(d.message());
      void d.dismiss();
    };
    page.on("download", seen);
    page.on("dialog", alerted);
    try {
      await page.goto(`${site.url}/quelvar-tour?id=${tourId}&date=2026-04-01`);
      await exportMenu("Export Multiple Days as PDF");
      const dialog = page.getByRole("dialog", { name: "Export Day Sheets" });
      const start = dialog.getByRole("button", {
        name: "Export 3 Days as PDF",
      });
      // Every label the export button shows, in order.
      await page.evaluate(() => {
        window.__labels = [];
        new MutationObserver(() => {
          const text = document.querySelector(
            "[role=dialog] button:disabled",
          )?.textContent;
          if (text && text !== window.__labels.at(-1))
            window.__labels.push(text);
        }).observe(document.body, {
          subtree: true,
          childList: true,
          characterData: true,
          attributes: true,
        });
      });

      // Held at its start (the logo's answer waits), the export is cancelled.
      logoHeld = new Promise((r) => (release = r));
      await start.click(WAIT);
      await dialog
        .getByRole("button", { name: "Exporting day 1 of 3..." })
        .waitFor(WAIT);
      await dialog.getByRole("button", { name: "Cancel" }).click(WAIT);
      release();
      logoHeld = null;
      await start.waitFor(WAIT);
      await page.waitForFunction(
        () =>
          [...document.querySelectorAll("[role=dialog] button")].some(
            (b) => b.textContent === "Export 3 Days as PDF" && !b.disabled,
          ),
        null,
        WAIT,
      );
      assert.equal(
        await dialog.getByRole("button", { name: "Cancel" }).count(),
        0,
        "Cancel goes with the export",
      );

      // Run through, it counts the days as it draws them and saves one file.
      await page.evaluate(() => (window.__labels = []));
      const [pdf] = await Promise.all([
        page.waitForEvent("download", WAIT),
        start.click(),
      ]);
      assert.deepEqual(await page.evaluate(() => window.__labels), [
        "Exporting day 1 of 3...",
        "Exporting day 2 of 3...",
        "Exporting day 3 of 3...",
      ]);
      assert.equal(await pdfPages(pdf), 3);
      // The cancelled export saved nothing: this run's file is the only one.
      assert.deepEqual(downloads, ["Sheet Band - Spring Run - Day Sheets.pdf"]);
      assert.deepEqual(alerts, [], "a cancelled export is no failure");
    } finally {
      page.off("download", seen);
      page.off("dialog", alerted);
      release?.();
      logoHeld = null;
    }
  });

  /** Makes a link in the share dialog; resolves to its URL. */
  async function makeLink({ untick = [], password = "", moreDays = [] } = {}) {
    const dialog = page.getByRole("dialog", { name: "Share day sheet" });
    if (!(await dialog.isVisible())) {
      await exportMenu("Share Live Link");
      await dialog.waitFor(WAIT);
    } else {
      await dialog.getByRole("button", { name: "Create another" }).click();
    }
    for (const label of untick)
      await dialog.getByLabel(label, { exact: true }).uncheck();
    if (password) await dialog.getByLabel("Password (optional)").fill(password);
    if (moreDays.length) {
      await dialog.getByRole("button", { name: "Add more days" }).click();
      for (const day of moreDays) await dialog.getByLabel(day).check();
      await dialog.getByRole("button", { name: "Done" }).click();
    }
    const n = 1 + moreDays.length;
    await dialog
      .getByRole("button", {
        name: n > 1 ? `Generate share link (${n} days)` : "Generate share link",
      })
      .click();
    const box = dialog.getByLabel("Share link");
    await box.waitFor(WAIT);
    return box.inputValue();
  }

  const sheet = (i) => recipient.frameLocator(`iframe[title="Day sheet ${i}"]`);
  const openRaw = (url) =>
    backend("/functions/v1/daysheet-share", {
      method: "POST",
      body: { token: new URL(url).searchParams.get("token") },
    });

  let twoDayUrl;
  it("shows a signed-out recipient only the link's days and sections", async () => {
    await page.goto(`${site.url}/quelvar-tour?id=${tourId}&date=2026-04-01`);
    const url = (twoDayUrl = await makeLink({
      untick: ["Notes", "Venue info"],
      moreDays: [/Gruenspan/],
    }));
    assert.equal(new URL(url).pathname, "/daysheet-share");
    assert.equal(
      new URL(url).origin,
      new URL(BACKEND).origin,
      "served by the gateway",
    );
    const dialog = page.getByRole("dialog", { name: "Share day sheet" });
    const row = dialog.getByTestId("active-share");
    await row.getByText("5 sections").waitFor(WAIT);
    await row.getByTitle("Covers multiple days").waitFor(WAIT);
    await row.getByText("Not yet viewed").waitFor(WAIT);

    await recipient.goto(url);
    await sheet(1).getByText("Load in").waitFor(WAIT);
    await sheet(1).getByText("Confirmed Carla").waitFor(WAIT);
    await sheet(1).getByText("Promoter Pia").waitFor(WAIT);
    await sheet(2).getByText("Ferry check-in").waitFor(WAIT);
    const shown = await sheet(1).locator("body").innerText();
    for (const hidden of [
      "Manager meeting",
      "Towels",
      "Net-Pass-42",
      "Pending Pete",
      "Secret Sam",
    ])
      assert.ok(!shown.includes(hidden), `${hidden} must not be shown`);
    assert.equal(
      await recipient.locator('iframe[title="Day sheet 3"]').count(),
      0,
    );
    assert.equal(
      await sheet(1).locator("img").getAttribute("src"),
      (await rows("artists", `id=eq.${artistId}&select=logo_url`))[0].logo_url,
      "an openly reachable logo heads the shared sheet",
    );
    // What the page is not shown never leaves the server either.
    const raw = await openRaw(url);
    assert.equal(raw.status, 200);
    const sent = JSON.stringify(raw.json);
    for (const hidden of [
      "Manager meeting",
      "Towels",
      "Net-Pass-42",
      "Pending Pete",
      "carla@guest.test",
      "Docks",
    ])
      assert.ok(!sent.includes(hidden), `${hidden} must not be sent`);
  });

  it("asks for the password and refuses expired, revoked and guessed links", async () => {
    const url = await makeLink({ password: "backstage pass" });
    await recipient.goto(url);
    const password = recipient.getByLabel("Password");
    await password.waitFor(WAIT);
    await password.fill("front row");
    await recipient.getByRole("button", { name: "Open day sheet" }).click();
    await recipient.getByText("Incorrect password").waitFor(WAIT);
    assert.equal(await recipient.locator("iframe").count(), 0);
    await password.fill("backstage pass");
    await recipient.getByRole("button", { name: "Open day sheet" }).click();
    await sheet(1).getByText("Load in").waitFor(WAIT);

    adminSql(
      `update private.daysheet_shares set expires_at = now() - interval '1 minute'
        where tour_id = '${tourId}' and password_hash is not null`,
    );
    await recipient.reload();
    await recipient.getByText(DEAD).waitFor(WAIT);

    // Opened again, the dialog no longer lists the expired link; revoking the live one stops it
    // at once.
    const dialog = page.getByRole("dialog", { name: "Share day sheet" });
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "hidden", ...WAIT });
    await exportMenu("Share Live Link");
    await dialog.getByTestId("active-share").getByText("2 views").waitFor(WAIT);
    assert.equal(await dialog.getByTestId("active-share").count(), 1);
    await dialog.getByTitle("Revoke this share").click();
    // The row's own button is named "Revoke" too: click the confirmation's, once it is shown.
    await page
      .getByTestId("confirm-dialog")
      .getByRole("button", { name: "Revoke", exact: true })
      .click();
    await dialog.getByText("No active shares yet.").waitFor(WAIT);
    await recipient.goto(twoDayUrl);
    await recipient.getByText(DEAD).waitFor(WAIT);
    await recipient.goto(
      new URL("/daysheet-share?token=guess", twoDayUrl).href,
    );
    await recipient.getByText(DEAD).waitFor(WAIT);
    assert.equal((await openRaw(twoDayUrl)).status, 404);
  });

  it("lets only signed-in tour admins manage links", async () => {
    const viewer = await signUp(
      `daysheet-viewer-${stamp}@example.test`,
      "Sheet-Pass1",
    );
    await insert("artist_members", {
      artist_id: artistId,
      user_id: viewer.id,
      role: "viewer",
    });
    const create = {
      action: "create",
      tour_id: tourId,
      venue_ids: [dates["2026-04-01"].id],
      share_options: { include_schedule: true },
      expires_in: "7d",
    };
    const cases = [
      [
        "anonymous list",
        { action: "list", tour_id: tourId },
        ANON,
        401,
        "Not authenticated",
      ],
      ["viewer list", { action: "list", tour_id: tourId }, viewer.token, 403],
      ["viewer create", create, viewer.token, 403],
    ];
    for (const [what, body, token, status, error] of cases) {
      const r = await backend("/functions/v1/share-daysheet-token", {
        method: "POST",
        body,
        token,
      });
      assert.equal(r.status, status, `${what}: ${JSON.stringify(r.json)}`);
      if (error) assert.equal(r.json.error, error, what);
    }
  });
});
