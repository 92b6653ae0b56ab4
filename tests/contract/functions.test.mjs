import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import {
  anonClient,
  baseUrl,
  env,
  runId,
  serviceClient,
  signedInUser,
  signJwt,
} from "./helpers.mjs";
import { dropTeam, makeTeam } from "./team_fixture.mjs";

const svc = serviceClient();
let team;
let stranger;
before(async () => {
  team = await makeTeam("fn", {
    admin: "admin",
    viewer: "viewer",
    granted: "editor",
  });
  stranger = await makeTeam("fnx");
  const grant = await svc.from("user_module_access").insert({
    id: `grant-${runId}`,
    artist_member_id: team.granted.memberId,
    module: "quelvar",
  });
  assert.equal(grant.error, null);
});
after(async () => {
  await dropTeam(team);
  await dropTeam(stranger);
});

// The body of a failed call, as the client's wrappers read it.
async function failure(result) {
  assert.ok(result.error, "expected a failure");
  return {
    status: result.error.context?.status,
    body: await result.error.context?.json?.(),
  };
}

test("functions refuse callers without a valid user token", async () => {
  const expired = signJwt({
    sub: team.owner.user.id,
    role: "authenticated",
    exp: Math.floor(Date.now() / 1000) - 10,
  });
  const forged = signJwt(
    {
      sub: team.owner.user.id,
      role: "authenticated",
      exp: Math.floor(Date.now() / 1000) + 600,
    },
    "not-the-secret",
  );
  const cases = [
    ["anonymous key only", anonClient(), {}],
    [
      "expired token",
      anonClient(),
      { headers: { Authorization: `Bearer ${expired}` } },
    ],
    [
      "forged token",
      anonClient(),
      { headers: { Authorization: `Bearer ${forged}` } },
    ],
  ];
  for (const name of [
    "send-email",
    "invoke-ai",
    "resolveModuleAccess",
    "delete-account",
    "admin-delete-user",
  ]) {
    for (const [what, client, options] of cases) {
      const { status, body } = await failure(
        await client.functions.invoke(name, { body: {}, ...options }),
      );
      assert.equal(status, 401, `${name}: ${what}`);
      assert.equal(typeof body.error, "string", `${name}: ${what}`);
    }
  }
  const unknown = await failure(
    await team.owner.client.functions.invoke("no-such-function", { body: {} }),
  );
  assert.equal(unknown.status, 404);
});

test("send-email records the message in the outbox and refuses header tricks", async () => {
  // The administrators' inbox (the contact page's default address) takes mail from any account.
  const to = "support@quelvar.local";
  const subject = `Join the team ${runId}`;
  const sent = await team.owner.client.functions.invoke("send-email", {
    body: {
      to,
      subject,
      body: "plain text",
      html: "<p>Hello &lt;friend&gt;</p>",
    },
  });
  assert.equal(sent.error, null);
  assert.equal(sent.data.success, true);
  const { data: rows, error } = await svc
    .from("email_outbox")
    .select("to_address, subject, html, body_text, sent_at, reply_to")
    .eq("to_address", to)
    .eq("subject", subject);
  assert.equal(error, null);
  // The mail names the account that sent it, for replies and in a closing line.
  const by = `Sent by <${team.owner.email}> through Quelvar Suite.`;
  assert.deepEqual(rows, [
    {
      to_address: to,
      subject,
      html: `<p>Hello &lt;friend&gt;</p><hr><p>${by.replace("<", "&lt;").replace(">", "&gt;")}</p>`,
      body_text: `plain text\n\n-- \n${by}`,
      sent_at: null,
      reply_to: team.owner.email,
    },
  ]);
  // Users never read the outbox themselves.
  const { data: mine } = await team.owner.client
    .from("email_outbox")
    .select("id")
    .eq("to_address", to);
  assert.deepEqual(mine ?? [], []);

  for (const body of [
    { to: `${to}\r\nBcc: victim@example.com`, subject, html: "x" },
    { to: [to, "other@example.com"], subject, html: "x" },
    { to, subject: "Hi\r\nBcc: victim@example.com", html: "x" },
    { to, subject },
  ]) {
    const { status, body: reply } = await failure(
      await team.owner.client.functions.invoke("send-email", { body }),
    );
    assert.equal(status, 400, JSON.stringify(body));
    assert.ok(reply.error);
  }
});

test("AI functions answer a clear error without a configured provider", async () => {
  for (const [name, body] of [
    [
      "invoke-ai",
      { prompt: "Summarise this", response_json_schema: { type: "object" } },
    ],
    [
      "extract-file-data",
      {
        file_url: `${baseUrl}/storage/v1/object/authenticated/uploads/receipts/x.pdf`,
        response_json_schema: {},
      },
    ],
    ["generate-image", { prompt: "A tour poster", size: "1024x1024" }],
  ]) {
    const { status, body: reply } = await failure(
      await team.owner.client.functions.invoke(name, { body }),
    );
    assert.ok(status >= 400, name);
    assert.equal(reply.error, "AI service is not configured", name);
  }
});

