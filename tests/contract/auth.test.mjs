import { test } from "node:test";
import assert from "node:assert/strict";
import { createClient } from "@supabase/supabase-js";
import {
  anonKey,
  baseUrl,
  recordingClient,
  serviceClient,
  signedInUser,
  uniqueEmail,
} from "./helpers.mjs";

const noSession = { persistSession: false, autoRefreshToken: false };

test("health answers HEAD and GET below 500", async () => {
  for (const method of ["HEAD", "GET"]) {
    const res = await fetch(`${baseUrl}/auth/v1/health`, {
      method,
      cache: "no-store",
    });
    assert.equal(res.status, 200, method);
  }
});

test("sign-up, password sign-in, refresh rotation and sign-out", async () => {
  const { client, requests } = recordingClient();
  const email = uniqueEmail("life");
  const up = await client.auth.signUp({
    email,
    password: "first-pass-1",
    options: { data: { full_name: "Life Cycle" } },
  });
  assert.equal(up.error, null);
  assert.equal(up.data.user.email, email);
  assert.equal(up.data.user.user_metadata.full_name, "Life Cycle");

  const events = [];
  client.auth.onAuthStateChange((event) => events.push(event));
  const signIn = await client.auth.signInWithPassword({
    email,
    password: "first-pass-1",
  });
  assert.equal(signIn.error, null);
  const s = signIn.data.session;
  assert.ok(s.access_token && s.refresh_token);
  assert.ok(
    s.expires_at > Date.now() / 1000,
    "expires_at in seconds, in the future",
  );
  assert.equal(s.user.id, up.data.user.id);
  const tokenCall = requests.find((r) => r.url.pathname === "/auth/v1/token");
  assert.equal(tokenCall.url.searchParams.get("grant_type"), "password");

  // Claims the client and the database rely on.
  const claims = JSON.parse(
    Buffer.from(s.access_token.split(".")[1], "base64url"),
  );
  for (const key of [
    "aud",
    "exp",
    "iat",
    "iss",
    "sub",
    "email",
    "phone",
    "app_metadata",
    "user_metadata",
    "role",
    "aal",
    "amr",
    "session_id",
    "is_anonymous",
  ])
    assert.ok(key in claims, `claim ${key}`);
  assert.equal(claims.role, "authenticated");

  // Refresh rotates: the old refresh token is spent, and replaying it ends the session.
  const refreshed = await client.auth.refreshSession();
  assert.equal(refreshed.error, null);
  assert.notEqual(refreshed.data.session.refresh_token, s.refresh_token);
  const other = createClient(baseUrl, anonKey, { auth: noSession });
  const replay = await other.auth.refreshSession({
    refresh_token: s.refresh_token,
  });
  assert.equal(replay.error?.code, "refresh_token_already_used");
  const afterReplay = await other.auth.refreshSession({
    refresh_token: refreshed.data.session.refresh_token,
  });
  assert.ok(afterReplay.error, "the rotated token died with its session");

  const { data: me } = await client.auth.getUser();
  assert.equal(me.user, null, "the session ended by the replay is gone");

  // A fresh sign-in, then sign-out (local) ends that session on the server.
  const again = await client.auth.signInWithPassword({
    email,
    password: "first-pass-1",
  });
  assert.equal(again.error, null);
  assert.equal((await client.auth.getUser()).data.user.email, email);
  assert.equal((await client.auth.signOut({ scope: "local" })).error, null);
  const revoked = await other.auth.refreshSession({
    refresh_token: again.data.session.refresh_token,
  });
  assert.equal(revoked.error?.code, "refresh_token_not_found");
  assert.ok(
    events.includes("SIGNED_IN") &&
      events.includes("SIGNED_OUT") &&
      events.includes("TOKEN_REFRESHED"),
  );
});

test("sign-in and sign-up failures carry the client error codes", async () => {
  const { email } = await signedInUser("fail");
  const client = createClient(baseUrl, anonKey, { auth: noSession });
  const cases = [
    [
      "wrong password",
      () => client.auth.signInWithPassword({ email, password: "nope-nope" }),
      400,
      "invalid_credentials",
    ],
    [
      "unknown e-mail",
      () =>
        client.auth.signInWithPassword({
          email: uniqueEmail("ghost"),
          password: "whatever1",
        }),
      400,
      "invalid_credentials",
    ],
    [
      "duplicate sign-up",
      () => client.auth.signUp({ email, password: "another-pass" }),
      422,
      "user_already_exists",
    ],
    [
      "short password",
      () =>
        client.auth.signUp({ email: uniqueEmail("short"), password: "123" }),
      422,
      "weak_password",
    ],
    [
      "bad e-mail",
      () =>
        client.auth.signUp({ email: "not-an-email", password: "secret123" }),
      400,
      "validation_failed",
    ],
    [
      "unknown refresh token",
      () => client.auth.refreshSession({ refresh_token: "made-up-token" }),
      400,
      "refresh_token_not_found",
    ],
  ];
  for (const [name, call, status, code] of cases) {
    const { error } = await call();
    assert.ok(error, name);
    assert.equal(error.status, status, name);
    assert.equal(error.code, code, name);
  }
  assert.equal(
    (await client.auth.signInWithPassword({ email, password: "nope-nope" }))
      .error.message,
    "Invalid login credentials",
  );
});

