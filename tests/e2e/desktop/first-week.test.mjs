// A newcomer's first week, clicked through in the real program against the real backend: sign up
// on the landing page, an artist, a tour with its dates, a line in the budget saved as a workbook
// through the native save dialog and read back with ExcelJS, then a day of the tour exported as a
// day sheet the same way and read back with pdftotext. Every record is checked on the backend.
// The clicking steps are shared with Chromium's walk (../first-week-steps.mjs).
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
  desktopUi,
  LOAD_MS,
  loadRoute,
  openBudget,
  openTab,
} from "./budget-app.mjs";
import {
  addProductionLine,
  createArtist,
  createTour,
  signUp,
} from "../first-week-steps.mjs";
import { onBackend } from "./main-paths.mjs";
import { dropTourAndArtist, serviceKey } from "../browser/backend-session.mjs";

const { By } = webdriver;
const skip =
  skipWithoutBackend("the desktop first-week test") ||
  (!serviceKey() ? "no service key in QUELVAR_VAR" : false);
const DIALOG = "[role=dialog]";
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
      const ui = desktopUi(app);
      await assertProgramBackend(app);

      // Sign up on the landing page: told it is signed in, then Home.
      await ui.open("/landing");
      await signUp(ui, { name: "Wendy Week", email, password });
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
      await createArtist(ui, band);
      [artist] = await onBackend(
        "artists",
        `name=eq.${encodeURIComponent(band)}`,
        (r) => r.length === 1,
        "the artist on the backend",
      );

      // A tour of three days: one placeholder day per date.
      await createTour(ui, {
        artist: band,
        name: tourName,
        start: "2026-07-01",
        end: "2026-07-03",
      });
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
      await addProductionLine(ui, {
        description: "Backline hire",
        quantity: 2,
        unitCost: 125.5,
        total: "Total Budget: £251.00",
      });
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
