// A private stored picture in Chromium against the real local backend: shown only through the
// user's session (downloaded or signed), never by its stored address; a placeholder while it
// cannot be read; and read again when the session changes, as right after signing in again.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import { launch, serve } from "./harness.mjs";
import { setPrivatePicture } from "./private-picture.mjs";
import {
  buildApp,
  signIn,
  signUp,
  skipWithoutBackend as skip,
} from "./backend-session.mjs";
import { limit } from "../../timeScale.mjs";

const WAIT = limit(20_000);

describe("stored pictures in Chromium", { skip }, () => {
  const stamp = `${Date.now()}-${process.pid}`;
  const user = { email: `pic-${stamp}@example.test`, password: "Pic-Pass1" };
  let dist, site, browser;

  before(async () => {
    dist = await buildApp("stored-images-app");
    site = await serve(dist);
    Object.assign(user, await signUp(user.email, user.password));
    // The user's picture, in the private bucket.
    await setPrivatePicture(user, `${stamp}-face.png`);
    browser = await launch();
  });

  after(async () => {
    await browser?.close();
    await site?.close();
    if (dist) fs.rmSync(dist, { recursive: true, force: true });
  });

  it("shows a private picture through the session only, a placeholder meanwhile, and reads it again when the session changes", async () => {
    const page = await browser.newPage();
    const storedAddress = [];
    page.on("request", (r) => {
      if (r.url().includes("/storage/v1/object/authenticated/uploads/"))
        storedAddress.push(r.url());
    });
    // Storage answers as it does to a request without the user's token: nothing to read or sign.
    const objects = /\/storage\/v1\/object\/(sign\/)?uploads\//;
    await page.route(objects, (route) =>
      route.fulfill({
        status: 400,
        contentType: "application/json",
        body: JSON.stringify({
          statusCode: "404",
          error: "not_found",
          message: "Object not found",
        }),
      }),
    );
    await signIn(page, site, user.email, user.password, WAIT);
    const menu = page.getByRole("button", { name: "User menu" });
    await menu
      .locator(
        '[data-testid="storage-image-placeholder"][data-state="unavailable"]',
      )
      .waitFor(WAIT);
    assert.equal(await menu.locator("img").count(), 0, "no broken image");
    assert.deepEqual(storedAddress, [], "the stored address is never asked");

    // The user signs out and in again (here in a second window of the same profile, which
    // shares the session): the first window's picture is read again with the new session,
    // without being opened again.
    await page.unroute(objects);
    const other = await browser.newPage();
    await other.goto(site.url);
    await other.getByRole("button", { name: "User menu" }).click(WAIT);
    await other.getByRole("menuitem", { name: "Sign Out" }).click();
    await other
      .getByRole("alertdialog")
      .getByRole("button", { name: "Sign Out", exact: true })
      .click();
    await other.waitForURL(/\/landing$/, WAIT);
    await signIn(other, site, user.email, user.password, WAIT);
    const picture = menu.locator("img");
    await picture.waitFor(WAIT);
    await page.waitForFunction(
      (img) => img.complete && img.naturalWidth === 1,
      await picture.elementHandle(),
      WAIT,
    );
    assert.match(
      await picture.getAttribute("src"),
      /^(data:image\/png;base64,|https?:\/\/[^?]+\/object\/sign\/uploads\/)/,
    );
    assert.deepEqual(storedAddress, [], "the stored address is never asked");
    await other.close();
    await page.close();
  });
});
