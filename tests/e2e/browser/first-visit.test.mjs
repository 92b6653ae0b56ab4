// A new device's first look at each module's tours list: the list a user sees the first time
// (a fresh browser profile, signed in a moment ago) is the list they see after a reload, when
// every table the page reads is already stored on the device. Each page gets its own device.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import { serve } from "./harness.mjs";
import { tourFixture } from "./tour-fixture.mjs";
import { grantModules, linkModules, onNewDevice } from "./module-member.mjs";
import {
  backend,
  buildApp,
  insertRows as insert,
  serviceKey,
  signUp,
  skipWithoutBackend as skip,
} from "./backend-session.mjs";
import { limit } from "../../timeScale.mjs";

const WAIT = limit(30_000);

describe("module tour lists on a device's first visit", { skip }, () => {
  let site, dist, artistId;
  const stamp = `${Date.now()}-${process.pid}`;
  const artistName = `First Light ${stamp}`;
  const user = {
    email: `first-visit-${stamp}@example.test`,
    password: "first-Visit1",
  };
  const tourNames = ["Harbour Run", "Hill Country", "Winter Lanes"];

  /**
   * Each list page: its address, what shows once it has read its data (its rows or its empty
   * state, never the loading state), and the seeded tours it shows.
   */
  const shown = async (page) => {
    const out = [];
    for (const name of tourNames) {
      if ((await page.getByText(name, { exact: true }).count()) > 0)
        out.push(name);
    }
    return out;
  };
  const pages = [
    {
      name: "Budgeting tours list",
      path: "/tours",
      settled: (page) =>
        page
          .getByTestId("artist-group")
          .or(page.getByText("No Budgeting Tours Yet")),
      rows: shown,
    },
    {
      name: "On The Road list",
      path: `/on-the-road?artist=${encodeURIComponent(artistName)}`,
      settled: (page) =>
        page
          .getByText("Current / Upcoming Tours")
          .or(page.getByText(`No Tours for ${artistName}`)),
      rows: shown,
    },
    {
      name: "Quelvar landing",
      path: "/quelvar",
      settled: (page) =>
        page
          .getByText("Select an artist to view tours")
          .or(page.getByText("No Quelvar Tours Yet")),
      rows: async (page) => {
        const choice = page.getByRole("button", { name: artistName });
        if ((await choice.count()) === 0) return [];
        await choice.click();
        await page.getByRole("button", { name: /^Current \(/ }).waitFor(WAIT);
        return shown(page);
      },
    },
  ];

  before(async () => {
    dist = await buildApp("first-visit");
    site = await serve(dist);
    user.id = (await signUp(user.email, user.password)).id;
    // A user who is not an application administrator: the lists show only this artist's tours,
    // and each list only the tours linked to its module.
    const { artist } = await tourFixture({
      artist: { name: artistName, owner_email: user.email },
      members: [{ userId: user.id }],
    });
    artistId = artist.id;
    await grantModules(user, artist);
    const tours = await insert(
      "tours",
      tourNames.map((name, i) => ({
        name,
        artist_id: artistId,
        artist_name: artistName,
        status: "active",
        start_date: `2031-0${i + 3}-01`,
        end_date: `2031-0${i + 3}-20`,
      })),
    );
    await linkModules(tours.map((t) => t.id));
  });

  after(async () => {
    await site?.close();
    if (artistId) {
      const key = serviceKey();
      await backend(`/rest/v1/tours?artist_id=eq.${artistId}`, {
        method: "DELETE",
        key,
      });
      await backend(`/rest/v1/artist_permissions?artist_id=eq.${artistId}`, {
        method: "DELETE",
        key,
      });
      await backend(`/rest/v1/artists?id=eq.${artistId}`, {
        method: "DELETE",
        key,
      });
    }
    if (dist) fs.rmSync(dist, { recursive: true, force: true });
  });

  for (const list of pages) {
    it(`${list.name}: the first render on a new device lists what a reload lists`, async () => {
      const { first, again } = await onNewDevice(
        { site, user, path: list.path, wait: WAIT },
        async (page) => {
          await list.settled(page).first().waitFor(WAIT);
          const first = await list.rows(page);
          await page.reload();
          await list.settled(page).first().waitFor(WAIT);
          return { first, again: await list.rows(page) };
        },
      );
      assert.deepEqual(
        { first, again },
        { first: tourNames, again: tourNames },
      );
    });
  }
});