test("password change and metadata update through PUT /user", async () => {
  const { client, email, password } = await signedInUser("pw");
  const meta = await client.auth.updateUser({ data: { light_mode: true } });
  assert.equal(meta.error, null);
  assert.equal(meta.data.user.user_metadata.light_mode, true);
  // Another device's session, whose refresh token the change must end.
  const other = createClient(baseUrl, anonKey, { auth: noSession });
  const elsewhere = await other.auth.signInWithPassword({ email, password });
  assert.equal(elsewhere.error, null);
  // A token alone changes nothing: the current password comes with the new one (the client
  // sends the attributes it is given as they are).
  for (const [what, current] of [
    ["no current password", undefined],
    ["a wrong current password", "guessed-pass-9"],
  ]) {
    const { error } = await client.auth.updateUser({
      password: "changed-pass-2",
      current_password: current,
    });
    assert.equal(error?.code, "current_password_mismatch", what);
  }
  const same = await client.auth.updateUser({
    password,
    current_password: password,
  });
  assert.equal(same.error?.code, "same_password");
  assert.equal(
    (
      await client.auth.updateUser({
        password: "changed-pass-2",
        current_password: password,
      })
    ).error,
    null,
  );
  assert.ok(
    (
      await other.auth.refreshSession({
        refresh_token: elsewhere.data.session.refresh_token,
      })
    ).error,
    "the other session's refresh token no longer works",
  );
  assert.equal(
    (await client.auth.getUser()).error,
    null,
    "the session that changed it goes on",
  );
  const fresh = createClient(baseUrl, anonKey, { auth: noSession });
  assert.equal(
    (await fresh.auth.signInWithPassword({ email, password })).error?.code,
    "invalid_credentials",
  );
  assert.equal(
    (await fresh.auth.signInWithPassword({ email, password: "changed-pass-2" }))
      .error,
    null,
  );
});

test("password reset mail goes to the outbox and its link signs the user in", async () => {
  const { email } = await signedInUser("reset");
  const client = createClient(baseUrl, anonKey, { auth: noSession });
  const redirectTo = `${baseUrl}/reset-password`;
  assert.equal(
    (await client.auth.resetPasswordForEmail(email, { redirectTo })).error,
    null,
  );
  // Unknown addresses get the same answer.
  assert.equal(
    (await client.auth.resetPasswordForEmail(uniqueEmail("nobody"))).error,
    null,
  );

  const { data: mails, error } = await serviceClient()
    .from("email_outbox")
    .select("*")
    .eq("to_address", email)
    .eq("kind", "recovery");
  assert.equal(error, null);
  assert.equal(mails.length, 1);
  const link = mails[0].html
    .match(/href="([^"]+)"/)[1]
    .replaceAll("&amp;", "&");
  const res = await fetch(link, { redirect: "manual" });
  assert.equal(res.status, 303);
  const location = res.headers.get("location");
  assert.ok(location.startsWith(redirectTo), location);
  const fragment = new URLSearchParams(location.split("#")[1]);
  assert.equal(fragment.get("type"), "recovery");
  assert.ok(fragment.get("access_token") && fragment.get("refresh_token"));
  // The link's session sets a new password without the old one, as the reset page does.
  const reset = createClient(baseUrl, anonKey, { auth: noSession });
  await reset.auth.setSession({
    access_token: fragment.get("access_token"),
    refresh_token: fragment.get("refresh_token"),
  });
  assert.equal(
    (await reset.auth.updateUser({ password: "after-reset-3" })).error,
    null,
  );
  assert.equal(
    (
      await client.auth.signInWithPassword({
        email,
        password: "after-reset-3",
      })
    ).error,
    null,
  );
  // A link works once.
  const again = await fetch(link, { redirect: "manual" });
  assert.match(again.headers.get("location"), /error_code=otp_expired/);
});

test("/user rejects missing, forged and anonymous tokens in the client shape", async () => {
  const cases = [
    [{}, 401, "no_authorization"],
    [{ Authorization: "Bearer not.a.jwt" }, 403, "bad_jwt"],
    [{ Authorization: `Bearer ${anonKey}` }, 403, "bad_jwt"],
  ];
  for (const [headers, status, code] of cases) {
    const res = await fetch(`${baseUrl}/auth/v1/user`, {
      headers: { apikey: anonKey, ...headers },
    });
    assert.equal(res.status, status);
    const body = await res.json();
    assert.equal(body.error_code, code);
    assert.equal(typeof body.msg, "string");
  }
});
