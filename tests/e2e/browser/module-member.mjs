// A user who is not an application administrator and reaches an artist's tours through the
// artist's rows only: the modules granted to the user and linked to each tour, and a fresh device
// (a new browser profile) that signs the user in and opens one page.
import { insertRows, signIn } from "./backend-session.mjs";
import { launch } from "./harness.mjs";

export const MODULES = ["budgeting", "on_the_road", "quelvar"];

/**
 * Grants `user` (`{ email }`) the artist's `modules` at editor level, as the module pages read
 * the user's rights.
 */
export async function grantModules(user, artist, modules = MODULES) {
  await insertRows("artist_permissions", {
    user_email: user.email,
    artist_id: artist.id,
    artist_name: artist.name,
    permission_level: "editor",
    allowed_modules: modules,
  });
}

/** Links each of `tourIds` to each of `modules`, so that the modules' pages list the tours. */
export async function linkModules(tourIds, modules = MODULES) {
  await insertRows(
    "tour_module_links",
    tourIds.flatMap((tour_id) =>
      modules.map((module_name) => ({ tour_id, module_name })),
    ),
  );
}

/**
 * On a new device: signs `user` in on `site` (waiting as `wait` says), opens `path` and hands the
 * page to `check`, then closes the browser. `prepare(page)` runs first, before any page loads.
 */
export async function onNewDevice(
  { site, user, path, wait },
  check,
  prepare = async () => {},
) {
  const browser = await launch();
  try {
    const page = await browser.newPage();
    await prepare(page);
    await signIn(page, site, user.email, user.password, wait);
    await page.goto(`${site.url}${path}`);
    return await check(page);
  } finally {
    await browser.close();
  }
}
