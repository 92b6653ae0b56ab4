// The venue-day tour page in Chromium against the real local backend, with two users of one
// tour: an admin and a viewer who is listed in some restricted records and not in others. The
// rail, the tabs and the 15,000 ms refresh; schedule items with offsets, durations, the now
// line and a cleared end time; restricted notes hidden from an unlisted member on the page and
// by the backend; note and guest approval rules on the server; the guest cap and the exports
// read back; day types with an artist's override; a template saved and applied; broadcast; and
// deleting a date with its records while a hotel stay covering another date is kept.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import { browserUi, launch, serve } from "./harness.mjs";
import {
  adminSql,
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
import { limit, within } from "../../timeScale.mjs";
import { decideGuest } from "../day-steps.mjs";

const WAIT = limit(20_000);

/** The calendar date ("YYYY-MM-DD") in a zone at an instant. */
const dateIn = (zone, at = new Date()) =>
  new Intl.DateTimeFormat("en-CA", {
    timeZone: zone,
    year: "numeric",
    month: "2-digit",
    day: "2-digit",
  }).format(at);
const shift = (ymd, days) =>
  new Date(Date.parse(`${ymd}T00:00:00Z`) + days * 86_400_000)
    .toISOString()
    .slice(0, 10);

describe("venue-day tour page in Chromium", { skip }, () => {
  const stamp = `${Date.now()}-${process.pid}`;
  const admin = {
    email: `vd-admin-${stamp}@example.test`,
    password: "admin-Pass1",
  };
  const viewer = {
    email: `vd-viewer-${stamp}@example.test`,
    password: "viewer-Pass1",
  };
  const artistName = `Venue Day Band ${stamp}`;
  const tourName = `Venue Day Tour ${stamp}`;
  const london = dateIn("Europe/London");
  let site, dist, browser, page, viewerBrowser, viewerPage, tourId, artistId;
  let geocoder;
  const lookups = [];
  const dates = {};
  const key = () => serviceKey();

  const openTour = async (p, date) => {
    await p.goto(
      `${site.url}/quelvar-tour?id=${tourId}${date ? `&date=${date}` : ""}`,
    );
    await p.getByTestId("dates-rail").waitFor(WAIT);
  };

  before(async () => {
    // The place-search service a navigation app without coordinates asks.
    geocoder = http.createServer((req, res) => {
      lookups.push(new URL(req.url, "http://x").searchParams.get("q"));
      res.writeHead(200, {
        "Content-Type": "application/json",
        "Access-Control-Allow-Origin": "*",
      });
      res.end(JSON.stringify([{ lat: "51.5432", lon: "-0.1519" }]));
    });
    await new Promise((r) => geocoder.listen(0, "127.0.0.1", r));
    dist = await buildApp("venue-day-app", {
      settings: {
        VITE_GEOCODER_URL: `http://127.0.0.1:${geocoder.address().port}`,
      },
    });
    site = await serve(dist);
    const a = await signUp(admin.email, admin.password);
    Object.assign(admin, { id: a.id, token: a.token });
    const v = await signUp(viewer.email, viewer.password);
    Object.assign(viewer, { id: v.id, token: v.token });
    [{ id: artistId }] = await insert("artists", { name: artistName });
    const members = await insert("artist_members", [
      { artist_id: artistId, user_id: admin.id, role: "admin" },
      { artist_id: artistId, user_id: viewer.id, role: "viewer" },
    ]);
    await insert("user_module_access", {
      artist_member_id: members.find((m) => m.user_id === viewer.id).id,
      module: "quelvar",
    });
    [{ id: tourId }] = await insert("tours", {
      name: tourName,
      artist_id: artistId,
      artist_name: artistName,
      status: "active",
    });
    // London today (the now line), Auckland across the date line, and a later date.
    const made = await insert("tour_dates", [
      {
        tour_id: tourId,
        date: london,
        name: "Roundhouse",
        city: "London",
        country: "GB",
        day_type: "show_day",
      },
      {
        tour_id: tourId,
        date: shift(london, 2),
        name: "Spark Arena",
        city: "Auckland",
        country: "NZ",
        day_type: "show_day",
      },
      {
        tour_id: tourId,
        date: shift(london, 3),
        name: "Rest",
        city: "Auckland",
        country: "NZ",
        day_type: "day_off",
      },
    ]);
    for (const d of made) dates[d.name] = d;
    browser = await launch();
    page = await browser.newPage();
    await signIn(page, site, admin.email, admin.password, WAIT);
    viewerBrowser = await launch();
    viewerPage = await viewerBrowser.newPage();
    await signIn(viewerPage, site, viewer.email, viewer.password, WAIT);
  });

  after(async () => {
    await browser?.close();
    await viewerBrowser?.close();
    await site?.close();
    geocoder?.close();
    if (tourId)
      await backend(`/rest/v1/tours?id=eq.${tourId}`, {
        method: "DELETE",
        key: key(),
      });
    if (artistId)
      await backend(`/rest/v1/artists?id=eq.${artistId}`, {
        method: "DELETE",
        key: key(),
      });
    if (dist) fs.rmSync(dist, { recursive: true, force: true });
  });

  it("opens on today's date with the rail, the tabs and the venue's zone", async () => {
    await openTour(page);
    const cards = page.getByTestId("date-card");
    assert.equal(await cards.count(), 3);
    assert.equal(await cards.nth(0).getAttribute("aria-current"), "true");
    await page
      .getByTestId("hero-date")
      .filter({ hasText: /GMT|BST/ })
      .waitFor(WAIT);
    for (const tab of ["Schedule", "Notes & Files", "Contacts & Guests"])
      await page.getByRole("tab", { name: tab }).waitFor(WAIT);
    await page.getByRole("button", { name: "Next day" }).click();
    await page
      .getByTestId("hero-date")
      .filter({ hasText: /NZDT|NZST/ })
      .waitFor(WAIT);
    // A day type's label comes from the card when the date is not a show day.
    await cards.nth(2).getByText("Day Off").waitFor(WAIT);
  });

  it("lists schedule items by offset and start, with durations, and stores a cleared end as null", async () => {
    await openTour(page, london);
    const add = async ({ title, type, start, end, day }) => {
      await page
        .getByRole("region", { name: "Schedule" })
        .getByRole("button", { name: "Add", exact: true })
        .click();
      const form = page.getByRole("form", { name: "Add schedule item" });
      await form.getByLabel("Title").fill(title);
      if (type) await form.getByLabel("Type").selectOption(type);
      await form.getByLabel("Start Time").fill(start);
      if (end) await form.getByLabel("End Time").fill(end);
      if (day) await form.getByLabel("Day").selectOption(day);
      await form.getByRole("button", { name: "Add Item" }).click();
      await form.waitFor({ state: "detached", ...WAIT });
    };
    await add({ title: "Doors", type: "doors", start: "00:00", end: "00:30" });
    await add({
      title: "Overnight drive",
      type: "travel",
      start: "23:30",
      end: "01:15",
    });
    await add({ title: "Load in", start: "23:00", day: "day_before" });
    const rowsShown = page.getByTestId("schedule-row");
    await eventually(
      () => rowsShown.count(),
      (n) => n === 3,
      "three rows",
    );
    const titles = await rowsShown.evaluateAll((els) =>
      els.map((e) => e.textContent),
    );
    assert.match(titles[0], /Load in/, "a day-before item sorts first");
    assert.match(titles[1], /Doors/);
    assert.match(titles[2], /Overnight drive/);
    assert.match(titles[2], /\(1h 45m\)/, "23:30 to 01:15 lasts 1h 45m");
    // Today in London: the now line is on the day's items, never on the day before.
    await page.getByTestId("now-line").waitFor(WAIT);
    assert.equal(await rowsShown.nth(0).getAttribute("data-state"), "");

    const [doors] = await eventually(
      () =>
        rows("quelvar_schedule_items", `tour_id=eq.${tourId}&title=eq.Doors`),
      (r) => r.length === 1 && r[0].end_time === "00:30",
      "doors on the backend",
    );
    assert.equal(doors.activity, "Doors");
    assert.equal(doors.time, "00:00");
    await rowsShown.nth(1).getByTitle("Edit").click();
    const edit = page.getByRole("form", { name: "Edit schedule item" });
    await edit.getByLabel("End Time").fill("");
    await edit.getByRole("button", { name: "Update Item" }).click();
    await eventually(
      () => rows("quelvar_schedule_items", `id=eq.${doors.id}`),
      (r) => r[0]?.end_time === null,
      "cleared end time stored as null",
    );
  });

  it("shows the now line only on the date that is today in the venue's zone", async () => {
    // Auckland's date two days on is never today there; the London date is.
    await openTour(page, shift(london, 2));
    await insert("quelvar_schedule_items", {
      tour_id: tourId,
      venue_id: dates["Spark Arena"].id,
      title: "Flight AKL → SYD",
      item_type: "travel",
      start_time: "00:00",
      end_time: "23:59",
      date_offset: "day_of",
    });
    await page
      .getByText("Flight AKL → SYD")
      .waitFor({ timeout: within(20_000) });
    assert.equal(await page.getByTestId("now-line").count(), 0);
  });

  it("re-reads the schedule every 15,000 ms while shown", async () => {
    await openTour(page, london);
    await page.getByTestId("schedule-row").first().waitFor(WAIT);
    await insert("quelvar_schedule_items", {
      tour_id: tourId,
      venue_id: dates.Roundhouse.id,
      title: "Added elsewhere",
      start_time: "12:00",
    });
    await page
      .getByText("Added elsewhere")
      .waitFor({ timeout: within(35_000) });
  });

  it("hides a restricted note from an unlisted member on the page and in the backend", async () => {
    const [hidden, shown] = await insert("quelvar_notes", [
      {
        tour_id: tourId,
        venue_id: dates.Roundhouse.id,
        tour_date_id: dates.Roundhouse.id,
        section: "stage",
        content: "<p>Admins only: fee split</p>",
        status: "approved",
        visibility_mode: "selected_users",
        visible_user_ids: [admin.id],
      },
      {
        tour_id: tourId,
        venue_id: dates.Roundhouse.id,
        tour_date_id: dates.Roundhouse.id,
        section: "catering",
        content: "<p>Viewer listed: vegan rider</p>",
        status: "approved",
        visibility_mode: "selected_users",
        visible_user_ids: [viewer.id],
      },
    ]);
    const asViewer = await rows("quelvar_notes", `tour_id=eq.${tourId}`, {
      token: viewer.token,
    });
    assert.deepEqual(asViewer.map((n) => n.id).sort(), [shown.id].sort());
    const asAdmin = await rows("quelvar_notes", `tour_id=eq.${tourId}`, {
      token: admin.token,
    });
    assert.equal(asAdmin.length, 2, "tour admins read every note");

    await openTour(viewerPage, london);
    await viewerPage.getByRole("tab", { name: "Notes & Files" }).click();
    await viewerPage.getByText("Viewer listed: vegan rider").waitFor(WAIT);
    assert.equal(
      await viewerPage.getByText("Admins only: fee split").count(),
      0,
    );
    await openTour(page, london);
    await page.getByRole("tab", { name: "Notes & Files" }).click();
    await page.getByText("Admins only: fee split").waitFor(WAIT);
    void hidden;
  });

  it("lets a viewer send in a pending note only, and an admin approve it", async () => {
    const note = (status) => ({
      tour_id: tourId,
      venue_id: dates.Roundhouse.id,
      tour_date_id: dates.Roundhouse.id,
      section: "general",
      content: `<p>From the viewer ${status}</p>`,
      status,
      submitted_by: viewer.email,
      visibility_mode: "everyone",
      visible_user_ids: [],
    });
    const post = (body, token) =>
      backend("/rest/v1/quelvar_notes", {
        method: "POST",
        token,
        body,
        prefer: "return=representation",
      });
    const approved = await post(note("approved"), viewer.token);
    assert.equal(approved.status, 403, "a viewer cannot publish a note");
    const pending = await post(note("pending"), viewer.token);
    assert.equal(pending.status, 201, JSON.stringify(pending.json));
    const update = await backend(
      `/rest/v1/quelvar_notes?id=eq.${pending.json[0].id}`,
      {
        method: "PATCH",
        token: viewer.token,
        body: { status: "approved" },
        prefer: "return=representation",
      },
    );
    assert.deepEqual(update.json, [], "a viewer cannot approve their own note");

    await openTour(page, london);
    await page.getByRole("tab", { name: "Notes & Files" }).click();
    const card = page
      .getByTestId("note")
      .filter({ hasText: "From the viewer pending" });
    await card
      .getByText(`Pending — submitted by ${viewer.email}`)
      .waitFor(WAIT);
    await card.getByRole("button", { name: "Approve" }).click();
    await eventually(
      () => rows("quelvar_notes", `id=eq.${pending.json[0].id}`),
      (r) => r[0]?.status === "approved",
      "approved on the backend",
    );
  });

  it("keeps guest status decisions with tour admins and caps, exports and escapes the list", async () => {
    const guest = (status, extra = {}) => ({
      tour_id: tourId,
      venue_id: dates.Roundhouse.id,
      tour_date_id: dates.Roundhouse.id,
      guest_name: "Viewer Friend",
      status,
      requested_by: viewer.email,
      ...extra,
    });
    const post = (body) =>
      backend("/rest/v1/guest_list_entries", {
        method: "POST",
        token: viewer.token,
        body,
        prefer: "return=representation",
      });
    assert.equal((await post(guest("confirmed"))).status, 403);
    const asked = await post(guest("pending", { plus_ones: 2 }));
    assert.equal(asked.status, 201, JSON.stringify(asked.json));
    const selfConfirm = await backend(
      `/rest/v1/guest_list_entries?id=eq.${asked.json[0].id}`,
      {
        method: "PATCH",
        token: viewer.token,
        body: { status: "confirmed" },
        prefer: "return=representation",
      },
    );
    assert.notEqual(selfConfirm.status, 200, "a requester cannot confirm");
    const zero = await backend("/rest/v1/guest_list_limits", {
      method: "POST",
      token: admin.token,
      body: { tour_id: tourId, venue_id: dates.Roundhouse.id, max_guests: 0 },
    });
    assert.equal(zero.status, 400, "a cap below 1 is refused");
    // Listed for another member only: the tour administrator neither sees nor counts it.
    await insert("guest_list_entries", {
      ...guest("confirmed", { plus_ones: 5 }),
      guest_name: "Someone Else's Guest",
      requested_by: "crew@elsewhere.test",
      visible_to: ["crew@elsewhere.test"],
    });

    await openTour(page, london);
    await page.getByRole("tab", { name: "Contacts & Guests" }).click();
    await page.getByText("Guest List (0/10)").waitFor(WAIT);
    await page.getByLabel("Max:").fill("0");
    await page.getByLabel("Max:").blur();
    await page
      .getByText("The guest cap must be a whole number of at least 1")
      .waitFor(WAIT);
    await page.getByLabel("Max:").fill("2");
    await page.getByLabel("Max:").blur();
    await page.getByText("Guest List (0/2)").waitFor(WAIT);
    await decideGuest(browserUi(page, site.url), "Viewer Friend +2", "Confirm");
    await page.getByRole("button", { name: "Add Guest" }).click();
    await page.getByLabel("Guest Name *").fill('=HYPERLINK("http://x")');
    await page.getByLabel("Phone").fill("+44 7700 900123");
    await page.getByRole("button", { name: "Add & Confirm" }).click();
    await page.getByText("Guest List (2/2)").waitFor(WAIT);
    await page.getByText("4 total seats · 0 pending").waitFor(WAIT);

    // Chromium here cannot share files, so "Share" hands the file to the web view's download.
    await page.getByRole("button", { name: "Share", exact: true }).click();
    const [csvDownload] = await Promise.all([
      page.waitForEvent("download"),
      page.getByRole("menuitem", { name: "Share as spreadsheet" }).click(),
    ]);
    const csv = fs.readFileSync(await csvDownload.path(), "utf8");
    assert.match(
      csvDownload.suggestedFilename(),
      /^Guest_List_Venue_Day_Tour_.*_Roundhouse\.csv$/,
    );
    assert.ok(!csv.includes("Someone Else"), "no hidden guest is exported");
    const lines = csv.split("\n");
    assert.equal(
      lines[0],
      "#,Name,+1s,Pass Type,Status,Payment,Email,Phone,Notes,Requested By",
    );
    assert.ok(
      lines.some((l) =>
        /^"\d","Viewer Friend","2","Guest List","Confirmed"/.test(l),
      ),
      csv,
    );
    const formula = lines.find((l) => l.includes("HYPERLINK"));
    assert.match(
      formula,
      /"'=HYPERLINK\(""http:\/\/x""\)"/,
      "a formula is written as text",
    );
    assert.match(
      formula,
      /"\+44 7700 900123"/,
      "a phone number is written as typed",
    );

    await page.getByRole("button", { name: "Download", exact: true }).click();
    const [pdfDownload] = await Promise.all([
      page.waitForEvent("download"),
      page.getByRole("menuitem", { name: "Download PDF" }).click(),
    ]);
    await page.getByText("Guest list downloaded").waitFor(WAIT);
    const text = execFileSync(
      "pdftotext",
      ["-layout", await pdfDownload.path(), "-"],
      { encoding: "utf8" },
    );
    assert.match(text, /Guest List/);
    assert.match(text, /Total: 2 confirmed \/ 2 max \(4 seats\)/);
    assert.match(text, /Viewer Friend/);
  });

  it("keeps a cancelled contact edit out of the next Add", async () => {
    const rest = dates.Rest;
    const [kept] = await insert("quelvar_contacts", {
      tour_id: tourId,
      venue_id: rest.id,
      name: "Mia Manager",
      role: "Venue Manager",
    });
    await openTour(page, rest.date);
    await page.getByRole("tab", { name: "Contacts & Guests" }).click();
    const contacts = page.getByRole("region", { name: "Key Contacts" });
    await contacts
      .getByTestId("contact")
      .filter({ hasText: "Mia Manager" })
      .getByRole("button", { name: "Edit" })
      .click();
    await contacts
      .getByRole("button", { name: "Update Contact" })
      .waitFor(WAIT);
    await contacts.getByRole("button", { name: "Cancel" }).click();
    await contacts.getByRole("button", { name: "Add", exact: true }).click();
    await contacts.getByLabel("Name *").fill("Pat Promoter");
    await contacts.getByRole("button", { name: "Add Contact" }).click();
    const saved = await eventually(
      () => rows("quelvar_contacts", `venue_id=eq.${rest.id}&order=name`),
      (r) => r.length === 2,
      "a second contact, the first untouched",
    );
    assert.deepEqual(
      saved.map((c) => [c.id === kept.id, c.name]),
      [
        [true, "Mia Manager"],
        [false, "Pat Promoter"],
      ],
    );
  });

  it("keeps a restricted guest restricted across an edit", async () => {
    const rest = dates.Rest;
    const [guest] = await insert("guest_list_entries", {
      tour_id: tourId,
      venue_id: rest.id,
      tour_date_id: rest.id,
      guest_name: "Private Guest",
      status: "confirmed",
      requested_by: admin.email,
      visible_to: [admin.email],
    });
    await openTour(page, rest.date);
    await page.getByRole("tab", { name: "Contacts & Guests" }).click();
    // The edit form starts from the guest's restriction, so saving keeps it private.
    const guests = page.getByRole("region", { name: "Guest List" });
    await guests
      .getByTestId("guest")
      .filter({ hasText: "Private Guest" })
      .getByRole("button", { name: "Edit" })
      .click();
    assert.equal(
      await guests
        .getByRole("radio", { name: "Visible only to selected users" })
        .isChecked(),
      true,
    );
    await guests.getByLabel("Phone").fill("+44 20 7946 0000");
    await guests.getByRole("button", { name: "Update Guest" }).click();
    const [edited] = await eventually(
      () => rows("guest_list_entries", `id=eq.${guest.id}`),
      (r) => r[0]?.contact_phone === "+44 20 7946 0000",
      "the edited guest on the backend",
    );
    assert.deepEqual(edited.visible_to, [admin.email]);
    const seen = await rows(
      "guest_list_entries",
      `tour_date_id=eq.${rest.id}`,
      { token: viewer.token },
    );
    assert.deepEqual(seen, [], "still hidden from the viewer");
  });

  it("applies an artist's day-type label and a saved template", async () => {
    await insert("day_type_overrides", {
      artist_id: artistId,
      type_key: "day_off",
      label: "Beach Day",
    });
    await openTour(page, london);
    await page
      .getByTestId("date-card")
      .nth(2)
      .getByText("Beach Day")
      .waitFor(WAIT);
    // One template saved elsewhere (on the backend) ...
    await insert("quelvar_day_sheet_templates", {
      tour_id: tourId,
      name: "Festival day",
      template_data: {
        items: [
          {
            title: "Soundcheck",
            start_time: "15:00",
            item_type: "soundcheck",
            date_offset: "day_of",
          },
          {
            title: "Set",
            start_time: "21:00",
            end_time: "22:00",
            item_type: "headline",
            date_offset: "day_of",
          },
        ],
      },
    });
    // ... and one saved through the dialog (the browser's store does not keep templates, so it
    // goes straight to the backend); the first is then applied over a range of shows.
    await page.getByRole("button", { name: "Templates" }).click();
    await page.getByRole("menuitem", { name: "Manage Templates" }).click();
    await page.getByRole("button", { name: "New Template" }).click();
    await page.locator("#tpl-name").fill("Load-in day");
    await page.getByLabel("Title", { exact: true }).fill("Load in");
    await page.getByLabel("Start *", { exact: true }).fill("09:00");
    await page.getByRole("button", { name: "Save Template" }).click();
    await page
      .getByTestId("template")
      .filter({ hasText: "Load-in day" })
      .getByText("1 item")
      .waitFor(WAIT);
    await eventually(
      () =>
        rows(
          "quelvar_day_sheet_templates",
          `tour_id=eq.${tourId}&name=eq.Load-in%20day`,
        ),
      (r) => r.length === 1 && r[0].template_data.items[0].title === "Load in",
      "the template saved on the backend",
    );
    await page.keyboard.press("Escape");
    await page.getByRole("button", { name: "Templates" }).click();
    await page.getByRole("menuitem", { name: "Apply Template" }).click();
    await page.getByRole("button", { name: /Festival day/ }).click();
    await page.getByRole("radio", { name: "Show range" }).check();
    await page.getByLabel("To", { exact: true }).fill(shift(london, 3));
    await page.getByRole("button", { name: "Apply to 3 shows" }).click();
    await page.getByText("Added 6 items across 3 shows.").waitFor(WAIT);
    // Opened again on another date, the range starts at that date, not at the last one.
    await page.keyboard.press("Escape");
    await page.getByRole("dialog").waitFor({ state: "detached", ...WAIT });
    await page.getByRole("button", { name: "Next day" }).click();
    await page.getByRole("button", { name: "Templates" }).click();
    await page.getByRole("menuitem", { name: "Apply Template" }).click();
    await page.getByRole("radio", { name: "Show range" }).check();
    const arena = shift(london, 2);
    assert.deepEqual(
      [
        await page.getByLabel("From", { exact: true }).inputValue(),
        await page.getByLabel("To", { exact: true }).inputValue(),
      ],
      [arena, arena],
    );
    await page.getByRole("button", { name: "Apply to 1 show" }).waitFor(WAIT);
    await page.keyboard.press("Escape");
    await eventually(
      () =>
        rows(
          "quelvar_schedule_items",
          `tour_id=eq.${tourId}&title=in.(Soundcheck,Set)`,
        ),
      (r) => r.length === 6,
      "six template items on the backend",
    );
  });

  it("saves day-type labels, keeping what is typed when a colleague's change is read meanwhile", async () => {
    await openTour(page, london);
    await page.getByRole("button", { name: "Day type colours" }).click();
    const dialog = page.getByRole("dialog");
    const showLabel = dialog.getByLabel("Show Day label");
    const offLabel = dialog.getByLabel("Day Off label");
    await eventually(
      () => offLabel.inputValue(),
      (v) => v === "Beach Day",
      "the stored label in the dialog",
    );
    await showLabel.fill("Gig Night");
    // A colleague renames the day off meanwhile, and the page reads the day types again, as it
    // does when its sync announces that it is done.
    adminSql(
      `update day_type_overrides set label = 'Lazy Sunday' where artist_id = '${artistId}' and type_key = 'day_off'`,
    );
    await eventually(
      async () => {
        await page.evaluate(() =>
          window.dispatchEvent(
            new CustomEvent("syncComplete", { detail: { success: true } }),
          ),
        );
        return offLabel.inputValue();
      },
      (v) => v === "Lazy Sunday",
      "the colleague's label in the dialog",
    );
    assert.equal(
      await showLabel.inputValue(),
      "Gig Night",
      "what was typed outlives another read of the day types",
    );
    await dialog.getByRole("button", { name: "Save changes" }).click();
    await dialog.waitFor({ state: "detached", ...WAIT });
    await eventually(
      () =>
        rows(
          "day_type_overrides",
          `artist_id=eq.${artistId}&select=type_key,label&order=type_key`,
        ),
      (r) =>
        JSON.stringify(r) ===
        JSON.stringify([
          { type_key: "day_off", label: "Lazy Sunday" },
          { type_key: "show_day", label: "Gig Night" },
        ]),
      "both labels on the backend",
    );
    await page
      .getByTestId("date-card")
      .nth(2)
      .getByText("Lazy Sunday")
      .waitFor(WAIT);
  });

  it("refuses a broadcast from a non-admin and records an admin's with the token's sender", async () => {
    const send = (token, body) =>
      backend("/functions/v1/send-push", { method: "POST", token, body });
    const refused = await send(viewer.token, {
      tour_id: tourId,
      title: "x",
      body: "y",
    });
    assert.equal(refused.status, 403, JSON.stringify(refused.json));
    // The viewer took up the membership the fixture made for them, as claiming an invitation
    // does: only such members receive a tour's broadcasts.
    adminSql(`insert into private.membership_acceptances (member_table, member_id, user_id)
      select 'artist_members', id, user_id from public.artist_members
       where artist_id = '${artistId}' and user_id = '${viewer.id}' on conflict do nothing`);
    await insert("device_push_tokens", {
      user_id: viewer.id,
      token: `tok-${stamp}`,
      platform: "ios",
    });
    const sent = await send(admin.token, {
      tour_id: tourId,
      title: tourName,
      body: "Bus call 09:00",
      sender_id: viewer.id,
    });
    assert.equal(sent.status, 200, JSON.stringify(sent.json));
    assert.equal(sent.json.total, 0);
    assert.equal(sent.json.devices, 1);
    assert.match(sent.json.note, /not configured/);
    const [record] = await rows(
      "push_broadcasts",
      `tour_id=eq.${tourId}&order=created_at.desc&limit=1`,
    );
    assert.equal(record.sender_id, admin.id);
    assert.equal(record.device_count, 1);

    await openTour(viewerPage, london);
    assert.equal(
      await viewerPage
        .getByTitle("Broadcast a message to everyone on the tour")
        .count(),
      0,
    );
    await openTour(page, london);
    await page
      .getByTitle("Broadcast a message to everyone on the tour")
      .click();
    await page
      .getByLabel("Broadcast message")
      .fill("Sound check moved back 30 mins");
    await page.getByText("30/200 characters").waitFor(WAIT);
    await page.getByRole("button", { name: "Send broadcast" }).click();
    await page
      .getByText(/not configured on this server/)
      .first()
      .waitFor(WAIT);
    await eventually(
      () =>
        rows(
          "push_broadcasts",
          `tour_id=eq.${tourId}&body=eq.Sound check moved back 30 mins`,
        ),
      (r) =>
        r.length === 1 &&
        r[0].data?.kind === "broadcast" &&
        r[0].data?.venue_id === dates.Roundhouse.id,
      "the page's broadcast",
    );
  });

  it("deletes a date with its records and keeps a hotel stay that covers another date", async () => {
    const arena = dates["Spark Arena"];
    const [shortStay, longStay] = await insert("accommodations", [
      {
        tour_id: tourId,
        venue_id: arena.id,
        property_name: "One night",
        check_in_date: arena.date,
        check_out_date: shift(arena.date, 1),
      },
      {
        tour_id: tourId,
        venue_id: arena.id,
        property_name: "Two nights",
        check_in_date: arena.date,
        check_out_date: shift(arena.date, 2),
      },
    ]);
    await openTour(page, arena.date);
    await page.getByText("Flight AKL → SYD").waitFor(WAIT);
    await page
      .getByTestId("date-card")
      .nth(1)
      .getByTitle("Delete date")
      .click();
    await page
      .getByText(
        /This will also remove all schedule items, notes, contacts, and other data for this date\./,
      )
      .waitFor(WAIT);
    await page
      .getByRole("alertdialog")
      .getByRole("button", { name: "Delete", exact: true })
      .click();
    await eventually(
      () => page.getByTestId("date-card").count(),
      (n) => n === 2,
      "two dates left",
    );
    await eventually(
      () => rows("tour_dates", `id=eq.${arena.id}`),
      (r) => r.length === 0,
      "date deleted on the backend",
    );
    assert.deepEqual(
      await rows("quelvar_schedule_items", `venue_id=eq.${arena.id}`),
      [],
    );
    assert.deepEqual(await rows("accommodations", `id=eq.${shortStay.id}`), []);
    const [kept] = await rows("accommodations", `id=eq.${longStay.id}`);
    assert.equal(
      kept?.venue_id,
      dates.Rest.id,
      "the stay moves to the date it still covers",
    );
  });

  it("shows today's show on the Today view and writes its PDF", async () => {
    // A leg saved without details still says where it goes and when.
    await insert("quelvar_travel_info", {
      tour_id: tourId,
      venue_id: dates.Roundhouse.id,
      date: dates.Roundhouse.date,
      travel_type: "train",
      origin_name: "Euston",
      destination_name: "Camden",
      departure_time: "10:00",
      details: "",
      visibility_mode: "everyone",
      visible_user_ids: [],
    });
    await page.goto(`${site.url}/quelvar-today?id=${tourId}`);
    await page.getByRole("heading", { name: "TODAY" }).waitFor(WAIT);
    await page.getByText("Roundhouse").first().waitFor(WAIT);
    assert.equal(
      await page.getByTestId("today-leg").innerText(),
      "Train: Euston → Camden · 10:00",
    );
    const [pdf] = await Promise.all([
      page.waitForEvent("download"),
      page.getByRole("button", { name: "Export PDF" }).click(),
    ]);
    assert.equal(
      pdf.suggestedFilename(),
      `Today - Roundhouse - ${dateIn("UTC")}.pdf`,
    );
    const text = execFileSync("pdftotext", [await pdf.path(), "-"], {
      encoding: "utf8",
    });
    assert.match(text, /TODAY/);
    assert.match(text, /SCHEDULE/);
    assert.match(text, /Load in/);
    assert.match(text, /2 approved guests/);
  });

  it("sets and cancels a reminder, refuses one in the past, and navigates to a pick-up", async () => {
    const rest = dates.Rest;
    const [bus] = await insert("quelvar_schedule_items", {
      tour_id: tourId,
      venue_id: rest.id,
      title: "Bus call",
      item_type: "bus_pickup",
      pickup_address: "1 Chalk Farm Rd, London",
      start_time: "10:00",
    });
    await page.context().grantPermissions(["notifications"], {
      origin: site.url,
    });
    await openTour(page, rest.date);
    const row = page
      .getByTestId("schedule-row")
      .filter({ hasText: "Bus call" });
    await row.getByTitle("Set reminder").click();
    await page
      .getByRole("menuitem", { name: "15 min before", exact: true })
      .click();
    await row.getByTitle("Reminder set: 15 min before").waitFor(WAIT);
    const stored = await page.evaluate(
      (id) => JSON.parse(localStorage.getItem(`reminder:${id}`)),
      bus.id,
    );
    assert.equal(stored.minutesBefore, 15);
    await row.getByTitle("Reminder set: 15 min before").click();
    await page.getByRole("menuitem", { name: "Cancel reminder" }).click();
    await row.getByTitle("Set reminder").waitFor(WAIT);

    // Yesterday's load-in has started already.
    await openTour(page, london);
    const alerts = [];
    page.on("dialog", (d) => {
      alerts.push(d.message());
      void d.accept();
    });
    await page
      .getByTestId("schedule-row")
      .filter({ hasText: "Load in" })
      .getByTitle("Set reminder")
      .click();
    await page
      .getByRole("menuitem", { name: "5 min before", exact: true })
      .click();
    await eventually(
      () => alerts,
      (a) => a.includes("That reminder time has already passed."),
      "the past reminder refused",
    );
    page.removeAllListeners("dialog");

    // The maps and ride services are answered here, so opening them stays offline.
    await page
      .context()
      .route(/^https:\/\/(www\.google\.com|m\.uber\.com)\//, (r) =>
        r.fulfill({ status: 200, contentType: "text/html", body: "<p>ok</p>" }),
      );
    await openTour(page, rest.date);
    const open = async (app) => {
      await row.getByTitle("Navigate to Bus call").click();
      const dialog = page.getByRole("dialog", { name: "Navigate to Bus call" });
      const [popup] = await Promise.all([
        page.waitForEvent("popup"),
        dialog.getByRole("button", { name: app }).click(),
      ]);
      await popup.waitForLoadState();
      const url = decodeURIComponent(popup.url());
      await popup.close();
      return url;
    };
    assert.match(
      await open("Google Maps"),
      /google\.com\/maps\/search\/\?api=1&query=1 Chalk Farm Rd, London$/,
    );
    assert.match(
      await open("Uber"),
      /dropoff\[latitude\]=51\.5432&dropoff\[longitude\]=-0\.1519/,
      "coordinates looked up for a service that needs them",
    );
    assert.deepEqual(lookups, ["1 Chalk Farm Rd, London"]);
  });

  it("searches cities for a date's place and keeps its country", async () => {
    await openTour(page, dates.Rest.date);
    await page.getByLabel("City").fill("Manch");
    await page.getByRole("option", { name: "Manchester, GB" }).first().click();
    await eventually(
      () => rows("tour_dates", `id=eq.${dates.Rest.id}`),
      (r) => r[0]?.city === "Manchester" && r[0]?.country === "GB",
      "city and country saved",
    );
    // An open task due on the date offers the to-do list; a finished one does not count.
    await insert("tasks", [
      { tour_id: tourId, title: "Pay crew", due_date: dates.Rest.date },
      {
        tour_id: tourId,
        title: "Done",
        due_date: dates.Rest.date,
        completed_at: new Date().toISOString(),
      },
    ]);
    try {
      await page.reload();
      await page.evaluate(() =>
        window.addEventListener("quelvarsuite:openTasks", () => {
          window.tasksOpened = true;
        }),
      );
      await page.getByRole("button", { name: "1 to-do today" }).click();
      assert.equal(await page.evaluate(() => window.tasksOpened), true);
    } finally {
      // An application administrator of another file sees every task in their to-do list.
      await backend(`/rest/v1/tasks?tour_id=eq.${tourId}`, {
        method: "DELETE",
        key: serviceKey(),
      });
    }
    // The date's zone follows its new place.
    await page
      .getByTestId("hero-date")
      .filter({ hasText: /GMT|BST/ })
      .waitFor(WAIT);
  });

  it("reorders notes and sections by dragging", async () => {
    const rest = dates.Rest;
    const [one, two] = await insert("quelvar_notes", [
      {
        tour_id: tourId,
        venue_id: rest.id,
        section: "stage",
        content: "<p>Stage one</p>",
        sort_order: 0,
      },
      {
        tour_id: tourId,
        venue_id: rest.id,
        section: "stage",
        content: "<p>Stage two</p>",
        sort_order: 1,
      },
      {
        tour_id: tourId,
        venue_id: rest.id,
        section: "catering",
        content: "<p>Soup</p>",
        sort_order: 0,
      },
    ]);
    // Both sections in view at once: a drag here does not scroll the page.
    await page.setViewportSize({ width: 1280, height: 1400 });
    await openTour(page, rest.date);
    await page.getByRole("tab", { name: "Notes & Files" }).click();
    const noteOf = (text) => page.getByTestId("note").filter({ hasText: text });
    await noteOf("Stage two").dragTo(noteOf("Stage one"));
    await eventually(
      () =>
        rows(
          "quelvar_notes",
          `venue_id=eq.${rest.id}&section=eq.stage&order=sort_order`,
        ),
      (r) => r.map((n) => n.id).join() === [two.id, one.id].join(),
      "stage notes swapped",
    );
    await eventually(
      () =>
        page
          .getByTestId("notes-stage")
          .getByTestId("note")
          .evaluateAll((els) => els.map((e) => e.textContent)),
      (t) => /Stage two/.test(t[0] ?? "") && /Stage one/.test(t[1] ?? ""),
      "the page shows the new order",
    );
    // Onto the catering area (its heading), not onto a note: to the end of that section.
    await noteOf("Stage one").dragTo(
      page.getByRole("heading", { name: "🍽️ Catering" }),
    );
    await eventually(
      () => rows("quelvar_notes", `id=eq.${one.id}`),
      (r) => r[0]?.section === "catering" && r[0]?.sort_order === 1,
      "note moved to the end of catering",
    );
    await page
      .getByRole("heading", { name: "🍽️ Catering" })
      .dragTo(page.getByRole("heading", { name: "🎸 Stage" }));
    const order = await page.evaluate(
      (k) => JSON.parse(localStorage.getItem(k)),
      `notes-section-order-${tourId}-${rest.id}`,
    );
    assert.equal(order[0], "catering");
    const shown = await page
      .locator("[data-testid^='notes-']")
      .evaluateAll((els) => els.map((e) => e.dataset.testid));
    assert.deepEqual(shown, ["notes-catering", "notes-stage"]);

    await page.getByRole("button", { name: "Select All" }).click();
    await page.getByRole("button", { name: "Delete (3)" }).click();
    await page.getByText("Delete 3 selected notes?").waitFor(WAIT);
    await page
      .getByRole("alertdialog")
      .getByRole("button", { name: "Delete", exact: true })
      .click();
    await eventually(
      () => rows("quelvar_notes", `venue_id=eq.${rest.id}`),
      (r) => r.length === 0,
      "selected notes deleted",
    );
    await page.setViewportSize({ width: 1280, height: 720 });
  });

  it("shows phone-sized screens a date list and compact rows, wide ones collapsible panels", async () => {
    try {
      await page.setViewportSize({ width: 390, height: 800 });
      await page.goto(`${site.url}/quelvar-tour?id=${tourId}&date=${london}`);
      await page
        .getByRole("button", { name: /^\w+day,? \d+ \w+ \d{4}$/ })
        .click();
      const list = page.getByRole("dialog", { name: "Tour Dates" });
      await list
        .getByTestId("date-card")
        .nth(1)
        .getByRole("button")
        .first()
        .click();
      await list.waitFor({ state: "detached", ...WAIT });
      await page
        .getByRole("region", { name: "Selected date" })
        .getByText("Rest")
        .waitFor(WAIT);
      await page.getByRole("button", { name: "Compact" }).click();
      await page.getByRole("button", { name: "Previous day" }).click();
      const loadIn = page
        .getByTestId("schedule-row")
        .filter({ hasText: "Load in" });
      await loadIn.getByText("-1", { exact: true }).waitFor(WAIT);
      assert.equal(
        await page.evaluate(() =>
          localStorage.getItem("quelvar_schedule_view"),
        ),
        "compact",
      );
      // The notes tab's "Export" card opens the day-sheet dialogs; its admin may share.
      await page.getByRole("tab", { name: "Notes & Files" }).click();
      await page.getByRole("button", { name: "Share Live Link" }).waitFor(WAIT);
      await page
        .getByRole("button", { name: "Export All Daysheets" })
        .waitFor(WAIT);
      await page.getByRole("button", { name: "Export Daysheet" }).click();
      const sheetDialog = page.getByRole("dialog", {
        name: "Export Day Sheet",
      });
      await sheetDialog.waitFor(WAIT);
      await page.keyboard.press("Escape");
      await sheetDialog.waitFor({ state: "detached", ...WAIT });

      await page.setViewportSize({ width: 1700, height: 1000 });
      await openTour(page, london);
      const toggle = page.getByRole("button", {
        name: "Schedule",
        exact: true,
      });
      for (const name of [
        "Notes",
        "Attachments",
        "Key Contacts",
        "Guest List",
        "Tour Dates",
      ])
        await page.getByRole("button", { name, exact: true }).waitFor(WAIT);
      await toggle.click();
      assert.equal(await toggle.getAttribute("aria-expanded"), "false");
      await page.reload();
      await page.getByTestId("dates-rail").waitFor(WAIT);
      assert.equal(
        await toggle.getAttribute("aria-expanded"),
        "false",
        "kept across visits",
      );
      assert.equal(await page.getByTestId("schedule-row").count(), 0);
      await toggle.click();
      await page.getByTestId("schedule-row").first().waitFor(WAIT);
    } finally {
      await page.setViewportSize({ width: 1280, height: 720 });
    }
  });

  it("lets a profile admin manage modules and delete the tour with its records", async () => {
    const [doomed] = await insert("tours", {
      name: `Doomed ${stamp}`,
      artist_id: artistId,
      artist_name: artistName,
      status: "active",
    });
    const [day] = await insert("tour_dates", {
      tour_id: doomed.id,
      date: london,
      name: "Last Night",
    });
    await insert("quelvar_schedule_items", {
      tour_id: doomed.id,
      venue_id: day.id,
      title: "Final bow",
      start_time: "22:00",
    });
    await insert("tour_module_links", {
      tour_id: doomed.id,
      module_name: "quelvar",
    });
    const patched = await backend(`/rest/v1/profiles?id=eq.${admin.id}`, {
      method: "PATCH",
      key: key(),
      body: { role: "admin" },
    });
    assert.ok(patched.status < 300, JSON.stringify(patched.json));
    // The signed-in profile is refreshed in the background; a later visit shows the new role.
    await eventually(
      async () => {
        await page.goto(`${site.url}/quelvar-tour?id=${doomed.id}`);
        await page.getByText("Final bow").waitFor(WAIT);
        return page.getByRole("button", { name: "Manage Modules" }).count();
      },
      (n) => n === 1,
      "the header of a profile admin",
      { timeoutMs: 40_000, intervalMs: 1_000 },
    );
    await page.getByRole("button", { name: "Manage Modules" }).click();
    await page
      .getByText(`Use "Doomed ${stamp}" in other modules?`)
      .waitFor(WAIT);
    await page.keyboard.press("Escape");
    await page.getByRole("button", { name: "Delete Tour" }).click();
    const dialog = page.getByRole("dialog", {
      name: "Delete Tour Permanently?",
    });
    await dialog.getByText("⚠️ This action cannot be undone").waitFor(WAIT);
    await dialog.getByRole("button", { name: "Delete Permanently" }).click();
    await page.waitForURL(/\/quelvar$/, WAIT);
    for (const [table, query] of [
      ["tours", `id=eq.${doomed.id}`],
      ["tour_dates", `tour_id=eq.${doomed.id}`],
      ["quelvar_schedule_items", `tour_id=eq.${doomed.id}`],
      ["tour_module_links", `tour_id=eq.${doomed.id}`],
    ])
      await eventually(
        () => rows(table, query),
        (r) => r.length === 0,
        `${table} deleted`,
      );
  });
});
