// What the program draws where WebKitGTK differs from Chromium, read from the real window: the
// header stays opaque over a page scrolling under it (no backdrop blur is drawn here), the tour
// tile's status box shows its own tint instead of the theme's white box in the light theme, and
// the PDF preview's "Cancel" stays readable in the dark theme.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { startDriver, waitFor, withApp } from "./harness.mjs";
import { skipWithoutBackend } from "./probe.mjs";
import {
  assertProgramBackend,
  clickButton,
  LOAD_MS,
  loadRoute,
  signIn,
} from "./budget-app.mjs";
import { dropTourAndArtist, signUp } from "../browser/backend-session.mjs";
import { insertArtistTour } from "../browser/tour-fixture.mjs";

const skip = skipWithoutBackend("the desktop drawing test");

/** WCAG contrast ratio of two CSS colours given as "rgb(...)"/"rgba(...)". */
function contrast(a, b) {
  const lum = (css) => {
    const [r, g, bl] = css
      .match(/[\d.]+/g)
      .slice(0, 3)
      .map((v) => {
        const c = Number(v) / 255;
        return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
      });
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [hi, lo] = [lum(a), lum(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

/** The alpha of a computed colour (1 for "rgb(...)"). */
const alpha = (css) =>
  css.startsWith("rgba") ? Number(css.match(/[\d.]+/g)[3]) : 1;

describe("what the program draws", { skip }, () => {
  const stamp = `${Date.now()}-${process.pid}`;
  const user = {
    email: `desktop-drawing-${stamp}@example.test`,
    password: "Draw-Pass1",
  };
  const artist = `Draw Band ${stamp}`;
  let driver, tourId, artistId;
  before(async () => {
    driver = await startDriver();
    user.id = (await signUp(user.email, user.password)).id;
    const year = new Date().getFullYear() + 1;
    ({ artistId, tourId } = await insertArtistTour(
      user.id,
      { name: artist },
      {
        name: "Draw Run",
        artist_name: artist,
        start_date: `${year}-04-01`,
        end_date: `${year}-04-30`,
      },
    ));
  });
  after(async () => {
    await driver?.stop();
    if (tourId) await dropTourAndArtist(tourId, artistId);
  });

  /** Computed styles of the first element `css` matches, once there is one. */
  async function styleOf(app, css, props) {
    const found = await waitFor(async () => {
      const r = await app
        .page(
          `const el = document.querySelector(args[0]);
           if (!el) return null;
           const s = getComputedStyle(el);
           return Object.fromEntries(args[1].map((p) => [p, s.getPropertyValue(p)]));`,
          css,
          props,
        )
        .catch(() => null);
      return r?.ok && r.value;
    }, LOAD_MS);
    if (!found)
      assert.fail(`${css} on screen; the window shows ${await app.shows()}`);
    return found;
  }

  it("draws the header, the tour tile and the PDF preview legibly in both themes", async () => {
    await withApp(driver, {}, async (app) => {
      await assertProgramBackend(app);
      await signIn(app, user.email, user.password);
      // Every fault drawn in either theme is reported at once.
      const faults = [];
      const check = (ok, what) => ok || faults.push(what);
      for (const light of [true, false]) {
        const theme = light ? "light" : "dark";
        await app.page(
          `localStorage.setItem("light_mode", String(args[0])); return null;`,
          light,
        );
        await loadRoute(
          app,
          `/artist-tours?artist=${encodeURIComponent(artist)}`,
        );
        const header = await styleOf(app, "[data-testid=app-header]", [
          "background-color",
        ]);
        check(
          alpha(header["background-color"]) === 1,
          `${theme}: the header is opaque (${header["background-color"]})`,
        );
        const status = await styleOf(app, "[data-testid=tour-tile] select", [
          "appearance",
          "background-color",
          "color",
        ]);
        check(
          status.appearance === "none",
          `${theme}: the status box is drawn by the page, not as the theme's own box`,
        );
        check(
          alpha(status["background-color"]) < 1,
          `${theme}: the status box shows the tile's colour through its tint`,
        );

        await loadRoute(app, `/tour-budget?id=${tourId}`);
        await clickButton(app, "Final Report (PDF)");
        await clickButton(app, "Generate PDF", "[role=dialog]");
        const cancel = await waitFor(async () => {
          const r = await app.page(
            `const b = [...document.querySelectorAll("[role=dialog] button")]
               .find((e) => e.textContent.trim() === "Cancel" &&
                 e.closest("[role=dialog]").textContent.includes("preview & export"));
             if (!b) return null;
             const s = getComputedStyle(b);
             return { color: s.color, background: s.backgroundColor };`,
          );
          return r.ok && r.value;
        }, 3 * LOAD_MS);
        assert.ok(cancel, `${theme}: the preview shows; ${await app.shows()}`);
        check(
          contrast(cancel.color, cancel.background) >= 4.5,
          `${theme}: "Cancel" is readable: ${JSON.stringify(cancel)}`,
        );
      }
      assert.deepEqual(faults, []);
    });
  });
});
