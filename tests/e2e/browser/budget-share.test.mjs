// Budget share links in Chromium against the real local backend: an editor makes links from the
// budget's "Share live link" dialog; a signed-out recipient opens each link as given (the page the
// gateway serves), sees the budget read-only as the link's options allow, must give the right
// password, and finds the link dead once it is revoked or expired.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import { launch, serve } from "./harness.mjs";
import {
  adminSql,
  buildApp,
  eventually,
  rows,
  signIn,
  skipWithoutBackend as skip,
} from "./backend-session.mjs";
import { budgetWorld } from "./budget-fixture.mjs";
import { limit } from "../../timeScale.mjs";

const WAIT = limit(20_000);
const DEAD = "This share link is not valid or has expired";

describe("budget share links in Chromium", { skip }, () => {
  let site, dist, browser, page, outsider, recipient, world, liveUrl;

  before(async () => {
    dist = await buildApp("budget-share-app");
    site = await serve(dist);
    world = await budgetWorld("share");
    await world.insert("salary_line_items", {
      tour_id: world.tourId,
      crew_name: "Sam Share",
      role: "Tour manager",
      total_cost: 1200,
      order: 0,
    });
    const [misc] = await world.insert("budget_items", {
      tour_id: world.tourId,
      category: "misc_expenses",
      description: "Laminates",
      quantity: 1,
      unit_cost: 80.5,
      total_cost: 80.5,
      order: 0,
    });
    await world.insert("manual_actuals", {
      tour_id: world.tourId,
      line_type: "budget_line_item",
      line_item_id: misc.id,
      amount: 95,
    });
    browser = await launch();
    page = await browser.newPage();
    await signIn(page, site, world.owner.email, world.owner.password, WAIT);
    await page.goto(`${site.url}/tour-budget?id=${world.tourId}`);
    await page
      .getByRole("heading", { name: `${world.tourName} - Budget` })
      .waitFor(WAIT);
    await eventually(
      () => rows("budgets", `tour_id=eq.${world.tourId}`),
      (r) => r.length === 1,
      "default scenario",
    );
    // The recipient has never signed in: a browser of its own.
    outsider = await launch();
    recipient = await outsider.newPage();
  });

  after(async () => {
    await browser?.close();
    await outsider?.close();
    await site?.close();
    await world?.drop();
    if (dist) fs.rmSync(dist, { recursive: true, force: true });
  });

  /** Makes a link in the share dialog with the given ticks and password; returns its URL. */
  async function makeLink({ ticks = [], password = "" } = {}) {
    const dialog = page.getByRole("dialog", { name: "Share this budget" });
    if (!(await dialog.isVisible())) {
      await page.getByRole("tab", { name: "Summary", exact: true }).click();
      await page.getByRole("button", { name: "Share live link" }).click();
      await dialog.waitFor(WAIT);
    } else {
      await dialog.getByRole("button", { name: "Create another" }).click();
    }
    for (const t of ticks) await dialog.getByLabel(t).check();
    if (password) await dialog.getByLabel("Password (optional)").fill(password);
    await dialog.getByRole("button", { name: "Generate share link" }).click();
    const box = dialog.getByLabel("Share link");
    await box.waitFor(WAIT);
    return box.inputValue();
  }

  const line = (name) =>
    recipient.getByTestId("shared-line").filter({ hasText: name });

  it("shows the live budget with its actuals to a signed-out recipient", async () => {
    const url = (liveUrl = await makeLink());
    assert.equal(new URL(url).pathname, "/budget-share");
    await recipient.goto(url);
    await recipient
      .getByRole("heading", { name: `${world.tourName} - Budget` })
      .waitFor(WAIT);
    const laminates = await line("Laminates").innerText();
    assert.match(laminates, /£80\.50/);
    assert.match(laminates, /£95\.00/, "the manual actual");
    assert.match(laminates, /-£14\.50/, "the variance");
    assert.match(await line("Sam Share").innerText(), /£1,200\.00/);
    assert.equal(
      await recipient.getByRole("button", { name: /edit|delete|add/i }).count(),
      0,
      "nothing to change",
    );
    // Live: a change made after the link was made shows on the next visit.
    await world.insert("salary_line_items", {
      tour_id: world.tourId,
      crew_name: "Late Hire",
      total_cost: 300,
      order: 1,
    });
    await recipient.reload();
    await line("Late Hire").waitFor(WAIT);
  });

  it("asks for the password, hides actuals when told, and dies when revoked or expired", async () => {
    const url = await makeLink({
      ticks: ["Actuals (allocated expenses & variance)"],
      password: "backstage pass",
    });
    await recipient.goto(url);
    const password = recipient.getByLabel("Password");
    await password.waitFor(WAIT);
    await password.fill("front row");
    await recipient.getByRole("button", { name: "Open budget" }).click();
    await recipient.getByText("Incorrect password").waitFor(WAIT);
    await password.fill("backstage pass");
    await recipient.getByRole("button", { name: "Open budget" }).click();
    await line("Laminates").waitFor(WAIT);
    assert.doesNotMatch(await line("Laminates").innerText(), /95\.00/);
    assert.equal(
      await recipient.getByRole("columnheader", { name: "Actual" }).count(),
      0,
    );

    adminSql(
      `update private.budget_shares set expires_at = now() - interval '1 minute'
        where tour_id = '${world.tourId}' and password_hash is not null`,
    );
    await recipient.reload();
    await recipient.getByText(DEAD).waitFor(WAIT);

    // Revoking the live link from the dialog's list stops it at once; the expired one is no
    // longer listed.
    const dialog = page.getByRole("dialog", { name: "Share this budget" });
    await dialog
      .getByTestId("active-share")
      .filter({ hasNotText: "password" })
      .getByTitle("Revoke this share")
      .click();
    // The row's own button is named "Revoke" too: click the confirmation's, once it is shown.
    await page
      .getByTestId("confirm-dialog")
      .getByRole("button", { name: "Revoke", exact: true })
      .click();
    await dialog.getByText("No active shares yet.").waitFor(WAIT);
    await recipient.goto(liveUrl);
    await recipient.getByText(DEAD).waitFor(WAIT);
    await recipient.goto(new URL("/budget-share?token=guess", liveUrl).href);
    await recipient.getByText(DEAD).waitFor(WAIT);
  });
});
