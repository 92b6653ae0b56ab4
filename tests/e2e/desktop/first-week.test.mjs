// A newcomer's first week, clicked through in the real program against the real backend: sign up
// on the landing page, an artist, a tour with its dates, a line in the budget saved as a workbook
// through the native save dialog and read back with ExcelJS, then a day of the tour exported as a
// day sheet the same way and read back with pdftotext. Every record is checked on the backend.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import path from "node:path";
import ExcelJS from "exceljs";
import { startDriver, waitFor, webdriver, withApp } from "./harness.mjs";
import { skipWithoutBackend } from "./probe.mjs";
import {
  assertProgramBackend,
  clickButton,
  clickFound,
  fill,
  LOAD_MS,
  loadRoute,
  openBudget,
  openTab,
  waitText,
} from "./budget-app.mjs";
import {
  dropTourAndArtist,
  rows,
  serviceKey,
} from "../browser/backend-session.mjs";

const { By } = webdriver;
const skip =
  skipWithoutBackend("the desktop first-week test") ||
  (!serviceKey() ? "no service key in QUELVAR_VAR" : false);
const DIALOG = "[role=dialog]";
const PRODUCTION = "section[aria-label='Production Expenses']";
// A document is drawn in the page before the save dialog is asked for; a day sheet under load
// has taken about a minute.
const EXPORT_MS = 4 * LOAD_MS;

