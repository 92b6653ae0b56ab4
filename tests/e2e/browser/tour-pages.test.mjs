// Tour pages in Chromium against the real local backend: the theme kept with the account, the
// sync banner leaving the page's end clear, the Quelvar landing's new-tour dialog, who the
// venue-day tour page opens for, the tour status as users read it, and the routing map working
// on the rows the page holds.
import { after, afterEach, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import { launch, serve } from "./harness.mjs";
import {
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
import { startMapServices } from "../map-fakes.mjs";
import { limit, within } from "../../timeScale.mjs";

const WAIT = limit(30_000);
const POLL = { timeoutMs: 20_000, intervalMs: 300 };
const HALL = "1 Hall Street, Leeds";
const ARENA = "2 Arena Way, York";
const DOME = "3 Dome Road, Hull";
const AT = {
  [HALL]: [53.8, -1.54],
  [ARENA]: [53.96, -1.08],
  [DOME]: [53.74, -0.33],
};

describe("tour pages in Chromium", { skip }, () => {
  const stamp = `${Date.now()}-${process.pid}`;
  const artistName = `Page Larks ${stamp}`;
  const person = (who) => ({
    email: `tour-pages-${who}-${stamp}@example.test`,
    password: "pages-Pass1",
  });
  const admin = person("admin");
  const commenter = person("commenter");
  const member = person("member");
  let services, site, dist, artistId, tourId;
  // Each test's browsers are closed when it ends.
  const browsers = [];
  const key = () => serviceKey();

  /** A fresh browser (its own profile: a new device) signed in as `who`. */
  const signedIn = async (who) => {
    const b = await launch();
    browsers.push(b);
    const page = await b.newPage();
    page.on("dialog", (d) => void d.accept());
    await signIn(page, site, who.email, who.password, WAIT);
    return page;
  };

  before(async () => {
    services = await startMapServices({
      places: AT,
      routes: {
        "-1.54,53.8;-1.08,53.96": 40_000,
        "-1.08,53.96;-0.33,53.74": 60_000,
      },
    });
    dist = await buildApp("tour-pages-app", { settings: services.settings });
    site = await serve(dist);
    for (const who of [admin, commenter, member])
      who.id = (await signUp(who.email, who.password)).id;
    const profile = await backend(`/rest/v1/profiles?id=eq.${admin.id}`, {
      method: "PATCH",
      key: key(),
      body: { role: "admin" },
    });
    assert.ok(profile.status < 300, JSON.stringify(profile.json));
    [{ id: artistId }] = await insert("artists", { name: artistName });
    // The administrator has no right on the artist at all; the commenter only an older
    // per-artist permission; the member belongs to the artist without any module.
    await insert("artist_permissions", {
      user_email: commenter.email,
      artist_id: artistId,
      artist_name: artistName,
      permission_level: "commenter",
    });
    await insert("artist_members", {
      artist_id: artistId,
      user_id: member.id,
      role: "viewer",
    });
    [{ id: tourId }] = await insert("tours", {
      name: `Page Tour ${stamp}`,
      artist_id: artistId,
      artist_name: artistName,
      status: "planning",
      start_date: "2031-05-01",
      end_date: "2031-05-03",
    });
    await insert("tour_module_links", [
      { tour_id: tourId, module_name: "quelvar" },
      { tour_id: tourId, module_name: "budgeting" },
    ]);
    await insert("tour_dates", [
      {
        tour_id: tourId,
        date: "2031-05-01",
        name: "Hall",
        city: "Leeds",
        country: "GB",
        address: HALL,
        day_type: "show_day",
      },
      {
        tour_id: tourId,
        date: "2031-05-02",
        name: "Arena",
        city: "York",
        country: "GB",
        address: ARENA,
        day_type: "show_day",
      },
    ]);
  });

  afterEach(async () => {
    for (const b of browsers.splice(0)) await b.close().catch(() => {});
  });

  after(async () => {
    await site?.close();
    await services?.close();
    const del = (path) => backend(path, { method: "DELETE", key: key() });
    if (artistId) {
      await del(
        `/rest/v1/tours?artist_name=eq.${encodeURIComponent(artistName)}`,
      );
      await del(`/rest/v1/artists?id=eq.${artistId}`);
    }
    await del(
      `/rest/v1/artists?name=like.${encodeURIComponent(`New Larks ${stamp}*`)}`,
    );
    if (dist) fs.rmSync(dist, { recursive: true, force: true });
  });

  it("keeps the chosen theme with the account, so a new device starts in it", async () => {
    const page = await signedIn(member);
    await page.getByTitle("Switch to Light Mode").click(WAIT);
    await eventually(
      () => rows("profiles", `id=eq.${member.id}&select=light_mode`),
      (r) => r[0]?.light_mode === true,
      "light mode saved on the profile",
      POLL,
    );
    const other = await signedIn(member);
    await other.getByTitle("Switch to Dark Mode").waitFor(WAIT);
    const start = await other.evaluate(() => ({
      stored: localStorage.getItem("light_mode"),
      light: document.documentElement.classList.contains("light-mode"),
    }));
    assert.deepEqual(start, { stored: null, light: true });

    // Signing out there leads to a landing page in the mode the account was just shown in.
    await other.getByRole("button", { name: "User menu" }).click();
    await other.getByRole("menuitem", { name: "Sign Out" }).click();
    await other
      .getByRole("alertdialog")
      .getByRole("button", { name: "Sign Out", exact: true })
      .click();
    await other.waitForURL(/\/landing$/, WAIT);
    await other.getByLabel("Email").waitFor(WAIT);
    assert.equal(
      await other.evaluate(() =>
        document.documentElement.classList.contains("light-mode"),
      ),
      true,
      "the landing page stays light",
    );
  });

  it("keeps the page's end clear of the banner while offline data is prepared", async () => {
    const b = await launch();
    browsers.push(b);
    const page = await b.newPage();
    // The first full sync waits on the user's memberships until the test has looked.
    let release;
    const held = new Promise((r) => (release = r));
    await page.route("**/rest/v1/artist_members**", async (route) => {
      await held;
      await route.continue().catch(() => {});
    });
    try {
      await signIn(page, site, member.email, member.password, WAIT);
      const banner = page.getByText(/Preparing offline data\.\.\./);
      await banner.waitFor(WAIT);
      const footer = page.locator("footer");
      await footer.waitFor(WAIT);
      await page.evaluate(() =>
        window.scrollTo(0, document.documentElement.scrollHeight),
      );
      const [f, s] = await Promise.all([
        footer.boundingBox(),
        banner.boundingBox(),
      ]);
      assert.ok(
        f.y + f.height <= s.y,
        `footer ends at ${f.y + f.height}, banner starts at ${s.y}`,
      );
    } finally {
      release();
    }
  });

  it("opens the tour page for a profile administrator without artist rights and for an older commenter right", async () => {
    for (const [who, editor] of [
      [admin, true],
      [commenter, false],
    ]) {
      const page = await signedIn(who);
      await page.goto(`${site.url}/quelvar-tour?id=${tourId}&date=2031-05-01`);
      await page.getByText(`Page Tour ${stamp}`).first().waitFor(WAIT);
      await page.getByText("Arena").first().waitFor(WAIT);
      assert.match(page.url(), /\/quelvar-tour\?/, who.email);
      assert.equal(await page.getByText("Access Denied").count(), 0, who.email);
      // Editing controls follow the permission: none for a commenter.
      assert.equal(
        (await page.getByTitle("Delete date").count()) > 0,
        editor,
        `${who.email} delete controls`,
      );
    }
  });

  it("opens the tour page read-only under the app's offline switch for a member without the module", async () => {
    const b = await launch();
    browsers.push(b);
    const page = await b.newPage();
    const synced = page.waitForEvent("console", {
      predicate: (m) =>
        m.text().includes("Full data sync completed successfully"),
      timeout: within(60_000),
    });
    await signIn(page, site, member.email, member.password, WAIT);
    await synced;
    // The browser's own flag stays online: only the app's switch (here its captive-portal
    // setting, under which no backend call is tried) says the network cannot be reached.
    await page.evaluate(() => localStorage.setItem("qvs_force_offline", "2"));
    await page.goto(`${site.url}/quelvar-tour?id=${tourId}&date=2031-05-01`);
    await page.getByText("Arena").first().waitFor(WAIT);
    assert.equal(await page.getByText("Access Denied").count(), 0);
    assert.equal(await page.getByTitle("Delete date").count(), 0);
  });

  it("creates a tour from the Quelvar landing's dialog and lists it in the module", async () => {
    const page = await signedIn(admin);
    await page.goto(`${site.url}/quelvar`);
    await page
      .getByRole("button", { name: new RegExp(artistName) })
      .click(WAIT);
    await page.getByRole("button", { name: "New Tour" }).click();
    const dialog = page.getByTestId("new-tour-dialog");
    await dialog.getByText("Create New Tour").waitFor(WAIT);
    await dialog.getByLabel("Tour Name").fill(`Dialog Tour ${stamp}`);
    await dialog.getByLabel("Select an artist").selectOption(artistName);
    assert.equal(
      await dialog.getByLabel("Artist Name").inputValue(),
      artistName,
    );
    await dialog.getByLabel("Start Date").fill("2031-06-01");
    await dialog.getByLabel("End Date").fill("2031-06-04");
    await dialog.getByRole("button", { name: "Create Tour" }).click();
    const modules = page.getByRole("dialog", {
      name: `Use "Dialog Tour ${stamp}" in other modules?`,
    });
    await modules.getByRole("button", { name: "Save Changes" }).click(WAIT);
    await modules.waitFor({ state: "hidden", ...WAIT });
    const [made] = await eventually(
      () =>
        rows(
          "tours",
          `name=eq.${encodeURIComponent(`Dialog Tour ${stamp}`)}&select=id,artist_name,start_date,end_date,status`,
        ),
      (r) => r.length === 1,
      "the new tour on the backend",
      POLL,
    );
    assert.deepEqual(
      { ...made, id: undefined },
      {
        id: undefined,
        artist_name: artistName,
        start_date: "2031-06-01",
        end_date: "2031-06-04",
        status: "active",
      },
    );
    await eventually(
      () =>
        rows("tour_module_links", `tour_id=eq.${made.id}&select=module_name`),
      (r) => r.some((l) => l.module_name === "quelvar"),
      "the new tour linked to the module",
      POLL,
    );
    await page
      .getByRole("link", { name: new RegExp(`Dialog Tour ${stamp}`) })
      .waitFor(WAIT);
  });

  it("shows the tour's status as its label and the home country's placeholder", async () => {
    const page = await signedIn(admin);
    await page.goto(`${site.url}/tour-dashboard?id=${tourId}&stay=true`);
    const status = page.getByTestId("tour-status");
    await status.waitFor(WAIT);
    assert.equal(await status.innerText(), "Planning");
    await page.goto(`${site.url}/tour-detail?id=${tourId}`);
    const country = page.getByLabel("Home country");
    await country.waitFor(WAIT);
    assert.equal(
      await country.evaluate((s) => s.selectedOptions[0]?.textContent),
      "Home country…",
    );
    await country.selectOption("GB");
    await eventually(
      () => rows("tours", `id=eq.${tourId}&select=home_country`),
      (r) => r[0]?.home_country === "GB",
      "home country saved",
      POLL,
    );
    await country.selectOption({ label: "No default" });
    await eventually(
      () => rows("tours", `id=eq.${tourId}&select=home_country`),
      (r) => r[0]?.home_country === null,
      "home country cleared",
      POLL,
    );
  });

  it("routes a venue just added and looks up no venue twice", async () => {
    const page = await signedIn(admin);
    await page.goto(`${site.url}/tour-detail?id=${tourId}`);
    await page.getByRole("tab", { name: "Venues & Route" }).click(WAIT);
    const map = page.getByRole("region", { name: "Tour Routing Map" });
    await map.getByText("2 venues added").waitFor(WAIT);
    const searches = () =>
      services.asked.filter((a) => a.path === "/search").map((a) => a.query.q);
    const routed = () =>
      services.asked.filter((a) => a.path.startsWith("/route/")).length;
    const before = searches().length;
    const calculate = async (legs) => {
      const from = routed();
      await map.getByRole("button", { name: "Calculate Route" }).click();
      await eventually(
        () => routed() - from,
        (n) => n >= legs,
        "the legs routed",
        POLL,
      );
      await map.getByRole("button", { name: "Calculate Route" }).waitFor(WAIT);
    };
    await calculate(1);
    await map.getByText("Leeds → York").waitFor(WAIT);
    assert.deepEqual(searches().slice(before).sort(), [ARENA, HALL].sort());
    // The coordinates found are the rows' now: a second calculation searches nothing.
    await calculate(1);
    assert.deepEqual(searches().slice(before + 2), []);
    // A venue added in the editor above is part of the next route, and only it is looked up.
    await page.getByRole("button", { name: "Add Venue" }).click();
    const form = page.getByTestId("venue-form");
    await form.getByLabel("Venue Name *").fill("Dome");
    await form.getByLabel("City *").fill("Hull");
    await form.getByLabel("Show Date *").fill("2031-05-03");
    await form.getByLabel(/Full Address/).fill(DOME);
    await form.getByRole("button", { name: "Add Venue" }).click();
    await form.waitFor({ state: "hidden", ...WAIT });
    await calculate(2);
    await map.getByText("York → Hull").waitFor(WAIT);
    assert.deepEqual(searches().slice(before + 2), [DOME]);
    assert.match(await map.innerText(), /Total Distance\s+62\.1 miles/);
  });
});
