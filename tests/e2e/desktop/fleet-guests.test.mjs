// A tour's show day in the real program against the real backend, reached by clicking from Home:
// a vehicle added to the artist's library on the artists page and taken into the tour's fleet,
// and a guest put on the date's guest list, whose spreadsheet is saved through the native save
// dialog and read back. Every write is checked on the backend and every notice in the page.
// Two things WebKitGTK draws its own way are checked on the way: a dialog opens where it then
// stays (it used to slide in from the window's centre), and the day-type choice on the date's
// card stays readable in the dark theme (the native box ignored its light background).
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { decode } from "fast-png";
import { startDriver, waitFor, webdriver, withApp } from "./harness.mjs";
import {
  assertProgramBackend,
  clickButton,
  clickFound,
  desktopUi,
  LOAD_MS,
  openTab,
  signIn,
} from "./budget-app.mjs";
import {
  accountWith,
  clickCard,
  clickLink,
  closeDialog,
  headerMenu,
  onBackend,
  savedFile,
  skipWithoutService,
} from "./main-paths.mjs";
import { insertRows } from "../browser/backend-session.mjs";
import { tourFixture } from "../browser/tour-fixture.mjs";

const { By } = webdriver;
const skip = skipWithoutService("the desktop fleet and guest list test");
const GUESTS = "section[aria-label='Guest List']";