test("resolveModuleAccess decides for the calling user", async () => {
  const ask = async (who, module_key, extra = {}) => {
    const { data, error } = await who.client.functions.invoke(
      "resolveModuleAccess",
      {
        body: {
          artist_name: team.artistName,
          tour_id: null,
          module_key,
          debug: false,
          ...extra,
        },
      },
    );
    assert.equal(error, null);
    return `${data.allowed}:${data.reason}`;
  };
  const cases = [
    [team.admin, "budgeting", "true:Artist admin has full access"],
    [
      team.granted,
      "quelvar",
      "true:Module access granted via user_module_access",
    ],
    [
      team.granted,
      "budgeting",
      "false:No budgeting module access for this user",
    ],
    [team.viewer, "merch", "false:No merch module access for this user"],
    [stranger.owner, "budgeting", "false:User is not a member of this artist"],
  ];
  for (const [who, module, want] of cases)
    assert.equal(await ask(who, module), want, `${who.email} ${module}`);
  // "Not yours" and "does not exist" answer alike, for names and tours.
  for (const extra of [
    { artist_name: `missing ${runId}` },
    { artist_name: null, tour_id: `missing-${runId}` },
  ]) {
    assert.equal(
      await ask(stranger.owner, "budgeting", extra),
      "false:User is not a member of this artist",
    );
  }
  assert.equal(
    await ask(stranger.owner, "budgeting", {
      artist_name: ` ${team.artistName.toUpperCase()} `,
    }),
    "false:User is not a member of this artist",
  );
  assert.equal(
    await ask(team.admin, "budgeting", {
      artist_name: team.artistName.toUpperCase(),
    }),
    "true:Artist admin has full access",
    "names are compared ignoring letter case",
  );
  // The debug trace (ids, rows consulted) is for administrators only.
  const debugOf = async (who) =>
    (
      await who.client.functions.invoke("resolveModuleAccess", {
        body: {
          artist_name: team.artistName,
          module_key: "budgeting",
          debug: true,
        },
      })
    ).data;
  const plain = await debugOf(team.admin);
  assert.equal(plain.allowed, true);
  assert.equal(plain.debug, undefined);
  const boss = await signedInUser("fn-debug");
  assert.equal(
    (
      await svc
        .from("user_roles")
        .insert({ email: boss.email, role: "super_admin" })
    ).error,
    null,
  );
  const traced = await debugOf(boss);
  assert.equal(traced.debug.inputs.userEmail, boss.email);
  assert.equal(traced.debug.lookups.artist_id, team.artistId);
  assert.equal(
    (await svc.from("user_roles").delete().eq("email", boss.email)).error,
    null,
  );
});

test("get_artist_member_profiles shows members to readers of the artist only", async () => {
  const { data, error } = await team.viewer.client.rpc(
    "get_artist_member_profiles",
    { p_artist_id: team.artistId },
  );
  assert.equal(error, null);
  assert.deepEqual(
    data.map((p) => p.email).sort(),
    [team.admin.email, team.granted.email, team.viewer.email].sort(),
  );
  const denied = await stranger.owner.client.rpc("get_artist_member_profiles", {
    p_artist_id: team.artistId,
  });
  assert.equal(denied.data, null);
  assert.equal(denied.error.code, "42501");
});

test("account deletion: only super administrators delete others; anyone deletes themselves", async () => {
  const target = await signedInUser("fn-target");
  const refused = await failure(
    await team.admin.client.functions.invoke("admin-delete-user", {
      body: { targetUserId: target.user.id },
    }),
  );
  assert.equal(refused.status, 403);

  const boss = await signedInUser("fn-super");
  const role = await svc
    .from("user_roles")
    .insert({ id: `role-${runId}`, email: boss.email, role: "super_admin" });
  assert.equal(role.error, null);
  const bad = await failure(
    await boss.client.functions.invoke("admin-delete-user", {
      body: { targetUserId: "not-a-uuid" },
    }),
  );
  assert.equal(bad.status, 400);
  const done = await boss.client.functions.invoke("admin-delete-user", {
    body: { targetUserId: target.user.id },
  });
  assert.equal(done.error, null);
  assert.deepEqual(done.data, { success: true });
  const again = await failure(
    await boss.client.functions.invoke("admin-delete-user", {
      body: { targetUserId: target.user.id },
    }),
  );
  assert.equal(again.status, 404);
  const signIn = await anonClient().auth.signInWithPassword({
    email: target.email,
    password: target.password,
  });
  assert.ok(signIn.error, "a deleted account cannot sign in");
  const { data: profile } = await svc
    .from("profiles")
    .select("id")
    .eq("id", target.user.id);
  assert.deepEqual(profile, []);
  await svc.from("user_roles").delete().eq("id", `role-${runId}`);

  const leaver = await signedInUser("fn-leaver");
  const gone = await leaver.client.functions.invoke("delete-account", {
    body: {},
  });
  assert.equal(gone.error, null);
  assert.equal(
    (
      await anonClient().auth.signInWithPassword({
        email: leaver.email,
        password: leaver.password,
      })
    ).error?.status,
    400,
  );
  assert.ok(env.JWT_SECRET);
});

