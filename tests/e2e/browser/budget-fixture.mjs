// The budget suites' shared world on the real local backend: an artist managed by an owner, a
// viewer member with the budgeting module, and one tour of that artist; `drop` deletes them.
import assert from "node:assert/strict";
import { backend, serviceKey, signUp } from "./backend-session.mjs";

export async function budgetWorld(prefix) {
  const stamp = `${Date.now()}-${process.pid}`;
  const owner = {
    email: `${prefix}-owner-${stamp}@example.test`,
    password: "owner-Pass1",
  };
  const viewer = {
    email: `${prefix}-viewer-${stamp}@example.test`,
    password: "viewer-Pass1",
  };
  const o = await signUp(owner.email, owner.password);
  owner.id = o.id;
  owner.token = o.token;
  const v = await signUp(viewer.email, viewer.password);
  viewer.id = v.id;
  viewer.token = v.token;
  const key = serviceKey();
  const insert = async (table, body) => {
    const r = await backend(`/rest/v1/${table}`, {
      method: "POST",
      key,
      prefer: "return=representation",
      body,
    });
    assert.equal(r.status, 201, `${table}: ${JSON.stringify(r.json)}`);
    return r.json;
  };
  const artistName = `Budget Band ${stamp}`;
  const [artist] = await insert("artists", {
    name: artistName,
    owner_email: owner.email,
  });
  const members = await insert("artist_members", [
    { artist_id: artist.id, user_id: owner.id, role: "admin" },
    { artist_id: artist.id, user_id: viewer.id, role: "viewer" },
  ]);
  const viewerMember = members.find((m) => m.user_id === viewer.id);
  await insert("user_module_access", {
    artist_member_id: viewerMember.id,
    module: "budgeting",
  });
  const tourName = `Budget Tour ${stamp}`;
  const [tour] = await insert("tours", {
    name: tourName,
    artist_id: artist.id,
    artist_name: artistName,
    status: "planning",
  });
  return {
    stamp,
    owner,
    viewer,
    artistId: artist.id,
    tourId: tour.id,
    tourName,
    insert,
    async drop() {
      await backend(`/rest/v1/tours?id=eq.${tour.id}`, {
        method: "DELETE",
        key,
      });
      await backend(`/rest/v1/artists?id=eq.${artist.id}`, {
        method: "DELETE",
        key,
      });
    },
  };
}
