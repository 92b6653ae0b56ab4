// Signing out and in again without a network, in the real program against the real backend,
// through the user menu and the landing page: a sign-out while offline keeps the local data, so
// the offline sign-in that follows shows the user's artist; a sign-out while online empties the
// local store, so the next offline sign-in has nothing to show and Home says so in its words.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { startDriver, waitFor, withApp } from "./harness.mjs";
import {
  assertProgramBackend,
  clickButton,
  desktopUi,
  LOAD_MS,
  signIn,
} from "./budget-app.mjs";
import { accountWith, headerMenu, skipWithoutService } from "./main-paths.mjs";
import { tourFixture } from "../browser/tour-fixture.mjs";

const skip = skipWithoutService("the desktop sign-out test");
const FORCE_OFFLINE = "qvs_force_offline";
const NO_DATA =
  "No Offline Data Available You need to log in while online at least once to sync your data for offline use. Connect to the internet and log in to download your data.";

describe("signing out and in offline in the desktop program", { skip }, () => {
  const stamp = `${Date.now()}-${process.pid}`;
  const user = {
    email: `desk-away-${stamp}@example.test`,
    password: "Away-Pass1",
  };
  const band = `Away Band ${stamp}`;
  let driver, world;

  before(async () => {
    driver = await startDriver();
    await accountWith(user);
    world = await tourFixture({
      artist: { name: band, owner_email: user.email },
      members: [{ userId: user.id }],
      tour: { name: `Away Run ${stamp}` },
    });
  });
  after(async () => {
    await driver?.stop();
    await world?.drop();
  });

  it("keeps the data through an offline sign-out and says there is none after an online one", async () => {
    await withApp(driver, {}, async (app) => {
      const ui = desktopUi(app);
      /** Waits for Home to show `expected`: the artists' names, or the text of its empty box. */
      const homeShows = async (expected, what) => {
        let last;
        await waitFor(async () => {
          const r = await app
            .page(
              `if ((location.hash.replace(/^#/, "").split("?")[0] || "/") !== "/") return null;
               const names = [...document.querySelectorAll("[data-testid=artist-name]")]
                 .map((e) => e.textContent.trim());
               if (names.length) return { artists: names };
               const empty = document.querySelector("[data-testid=home-empty]");
               return empty ? { empty: empty.innerText.replace(/\\s+/g, " ").trim() } : null;`,
            )
            .catch(() => null);
          last = r?.value ?? last;
          return JSON.stringify(last) === JSON.stringify(expected);
        }, LOAD_MS);
        assert.deepEqual(
          last,
          expected,
          `${what}; the window shows ${await app.shows()}`,
        );
      };
      const offline = (on) =>
        app.page(
          `if (args[1]) localStorage.setItem(args[0], "1"); else localStorage.removeItem(args[0]);
           return null;`,
          FORCE_OFFLINE,
          on,
        );
      const signOut = async () => {
        await headerMenu(app, "User menu", "Sign Out");
        await clickButton(app, "Sign Out", "[role=alertdialog]");
        await waitFor(
          async () =>
            (
              await app
                .page(
                  `return !!document.querySelector("[data-testid=landing-form]");`,
                )
                .catch(() => ({ value: false }))
            ).value,
          LOAD_MS,
        );
      };
      const signInOffline = async () => {
        await ui.open("/landing");
        await ui.fill("Email", user.email);
        await ui.fill("Password", user.password);
        await ui.click("Sign In");
        await ui.see("Signed in! Redirecting...");
      };

      /** Where the header's "Home" link is, and whether the sync pill ("Offline") shows. */
      const header = async () => {
        const r = await app.page(
          `const bar = document.querySelector("[data-testid=app-header]");
           const home = [...bar.querySelectorAll("a")].find((a) => a.textContent.trim() === "Home");
           return { x: home.getBoundingClientRect().x,
             pill: !!bar.querySelector('button[title^="Click to see"]') };`,
        );
        assert.equal(r.ok, true, r.error);
        return r.value;
      };

      await assertProgramBackend(app);
      await signIn(app, user.email, user.password);
      await homeShows({ artists: [band] }, "online");
      const online = await header();

      // Offline: the sign-out keeps the local data for the offline sign-in.
      await offline(true);
      await signOut();
      await signInOffline();
      await homeShows(
        { artists: [band] },
        "signed in offline after an offline sign-out",
      );
      // The "Offline" pill shows now; the links beside it keep their places.
      const away = await header();
      assert.equal(away.pill, true, "the header says the program is offline");
      assert.equal(
        away.x,
        online.x,
        `the header's links stay put when the sync pill comes (it was shown before: ${online.pill})`,
      );

      // Online: the sign-out empties the local store; offline again, nothing is left to show.
      await offline(false);
      await ui.open("/");
      await signOut();
      await offline(true);
      await signInOffline();
      await homeShows(
        { empty: NO_DATA },
        "signed in offline after an online sign-out",
      );
    });
  });
});
