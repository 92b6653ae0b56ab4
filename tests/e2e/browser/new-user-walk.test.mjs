// A new user's first walk in Chromium against the real local backend: sign up on the landing
// page, Home, an artist with crew, a tour, sign out and sign in again offline. Along the way it
// checks what such a user used to trip over: the sign-up message, in-app navigation (no reload,
// which offline ends on the browser's error page), an artist reached only through a permission
// staying in the grid and showing offline, the owner in the Users tab, the contacts empty state,
// the creation toast going away, and the create-tour dialog's crew offline.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import { browserUi, launch, serve } from "./harness.mjs";
import { createArtist, createTour, signUp } from "../first-week-steps.mjs";
import {
  backend,
  buildApp,
  eventually,
  rows,
  serviceKey,
  skipWithoutBackend,
} from "./backend-session.mjs";
import { limit, within } from "../../timeScale.mjs";

const WAIT = limit(20_000);
const SERVICE = serviceKey();
const skip =
  skipWithoutBackend || (!SERVICE ? "no service key in QUELVAR_VAR" : false);

describe("a new user's walk", { skip }, () => {
  const stamp = `${Date.now()}-${process.pid}`;
  const email = `walker-${stamp}@example.test`;
  const password = "walk-Pass1";
  const band = `Walk Band ${stamp}`;
  const lent = `Lent Band ${stamp}`;
  const crew = `Robin ${stamp}`;
  let dist, site, browser, page, ui, lentArtist;

  const tileNames = () => page.getByTestId("artist-name").allInnerTexts();
  /** In-app navigation, as a link would do it: no page load (which offline cannot happen). */
  const goInApp = (path) =>
    page.evaluate((p) => {
      history.pushState({}, "", p);
      dispatchEvent(new PopStateEvent("popstate"));
    }, path);
  /** A mark on the window that only a full page load removes. */
  const markWindow = () =>
    page.evaluate(() => (window.__walkMark = "same-document"));
  const sameWindow = () =>
    page.evaluate(() => window.__walkMark === "same-document");

  before(async () => {
    dist = await buildApp("walk-app");
    site = await serve(dist);
    // Someone else's artist, lent to the new address before the account exists.
    const made = await backend("/rest/v1/artists", {
      method: "POST",
      key: SERVICE,
      prefer: "return=representation",
      body: { name: lent, owner_email: `lender-${stamp}@example.test` },
    });
    assert.ok(made.status < 300, JSON.stringify(made.json));
    lentArtist = made.json[0];
    const perm = await backend("/rest/v1/artist_permissions", {
      method: "POST",
      key: SERVICE,
      body: {
        artist_id: lentArtist.id,
        artist_name: lent,
        user_email: email,
        permission_level: "viewer",
      },
    });
    assert.ok(perm.status < 300, JSON.stringify(perm.json));
    browser = await launch();
    page = await browser.newPage();
    ui = browserUi(page, site.url);
    // Every artist list the grid ever shows, however briefly.
    await browser.context.addInitScript(() => {
      window.__grids = [];
      const record = () => {
        const names = [
          ...document.querySelectorAll("[data-testid=artist-name]"),
        ].map((n) => n.textContent);
        const last = window.__grids[window.__grids.length - 1];
        if (names.length && JSON.stringify(names) !== JSON.stringify(last))
          window.__grids.push(names);
      };
      new MutationObserver(record).observe(document, {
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
    if (lentArtist?.id)
      await backend(`/rest/v1/artists?id=eq.${lentArtist.id}`, {
        method: "DELETE",
        key: SERVICE,
      });
  });

  it("signs up and is told it is signed in, then goes on to Home inside the app", async () => {
    await page.goto(`${site.url}/landing`);
    await markWindow();
    await signUp(ui, { name: "Wendy Walker", email, password });
    assert.equal(await page.getByText("Check your email to verify").count(), 0);
    await page.waitForURL(`${site.url}/`, WAIT);
    assert.ok(await sameWindow(), "no full page load after sign-up");
    // Home shows the lent artist (reached through the permission alone).
    await eventually(
      tileNames,
      (n) => n.includes(lent),
      "lent artist on Home",
      { timeoutMs: 30_000 },
    );
    const [profile] = await rows(
      "profiles",
      `email=eq.${encodeURIComponent(email)}`,
    );
    assert.equal(profile.full_name, "Wendy Walker");
  });

  it("keeps the lent artist in the grid through a reload", async () => {
    await page.reload();
    await page.getByTestId("home-main").waitFor(WAIT);
    await eventually(
      tileNames,
      (n) => n.includes(lent),
      "lent artist after reload",
    );
    await page.waitForTimeout(1_500); // the server pass has answered by now
    const grids = await page.evaluate(() => window.__grids);
    assert.ok(grids.length > 0);
    for (const g of grids)
      assert.ok(
        g.includes(lent),
        `a grid without the lent artist: ${JSON.stringify(grids)}`,
      );
  });

  it("creates an artist: the toast goes away, the owner shows as owner, crew added, contacts say they are empty", async () => {
    await createArtist(ui, band);
    const toast = page.getByText("Artist created successfully.");
    const shownAt = Date.now();
    await toast.waitFor({ state: "detached", timeout: within(10_000) });
    assert.ok(Date.now() - shownAt <= 10_000);

    const tile = page.locator(
      `[data-testid=artist-tile][data-artist="${band}"]`,
    );
    const details = page
      .getByRole("dialog")
      .filter({ has: page.getByRole("tab", { name: "Fleet" }) });
    await tile.locator(".font-semibold").click();
    await details.getByRole("tab", { name: "Users" }).click();
    const me = details.getByTestId("artist-member").filter({ hasText: email });
    await me.getByText("Owner • Full Access").waitFor(WAIT);
    assert.equal(
      await me.getByRole("button", { name: "Remove member" }).count(),
      0,
      "the owner cannot be removed",
    );
    assert.equal(
      await me.getByLabel("Member role").count(),
      0,
      "the owner's role is not a stored role to change",
    );
    const boxes = me.getByRole("checkbox");
    for (let i = 0; i < (await boxes.count()); i++)
      assert.equal(await boxes.nth(i).getAttribute("data-state"), "checked");

    await details.getByRole("tab", { name: "Contacts" }).click();
    await details.getByText("No contacts yet. Add one below.").waitFor(WAIT);

    await details.getByRole("tab", { name: "Crew" }).click();
    await details.getByRole("button", { name: "Add Crew" }).click();
    await details.getByLabel("Crew Name *").fill(crew);
    await details.getByLabel("Show Day Rate (£)").fill("250");
    await details.getByRole("button", { name: "Add Crew" }).click();
    await details
      .getByTestId("crew-member")
      .filter({ hasText: crew })
      .waitFor(WAIT);
    await page.keyboard.press("Escape");
    await eventually(
      () => rows("crew_members", `artist_name=eq.${encodeURIComponent(band)}`),
      (r) => r.length === 1,
      "crew on the backend",
    );
  });

  it("creates a tour with the crew, and offline the dialog still offers the crew and Home both artists", async () => {
    const dialog = page.getByTestId("create-tour-dialog");
    await createTour(ui, {
      artist: band,
      name: "First Run",
      start: "2026-07-01",
      end: "2026-07-03",
      crew: [crew],
    });
    await dialog.waitFor({ state: "detached", ...WAIT });
    await eventually(
      () => rows("tours", `artist_name=eq.${encodeURIComponent(band)}`),
      (r) => r.length === 1,
      "tour on the backend",
    );
    await eventually(
      () =>
        rows("salary_line_items", `crew_name=eq.${encodeURIComponent(crew)}`),
      (r) => r.length === 1,
      "crew line",
    );

    await browser.context.setOffline(true);
    try {
      await page.getByRole("button", { name: "New Tour" }).click();
      await dialog.getByRole("checkbox", { name: crew }).waitFor(WAIT);
      await page.keyboard.press("Escape");
      await dialog.waitFor({ state: "detached", ...WAIT });
      await goInApp("/");
      await eventually(
        tileNames,
        (n) => n.includes(lent) && n.includes(band),
        "both artists on Home offline",
      );
    } finally {
      await browser.context.setOffline(false);
    }
  });

  it("signs out, then signs in offline inside the app", async () => {
    await page.getByRole("button", { name: "User menu" }).click();
    await page.getByRole("menuitem", { name: "Sign Out" }).click();
    await page
      .getByRole("alertdialog")
      .getByRole("button", { name: "Sign Out", exact: true })
      .click();
    await page.waitForURL(/\/landing$/, WAIT);
    await page.getByLabel("Email").waitFor(WAIT);

    await browser.context.setOffline(true);
    try {
      await markWindow();
      await page.getByLabel("Email").fill(email);
      await page.getByLabel("Password", { exact: true }).fill(password);
      await page.getByRole("button", { name: "Sign In" }).click();
      await page.getByText("Signed in! Redirecting...").waitFor(WAIT);
      await page.waitForURL(`${site.url}/`, WAIT);
      await page.getByTestId("home-main").waitFor(WAIT);
      assert.ok(
        await sameWindow(),
        "no full page load (offline it would end on the browser's error page)",
      );
    } finally {
      await browser.context.setOffline(false);
    }
  });

  it("a sign-up the backend leaves unconfirmed says to check the e-mail and stays on the landing page", async () => {
    const fresh = await launch();
    const other = await fresh.newPage();
    // The backend here confirms at once; answer as one that wants the address confirmed: the
    // new account without a session.
    await other.route("**/auth/v1/signup**", async (route) => {
      const real = await route.fetch();
      const body = await real.json();
      await route.fulfill({ response: real, json: body.user ?? body });
    });
    await other.goto(`${site.url}/landing`);
    await other.getByRole("button", { name: "Sign up" }).click();
    await other.getByLabel("Email").fill(`unconfirmed-${stamp}@example.test`);
    await other.getByLabel("Password", { exact: true }).fill(password);
    await other.getByLabel("Confirm Password").fill(password);
    await other.getByRole("button", { name: "Create Account" }).click();
    await other
      .getByText("Account created! Check your email to verify.")
      .waitFor(WAIT);
    await other.waitForTimeout(1_500);
    assert.match(other.url(), /\/landing$/);
    await fresh.close();
  });
});
