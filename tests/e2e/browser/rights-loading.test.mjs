// A tour's module pages on a device's first visit, right after signing in, for a member whose
// rights allow them: while the rights are still being read the page shows that it is loading,
// and never says that access is denied.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import { launch, serve } from "./harness.mjs";
import {
  buildApp,
  dropTourAndArtist,
  insertRows as insert,
  signIn,
  signUp,
  skipWithoutBackend as skip,
} from "./backend-session.mjs";
import { within } from "../../timeScale.mjs";

const WAIT = { timeout: within(30_000) };
const MODULES = ["budgeting", "on_the_road", "quelvar"];
/** What a page says to a user it refuses. */
const DENIED = /Access Denied|don't have permission|No Artists Assigned/;

describe("module pages while the rights load", { skip }, () => {
  const stamp = `${Date.now()}-${process.pid}`;
  const user = {
    email: `rights-${stamp}@example.test`,
    password: "Rights-Pass1",
  };
  let site, dist, artistId, tourId;

  const pages = () => [
    {
      name: "budget",
      path: `/tour-budget?id=${tourId}`,
      settled: (page) =>
        page.getByRole("heading", { name: `Rights Tour ${stamp} - Budget` }),
    },
    {
      name: "on the road",
      path: `/on-the-road-dashboard?tourId=${tourId}`,
      settled: (page) => page.getByRole("button", { name: "Add Expense" }),
    },
    {
      name: "venue days",
      path: `/quelvar-tour?id=${tourId}`,
      settled: (page) => page.getByTestId("dates-rail"),
    },
    {
      name: "tours list",
      path: "/tours",
      settled: (page) => page.getByTestId("artist-group"),
    },
  ];

  before(async () => {
    dist = await buildApp("rights-loading");
    site = await serve(dist);
    user.id = (await signUp(user.email, user.password)).id;
    // Not an application administrator: every right comes from the artist's rows.
    [{ id: artistId }] = await insert("artists", {
      name: `Rights Band ${stamp}`,
      owner_email: `owner-${stamp}@example.test`,
    });
    const [member] = await insert("artist_members", {
      artist_id: artistId,
      user_id: user.id,
      role: "editor",
    });
    await insert(
      "user_module_access",
      MODULES.map((module) => ({ artist_member_id: member.id, module })),
    );
    await insert("artist_permissions", {
      user_email: user.email,
      artist_id: artistId,
      artist_name: `Rights Band ${stamp}`,
      permission_level: "editor",
      allowed_modules: MODULES,
    });
    [{ id: tourId }] = await insert("tours", {
      name: `Rights Tour ${stamp}`,
      artist_id: artistId,
      artist_name: `Rights Band ${stamp}`,
      status: "active",
    });
    await insert(
      "tour_module_links",
      MODULES.map((module_name) => ({ tour_id: tourId, module_name })),
    );
    await insert("tour_dates", {
      tour_id: tourId,
      date: "2031-06-01",
      name: "Apollo",
      city: "Manchester",
      country: "GB",
      day_type: "show_day",
    });
  });

  after(async () => {
    await site?.close();
    await dropTourAndArtist(tourId, artistId);
    if (dist) fs.rmSync(dist, { recursive: true, force: true });
  });

  for (const name of ["budget", "on the road", "venue days", "tours list"]) {
    it(`${name}: a new device right after signing in shows loading, never a refusal`, async () => {
      const shown = pages().find((p) => p.name === name);
      const browser = await launch();
      try {
        const page = await browser.newPage();
        // Every text the page ever shows, kept from its first frame on.
        await page.addInitScript((source) => {
          const denied = new RegExp(source);
          window.__denied = [];
          new MutationObserver(() => {
            const text = document.body?.innerText ?? "";
            const m = text.match(denied);
            if (m) window.__denied.push(m[0]);
          }).observe(document, {
            subtree: true,
            childList: true,
            characterData: true,
          });
        }, DENIED.source);
        await signIn(page, site, user.email, user.password, WAIT);
        await page.goto(`${site.url}${shown.path}`);
        // Its content, or a refusal that stays.
        await shown
          .settled(page)
          .or(page.getByText(DENIED))
          .first()
          .waitFor(WAIT);
        assert.deepEqual(await page.evaluate(() => window.__denied), []);
      } finally {
        await browser.close();
      }
    });
  }
});
