// Two gateways on one database, as behind a load balancer: a session begun on one works on the
// other, a change written through one reaches a subscriber of the other, a channel whose
// gateway restarts joins again (the page's cue to read again what it missed), and a share
// link's password guesses are counted once across both.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { once } from "node:events";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import WebSocket from "ws";
import { createClient } from "@supabase/supabase-js";
import { freePort, gatewayBin, until } from "./spawned_gateway.mjs";
import { anonKey, baseUrl, env, runId, serviceClient } from "./helpers.mjs";
import { dropTeam, makeTeam } from "./team_fixture.mjs";

const svc = serviceClient();
const tourId = `twogw-tour-${runId}`;
let second; // { url, process }
let team;

// The same gateway program with the same settings, on its own port; a small pool keeps the
// suites that run beside it within the database's connections.
const settingsDir = mkdtempSync(join(tmpdir(), "quelvar-second-gateway-"));
const settings = join(settingsDir, "backend.env");
writeFileSync(
  settings,
  readFileSync(`${env.QUELVAR_VAR}/backend.env`, "utf8")
    .replace(/^DB_POOL_SIZE=.*$/m, "DB_POOL_SIZE=4")
    .replace(/^HTTP_THREADS=.*$/m, "HTTP_THREADS=1"),
  { mode: 0o600 },
);

async function startSecondGateway(port) {
  const child = spawn(gatewayBin, ["--env", settings], {
    env: { ...process.env, QUELVAR_GATEWAY_PORT: String(port) },
    stdio: ["ignore", "ignore", "inherit"],
  });
  const url = `http://127.0.0.1:${port}`;
  await until(
    async () => {
      if (child.exitCode !== null)
        throw new Error(`second gateway exited ${child.exitCode}`);
      return fetch(`${url}/auth/v1/health`).then(
        (r) => r.ok,
        () => false,
      );
    },
    20000,
    "the second gateway",
  );
  return { url, child };
}

const clientOn = (url, token) => {
  const client = createClient(url, anonKey, {
    auth: { persistSession: false, autoRefreshToken: false },
    realtime: { transport: WebSocket, params: { log_level: "error" } },
    ...(token
      ? { global: { headers: { authorization: `Bearer ${token}` } } }
      : {}),
  });
  if (token) client.realtime.setAuth(token);
  return client;
};

before(async () => {
  second = await startSecondGateway(await freePort());
  team = await makeTeam("twogw", { editor: "editor" });
  const made = await svc.from("tours").insert({
    id: tourId,
    name: "Two Gateways",
    artist_id: team.artistId,
    artist_name: team.artistName,
  });
  assert.equal(made.error, null);
});
async function stopSecondGateway() {
  if (second.child.exitCode !== null) return;
  const exited = once(second.child, "exit");
  second.child.kill("SIGTERM");
  await exited;
}
after(async () => {
  if (team) await dropTeam(team);
  if (second) await stopSecondGateway();
  rmSync(settingsDir, { recursive: true, force: true });
});

test("a session begun on one gateway reads, refreshes and ends on the other", async () => {
  const first = clientOn(baseUrl);
  const signIn = await first.auth.signInWithPassword({
    email: team.editor.email,
    password: team.editor.password,
  });
  assert.equal(signIn.error, null);
  const { access_token: token, refresh_token: refresh } = signIn.data.session;
  const read = await clientOn(second.url, token)
    .from("tours")
    .select("id")
    .eq("id", tourId);
  assert.equal(read.error, null);
  assert.deepEqual(read.data, [{ id: tourId }]);
  // The refresh token is spent on the second gateway; the first then refuses it.
  const other = clientOn(second.url);
  const refreshed = await other.auth.refreshSession({ refresh_token: refresh });
  assert.equal(refreshed.error, null);
  assert.ok(refreshed.data.session.access_token);
  const again = await clientOn(baseUrl).auth.refreshSession({
    refresh_token: refresh,
  });
  assert.notEqual(
    again.error,
    null,
    "a refresh token works once, on whichever gateway",
  );
  // Signing out on the first ends the session the second refreshed.
  const ended = await fetch(`${baseUrl}/auth/v1/logout?scope=global`, {
    method: "POST",
    headers: {
      apikey: anonKey,
      authorization: `Bearer ${refreshed.data.session.access_token}`,
    },
  });
  assert.ok(ended.ok, `logout answered ${ended.status}`);
  const afterLogout = await clientOn(second.url).auth.refreshSession({
    refresh_token: refreshed.data.session.refresh_token,
  });
  assert.notEqual(
    afterLogout.error,
    null,
    "a signed-out session refreshes nowhere",
  );
});

