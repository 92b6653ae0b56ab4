// The budget suites' shared world on the real local backend: an artist managed by an owner, a
// viewer member with the budgeting module, and one tour of that artist; `drop` deletes them.
import { insertRows, signUp } from "./backend-session.mjs";
import { tourFixture } from "./tour-fixture.mjs";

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
  const artistName = `Budget Band ${stamp}`;
  const tourName = `Budget Tour ${stamp}`;
  const world = await tourFixture({
    artist: { name: artistName, owner_email: owner.email },
    members: [
      { userId: owner.id },
      { userId: viewer.id, role: "viewer", modules: ["budgeting"] },
    ],
    tour: { name: tourName, status: "planning" },
  });
  return {
    stamp,
    owner,
    viewer,
    artistId: world.artistId,
    tourId: world.tourId,
    tourName,
    insert: insertRows,
    drop: world.drop,
  };
}
