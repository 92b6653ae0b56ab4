// The day sheet in the real program: "Export Day as PDF" on the venue-day tour page draws the
// sheet in WebKit, goes through the program's native save dialog to the chosen file, and
// pdftotext reads it back; a note carrying a script reaches the sheet as its text only.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import path from "node:path";
import { startDriver, waitFor, webdriver, withApp } from "./harness.mjs";
import { skipWithoutBackend } from "./probe.mjs";
import {
  assertProgramBackend,
  clickButton,
  clickFound,
  LOAD_MS,
  loadRoute,
  signIn,
  waitText,
} from "./budget-app.mjs";
import {
  dropTourAndArtist,
  insertRows as insert,
  signUp,
} from "../browser/backend-session.mjs";
import { insertArtistTour } from "../browser/tour-fixture.mjs";

const { By } = webdriver;
const skip = skipWithoutBackend("the desktop day-sheet test");
const DIALOG = "[role=dialog]";
// The sheet is read, drawn and written in the page before the save dialog is asked for.
const EXPORT_MS = 3 * LOAD_MS;

describe("day sheet exported by the desktop program", { skip }, () => {
  const stamp = `${Date.now()}-${process.pid}`;
  const user = {
    email: `desktop-daysheet-${stamp}@example.test`,
    password: "Sheet-Pass1",
  };
  let driver, tourId, artistId;
  before(async () => {
    driver = await startDriver();
    user.id = (await signUp(user.email, user.password)).id;
    ({ artistId, tourId } = await insertArtistTour(
      user.id,
      { name: `Desk Sheet Band ${stamp}` },
      { name: "Desk Run", artist_name: "Desk Sheet Band" },
    ));
    const [day] = await insert("tour_dates", {
      tour_id: tourId,
      date: "2026-04-01",
      name: "AC/DC: Live?",
      city: "Berlin",
      country: "DE",
      day_type: "show_day",
    });
    await insert("quelvar_schedule_items", [
      {
        tour_id: tourId,
        venue_id: day.id,
        title: "Load in",
        start_time: "10:00",
      },
      {
        tour_id: tourId,
        venue_id: day.id,
        title: "Doors",
        start_time: "19:00",
      },
    ]);
    await insert("quelvar_notes", {
      tour_id: tourId,
      venue_id: day.id,
      section: "green_room",
      content:
        '<p onmouseover="alert(1)">Towels and fruit<script>document.title="owned"</script></p>',
    });
  });
  after(async () => {
    await driver?.stop();
    if (tourId) await dropTourAndArtist(tourId, artistId);
  });

  it("exports one day through the save dialog to a PDF that reads back", async () => {
    const answers = (dirs) => [path.join(dirs.downloads, "sheet.pdf")];
    await withApp(driver, { dialogAnswers: answers }, async (app) => {
      await assertProgramBackend(app);
      await signIn(app, user.email, user.password);
      await loadRoute(app, `/quelvar-tour?id=${tourId}&date=2026-04-01`);
      await clickButton(app, "Export");
      await clickFound(
        app,
        By.xpath(
          "//*[@role='menuitem'][normalize-space()='Export Day as PDF']",
        ),
        "the Export menu offers the day's PDF",
      );
      await waitText(app, `${DIALOG} label`, "Schedule (2 items)");
      await clickButton(app, "Export PDF", DIALOG);
      const pdf = path.join(app.dirs.downloads, "sheet.pdf");
      assert.ok(
        await waitFor(() => existsSync(pdf), EXPORT_MS),
        `the day sheet was saved; the window shows ${await app.shows()}`,
      );
      const [asked] = app.dialogsShown();
      assert.deepEqual(
        [asked.dialog, path.basename(asked.defaultPath)],
        ["save", "AC-DC- Live- - 2026-04-01.pdf"],
      );
      const text = execFileSync("pdftotext", [pdf, "-"], { encoding: "utf8" });
      for (const words of [
        "Desk Sheet Band",
        "Load in",
        "Doors",
        "Towels and fruit",
      ])
        assert.ok(text.includes(words), `${words} in:\n${text}`);
      for (const words of ["owned", "alert"])
        assert.ok(!text.includes(words), `${words} must not be on the sheet`);
      // Saved, the dialog closes; the page kept its own title.
      assert.ok(
        await waitFor(
          async () =>
            (await app.session.findElements(By.css(DIALOG))).length === 0,
          LOAD_MS,
        ),
        "the export dialog closes once the sheet is saved",
      );
      assert.notEqual(await app.session.getTitle(), "owned");
    });
  });
});
