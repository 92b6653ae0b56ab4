// Attacks on accounts through the real gateway with the pinned client: what a disabled or deleted
// account's tokens still open, and what a stolen session can do to the password.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { createClient } from "@supabase/supabase-js";
import {
  adminSql,
  env,
  anonClient,
  anonKey,
  baseUrl,
  runId,
  serviceClient,
  signedInUser,
} from "./helpers.mjs";

const noSession = {
  persistSession: false,
  autoRefreshToken: false,
  detectSessionInUrl: false,
};

/** A client that sends `token` on every request, as a holder of a stolen or old token would. */
const withToken = (token) =>
  createClient(baseUrl, anonKey, {
    auth: noSession,
    global: { headers: { Authorization: `Bearer ${token}` } },
  });

/**
 * What each route answers a token, [what, status]: a read, a write, an upload, two functions
 * and the auth user (whose refusal the client reports as a missing session, status 400).
 */
async function answersTo(token, artistId, planted) {
  const as = withToken(token);
  const read = await as.from("artists").select("id");
  const write = await as
    .from("artists")
    .update({ name: `Taken ${runId}` })
    .eq("id", artistId);
  const upload = await as.storage
    .from("uploads")
    .upload(planted, new Blob(["x"]), { contentType: "text/plain" });
  const feed = await as.functions.invoke("calendar-feed-token", { body: {} });
  const mail = await as.functions.invoke("send-email", {
    body: { to: "support@quelvar.local", subject: "Hi", body: "Hello" },
  });
  const user = await as.auth.getUser(token);
  return [
    ["read", read.status],
    ["write", write.status],
    ["upload", upload.error ? upload.error.status : 200],
    ["calendar-feed-token", feed.error?.context?.status ?? 200],
    ["send-email", mail.error?.context?.status ?? 200],
    ["user", user.error ? 401 : 200],
  ];
}

const refused = (answers) =>
  assert.deepEqual(
    answers,
    answers.map(([what]) => [what, 401]),
  );

test("a disabled account signs in to nothing, refreshes nothing and its token reaches nothing", async () => {
  const victim = await signedInUser("disabled");
  const { data: artist, error } = await victim.client
    .from("artists")
    .insert({ name: `Disabled Band ${runId}`, owner_email: victim.email })
    .select()
    .single();
  assert.ifError(error);
  const second = await anonClient().auth.signInWithPassword({
    email: victim.email,
    password: victim.password,
  });
  assert.ifError(second.error);
  const outboxBefore = adminSql(
    "select count(*) from public.email_outbox where sender_id = :'id'",
    { id: victim.user.id },
  );

  const disabled = await serviceClient()
    .from("profiles")
    .update({ status: "disabled" })
    .eq("id", victim.user.id);
  assert.ifError(disabled.error);

  const signIn = await anonClient().auth.signInWithPassword({
    email: victim.email,
    password: victim.password,
  });
  assert.equal(signIn.error?.code, "user_banned");
  for (const session of [victim.session, second.data.session]) {
    const refreshed = await anonClient().auth.refreshSession({
      refresh_token: session.refresh_token,
    });
    assert.ok(refreshed.error, "a disabled account's refresh token is dead");
  }
  refused(
    await answersTo(
      victim.session.access_token,
      artist.id,
      `artists/${artist.id}/planted-${runId}.txt`,
    ),
  );

  // Nothing changed: the artist keeps its name, no file was stored, no mail was queued.
  const { data: kept } = await serviceClient()
    .from("artists")
    .select("name")
    .eq("id", artist.id)
    .single();
  assert.equal(kept.name, `Disabled Band ${runId}`);
  assert.deepEqual(
    adminSql("select count(*) from storage.objects where name like :'name'", {
      name: `artists/${artist.id}/planted-%`,
    }),
    ["0"],
  );
  assert.deepEqual(
    adminSql(
      "select count(*) from public.email_outbox where sender_id = :'id'",
      { id: victim.user.id },
    ),
    outboxBefore,
  );

  // Enabled again, the account signs in anew; the sessions it had stay ended.
  await serviceClient()
    .from("profiles")
    .update({ status: "active" })
    .eq("id", victim.user.id);
  const again = await anonClient().auth.signInWithPassword({
    email: victim.email,
    password: victim.password,
  });
  assert.ifError(again.error);
  const old = await anonClient().auth.refreshSession({
    refresh_token: second.data.session.refresh_token,
  });
  assert.ok(old.error, "a session ended by disabling does not come back");
  await serviceClient().from("artists").delete().eq("id", artist.id);
});

test("a deleted account's token is refused with 401, and its private files go with it", async () => {
  const gone = await signedInUser("deleted");
  const { data: artist } = await gone.client
    .from("artists")
    .insert({ name: `Deleted Band ${runId}`, owner_email: gone.email })
    .select()
    .single();
  const own = `private-${runId}/notes.txt`;
  const team = `artists/${artist.id}/rider-${runId}.txt`;
  for (const name of [own, team]) {
    const { error } = await gone.client.storage
      .from("uploads")
      .upload(name, new Blob([name]), { contentType: "text/plain" });
    assert.ifError(error);
  }
  const deleted = await gone.client.functions.invoke("delete-account", {
    body: {},
  });
  assert.ifError(deleted.error);

  refused(
    await answersTo(
      gone.session.access_token,
      artist.id,
      `private-${runId}/after.txt`,
    ),
  );
  // The private file is gone, row and bytes; the file filed under the team's artist stays.
  const stored = (name) =>
    adminSql(
      "select count(*) from storage.objects where bucket_id = 'uploads' and name = :'name'",
      { name },
    )[0];
  assert.equal(stored(own), "0");
  assert.equal(stored(`private-${runId}/after.txt`), "0");
  assert.equal(stored(team), "1");
  assert.equal(existsSync(`${env.QUELVAR_VAR}/storage/uploads/${own}`), false);
  assert.equal(existsSync(`${env.QUELVAR_VAR}/storage/uploads/${team}`), true);
  await serviceClient().storage.from("uploads").remove([team]);
  await serviceClient().from("artists").delete().eq("id", artist.id);
});