test("upload-file stores a private file as the caller; create-signed-url signs only what the caller may read", async () => {
  const form = new FormData();
  form.append(
    "file",
    new Blob(["private bytes"], { type: "text/plain" }),
    "my notes: v1?.txt",
  );
  form.append("private", "true");
  const up = await team.owner.client.functions.invoke("upload-file", {
    body: form,
  });
  assert.equal(up.error, null);
  const {
    file_path: path,
    file_url: fileUrl,
    signed_url: uploadSigned,
  } = up.data;
  assert.match(path, /^receipts\/\d+-my_notes-_v1-\.txt$/);
  assert.equal(
    fileUrl,
    `${baseUrl}/storage/v1/object/authenticated/uploads/${path}`,
  );
  assert.equal(await (await fetch(uploadSigned)).text(), "private bytes");
  // The stored address itself opens nothing without a token.
  assert.notEqual((await fetch(fileUrl)).status, 200);

  for (const file_path of [path, fileUrl]) {
    const signed = await team.owner.client.functions.invoke(
      "create-signed-url",
      { body: { file_path, expires_in: 60 } },
    );
    assert.equal(signed.error, null, file_path);
    assert.equal(signed.data.expires_in, 60);
    assert.equal(
      await (await fetch(signed.data.signed_url)).text(),
      "private bytes",
    );
  }
  const byDefault = await team.owner.client.functions.invoke(
    "create-signed-url",
    { body: { file_path: path } },
  );
  assert.equal(byDefault.data.expires_in, 300);

  const refused = [
    [stranger.owner.client, { file_path: path }, 404],
    [team.owner.client, { file_path: "receipts/missing.txt" }, 404],
    [team.owner.client, { file_path: "../../etc/passwd" }, 400],
    [team.owner.client, {}, 400],
    [team.owner.client, { file_path: path, expires_in: -5 }, 400],
  ];
  for (const [client, body, expected] of refused) {
    const { status, body: reply } = await failure(
      await client.functions.invoke("create-signed-url", { body }),
    );
    assert.equal(status, expected, JSON.stringify(body));
    assert.ok(reply.error);
  }
  // A form without a file, and a caller without a session.
  const empty = new FormData();
  empty.append("private", "true");
  assert.equal(
    (
      await failure(
        await team.owner.client.functions.invoke("upload-file", {
          body: empty,
        }),
      )
    ).status,
    400,
  );
  assert.equal(
    (
      await failure(
        await anonClient().functions.invoke("upload-file", { body: form }),
      )
    ).status,
    401,
  );
});

test("a submitted advance form tells the tour's team once; made-up links are not found", async () => {
  const tourId = `fn-advance-tour-${runId}`;
  const made = await svc.from("tours").insert({
    id: tourId,
    name: "Notify Tour",
    artist_id: team.artistId,
    artist_name: team.artistName,
  });
  assert.equal(made.error, null);
  const day = await svc
    .from("tour_dates")
    .insert({ tour_id: tourId, date: "2031-07-05", name: "Roundhouse" })
    .select()
    .single();
  assert.equal(day.error, null);
  const device = await svc.from("device_push_tokens").insert({
    user_id: team.owner.user.id,
    token: `fn-device-${runId}`,
    platform: "ios",
  });
  assert.equal(device.error, null);
  const token = crypto.randomUUID();
  const request = await svc
    .from("advance_requests")
    .insert({
      tour_id: tourId,
      venue_id: day.data.id,
      venue_name: "Roundhouse",
      show_date: "2031-07-05",
      category: "general",
      recipient_email: "rita@venue.test",
      status: "sent",
      token,
      expires_at: new Date(Date.now() + 86_400_000).toISOString(),
    })
    .select()
    .single();
  assert.equal(request.error, null);
  const notify = (t) =>
    anonClient().functions.invoke("notify-advance-response", {
      body: { token: t },
    });
  const broadcasts = async () =>
    (await svc.from("push_broadcasts").select("*").eq("tour_id", tourId)).data;

  assert.equal((await failure(await notify(token))).status, 409);
  const submitted = await anonClient().rpc("advance_form_submit", {
    p_token: token,
    p_response_data: { "Venue Contact Name": "Rita" },
  });
  assert.equal(submitted.error, null);
  for (const round of [1, 2]) {
    const told = await notify(token);
    assert.equal(told.error, null, `round ${round}`);
    assert.equal(told.data.notified, true);
    const sent = await broadcasts();
    assert.equal(sent.length, 1, `one message, round ${round}`);
    assert.deepEqual(
      [sent[0].title, sent[0].body, sent[0].device_count, sent[0].data],
      [
        "General advance submitted",
        "Roundhouse (2031-07-05): the general advance form was submitted.",
        1,
        {
          url: `/advance?tourId=${tourId}&venueId=${day.data.id}&category=general`,
          advance_request_id: request.data.id,
        },
      ],
    );
  }

  for (const madeUp of ["not-a-uuid", crypto.randomUUID(), ""]) {
    const refused = await failure(await notify(madeUp));
    assert.equal(refused.status, 404, madeUp);
    assert.match(refused.body.error, /Invalid or expired link/);
  }
  await svc.from("tours").delete().eq("id", tourId);
});
