// Identity pages an administrator and a member meet, in Chromium against the real local backend:
// profile pictures kept in private storage shown through the authenticated path (header, Profile,
// User Management), assigning an artist recomputing the user's derived tour lists, a deny that
// the backend refuses reported to the administrator, adding a tour member offline from the
// local copy of the profiles, and member changes the backend refuses reported as such.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import { launch, serve } from "./harness.mjs";
import { setPrivatePicture } from "./private-picture.mjs";
import {
  adminSql,
  backend,
  buildApp,
  eventually,
  rows,
  serviceKey,
  signIn,
  signUp,
  skipWithoutBackend,
} from "./backend-session.mjs";
import { limit } from "../../timeScale.mjs";

const WAIT = limit(20_000);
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
  return res.json[0];
}
/** Whether an image inside `locator` has loaded real pixels. */
const imageLoaded = (locator) =>
  eventually(
    () =>
      locator
        .locator("img")
        .first()
        .evaluate((img) => img.complete && img.naturalWidth > 0)
        .catch(() => false),
    (ok) => ok === true,
    "picture loaded",
    { timeoutMs: 15_000 },
  );

describe("identity pages for administrators and members", { skip }, () => {
  const stamp = `${Date.now()}-${process.pid}`;
  const admin = { email: `ada-${stamp}@example.test`, password: "ada-Pass1" };
  const member = { email: `bea-${stamp}@example.test`, password: "bea-Pass1" };
  const crew = { email: `cy-${stamp}@example.test`, password: "cy-Pass1" };
  const artists = {};
  const tours = {};
  let dist, site, adminBrowser, memberBrowser, request;

  before(async () => {
    dist = await buildApp("identity-admin-app");
    site = await serve(dist);
    for (const u of [admin, member, crew])
      Object.assign(u, await signUp(u.email, u.password));
    await asService(`/rest/v1/profiles?id=eq.${admin.id}`, {
      method: "PATCH",
      body: { role: "admin", full_name: "Ada Admin" },
    });

    // The member's picture, uploaded by the member into the private bucket.
    const picture = await setPrivatePicture(member, `${stamp}-face.png`, {
      full_name: "Bea Picture",
    });
    const raw = await fetch(picture);
    assert.ok(
      raw.status >= 400,
      "the private address itself is refused without a token",
    );

    for (const key of ["x", "y"]) {
      artists[key] = await insert("artists", {
        name: `Admin ${key.toUpperCase()} ${stamp}`,
        owner_email: admin.email,
      });
      tours[key] = await insert("tours", {
        name: `Tour ${key} ${stamp}`,
        artist_id: artists[key].id,
        artist_name: artists[key].name,
        status: "planning",
      });
    }
    await insert("artist_members", {
      artist_id: artists.x.id,
      user_id: admin.id,
      role: "admin",
    });
    await insert("artist_permissions", {
      artist_id: artists.x.id,
      artist_name: artists.x.name,
      user_email: member.email,
      permission_level: "viewer",
    });
    await insert("tour_members", {
      tour_id: tours.x.id,
      user_id: admin.id,
      tour_role: "admin",
    });
    request = await insert("artist_access_requests", {
      artist_id: artists.x.id,
      artist_name: artists.x.name,
      requester_user_email: crew.email,
      requester_user_name: "Cy Crew",
      requested_role: "viewer",
      status: "pending",
    });

    memberBrowser = await launch();
    adminBrowser = await launch();
  });

  after(async () => {
    await memberBrowser?.close();
    await adminBrowser?.close();
    await site?.close();
    if (dist) fs.rmSync(dist, { recursive: true, force: true });
    for (const a of Object.values(artists))
      await asService(`/rest/v1/artists?id=eq.${a.id}`, { method: "DELETE" });
  });

  it("shows the member's private picture in the header and on the Profile page", async () => {
    const page = await memberBrowser.newPage();
    await signIn(page, site, member.email, member.password, WAIT);
    await imageLoaded(page.getByRole("button", { name: "User menu" }));
    await page.goto(`${site.url}/profile`);
    await page.getByText("Profile Picture").waitFor(WAIT);
    await imageLoaded(page.locator("div.relative").first());
  });

  it("User Management: shows the picture, and assigning an artist recomputes the user's tour lists", async () => {
    const page = await adminBrowser.newPage();
    await signIn(page, site, admin.email, admin.password, WAIT);
    await page.goto(`${site.url}/user-management`);
    const card = page
      .locator("div.rounded-xl")
      .filter({ hasText: "Bea Picture" });
    // The list reads the local copy, which the repository refreshes in the background: other
    // users' permissions may arrive only for the next visit.
    await eventually(
      () => card.count(),
      (n) => n === 1,
      "the member's card",
      {
        timeoutMs: 30_000,
        nudge: () => page.reload(),
      },
    );
    await imageLoaded(card);

    await card.getByRole("button", { name: "Assign Artist" }).click();
    const assign = page.getByRole("dialog", {
      name: "Assign Artist to Bea Picture",
    });
    await assign
      .getByLabel("Artist", { exact: true })
      .selectOption(artists.y.id);
    await assign.getByLabel("Permission Level").selectOption("editor");
    await assign.getByRole("button", { name: "Assign", exact: true }).click();
    const [profile] = await eventually(
      () => rows("profiles", `id=eq.${member.id}`),
      (r) => (r[0]?.accessible_tour_ids ?? []).length === 2,
      "derived tour lists on the profile",
    );
    assert.deepEqual(
      [...profile.accessible_tour_ids].sort(),
      [tours.x.id, tours.y.id].sort(),
    );
    assert.deepEqual(profile.editable_tour_ids, [tours.y.id]);
    assert.deepEqual(
      [...profile.assigned_artist_names].sort(),
      [artists.x.name, artists.y.name].sort(),
    );
    await page.close();
  });

  it("a deny the backend refuses (resolved meanwhile) shows the reason and does not claim success", async () => {
    const page = await adminBrowser.newPage();
    await page.goto(`${site.url}/artist-management`);
    await page.getByRole("tab", { name: "Access Requests" }).click();
    const card = page.locator("div.rounded-xl").filter({ hasText: "Cy Crew" });
    await card.getByRole("button", { name: "Deny" }).waitFor(WAIT);
    // Another administrator approves it first.
    await asService(`/rest/v1/artist_access_requests?id=eq.${request.id}`, {
      method: "PATCH",
      body: { status: "approved" },
    });
    const alerts = [];
    page.on("dialog", (d) => {
      alerts.push(d.message());
      void d.accept();
    });
    await card.getByRole("button", { name: "Deny" }).click();
    await eventually(
      () => alerts,
      (a) => a.length > 0,
      "an alert",
    );
    assert.deepEqual(alerts, [
      "This request is no longer pending or you may not resolve it.",
    ]);
    const [after] = await rows("artist_access_requests", `id=eq.${request.id}`);
    assert.equal(after.status, "approved");
    await page.close();
  });

  it("adds a tour member offline from the local profiles, and names an unknown address", async () => {
    const page = await adminBrowser.newPage();
    await page.goto(`${site.url}/tour-users?id=${tours.x.id}`);
    await page.getByRole("heading", { name: "Tour Members" }).waitFor(WAIT);
    await adminBrowser.context.setOffline(true);
    try {
      const dialog = page.getByRole("dialog");
      await page.getByRole("button", { name: "Add Member" }).click();
      await dialog.getByLabel("Email Address").fill("nobody-here@example.test");
      await dialog.getByRole("button", { name: "Add to Tour" }).click();
      await page
        .getByText(
          'No user found with email "nobody-here@example.test". They must sign up first.',
        )
        .waitFor(WAIT);

      await dialog
        .getByLabel("Email Address")
        .fill(`  ${crew.email.toUpperCase()} `);
      await dialog.getByRole("button", { name: "Add to Tour" }).click();
      await page.getByText("Member added to tour").waitFor(WAIT);
      await page.getByText(crew.email).waitFor(WAIT);
    } finally {
      await adminBrowser.context.setOffline(false);
    }
    await page.close();
  });

  it("a role change or removal the backend refuses shows the error and changes nothing", async () => {
    await insert("tour_members", {
      tour_id: tours.x.id,
      user_id: member.id,
      tour_role: "viewer",
    });
    const page = await adminBrowser.newPage();
    const row = page
      .locator("div.rounded.border")
      .filter({ hasText: member.email });
    // The list shows the local copy first; the new member arrives with its refresh.
    await eventually(
      async () => {
        await page.goto(`${site.url}/tour-users?id=${tours.x.id}`);
        await page.getByRole("heading", { name: "Tour Members" }).waitFor(WAIT);
        await page.waitForTimeout(500);
        return row.count();
      },
      (n) => n === 1,
      "the member listed",
    );
    // From here the backend refuses this administrator every change of a tour member: the
    // rows are hidden from the update and the delete, as when the rights went meanwhile.
    const rule = `refuse_member_changes_${stamp.replace(/\W/g, "_")}`;
    adminSql(`
      create policy ${rule}_u on public.tour_members as restrictive for update
        to authenticated using (auth.uid() <> '${admin.id}');
      create policy ${rule}_d on public.tour_members as restrictive for delete
        to authenticated using (auth.uid() <> '${admin.id}');`);
    try {
      const refused =
        "The change was not saved: you may not change this tour's members, or the member is no longer on the tour.";
      await row.getByLabel("Tour role").selectOption("editor");
      await page.getByText(refused).first().waitFor(WAIT);
      assert.equal(await page.getByText("Role updated").count(), 0);

      await row.getByRole("button", { name: "Remove" }).click();
      await page
        .getByRole("alertdialog")
        .getByRole("button", { name: "Remove" })
        .click();
      await eventually(
        () => page.getByText(refused).count(),
        (n) => n >= 2,
        "the second refusal",
      );
      assert.equal(await page.getByText("Member removed from tour").count(), 0);

      // The list still shows the member as a viewer after a fresh load, and so does the backend.
      await page.reload();
      await row.getByLabel("Tour role").waitFor(WAIT);
      assert.equal(await row.getByLabel("Tour role").inputValue(), "viewer");
      const [stored] = await rows(
        "tour_members",
        `tour_id=eq.${tours.x.id}&user_id=eq.${member.id}`,
      );
      assert.equal(stored?.tour_role, "viewer");
    } finally {
      adminSql(`
        drop policy if exists ${rule}_u on public.tour_members;
        drop policy if exists ${rule}_d on public.tour_members;`);
    }
    await page.close();
  });
});
