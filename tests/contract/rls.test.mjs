import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { anonClient, runId, serviceClient, signedInUser } from "./helpers.mjs";

// Two teams (each an artist with an owner, a viewer and an editor), one super administrator.
const svc = serviceClient();
const teams = {};
let superAdmin;

async function makeTeam(label) {
  const owner = await signedInUser(`${label}-owner`);
  const viewer = await signedInUser(`${label}-viewer`);
  const editor = await signedInUser(`${label}-editor`);
  const artist = {
    id: `rls-${label}-${runId}`,
    name: `RLS ${label} ${runId}`,
    owner_email: owner.email,
  };
  assert.equal(
    (await owner.client.from("artists").insert(artist)).error,
    null,
    "owner creates the artist",
  );
  const tour = {
    id: `rls-tour-${label}-${runId}`,
    name: `${label} tour`,
    artist_id: artist.id,
    artist_name: artist.name,
  };
  const tourIns = await owner.client.from("tours").insert(tour);
  assert.equal(tourIns.error, null, "owner creates a tour");
  const date = {
    id: `rls-date-${label}-${runId}`,
    tour_id: tour.id,
    date: "2026-06-01",
    city: label,
  };
  assert.equal(
    (await owner.client.from("tour_dates").insert(date)).error,
    null,
    "owner adds a date",
  );
  const members = [
    {
      id: `rls-mv-${label}-${runId}`,
      artist_id: artist.id,
      user_id: viewer.user.id,
      role: "viewer",
    },
    {
      id: `rls-me-${label}-${runId}`,
      artist_id: artist.id,
      user_id: editor.user.id,
      role: "editor",
    },
  ];
  assert.equal(
    (await owner.client.from("artist_members").insert(members)).error,
    null,
    "owner adds members",
  );
  return { owner, viewer, editor, artist, tour, date };
}

before(async () => {
  teams.a = await makeTeam("a");
  teams.b = await makeTeam("b");
  superAdmin = await signedInUser("super");
  const role = await svc
    .from("user_roles")
    .insert({ email: superAdmin.email, role: "super_admin" });
  assert.equal(role.error, null);
});

after(async () => {
  for (const t of Object.values(teams))
    await svc.from("artists").delete().eq("id", t.artist.id);
  for (const t of Object.values(teams))
    await svc.from("tours").delete().eq("id", t.tour.id);
  await svc.from("user_roles").delete().eq("email", superAdmin.email);
});

const visibleIds = async (client, table, ids) => {
  const { data, error } = await client.from(table).select("id").in("id", ids);
  assert.equal(error, null, `${table}: ${error?.message}`);
  return data.map((r) => r.id).sort();
};

test("each team sees its own artists, tours and dates and nothing of the other", async () => {
  const tables = [
    ["artists", (t) => t.artist.id],
    ["tours", (t) => t.tour.id],
    ["tour_dates", (t) => t.date.id],
  ];
  for (const [table, idOf] of tables) {
    const all = [idOf(teams.a), idOf(teams.b)];
    for (const [name, team] of Object.entries(teams)) {
      for (const who of ["owner", "viewer", "editor"]) {
        assert.deepEqual(
          await visibleIds(team[who].client, table, all),
          [idOf(team)],
          `${table} as ${name}.${who}`,
        );
      }
    }
    assert.deepEqual(
      await visibleIds(superAdmin.client, table, all),
      all.sort(),
      `${table} as super administrator`,
    );
    const anon = await anonClient().from(table).select("id").in("id", all);
    assert.ok(anon.error || anon.data.length === 0, `${table} as anonymous`);
  }
});

test("a viewer cannot write, an editor can, a stranger cannot", async () => {
  const { a, b } = teams;
  const viewerUpdate = await a.viewer.client
    .from("tours")
    .update({ notes: "viewer" })
    .eq("id", a.tour.id)
    .select();
  assert.equal(viewerUpdate.error, null);
  assert.deepEqual(
    viewerUpdate.data,
    [],
    "row security filters the update to nothing",
  );

  const viewerInsert = await a.viewer.client
    .from("tour_dates")
    .insert({ id: `v-${runId}`, tour_id: a.tour.id });
  assert.equal(viewerInsert.error?.code, "42501");
  assert.equal(viewerInsert.status, 403);

  const editorUpdate = await a.editor.client
    .from("tours")
    .update({ notes: "editor" })
    .eq("id", a.tour.id)
    .select("notes");
  assert.equal(editorUpdate.error, null);
  assert.deepEqual(editorUpdate.data, [{ notes: "editor" }]);
  const editorInsert = await a.editor.client
    .from("tour_dates")
    .insert({ id: `e-${runId}`, tour_id: a.tour.id, city: "Leeds" });
  assert.equal(editorInsert.error, null);

  const strangerUpdate = await b.owner.client
    .from("tours")
    .update({ notes: "stranger" })
    .eq("id", a.tour.id)
    .select();
  assert.deepEqual(strangerUpdate.data, []);
  const strangerDelete = await b.owner.client
    .from("tour_dates")
    .delete()
    .eq("id", a.date.id)
    .select();
  assert.deepEqual(strangerDelete.data, []);
  assert.deepEqual(
    await visibleIds(a.owner.client, "tour_dates", [a.date.id]),
    [a.date.id],
    "the date survived",
  );

  const anonWrite = await anonClient()
    .from("tours")
    .insert({ id: `anon-${runId}`, artist_id: a.artist.id });
  assert.equal(anonWrite.error?.code, "42501");
  assert.equal(anonWrite.status, 401);
});
