// Teams for the storage, functions and realtime suites: an artist with its members, created
// through the service key so that each suite starts from known memberships.
import assert from "node:assert/strict";
import { runId, serviceClient, signedInUser } from "./helpers.mjs";

const svc = serviceClient();

// An artist owned by a new user (`owner`), with `members` = { label: role } as artist members.
export async function makeTeam(label, members = {}) {
  const owner = await signedInUser(`${label}-owner`);
  const artistId = `${label}-artist-${runId}`;
  const artist = await svc.from("artists").insert({
    id: artistId,
    name: `${label} ${runId}`,
    owner_email: owner.email,
  });
  assert.equal(artist.error, null, `artist ${label}`);
  const people = { owner };
  for (const [name, role] of Object.entries(members)) {
    const person = await signedInUser(`${label}-${name}`);
    const row = await svc.from("artist_members").insert({
      id: `${label}-${name}-${runId}`,
      artist_id: artistId,
      user_id: person.user.id,
      role,
    });
    assert.equal(row.error, null, `member ${name}`);
    people[name] = { ...person, memberId: `${label}-${name}-${runId}` };
  }
  return { artistId, artistName: `${label} ${runId}`, ...people };
}

export async function dropTeam(team) {
  await svc.from("artists").delete().eq("id", team.artistId);
}
