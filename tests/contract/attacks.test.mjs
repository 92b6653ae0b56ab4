// Attacks on the row rules through the real gateway and client library: a signed-in stranger
// ("attacker") against a victim's team. Each is refused and leaves the victim's data unchanged.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import {
  existsSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createClient } from "@supabase/supabase-js";
import {
  anonKey,
  env,
  runId,
  serviceClient,
  signJwt,
  uniqueEmail,
} from "./helpers.mjs";
import { dropTeam, makeTeam } from "./team_fixture.mjs";

const svc = serviceClient();
let victim;
let attacker;
before(async () => {
  victim = await makeTeam("atkv", { member: "editor" });
  attacker = await makeTeam("atka");
});
after(async () => {
  await dropTeam(victim);
  await dropTeam(attacker);
});

const victimArtist = async () =>
  (
    await svc
      .from("artists")
      .select("id, name, bank_iban")
      .eq("id", victim.artistId)
      .single()
  ).data;

test("a look-alike artist name cannot be made, and a permission by name never reaches another team", async () => {
  const before = await victimArtist();
  const lookAlike = await attacker.owner.client.from("artists").insert({
    name: ` ${victim.artistName.toUpperCase()} `,
    owner_email: attacker.owner.email,
  });
  assert.equal(
    lookAlike.error?.code,
    "23505",
    "names are unique ignoring case and blanks",
  );

  const grants = [
    {
      user_email: attacker.owner.email,
      artist_name: victim.artistName.toLowerCase(),
      permission_level: "admin",
    },
    {
      user_email: attacker.owner.email,
      artist_id: victim.artistId,
      artist_name: attacker.artistName,
      permission_level: "admin",
    },
  ];
  for (const grant of grants) {
    const { error } = await attacker.owner.client
      .from("artist_permissions")
      .insert(grant);
    assert.equal(error?.code, "42501", JSON.stringify(grant));
  }
  const seen = await attacker.owner.client
    .from("artists")
    .select("id, bank_iban")
    .eq("id", victim.artistId);
  assert.deepEqual(seen.data, []);
  const { data: held } = await svc
    .from("artist_permissions")
    .select("id")
    .eq("user_email", attacker.owner.email);
  assert.deepEqual(held, []);
  assert.deepEqual(await victimArtist(), before);
});

test("rows linking the attacker's tour to the victim's artist are refused", async () => {
  const tour = {
    id: `atk-tour-${runId}`,
    name: "Mine",
    artist_id: attacker.artistId,
    artist_name: attacker.artistName,
  };
  assert.equal(
    (await attacker.owner.client.from("tours").insert(tour)).error,
    null,
  );
  const planted = [
    [
      "rider_packs",
      { tour_id: tour.id, artist_id: victim.artistId, title: "planted" },
    ],
    [
      "tasks",
      { tour_id: tour.id, artist_id: victim.artistId, title: "planted" },
    ],
    ["rapid_budgets", { tour_id: tour.id, artist_id: victim.artistId }],
    [
      "advance_form_templates",
      { tour_id: tour.id, artist_id: victim.artistId },
    ],
  ];
  for (const [table, row] of planted) {
    const { error } = await attacker.owner.client.from(table).insert(row);
    assert.equal(error?.code, "42501", table);
    const { data } = await svc
      .from(table)
      .select("id")
      .eq("artist_id", victim.artistId);
    assert.deepEqual(data, [], `${table}: nothing reached the victim's team`);
  }
  const org = await svc
    .from("organisations")
    .insert({ id: `atk-org-${runId}`, name: "Victim org" });
  assert.equal(org.error, null);
  const moved = await attacker.owner.client
    .from("tours")
    .update({ organisation_id: `atk-org-${runId}` })
    .eq("id", tour.id);
  assert.equal(moved.error?.code, "42501");
  assert.equal(
    (await svc.from("organisations").delete().eq("id", `atk-org-${runId}`))
      .error,
    null,
  );
  await svc.from("tours").delete().eq("id", tour.id);
});

test("author columns name the caller whatever the request says", async () => {
  const id = `atk-task-${runId}`;
  const sent = {
    id,
    title: "mine",
    artist_id: attacker.artistId,
    created_by: victim.owner.user.id,
  };
  assert.equal(
    (await attacker.owner.client.from("tasks").insert(sent)).error,
    null,
  );
  const update = await attacker.owner.client
    .from("tasks")
    .update({ created_by: victim.owner.user.id })
    .eq("id", id);
  assert.equal(update.error, null);
  const { data } = await svc
    .from("tasks")
    .select("created_by")
    .eq("id", id)
    .single();
  assert.equal(data.created_by, attacker.owner.user.id);
  await svc.from("tasks").delete().eq("id", id);
});