describe("a newcomer's first week in the desktop program", { skip }, () => {
  const stamp = `${Date.now()}-${process.pid}`;
  const email = `first-week-${stamp}@example.test`;
  const password = "Week-Pass1";
  const band = `Week Band ${stamp}`;
  const tourName = "First Week Run";
  let driver, tour, artist;

  /** Waits until the backend's rows of `table` matching `query` satisfy `ok`; gives them. */
  const onBackend = async (table, query, ok, what) => {
    const found = await waitFor(async () => {
      const r = await rows(table, query);
      return ok(r) && r;
    }, LOAD_MS);
    assert.ok(found, `${what}: ${JSON.stringify(await rows(table, query))}`);
    return found;
  };
  /** The date field labelled `label` set as its picker would (WebKitGTK's takes no typed ISO date). */
  const setDate = (app, label, value) =>
    app.page(
      `const el = [...document.querySelectorAll("label")].find((l) => l.textContent.trim() === args[0])?.control;
       if (!el) return false;
       Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(el, args[1]);
       el.dispatchEvent(new Event("input", { bubbles: true }));
       el.dispatchEvent(new Event("change", { bubbles: true }));
       return el.value === args[1];`,
      label,
      value,
    );

  before(async () => {
    driver = await startDriver();
  });
  after(async () => {
    await driver?.stop();
    if (tour?.id) await dropTourAndArtist(tour.id, artist?.id);
  });

  it("signs up, creates an artist and a tour, adds a budget line and saves both documents", async () => {
    const answers = (dirs) => [
      path.join(dirs.downloads, "budget.xlsx"),
      path.join(dirs.downloads, "day.pdf"),
    ];
    await withApp(driver, { dialogAnswers: answers }, async (app) => {
      const d = app.dirs.downloads;
      await assertProgramBackend(app);

      // Sign up on the landing page: told it is signed in, then Home.
      await loadRoute(app, "/landing");
      await clickButton(app, "Sign up");
      await fill(app, "Full Name", "Wendy Week");
      await fill(app, "Email", email);
      await fill(app, "Password", password);
      await fill(app, "Confirm Password", password);
      await clickButton(app, "Create Account");
      await waitText(app, "body *", "Account created! You're signed in.");
      assert.ok(
        await waitFor(
          async () =>
            (
              await app.page(
                `return location.hash === "#/" && !!document.querySelector("[data-testid=home-main]");`,
              )
            ).value,
          LOAD_MS,
        ),
        `Home after sign-up; the window shows ${await app.shows()}`,
      );
      const [profile] = await onBackend(
        "profiles",
        `email=eq.${encodeURIComponent(email)}`,
        (r) => r.length === 1,
        "the new profile",
      );
      assert.equal(profile.full_name, "Wendy Week");

      // An artist: the toast says so and the artist reaches the backend.
      await loadRoute(app, "/artist-management");
      await clickButton(app, "New artist");
      await fill(app, "Artist name", band);
      await clickButton(app, "Add", DIALOG);
      await waitText(app, "body *", "Artist created successfully.");
      [artist] = await onBackend(
        "artists",
        `name=eq.${encodeURIComponent(band)}`,
        (r) => r.length === 1,
        "the artist on the backend",
      );

      // A tour of three days: one placeholder day per date.
      await loadRoute(app, `/artist-tours?artist=${encodeURIComponent(band)}`);
      await clickButton(app, "New Tour");
      await fill(app, "Tour Name", tourName);
      assert.ok((await setDate(app, "Start Date", "2026-07-01")).value);
      assert.ok((await setDate(app, "End Date", "2026-07-03")).value);
      await clickButton(app, "Create Tour", "[data-testid=create-tour-dialog]");
      [tour] = await onBackend(
        "tours",
        `artist_name=eq.${encodeURIComponent(band)}`,
        (r) => r.length === 1,
        "the tour on the backend",
      );
      assert.equal(tour.name, tourName);
      await onBackend(
        "tour_dates",
        `tour_id=eq.${tour.id}&order=date`,
        (r) =>
          r.map((x) => x.date).join() === "2026-07-01,2026-07-02,2026-07-03",
        "the tour's three days on the backend",
      );

      // The budget: a production line, shown in the section's total and kept on the backend.
      await openBudget(app, tour.id, tourName);
      await openTab(app, "Other Expenses");
      await clickButton(app, "Add Item", PRODUCTION);
      await fill(app, "Description *", "Backline hire");
      await fill(app, "Quantity", "2");
      await fill(app, "Unit Cost (£)", "125.5");
      await clickButton(app, "Add", PRODUCTION);
      await waitText(
        app,
        `${PRODUCTION} [data-testid=section-total]`,
        "Total Budget: £251.00",
      );
      await onBackend(
        "budget_items",
        `tour_id=eq.${tour.id}`,
        (r) =>
          r.length === 1 &&
          r[0].description === "Backline hire" &&
          Number(r[0].total_cost) === 251,
        "the budget line on the backend",
      );

      // The workbook, saved where the user chose, holds the line.
      await openTab(app, "Summary");
      await clickButton(app, "Spreadsheet (Excel)");
      const xlsx = path.join(d, "budget.xlsx");
      assert.ok(
        await waitFor(() => existsSync(xlsx), EXPORT_MS),
        `the workbook was saved; the window shows ${await app.shows()}`,
      );
      assert.equal(app.dialogsShown()[0].dialog, "save");
      const wb = new ExcelJS.Workbook();
      await wb.xlsx.readFile(xlsx);
      const cells = [];
      wb.getWorksheet("Other Expenses").eachRow((r) =>
        r.eachCell((c) => cells.push(c.value)),
      );
      assert.ok(
        cells.includes("Backline hire"),
        `the workbook's Other Expenses: ${JSON.stringify(cells)}`,
      );

      // A day of the tour: its day sheet, saved through the same dialog, reads back.
      await loadRoute(app, `/quelvar-tour?id=${tour.id}&date=2026-07-02`);
      await clickButton(app, "Export");
      await clickFound(
        app,
        By.xpath(
          "//*[@role='menuitem'][normalize-space()='Export Day as PDF']",
        ),
        "the Export menu offers the day's PDF",
      );
      await clickButton(app, "Export PDF", DIALOG);
      const pdf = path.join(d, "day.pdf");
      assert.ok(
        await waitFor(() => existsSync(pdf), EXPORT_MS),
        `the day sheet was saved; the window shows ${await app.shows()}`,
      );
      assert.equal(app.dialogsShown()[1].dialog, "save");
      const text = execFileSync("pdftotext", [pdf, "-"], { encoding: "utf8" });
      assert.ok(text.includes(band), `${band} on the sheet:\n${text}`);
    });
  });
});
