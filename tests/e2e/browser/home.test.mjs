// The Home page in Chromium against the real local backend: sign-in through the landing page,
// the session's first full sync, the artist grid (owned, membership and permission artists,
// never a foreign one), the view toggle kept across reloads, and leaving an artist.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import { launch, serve } from "./harness.mjs";
import {
  BACKEND,
  backend,
  buildApp,
  serviceKey,
  signIn,
  signUp,
  skipWithoutBackend,
} from "./backend-session.mjs";

const SERVICE = serviceKey();
const skip =
  skipWithoutBackend || (!SERVICE ? "no service key in QUELVAR_VAR" : false);

const asService = (pathname, options = {}) =>
  backend(pathname, { ...options, key: SERVICE });

async function insert(table, row) {
  const res = await asService(`/rest/v1/${table}`, {
    method: "POST",
    body: row,
    prefer: "return=representation",
  });
  assert.ok(
    res.status < 300,
    `${table}: ${res.status} ${JSON.stringify(res.json)}`,
  );
  return Array.isArray(res.json) ? res.json[0] : res.json;
}

describe("home page in Chromium", { skip }, () => {
  let site, browser, page, dist, userId;
  const stamp = `${Date.now()}${process.pid}`;
  // "_" in the address: a wildcard in ILIKE that must match only itself.
  const email = `home_${stamp}@example.test`;
  const password = "first-Pass1";
  const other = `owner-${stamp}@example.test`;
  const artists = {};
  const consoleLines = [];
  const count = (text) => consoleLines.filter((l) => l.includes(text)).length;

  before(async () => {
    dist = await buildApp("home-app");
    site = await serve(dist);
    userId = (await signUp(email, password)).id;

    // Names chosen so that creation order, id order and name order all differ.
    artists.owned = await insert("artists", {
      name: "Charlie Owned",
      owner_email: email.toUpperCase(),
    });
    artists.member = await insert("artists", {
      name: "Alpha Member",
      owner_email: other,
    });
    artists.perm = await insert("artists", {
      name: "Bravo Permission",
      owner_email: other,
    });
    artists.foreign = await insert("artists", {
      name: "Aaa Foreign",
      owner_email: other,
    });
    artists.lookalike = await insert("artists", {
      name: "Abc Lookalike",
      owner_email: email.replace("_", "X"),
    });
    await insert("artist_members", {
      artist_id: artists.member.id,
      user_id: userId,
      role: "viewer",
    });
    await insert("artist_permissions", {
      artist_id: artists.perm.id,
      user_email: email,
      permission_level: "viewer",
    });

    browser = await launch();
    page = await browser.newPage();
    page.on("console", (m) => consoleLines.push(m.text()));
    // Records whether the first-sync progress ever appeared, however briefly.
    await browser.context.addInitScript(() => {
      const seen = () => {
        if (document.body?.innerText.includes("Preparing offline data"))
          sessionStorage.setItem("__home_test_progress_seen", "1");
      };
      new MutationObserver(seen).observe(document, {
        subtree: true,
        childList: true,
        characterData: true,
      });
    });
  });

  after(async () => {
    await browser?.close();
    await site?.close();
    if (dist) fs.rmSync(dist, { recursive: true, force: true });
    for (const a of Object.values(artists))
      if (a?.id)
        await asService(`/rest/v1/artists?id=eq.${a.id}`, { method: "DELETE" });
  });

  const tileNames = () => page.getByTestId("artist-name").allInnerTexts();
  const leaveButton = (name) =>
    page.getByRole("button", { name: `Remove yourself from ${name}` });

  async function waitForTiles(expected) {
    const deadline = Date.now() + 20_000;
    let names = [];
    while (Date.now() < deadline) {
      names = await tileNames();
      if (JSON.stringify(names) === JSON.stringify(expected)) return names;
      await page.waitForTimeout(200);
    }
    assert.deepEqual(names, expected);
  }

  it("signs in, runs the first full sync and shows exactly the reachable artists", async () => {
    await signIn(page, site, email, password);

    await page.waitForFunction(
      (id) => sessionStorage.getItem(`session_synced_${id}`) === "true",
      userId,
      { timeout: 30_000 },
    );
    assert.equal(
      await page.evaluate(() =>
        sessionStorage.getItem("__home_test_progress_seen"),
      ),
      "1",
      "sync progress shown",
    );
    assert.equal(
      count(
        "[Index] Fresh session — triggering initial data sync in background",
      ),
      1,
    );

    await waitForTiles(["Alpha Member", "Bravo Permission", "Charlie Owned"]);
    assert.equal(
      await page.getByTestId("home-subtitle").innerText(),
      "Select an artist to continue",
    );
    const cases = [
      ["Alpha Member", 1],
      ["Bravo Permission", 1],
      ["Charlie Owned", 0],
    ];
    // Counted inside each tile once it is there: a grid re-rendered by a later artist-list run
    // (after the first sync completes) must not be read as a tile without its button.
    for (const [name, buttons] of cases) {
      const tile = page.getByTestId("artist-tile").filter({ hasText: name });
      let seen = -1;
      for (
        const deadline = Date.now() + 5_000;
        Date.now() < deadline;
        await page.waitForTimeout(100)
      ) {
        await tile.waitFor();
        seen = await tile
          .getByRole("button", { name: `Remove yourself from ${name}` })
          .count();
        if (seen === buttons) break;
      }
      assert.equal(seen, buttons, name);
    }
    const href = await page
      .getByTestId("artist-tile")
      .filter({ hasText: "Bravo Permission" })
      .getAttribute("href");
    assert.equal(href, "/artist-tours?artist=Bravo%20Permission");
  });

  it("keeps the chosen view across a reload without a second full sync", async () => {
    await page.getByRole("button", { name: "My Calendar" }).click();
    await page.getByTestId("my-calendar").waitFor();
    assert.equal(
      await page.evaluate(() => localStorage.getItem("home_view")),
      "calendar",
    );
    assert.equal(
      await page.getByTestId("home-subtitle").innerText(),
      "Your tour dates across all artists",
    );

    await page.reload();
    await page.getByTestId("my-calendar").waitFor();
    assert.equal(
      await page
        .getByRole("button", { name: "My Calendar" })
        .getAttribute("aria-pressed"),
      "true",
    );
    // The reloaded page has settled its artist runs before we judge the sync count.
    await page.waitForFunction(
      () => document.querySelector("[data-testid=home-main]") !== null,
    );
    await page.waitForTimeout(1_000);
    assert.equal(
      count(
        "[Index] Fresh session — triggering initial data sync in background",
      ),
      1,
    );
    assert.equal(count("[Sync] Starting forced full sync"), 1);

    await page.getByRole("button", { name: "Artists" }).click();
    assert.equal(
      await page.evaluate(() => localStorage.getItem("home_view")),
      "artists",
    );
    await waitForTiles(["Alpha Member", "Bravo Permission", "Charlie Owned"]);
  });

  it("leaves an artist after confirming: the tile and the membership are gone", async () => {
    await leaveButton("Alpha Member").click();
    const dialog = page.getByTestId("confirm-dialog");
    await dialog.waitFor();
    assert.match(await dialog.innerText(), /Leave Alpha Member\?/);
    assert.match(
      await dialog.innerText(),
      /You'll no longer see Alpha Member on your home page\. An admin can add you back later if needed\./,
    );
    await page.getByRole("button", { name: "Cancel" }).click();
    await dialog.waitFor({ state: "detached" });
    assert.equal((await tileNames()).length, 3, "cancel keeps the tile");

    await leaveButton("Alpha Member").click();
    await page.getByTestId("confirm-ok").click();
    await waitForTiles(["Bravo Permission", "Charlie Owned"]);
    const rows = await asService(
      `/rest/v1/artist_members?artist_id=eq.${artists.member.id}&user_id=eq.${userId}&select=id`,
    );
    assert.deepEqual(rows.json, []);
    // A later run (here: after a reload) does not bring it back.
    await page.reload();
    await waitForTiles(["Bravo Permission", "Charlie Owned"]);
  });

  it("without any sign-in and out of reach: placeholder user offline, Landing after an explicit logout", async () => {
    const cases = [
      {
        explicitLogout: null,
        expectUrl: `${site.url}/`,
        expectText: "No Offline Data Available",
      },
      {
        explicitLogout: "true",
        expectUrl: `${site.url}/landing`,
        expectText: null,
      },
    ];
    for (const c of cases) {
      const fresh = await launch();
      try {
        const p = await fresh.newPage();
        const lines = [];
        p.on("console", (m) => lines.push(m.text()));
        await fresh.context.route(`${BACKEND}/**`, (route) =>
          route.abort("internetdisconnected"),
        );
        await fresh.context.addInitScript(() =>
          Object.defineProperty(Navigator.prototype, "onLine", {
            get: () => false,
          }),
        );
        await p.goto(`${site.url}/privacy`);
        await p.evaluate(
          (flag) =>
            flag
              ? localStorage.setItem("explicit_logout", flag)
              : localStorage.removeItem("explicit_logout"),
          c.explicitLogout,
        );
        await p.goto(`${site.url}/`);
        if (c.expectText) {
          await p.getByText(c.expectText).waitFor({ timeout: 20_000 });
          assert.ok(
            lines.some((l) =>
              l.includes(
                "[Index] Offline with no recoverable auth — falling back to offline-degraded mode",
              ),
            ),
            lines.join("\n"),
          );
          await p.getByTestId("timezone-clock").waitFor();
        } else {
          await p.waitForURL(c.expectUrl, { timeout: 20_000 });
          assert.ok(
            !lines.some((l) => l.includes("[Index] Attempting to recover")),
            "no recovery after an explicit logout",
          );
        }
        assert.equal(p.url(), c.expectUrl);
      } finally {
        await fresh.close();
      }
    }
  });
});