test("adding someone to one's own artist opens none of their private files", async () => {
  const path = `receipts/${Date.now()}-private-${runId}.txt`;
  const up = await victim.member.client.storage
    .from("uploads")
    .upload(path, Buffer.from("mine"), { contentType: "text/plain" });
  assert.equal(up.error, null);
  // The attacker adds the victim as a member of the attacker's artist, as an invitation of a
  // known profile does, without the victim's consent.
  const forced = await attacker.owner.client.from("artist_members").insert({
    artist_id: attacker.artistId,
    user_id: victim.member.user.id,
    role: "viewer",
  });
  assert.equal(forced.error, null);
  const read = await attacker.owner.client.storage
    .from("uploads")
    .download(path);
  assert.equal(read.error?.originalError?.status ?? read.error?.status, 404);
  const sign = await attacker.owner.client.storage
    .from("uploads")
    .createSignedUrl(path, 60);
  assert.ok(sign.error);
  assert.equal(
    await (
      await victim.member.client.storage.from("uploads").download(path)
    ).data.text(),
    "mine",
  );
});

// A second gateway on the same database with sign-up confirmation on (the shared deployment's
// setting): registering an invited address takes nothing until the link mailed to it is opened.
const freePort = () =>
  new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });

async function startConfirmingGateway() {
  const bin =
    process.env.QUELVAR_GATEWAY_BIN ??
    new URL("../../build/backend/server/quelvar-gateway", import.meta.url)
      .pathname;
  assert.ok(existsSync(bin), `gateway binary at ${bin}`);
  const port = await freePort();
  const dir = mkdtempSync(join(tmpdir(), "quelvar-confirm-"));
  const varDir =
    process.env.QUELVAR_VAR ?? new URL("../../var", import.meta.url).pathname;
  const settings = readFileSync(`${varDir}/backend.env`, "utf8")
    .split("\n")
    .filter(
      (l) =>
        !/^(MAILER_AUTOCONFIRM|QUELVAR_GATEWAY_PORT|SITE_URL|JWT_ISSUER)=/.test(
          l,
        ),
    );
  settings.push("MAILER_AUTOCONFIRM=false", `QUELVAR_GATEWAY_PORT=${port}`);
  writeFileSync(join(dir, "backend.env"), settings.join("\n"), { mode: 0o600 });
  const child = spawn(bin, ["--env", join(dir, "backend.env")], {
    env: {
      ...process.env,
      QUELVAR_GATEWAY_PORT: String(port),
      QUELVAR_VAR: varDir,
    },
    stdio: ["ignore", "ignore", "pipe"],
  });
  const url = `http://127.0.0.1:${port}`;
  for (let i = 0; i < 100; i++) {
    if (child.exitCode !== null) break;
    try {
      if ((await fetch(`${url}/auth/v1/health`)).status < 500) {
        return {
          url,
          stop: () => {
            child.kill();
            rmSync(dir, { recursive: true, force: true });
          },
        };
      }
    } catch {
      /* not listening yet */
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  child.kill();
  rmSync(dir, { recursive: true, force: true });
  throw new Error("the second gateway did not start");
}

test("with confirmation on, an invited address is claimed only through the mailed link", async () => {
  const gateway = await startConfirmingGateway();
  try {
    const noSession = {
      persistSession: false,
      autoRefreshToken: false,
      detectSessionInUrl: false,
    };
    const invited = uniqueEmail("atk-invited");
    const invite = await victim.owner.client.from("artist_members").insert({
      id: `atk-inv-${runId}`,
      artist_id: victim.artistId,
      role: "editor",
      invited_email: invited,
    });
    assert.equal(invite.error, null);
    const grant = await victim.owner.client.from("artist_permissions").insert({
      user_email: invited,
      artist_id: victim.artistId,
      permission_level: "viewer",
    });
    assert.equal(grant.error, null);

    // The attacker registers the invited address: no session, and no sign-in on either gateway.
    const client = createClient(gateway.url, anonKey, { auth: noSession });
    const signUp = await client.auth.signUp({
      email: invited,
      password: "attacker-pass-1",
    });
    assert.equal(signUp.error, null);
    assert.equal(signUp.data.session, null);
    const local = createClient(
      `http://127.0.0.1:${env.QUELVAR_GATEWAY_PORT}`,
      anonKey,
      { auth: noSession },
    );
    for (const c of [client, local]) {
      const signIn = await c.auth.signInWithPassword({
        email: invited,
        password: "attacker-pass-1",
      });
      assert.equal(signIn.error?.code, "email_not_confirmed");
    }
    // Even a token for the unconfirmed account (as if one had been issued) reaches nothing.
    const now = Math.floor(Date.now() / 1000);
    const token = signJwt({
      sub: signUp.data.user.id,
      email: invited,
      role: "authenticated",
      aud: "authenticated",
      iat: now,
      exp: now + 600,
      iss: `http://127.0.0.1:${env.QUELVAR_GATEWAY_PORT}/auth/v1`,
    });
    const asUnconfirmed = createClient(
      `http://127.0.0.1:${env.QUELVAR_GATEWAY_PORT}`,
      anonKey,
      {
        auth: noSession,
        global: { headers: { Authorization: `Bearer ${token}` } },
      },
    );
    const claim = await asUnconfirmed
      .from("artist_members")
      .update({ user_id: signUp.data.user.id, invited_email: "" })
      .eq("id", `atk-inv-${runId}`)
      .select("id");
    assert.deepEqual(claim.data ?? [], []);
    assert.deepEqual(
      (
        await asUnconfirmed
          .from("artists")
          .select("id")
          .eq("id", victim.artistId)
      ).data ?? [],
      [],
    );
    const pending = await svc
      .from("artist_members")
      .select("user_id")
      .eq("id", `atk-inv-${runId}`)
      .single();
    assert.equal(pending.data.user_id, null);

    // The address's holder opens the link from the outbox: the address is confirmed and the
    // session it opens claims the invitation.
    const { data: mails } = await svc
      .from("email_outbox")
      .select("body_text")
      .eq("to_address", invited);
    assert.equal(mails.length, 1);
    const link = mails[0].body_text.match(/https?:\/\/\S+/)[0];
    const opened = await fetch(link, { redirect: "manual" });
    assert.ok(
      opened.status >= 300 && opened.status < 400,
      `link answers ${opened.status}`,
    );
    const fragment = new URLSearchParams(
      new URL(opened.headers.get("location")).hash.slice(1),
    );
    const session = fragment.get("access_token");
    assert.ok(session, "the link signs the holder in");
    const holder = createClient(gateway.url, anonKey, {
      auth: noSession,
      global: { headers: { Authorization: `Bearer ${session}` } },
    });
    const claimed = await holder
      .from("artist_members")
      .update({ user_id: signUp.data.user.id, invited_email: "" })
      .eq("id", `atk-inv-${runId}`)
      .select("id");
    assert.equal(claimed.error, null);
    assert.equal(claimed.data.length, 1);
    assert.equal(
      (await holder.from("artists").select("id").eq("id", victim.artistId)).data
        .length,
      1,
    );
    await svc.from("email_outbox").delete().eq("to_address", invited);
  } finally {
    gateway.stop();
  }
});

test("bank details reach only the artist's owner and administrators; members still read whole rows", async () => {
  const saved = await victim.owner.client
    .from("artists")
    .update({ bank_iban: `GB00 ${runId}`, vat_number: "GB1" })
    .eq("id", victim.artistId);
  assert.equal(saved.error, null);
  // The member syncs the whole row, which carries no bank details.
  const row = await victim.member.client
    .from("artists")
    .select("*")
    .eq("id", victim.artistId)
    .single();
  assert.equal(row.error, null);
  assert.equal(row.data.vat_number, "GB1");
  assert.equal(row.data.bank_iban, null);
  const asMember = await victim.member.client.rpc("get_artist_bank_details", {
    p_artist_id: victim.artistId,
  });
  assert.equal(asMember.error?.code, "42501");
  const asAttacker = await attacker.owner.client.rpc(
    "get_artist_bank_details",
    { p_artist_id: victim.artistId },
  );
  assert.equal(asAttacker.error?.code, "42501");
  const asOwner = await victim.owner.client.rpc("get_artist_bank_details", {
    p_artist_id: victim.artistId,
  });
  assert.equal(asOwner.error, null);
  assert.equal(asOwner.data.bank_iban, `GB00 ${runId}`);
});
