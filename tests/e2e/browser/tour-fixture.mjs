// The world most page suites start from, inserted on the real local backend as the service role:
// an artist, its members (with their modules), one tour of that artist and the tour's dates. Each
// suite passes only its own rows' fields; what every suite would write the same way is filled in.
import {
  dropTourAndArtist,
  eventually,
  insertRows,
} from "./backend-session.mjs";

/**
 * Makes `userId` a member of the artist (role "admin" unless given) with each of `modules`
 * granted; resolves to the member row.
 */
export async function addMember(
  artistId,
  { userId, role = "admin", modules = [] },
) {
  const [member] = await insertRows("artist_members", {
    artist_id: artistId,
    user_id: userId,
    role,
  });
  if (modules.length)
    await insertRows(
      "user_module_access",
      modules.map((module) => ({ artist_member_id: member.id, module })),
    );
  return member;
}

/**
 * `artist`: the artist row's fields (a name at least). `members`: who belongs to it, each
 * `{ userId, role, modules }` as for addMember. `tour`: the tour row's fields, or none for an artist
 * without a tour; it names its artist as the artist row does and is active unless the fields say
 * otherwise. `dates`: the tour's dates, each row's own fields.
 * Resolves to { artist, artistId, members, tour, tourId, dates, drop }: the stored rows in the
 * order given, and `drop` deleting the tour and the artist (and with them what hangs on them).
 */
export async function tourFixture({ artist, members = [], tour, dates = [] }) {
  const [a] = await insertRows("artists", artist);
  const memberRows = [];
  for (const m of members) memberRows.push(await addMember(a.id, m));
  const [t] = tour
    ? await insertRows("tours", {
        artist_id: a.id,
        artist_name: a.name,
        status: "active",
        ...tour,
      })
    : [];
  const dateRows =
    t && dates.length
      ? await insertRows(
          "tour_dates",
          dates.map((d) => ({ tour_id: t.id, ...d })),
        )
      : [];
  return {
    artist: a,
    artistId: a.id,
    members: memberRows,
    tour: t,
    tourId: t?.id,
    dates: dateRows,
    drop: () => dropTourAndArtist(t?.id, a.id),
  };
}

/**
 * An artist the user administers and one active tour of it. `artist` and `tour` hold the rows'
 * own fields (a tour may name its artist otherwise than the artist row).
 */
export async function insertArtistTour(userId, artist, tour) {
  const { artistId, tourId } = await tourFixture({
    artist,
    members: [{ userId }],
    tour,
  });
  return { artistId, tourId };
}

/**
 * Opens the tour dashboard at `url` and its to-do panel by its shortcut, and waits until the
 * panel's template choice offers `template` (a sync nudged along meanwhile); gives the panel and
 * the choice.
 */
export async function taskTemplateChoice(page, url, template, { wait, poll }) {
  await page.goto(url);
  await page.getByTestId("tour-dashboard").waitFor(wait);
  await page.keyboard.press("Control+j");
  const panel = page.getByTestId("tasks-panel");
  const choice = panel.getByLabel("Task template");
  await eventually(
    () => choice.locator("option").allInnerTexts(),
    (o) => o.includes(template),
    `the template "${template}" offered`,
    {
      ...poll,
      nudge: () =>
        page.evaluate(() => window.dispatchEvent(new Event("syncComplete"))),
    },
  );
  return { panel, choice };
}
