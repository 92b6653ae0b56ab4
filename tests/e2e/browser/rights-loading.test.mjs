// A tour's module pages on a device's first visit, right after signing in, for a member whose
// rights allow them: while the rights are still being read the page shows that it is loading,
// and never says that access is denied.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import { serve } from "./harness.mjs";
import { tourFixture } from "./tour-fixture.mjs";
import {
  MODULES,
  grantModules,
  linkModules,
  onNewDevice,
} from "./module-member.mjs";
import {
  buildApp,
  dropTourAndArtist,
  signUp,
  skipWithoutBackend as skip,
} from "./backend-session.mjs";
import { limit } from "../../timeScale.mjs";

const WAIT = limit(30_000);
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
    const world = await tourFixture({
      artist: {
        name: `Rights Band ${stamp}`,
        owner_email: `owner-${stamp}@example.test`,
      },
      members: [{ userId: user.id, role: "editor", modules: MODULES }],
      tour: { name: `Rights Tour ${stamp}` },
      dates: [
        {
          date: "2031-06-01",
          name: "Apollo",
          city: "Manchester",
          country: "GB",
          day_type: "show_day",
        },
      ],
    });
    ({ artistId, tourId } = world);
    await grantModules(user, world.artist);
    await linkModules([tourId]);
  });

  after(async () => {
    await site?.close();
    await dropTourAndArtist(tourId, artistId);
    if (dist) fs.rmSync(dist, { recursive: true, force: true });
  });

  for (const name of ["budget", "on the road", "venue days", "tours list"]) {
    it(`${name}: a new device right after signing in shows loading, never a refusal`, async () => {
      const shown = pages().find((p) => p.name === name);
      const denied = await onNewDevice(
        { site, user, path: shown.path, wait: WAIT },
        async (page) => {
          // Its content, or a refusal that stays.
          await shown
            .settled(page)
            .or(page.getByText(DENIED))
            .first()
            .waitFor(WAIT);
          return page.evaluate(() => window.__denied);
        },
        // Every text the page ever shows, kept from its first frame on.
        (page) =>
          page.addInitScript((source) => {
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
          }, DENIED.source),
      );
      assert.deepEqual(denied, []);
    });
  }
});
