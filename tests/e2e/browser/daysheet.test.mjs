// Day sheets exported from the venue-day tour page in Chromium against the real local backend:
// one day with its sections chosen, and several days in one file, each read back with pdftotext.
// A note carrying a script and a handler must reach the sheet as its text only.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { launch, serve } from "./harness.mjs";
import {
  backend,
  buildApp,
  serviceKey,
  signIn,
  signUp,
  skipWithoutBackend as skip,
} from "./backend-session.mjs";

const WAIT = { timeout: 30_000 };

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
  let dist, site, browser, page, tourId, artistId;
  const dates = {};
  const insert = async (table, body) => {
    const r = await backend(`/rest/v1/${table}`, {
      method: "POST",
      key: serviceKey(),
      prefer: "return=representation",
      body,
    });
    assert.equal(r.status, 201, JSON.stringify(r.json));
    return r.json;
  };

  before(async () => {
    dist = await buildApp("daysheet-app");
    site = await serve(dist);
    const a = await signUp(admin.email, admin.password);
    admin.id = a.id;
    [{ id: artistId }] = await insert("artists", {
      name: `Sheet Band ${stamp}`,
    });
    await insert("artist_members", {
      artist_id: artistId,
      user_id: admin.id,
      role: "admin",
    });
    [{ id: tourId }] = await insert("tours", {
      name: "Spring Run",
      artist_id: artistId,
      artist_name: "Sheet Band",
      status: "active",
    });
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
  });

  after(async () => {
    await browser?.close();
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

  it("exports one day with the chosen sections and a safe note", async () => {
    await page.goto(`${site.url}/quelvar-tour?id=${tourId}&date=2026-04-01`);
    await page.getByRole("button", { name: "Export Day as PDF" }).click(WAIT);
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
    for (const words of ["Manager meeting", "Net-Pass-42", "owned", "alert"])
      assert.ok(!text.includes(words), `${words} must not be on the sheet`);
    assert.equal(await pdfPages(pdf), 1);
  });

  it("exports several days into one file, a page per day", async () => {
    await page.goto(`${site.url}/quelvar-tour?id=${tourId}&date=2026-04-01`);
    await page
      .getByRole("button", { name: "Export Multiple Days as PDF" })
      .click(WAIT);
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
});
