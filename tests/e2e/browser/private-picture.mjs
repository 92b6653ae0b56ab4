// A user's profile picture kept in the private bucket, put there as the user would: uploaded with
// the user's own session, then named on the user's profile by its authenticated address.
import assert from "node:assert/strict";
import { ANON, BACKEND, backend } from "./backend-session.mjs";

/** A 1×1 PNG. */
export const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==",
  "base64",
);

/**
 * Uploads a picture as `user` (`{ id, token }`) under `name` in the private bucket and sets it as
 * the user's profile picture, with `profile`'s other fields; resolves to the picture's
 * authenticated address.
 */
export async function setPrivatePicture(user, name, profile = {}) {
  const objectPath = `receipts/${name}`;
  const up = await fetch(`${BACKEND}/storage/v1/object/uploads/${objectPath}`, {
    method: "POST",
    headers: {
      apikey: ANON,
      Authorization: `Bearer ${user.token}`,
      "Content-Type": "image/png",
    },
    body: PNG,
  });
  assert.ok(up.ok, `upload: ${up.status} ${await up.text()}`);
  const picture = `${BACKEND}/storage/v1/object/authenticated/uploads/${objectPath}`;
  const set = await backend(`/rest/v1/profiles?id=eq.${user.id}`, {
    method: "PATCH",
    token: user.token,
    body: { ...profile, profile_image_url: picture },
  });
  assert.ok(set.status < 300, JSON.stringify(set.json));
  return picture;
}