/** WCAG contrast ratio of two [r, g, b] colours. */
function contrast(a, b) {
  const lum = (rgb) => {
    const [r, g, bl] = rgb.map((v) => {
      const c = v / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [hi, lo] = [lum(a), lum(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

/**
 * How readable the text of a control drawn in the window's screenshot `png` is: inside the
 * control's box `rect`, in its left part (where the text is, away from any arrow), the contrast
 * between the commonest colour (its background) and the pixel that differs most from it.
 */
function textContrast(png, rect) {
  const img = decode(png);
  const step = img.channels;
  const counts = new Map();
  const px = [];
  const [left, top] = [Math.round(rect.x), Math.round(rect.y)];
  for (let y = top + 3; y < top + rect.height - 3; y++)
    for (let x = left + 3; x < left + Math.floor(rect.width * 0.6); x++) {
      const o = (y * img.width + x) * step;
      const rgb = [img.data[o], img.data[o + 1], img.data[o + 2]];
      px.push(rgb);
      const k = rgb.join();
      counts.set(k, (counts.get(k) ?? 0) + 1);
    }
  const bg = [...counts.entries()]
    .sort((a, b) => b[1] - a[1])[0][0]
    .split(",")
    .map(Number);
  return Math.max(...px.map((p) => contrast(p, bg)));
}

describe(
  "a tour's fleet and guest list in the desktop program",
  { skip },
  () => {
    const stamp = `${Date.now()}-${process.pid}`;
    const user = {
      email: `desk-day-${stamp}@example.test`,
      password: "Day-Pass1",
    };
    const band = `Day Band ${stamp}`;
    const tourName = `Day Run ${stamp}`;
    let driver, world;

    before(async () => {
      driver = await startDriver();
      await accountWith(user, { role: "admin", full_name: "Gil Guest" });
      const year = new Date().getFullYear() + 1;
      world = await tourFixture({
        artist: { name: band, owner_email: user.email },
        members: [{ userId: user.id }],
        tour: {
          name: tourName,
          start_date: `${year}-05-01`,
          end_date: `${year}-05-01`,
        },
        dates: [
          {
            date: `${year}-05-01`,
            name: "Roundhouse",
            city: "London",
            country: "GB",
            day_type: "show_day",
          },
        ],
      });
      await insertRows("tour_module_links", {
        tour_id: world.tourId,
        module_name: "quelvar",
      });
    });
    after(async () => {
      await driver?.stop();
      await world?.drop();
    });

    it("adds a vehicle to the library and the tour, and a guest whose list is saved", async () => {
      await withApp(
        driver,
        { dialogAnswers: (dirs) => [path.join(dirs.downloads, "guests.csv")] },
        async (app) => {
          const ui = desktopUi(app);
          // What is drawn wrongly is reported at the end, all of it, once the paths have run.
          const faults = [];
          const drawn = (ok, what) => ok || faults.push(what);
          await assertProgramBackend(app);
          await signIn(app, user.email, user.password);
          await ui.open("/");

          // The artist's library, from the header's "Artists": a van, added.
          await clickLink(app, "Artists", "//header");
          await ui.see("Artist & Crew Management", "h1");
          // Every dialog opening from here is watched from its first frame: it must open where it
          // then stays, or a click aimed at it while it moves lands beside it.
          await app.page(`
          window.__dialogsOpened = [];
          new MutationObserver((changes) => {
            for (const c of changes)
              for (const n of c.addedNodes) {
                const d = n.nodeType === 1 &&
                  (n.matches("[role=dialog]") ? n : n.querySelector("[role=dialog]"));
                if (!d || window.__dialogsOpened.some((o) => o.el === d)) continue;
                const r = d.getBoundingClientRect();
                window.__dialogsOpened.push({ el: d, first: [r.x + r.width / 2, r.y + r.height / 2] });
              }
          }).observe(document.body, { childList: true, subtree: true });
          return null;`);
          /** Checks the `n`th dialog opened (from 1) once its opening has ended. */
          const openedInPlace = async (n) => {
            const r = await app.page(
              `while (window.__dialogsOpened.length < args[0])
               await new Promise((ok) => requestAnimationFrame(ok));
             const opened = window.__dialogsOpened[args[0] - 1];
             await Promise.all(opened.el.getAnimations({ subtree: true }).map((a) => a.finished.catch(() => null)));
             const r = opened.el.getBoundingClientRect();
             return { first: opened.first, settled: [r.x + r.width / 2, r.y + r.height / 2] };`,
              n,
            );
            assert.equal(r.ok, true, r.error);
            const { first, settled } = r.value;
            drawn(
              Math.abs(first[0] - settled[0]) < 1 &&
                Math.abs(first[1] - settled[1]) < 1,
              `dialog ${n} opens where it stays: centred first at ${first}, then at ${settled}`,
            );
          };
          await clickCard(app, "@data-testid='artist-tile'", band);
          await openedInPlace(1);
          await openTab(app, "Fleet");
          await ui.click("Add vehicle", "[role=dialog]");
          await openedInPlace(2);
          const lastDialog = "(//*[@role='dialog'])[last()]";
          await ui.fill("Name", "Splitter Van");
          await ui.fill("Registration", "sp11 ter");
          await clickFound(
            app,
            By.xpath(`${lastDialog}//button[normalize-space()='Add vehicle']`),
            "the vehicle dialog's own button",
          );
          await ui.see("Vehicle added");
          const [vehicle] = await onBackend(
            "artist_vehicles",
            `artist_id=eq.${world.artistId}`,
            (r) => r.length === 1,
            "the vehicle in the artist's library on the backend",
          );
          assert.deepEqual(
            [vehicle.name, vehicle.vehicle_reg, vehicle.vehicle_type],
            ["Splitter Van", "SP11 TER", "van"],
          );

          // The tour's page, from the Quelvar module: the artist, then the tour.
          await closeDialog(app, band);
          await headerMenu(app, "Modules", "Quelvar");
          await ui.see("Select an artist to view tours", "p");
          await clickCard(app, "self::button", band);
          await clickCard(app, "self::a", tourName);

          // The day-type choice on the date's card, in the dark theme the program starts in.
          const dayType = await waitFor(async () => {
            const [el] = await app.session.findElements(
              By.css("select[aria-label='Day type']"),
            );
            return el ?? null;
          }, LOAD_MS);
          assert.ok(dayType, `the day-type choice; ${await app.shows()}`);
          // Found in the document is not yet painted: the window is read again until the
          // choice shows its text, or the wait ends with the last reading.
          let readable = 0;
          await waitFor(async () => {
            const shot = Buffer.from(
              await app.session.takeScreenshot(),
              "base64",
            );
            const [el] = await app.session.findElements(
              By.css("select[aria-label='Day type']"),
            );
            const rect = await el?.getRect().catch(() => null);
            if (rect) readable = textContrast(shot, rect);
            return readable >= 3;
          }, LOAD_MS);
          drawn(
            readable >= 3,
            `the day type is readable in the dark theme (contrast ${readable.toFixed(2)})`,
          );

          // The tour's fleet: the library's van taken in.
          await ui.click("Fleet");
          await openedInPlace(3);
          await clickFound(
            app,
            By.xpath(`${lastDialog}//button[normalize-space()='Add vehicle']`),
            "the fleet's vehicle menu",
          );
          await clickFound(
            app,
            By.xpath(
              "//*[@role='menuitem'][contains(normalize-space(), 'Splitter Van')]",
            ),
            "the library's van offered to the tour",
          );
          await ui.see("Vehicle added to tour");
          const [entry] = await onBackend(
            "tour_fleet",
            `tour_id=eq.${world.tourId}`,
            (r) => r.length === 1,
            "the van in the tour's fleet on the backend",
          );
          assert.equal(entry.artist_vehicle_id, vehicle.id);
          assert.equal(entry.snapshot.vehicle_reg, "SP11 TER");
          await closeDialog(app, "Fleet for this tour");

          // The date's guest list: a guest added and confirmed, then saved as a spreadsheet.
          await openTab(app, "Contacts & Guests");
          await clickButton(app, "Add Guest", GUESTS);
          await ui.fill("Guest Name *", "Gina Guest");
          await ui.fill("+1s", "2");
          await ui.click("Add & Confirm", GUESTS);
          await ui.see("Guest List (1/10)", `${GUESTS} h4`);
          const [guest] = await onBackend(
            "guest_list_entries",
            `tour_id=eq.${world.tourId}`,
            (r) => r.length === 1 && !String(r[0].id).startsWith("temp-"),
            "the guest on the backend",
          );
          assert.deepEqual(
            [guest.guest_name, guest.plus_ones, guest.status, guest.venue_id],
            ["Gina Guest", 2, "confirmed", world.dates[0].id],
          );
          await ui.click("Download", GUESTS);
          await clickFound(
            app,
            By.xpath(
              "//*[@role='menuitem'][normalize-space()='Download spreadsheet']",
            ),
            "the guest list's spreadsheet",
          );
          const csv = path.join(app.dirs.downloads, "guests.csv");
          await savedFile(app, csv);
          await ui.see("Guest list downloaded");
          const lines = readFileSync(csv, "utf8").split("\n");
          assert.equal(
            lines[0],
            "#,Name,+1s,Pass Type,Status,Payment,Email,Phone,Notes,Requested By",
          );
          assert.equal(
            lines[1],
            `"1","Gina Guest","2","Guest List","Confirmed","Comp","","","","${user.email}"`,
          );
          assert.deepEqual(faults, [], "drawn as meant");
        },
      );
    });
  },
);