// The owner's subscription to tour_dates through the second gateway: the changes it hears and
// every status its channel reports (SUBSCRIBED again after each join).
function listenOnSecond(name) {
  const listener = clientOn(second.url, team.owner.session.access_token);
  const events = [];
  const joins = [];
  listener
    .channel(`${name}_${runId}`)
    .on(
      "postgres_changes",
      { event: "*", schema: "public", table: "tour_dates" },
      (c) => events.push(c),
    )
    .subscribe((status) => joins.push(status));
  return { listener, events, joins };
}

test("a change written through one gateway reaches a subscriber of the other", async () => {
  const { listener, events, joins } = listenOnSecond("twogw");
  await until(() => joins.includes("SUBSCRIBED"), 10000, "the join");
  try {
    const writer = clientOn(baseUrl, team.editor.session.access_token);
    const dateId = `twogw-date-${runId}`;
    const made = await writer
      .from("tour_dates")
      .insert({ id: dateId, tour_id: tourId, date: "2027-05-01" });
    assert.equal(made.error, null);
    await until(
      () =>
        events.some((e) => e.eventType === "INSERT" && e.new?.id === dateId),
      10000,
      "the insert on the other gateway's channel",
    );
  } finally {
    await listener.removeAllChannels();
  }
});

test("share-link password guesses are counted once across gateways", async () => {
  const made = await team.editor.client.functions.invoke("share-budget-token", {
    body: {
      action: "create",
      tour_id: tourId,
      password: "correct horse",
      expires_in: "7d",
      share_options: {},
    },
  });
  assert.equal(made.error, null);
  const token = new URL(made.data.url).searchParams.get("token");
  const guess = async (url, password) => {
    const res = await fetch(
      `${url}/functions/v1/budget-share?token=${encodeURIComponent(token)}`,
      { headers: { apikey: anonKey, "x-share-password": password } },
    );
    await res.body?.cancel();
    return res.status;
  };
  // Twenty guesses at once, half through each gateway: five free ones in all, not per gateway.
  const statuses = await Promise.all(
    Array.from({ length: 20 }, (_, i) =>
      guess(i % 2 ? second.url : baseUrl, `g${i}`),
    ),
  );
  const counts = {};
  for (const s of statuses) counts[s] = (counts[s] ?? 0) + 1;
  assert.deepEqual(counts, { 401: 5, 429: 15 }, JSON.stringify(counts));
});

test("a channel whose gateway restarts joins again; what changed meanwhile is not replayed", async () => {
  const { listener, events, joins } = listenOnSecond("twogw_restart");
  try {
    await until(() => joins.includes("SUBSCRIBED"), 10000, "the first join");
    await stopSecondGateway();
    const writer = clientOn(baseUrl, team.editor.session.access_token);
    const missedId = `twogw-missed-${runId}`;
    const made = await writer
      .from("tour_dates")
      .insert({ id: missedId, tour_id: tourId, date: "2027-05-02" });
    assert.equal(made.error, null);
    second = await startSecondGateway(new URL(second.url).port);
    await until(
      () => joins.filter((s) => s === "SUBSCRIBED").length >= 2,
      30000,
      "the channel to join again",
    );
    assert.ok(
      !events.some((e) => e.new?.id === missedId),
      "a change made while the channel was away arrives only by reading again",
    );
    // Joined again, it hears what happens from now on.
    const laterId = `twogw-later-${runId}`;
    const later = await writer
      .from("tour_dates")
      .insert({ id: laterId, tour_id: tourId, date: "2027-05-03" });
    assert.equal(later.error, null);
    await until(
      () => events.some((e) => e.new?.id === laterId),
      10000,
      "the later insert",
    );
  } finally {
    await listener.removeAllChannels();
  }
});
