// The venue-day tour page's forms in Chromium against the real local backend, with one tour
// admin of a tour of its own: guests shown at once and badged by status, pass and priority;
// day-sheet templates with descriptions and travel types, applied to a previewed range; rich
// text in schedule descriptions, contact notes and guest notes; a schedule save the device cannot store;
// the day sheet's location for a hotel whose address names no country; and a guest's status
// change, edit and deletion shown at once and put back when they cannot be kept.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import {
  browserUi,
  fullDevice,
  holdBackendRequests,
  launch,
  serve,
} from "./harness.mjs";
import {
  buildApp,
  dropTourAndArtist,
  eventually,
  insertRows as insert,
  rows,
  signIn,
  signUp,
  skipWithoutBackend as skip,
} from "./backend-session.mjs";
import { insertArtistTour } from "./tour-fixture.mjs";
import { limit } from "../../timeScale.mjs";
import { decideGuest, editGuest } from "../day-steps.mjs";

const WAIT = limit(20_000);

describe("venue-day forms in Chromium", { skip }, () => {
  const stamp = `${Date.now()}-${process.pid}`;
  const admin = { email: `vdf-${stamp}@example.test`, password: "Forms-Pass1" };
  let dist, site, browser, page, tourId, artistId;
  const dates = {};

  /** A guest-list entry of a date, added by the admin. */
  const guestOn = (day, guest_name, extra) => ({
    tour_id: tourId,
    venue_id: day.id,
    tour_date_id: day.id,
    guest_name,
    requested_by: admin.email,
    ...extra,
  });

  /**
   * The page's clock made ours, once (it stays installed): with it paused no periodic read can
   * show a change, only the page itself.
   */
  let clockInstalled = false;
  const ownClock = async () => {
    if (!clockInstalled) await page.clock.install();
    clockInstalled = true;
  };

  const openTour = async (date, tab) => {
    await page.goto(`${site.url}/quelvar-tour?id=${tourId}&date=${date}`);
    await page.getByTestId("dates-rail").waitFor(WAIT);
    if (tab) await page.getByRole("tab", { name: tab }).click();
  };

  /** The schedule's add form on a date. */
  const openScheduleForm = async (date) => {
    await openTour(date);
    await page
      .getByRole("region", { name: "Schedule" })
      .getByRole("button", { name: "Add", exact: true })
      .click();
    return page.getByRole("form", { name: "Add schedule item" });
  };

  before(async () => {
    dist = await buildApp("venue-day-forms-app");
    site = await serve(dist);
    const a = await signUp(admin.email, admin.password);
    admin.id = a.id;
    ({ artistId, tourId } = await insertArtistTour(
      admin.id,
      { name: `Forms Band ${stamp}` },
      { name: `Forms Tour ${stamp}` },
    ));
    const made = await insert("tour_dates", [
      {
        tour_id: tourId,
        date: "2031-05-05",
        name: "Roundhouse",
        city: "London",
        country: "GB",
        day_type: "show_day",
      },
      // Unnamed: the range preview names it by its city.
      {
        tour_id: tourId,
        date: "2031-05-06",
        city: "Leeds",
        country: "GB",
        day_type: "show_day",
      },
      {
        tour_id: tourId,
        date: "2031-05-07",
        name: "Docks",
        city: "Hamburg",
        country: "DE",
        day_type: "show_day",
      },
    ]);
    for (const d of made) dates[d.date] = d;
    browser = await launch();
    page = await browser.newPage();
    await signIn(page, site, admin.email, admin.password, WAIT);
  });

  after(async () => {
    await browser?.close();
    await site?.close();
    await dropTourAndArtist(tourId, artistId);
    if (dist) fs.rmSync(dist, { recursive: true, force: true });
  });

  it("badges guests by status, pass and priority", async () => {
    const day = dates["2031-05-05"];
    const guest = (guest_name, extra) => guestOn(day, guest_name, extra);
    await insert("guest_list_entries", [
      guest("Pending Pia", { status: "pending" }),
      guest("Confirmed Cal", { status: "confirmed", pass_type: "vip" }),
      guest("Collected Cleo", { status: "collected", priority: "urgent" }),
      guest("Declined Dan", { status: "declined", pass_type: "aaa" }),
      guest("Absent Abe", { status: "no_show", priority: "high" }),
    ]);
    await openTour(day.date, "Contacts & Guests");
    const guests = page.getByRole("region", { name: "Guest List" });
    const row = (name) => guests.getByTestId("guest").filter({ hasText: name });
    await row("Absent Abe").waitFor(WAIT);
    const badge = async (name, testId) => {
      const el = row(name).getByTestId(testId);
      return [
        await el.textContent(),
        await el.evaluate((e) => getComputedStyle(e).backgroundColor),
      ];
    };
    // guest, badge -> its text on the light shade of its colour family
    const cases = [
      ["Pending Pia", "guest-status", "Pending", "rgb(254, 249, 195)"],
      ["Confirmed Cal", "guest-status", "Confirmed", "rgb(220, 252, 231)"],
      ["Collected Cleo", "guest-status", "Collected", "rgb(219, 234, 254)"],
      ["Declined Dan", "guest-status", "Declined", "rgb(254, 226, 226)"],
      ["Absent Abe", "guest-status", "No Show", "rgb(243, 244, 246)"],
      ["Confirmed Cal", "guest-pass", "VIP", "rgb(254, 243, 199)"],
      ["Declined Dan", "guest-pass", "AAA", "rgb(243, 232, 255)"],
      ["Pending Pia", "guest-pass", "Guest List", "rgb(219, 234, 254)"],
      ["Collected Cleo", "guest-priority", "Urgent", "rgb(254, 226, 226)"],
      ["Absent Abe", "guest-priority", "High", "rgb(254, 249, 195)"],
    ];
    for (const [name, testId, text, colour] of cases)
      assert.deepEqual(
        await badge(name, testId),
        [text, colour],
        `${name}: ${testId}`,
      );
  });

  it("saves templates with a description and travel types, and previews the range it applies to", async () => {
    await openTour("2031-05-05");
    await page.getByRole("button", { name: "Templates" }).click();
    await page.getByRole("menuitem", { name: "Manage Templates" }).click();
    const manager = page.getByRole("dialog", { name: "Day-Sheet Templates" });
    await manager.getByRole("tab", { name: "My Templates" }).waitFor(WAIT);
    await manager.getByRole("tab", { name: "Create Template" }).click();
    await manager.getByLabel("Template Name *").fill("Fly-in day");
    await manager
      .getByLabel("Description", { exact: true })
      .first()
      .fill("When the band flies in");
    const items = manager.getByTestId("template-item");
    // Every field of an item says what it is on screen, not only to a screen reader.
    const shownLabels = await items
      .nth(0)
      .locator("label")
      .evaluateAll((labels) =>
        labels
          .filter((l) => l.getBoundingClientRect().height > 0 && l.control)
          .map((l) => l.textContent.trim()),
      );
    assert.deepEqual(shownLabels, [
      "Title",
      "Type",
      "Start *",
      "End",
      "Day",
      "Description",
    ]);
    await items.nth(0).getByLabel("Title").fill("Fly out");
    await items
      .nth(0)
      .getByLabel("Type", { exact: true })
      .selectOption("travel");
    await items.nth(0).getByLabel("Travel Type").selectOption("flight");
    await items.nth(0).getByLabel("Start *").fill("08:00");
    await items.nth(0).getByLabel("Description").fill("Gate B");
    await manager.getByRole("button", { name: "Add Item" }).click();
    // A travel type chosen and then left by a change of type is not kept.
    await items.nth(1).getByLabel("Title").fill("Bus call");
    await items
      .nth(1)
      .getByLabel("Type", { exact: true })
      .selectOption("travel");
    await items.nth(1).getByLabel("Travel Type").selectOption("bus");
    await items
      .nth(1)
      .getByLabel("Type", { exact: true })
      .selectOption("general");
    assert.equal(await items.nth(1).getByLabel("Travel Type").count(), 0);
    await items.nth(1).getByLabel("Start *").fill("10:00");
    await manager.getByRole("button", { name: "Save Template" }).click();
    const listed = manager
      .getByTestId("template")
      .filter({ hasText: "Fly-in day" });
    await listed.getByText("When the band flies in").waitFor(WAIT);
    await listed.getByText("2 items").waitFor(WAIT);
    const [saved] = await eventually(
      () => rows("quelvar_day_sheet_templates", `tour_id=eq.${tourId}`),
      (r) => r.length === 1,
      "the template on the backend",
    );
    assert.equal(saved.description, "When the band flies in");
    assert.deepEqual(
      saved.template_data.items.map((i) => [
        i.title,
        i.item_type,
        i.travel_sub_type,
        i.description,
      ]),
      [
        ["Fly out", "travel", "flight", "Gate B"],
        ["Bus call", "general", null, null],
      ],
    );
    // A copy starts as a new template with the same description and items.
    await listed.getByRole("button", { name: "Duplicate" }).click();
    await manager.getByRole("tab", { name: "Create Template" }).waitFor(WAIT);
    assert.equal(
      await manager.getByLabel("Template Name *").inputValue(),
      "Fly-in day (copy)",
    );
    assert.equal(
      await manager
        .getByLabel("Description", { exact: true })
        .first()
        .inputValue(),
      "When the band flies in",
    );
    assert.equal(
      await items.nth(0).getByLabel("Travel Type").inputValue(),
      "flight",
    );
    await page.keyboard.press("Escape");
    await manager.waitFor({ state: "detached", ...WAIT });

    await page.getByRole("button", { name: "Templates" }).click();
    await page.getByRole("menuitem", { name: "Apply Template" }).click();
    const apply = page.getByRole("dialog", {
      name: "Apply Day-Sheet Template",
    });
    await apply
      .getByRole("button", { name: /Fly-in day/ })
      .getByText("When the band flies in")
      .waitFor(WAIT);
    await apply.getByText("Roundhouse · Mon, 5 May 2031").waitFor(WAIT);
    await apply.getByRole("button", { name: /Fly-in day/ }).click();
    await apply.getByRole("radio", { name: /Show range/ }).check();
    await apply.getByLabel("To", { exact: true }).fill("2031-05-07");
    const preview = apply.getByTestId("range-preview");
    await preview.getByText("3 shows in range").waitFor(WAIT);
    assert.deepEqual(await preview.getByRole("listitem").allTextContents(), [
      "Mon, 5 May 2031 — Roundhouse",
      "Tue, 6 May 2031 — Leeds",
      "Wed, 7 May 2031 — Docks",
    ]);
    await apply.getByLabel("From", { exact: true }).fill("2031-05-08");
    await preview.getByText("0 shows in range").waitFor(WAIT);
    assert.equal(
      await apply.getByRole("button", { name: "Apply Template" }).isDisabled(),
      true,
    );
    await apply.getByLabel("From", { exact: true }).fill("2031-05-06");
    await apply.getByRole("button", { name: "Apply to 2 shows" }).click();
    await apply.getByText("Added 4 items across 2 shows.").waitFor(WAIT);
    const made = await eventually(
      () =>
        rows(
          "quelvar_schedule_items",
          `tour_id=eq.${tourId}&title=eq.Fly%20out`,
        ),
      (r) => r.length === 2,
      "the template's travel items on two shows",
    );
    assert.deepEqual(
      made.map((i) => [i.travel_sub_type, i.description]).sort(),
      [
        ["flight", "Gate B"],
        ["flight", "Gate B"],
      ],
    );
    await page.keyboard.press("Escape");
  });

  it("keeps rich text in schedule descriptions, contact notes and guest notes", async () => {
    const day = dates["2031-05-07"];
    const form = await openScheduleForm(day.date);
    await form.getByLabel("Title").fill("Soundcheck");
    await form.getByLabel("Start Time").fill("16:00");
    await form.locator(".ql-editor").click();
    await form.getByRole("button", { name: "Bold" }).click();
    await form.locator(".ql-editor").pressSequentially("Loud");
    await form.getByRole("button", { name: "Add Item" }).click();
    await form.waitFor({ state: "detached", ...WAIT });
    const [item] = await eventually(
      () =>
        rows(
          "quelvar_schedule_items",
          `venue_id=eq.${day.id}&title=eq.Soundcheck`,
        ),
      (r) => r.length === 1,
      "the schedule item on the backend",
    );
    assert.equal(item.description, "<p><strong>Loud</strong></p>");
    await page
      .getByTestId("schedule-row")
      .filter({ hasText: "Soundcheck" })
      .locator("strong", { hasText: "Loud" })
      .waitFor(WAIT);

    await page.getByRole("tab", { name: "Contacts & Guests" }).click();
    // region, its add button, name field, name, save button; the table and its name column
    const forms = [
      [
        "Key Contacts",
        "Add",
        "Name *",
        "Rita Rigger",
        "Add Contact",
        "quelvar_contacts",
        "name",
      ],
      [
        "Guest List",
        "Add Guest",
        "Guest Name *",
        "Nora Notes",
        "Add & Confirm",
        "guest_list_entries",
        "guest_name",
      ],
    ];
    for (const [
      region,
      open,
      nameField,
      name,
      submit,
      table,
      nameColumn,
    ] of forms) {
      const scope = page.getByRole("region", { name: region });
      await scope.getByRole("button", { name: open, exact: true }).click();
      await scope.getByLabel(nameField).fill(name);
      await scope.locator(".ql-editor").click();
      await scope.getByRole("button", { name: "Italic" }).click();
      await scope.locator(".ql-editor").pressSequentially("Bring gloves");
      await scope.getByRole("button", { name: submit }).click();
      const [saved] = await eventually(
        () =>
          rows(
            table,
            `venue_id=eq.${day.id}&${nameColumn}=eq.${encodeURIComponent(name)}`,
          ),
        (r) => r.length === 1,
        `${name} on the backend`,
      );
      assert.equal(saved.notes, "<p><em>Bring gloves</em></p>", region);
    }
  });

  it("says when a schedule item cannot be saved and keeps what was typed", async () => {
    const day = dates["2031-05-06"];
    const form = await openScheduleForm(day.date);
    await form.getByLabel("Title").fill("Curfew");
    await form.getByLabel("Start Time").fill("23:00");
    await form.getByLabel("End Time").fill("23:30");
    // The backend cannot be reached and the device's store is full: nothing can keep the item.
    const items = /\/rest\/v1\/quelvar_schedule_items(\?|$)/;
    await page.route(items, (route) =>
      route.request().method() === "POST"
        ? route.abort("connectionrefused")
        : route.fallback(),
    );
    await fullDevice(page).fill();
    await form.getByRole("button", { name: "Add Item" }).click();
    await page
      .getByText("Could not save the schedule item")
      .first()
      .waitFor(WAIT);
    await fullDevice(page).free();
    await page.unroute(items);
    assert.equal(await form.getByLabel("Title").inputValue(), "Curfew");
    assert.equal(await form.getByLabel("Start Time").inputValue(), "23:00");
    assert.equal(await form.getByLabel("End Time").inputValue(), "23:30");

    // Saved again once it can be.
    await form.getByRole("button", { name: "Add Item" }).click();
    await form.waitFor({ state: "detached", ...WAIT });
    const saved = await eventually(
      () =>
        rows("quelvar_schedule_items", `venue_id=eq.${day.id}&title=eq.Curfew`),
      (r) => r.length === 1,
      "the schedule item on the backend",
    );
    assert.equal(saved[0].end_time.slice(0, 5), "23:30");
    assert.equal(
      await page
        .getByTestId("schedule-row")
        .filter({ hasText: "Curfew" })
        .count(),
      1,
    );
  });

  it("gives the day sheet's location as town and country for a hotel address without a country", async () => {
    const day = dates["2031-05-05"];
    await insert("accommodations", {
      tour_id: tourId,
      venue_id: day.id,
      property_name: "Camden Lodge",
      address: "85 Jamestown Road, London NW1 7DB",
      check_in_date: "2031-05-05",
      check_out_date: "2031-05-06",
    });
    await openTour(day.date);
    await page.getByRole("button", { name: "Export", exact: true }).click();
    await page.getByRole("menuitem", { name: "Export Day as PDF" }).click();
    const dialog = page.getByRole("dialog", { name: "Export Day Sheet" });
    await dialog.getByText("Accommodation (1)").waitFor(WAIT);
    assert.equal(
      await dialog.getByText(/^Location:/).textContent(),
      "Location: London, United Kingdom",
    );
    await page.keyboard.press("Escape");
  });

  it("shows a new guest at once and reads the list again after adding", async () => {
    const day = dates["2031-05-06"];
    const guest = (guest_name, extra) => guestOn(day, guest_name, extra);
    // The page's clock is ours (the last tests of this file, as it stays installed): no
    // periodic read can bring the new guest while the write is held, only the page itself.
    await ownClock();
    await openTour(day.date, "Contacts & Guests");
    const guests = page.getByRole("region", { name: "Guest List" });
    const row = (name) => guests.getByTestId("guest").filter({ hasText: name });
    await guests.getByText("Guest List (0/10)").waitFor(WAIT);
    // The backend holds the new guest back: the page lists it already, and counts it.
    const hold = await holdBackendRequests(page, "guest_list_entries", [
      "POST",
    ]);
    await page.clock.pauseAt(Date.now() + 1_000);
    await guests.getByRole("button", { name: "Add Guest" }).click();
    await guests.getByLabel("Guest Name *").fill("Instant Ivy");
    await guests.getByRole("button", { name: "Add & Confirm" }).click();
    // A second of the page's time lets its queued updates run; the list's periodic read is
    // further away than that.
    await page.clock.runFor(1_000);
    await row("Instant Ivy").waitFor(WAIT);
    await guests.getByText("Guest List (1/10)").waitFor(WAIT);
    assert.equal(
      (
        await rows(
          "guest_list_entries",
          `tour_id=eq.${tourId}&guest_name=eq.Instant%20Ivy`,
        )
      ).length,
      0,
      "not on the backend yet",
    );
    // Someone else adds a guest meanwhile; the read after the addition brings it.
    await insert(
      "guest_list_entries",
      guest("Other Otto", { status: "pending" }),
    );
    hold.release();
    await page.clock.resume();
    await row("Other Otto").waitFor(WAIT);
    await hold.stop();
    const [ivy] = await eventually(
      () =>
        rows(
          "guest_list_entries",
          `tour_id=eq.${tourId}&guest_name=eq.Instant%20Ivy`,
        ),
      (r) => r.length === 1,
      "the new guest on the backend",
    );
    assert.equal(ivy.status, "confirmed");
    assert.equal(await row("Instant Ivy").count(), 1, "listed once");
    // The listed guest is the stored one: deleting it deletes the backend's row.
    await row("Instant Ivy").getByRole("button", { name: "Delete" }).click();
    await page
      .getByRole("alertdialog")
      .getByRole("button", { name: "Delete", exact: true })
      .click();
    await eventually(
      () => rows("guest_list_entries", `id=eq.${ivy.id}`),
      (r) => r.length === 0,
      "the new guest deleted on the backend",
    );
  });
  it("shows a guest's status change, edit and deletion at once and puts it back when the write fails", async () => {
    const day = dates["2031-05-07"];
    const guest = (guest_name, extra) => guestOn(day, guest_name, extra);
    const [hal, eve, gia] = await insert("guest_list_entries", [
      guest("Held Hal", { status: "pending" }),
      guest("Edit Eve", { status: "pending" }),
      guest("Gone Gia", { status: "confirmed" }),
    ]);
    await ownClock();
    await openTour(day.date, "Contacts & Guests");
    const guests = page.getByRole("region", { name: "Guest List" });
    const row = (name) => guests.getByTestId("guest").filter({ hasText: name });
    const status = (name) => row(name).getByTestId("guest-status");
    await row("Gone Gia").waitFor(WAIT);

    // The backend holds every change back: the list shows each one already.
    const hold = await holdBackendRequests(page, "guest_list_entries", [
      "PATCH",
      "DELETE",
    ]);
    // A second ahead of the page's own time, which earlier tests moved ahead of ours.
    await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1_000);
    const ui = browserUi(page, site.url);
    await decideGuest(ui, "Held Hal", "Confirm");
    await editGuest(ui, "Edit Eve", { "Guest Name *": "Edited Eve" });
    await row("Gone Gia").getByRole("button", { name: "Delete" }).click();
    await page
      .getByRole("alertdialog")
      .getByRole("button", { name: "Delete", exact: true })
      .click();
    // A second of the page's time lets its queued updates run; the list's periodic read is
    // further away than that.
    await page.clock.runFor(1_000);
    await status("Held Hal").getByText("Confirmed").waitFor(WAIT);
    await row("Edited Eve").waitFor(WAIT);
    await row("Gone Gia").waitFor({ state: "detached", ...WAIT });
    const stored = async () =>
      Object.fromEntries(
        (await rows("guest_list_entries", `venue_id=eq.${day.id}`)).map((r) => [
          r.id,
          r,
        ]),
      );
    const before = await stored();
    assert.equal(before[hal.id].status, "pending", "not on the backend yet");
    assert.equal(before[eve.id].guest_name, "Edit Eve");
    assert.ok(before[gia.id], "not deleted on the backend yet");
    hold.release();
    await page.clock.resume();
    await hold.stop();
    await eventually(
      stored,
      (s) =>
        s[hal.id]?.status === "confirmed" &&
        s[eve.id]?.guest_name === "Edited Eve" &&
        !s[gia.id],
      "the three changes on the backend",
    );

    // The backend cannot be reached and the device's store is full: a change cannot be kept,
    // so the guest shows as stored again, with the reason, and an edit keeps what was typed.
    await page.route(hold.url, (route) =>
      route.request().method() === "PATCH"
        ? route.abort("connectionrefused")
        : route.fallback(),
    );
    await fullDevice(page).fill();
    const names = () =>
      guests
        .getByTestId("guest")
        .evaluateAll((els) =>
          els.map((e) => e.querySelector("span")?.textContent),
        );
    // The order to keep is the list as the backend holds it: the reads the three changes set
    // off may still be landing.
    const order = await eventually(
      names,
      (n) =>
        ["Held Hal", "Edited Eve"].every((name) => n.includes(name)) &&
        !n.some((name) => ["Edit Eve", "Gone Gia"].includes(name)),
      "the list as stored",
    );
    await row("Held Hal").getByRole("button", { name: "Collected" }).click();
    await page.getByText("Could not save the guest").first().waitFor(WAIT);
    await status("Held Hal").getByText("Confirmed").waitFor(WAIT);
    await row("Edited Eve").getByRole("button", { name: "Edit" }).click();
    await guests.getByLabel("Guest Name *").fill("Kept Eve");
    await guests.getByRole("button", { name: "Update Guest" }).click();
    await row("Edited Eve").waitFor(WAIT);
    const form = guests.getByRole("form", { name: "Guest" });
    await form.getByRole("button", { name: "Update Guest" }).waitFor(WAIT);
    assert.equal(
      await form.getByLabel("Guest Name *").inputValue(),
      "Kept Eve",
    );
    assert.deepEqual(await names(), order, "each guest back in its place");
    await fullDevice(page).free();
    await page.unroute(hold.url);

    // Saved once it can be.
    await form.getByRole("button", { name: "Update Guest" }).click();
    await row("Kept Eve").waitFor(WAIT);
    await eventually(
      stored,
      (s) =>
        s[hal.id]?.status === "confirmed" &&
        s[eve.id]?.guest_name === "Kept Eve",
      "the edit on the backend, the refused status change not",
    );
  });
});
