import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import WebSocket from "ws";
import { createClient } from "@supabase/supabase-js";
import { anonKey, baseUrl, runId, serviceClient, signJwt } from "./helpers.mjs";
import { dropTeam, makeTeam } from "./team_fixture.mjs";

const svc = serviceClient();
let mine;
let theirs;
before(async () => {
  mine = await makeTeam("rtm", { crew: "viewer" });
  theirs = await makeTeam("rtt");
});
after(async () => {
  await dropTeam(mine);
  await dropTeam(theirs);
});

function realtimeClient(token) {
  const client = createClient(baseUrl, anonKey, {
    auth: { persistSession: false, autoRefreshToken: false },
    realtime: { transport: WebSocket, params: { log_level: "error" } },
  });
  client.realtime.setAuth(token);
  return client;
}

// Subscribes like the entity repositories do: every change of one table of schema public.
async function subscribe(client, table, filter) {
  const events = [];
  const binding = {
    event: "*",
    schema: "public",
    table,
    ...(filter ? { filter } : {}),
  };
  const channel = client
    .channel(`${table}_changes_${Math.random().toString(36).slice(2)}`)
    .on("postgres_changes", binding, (change) => events.push(change));
  const status = await new Promise((resolve) =>
    channel.subscribe((s, err) => {
      if (s !== "SUBSCRIBED" || !err) resolve(err ? `${s}: ${err.message}` : s);
    }),
  );
  return { channel, events, status };
}

const waitFor = async (predicate, ms = 5000) => {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (predicate()) return true;
    await new Promise((r) => setTimeout(r, 50));
  }
  return predicate();
};

test("a subscriber receives its own team's inserts, updates and deletes, never another team's", async () => {
  const client = realtimeClient(mine.crew.session.access_token);
  const all = await subscribe(client, "tours");
  const filtered = await subscribe(
    client,
    "tours",
    `artist_id=eq.${mine.artistId}`,
  );
  assert.equal(all.status, "SUBSCRIBED");
  assert.equal(filtered.status, "SUBSCRIBED");

  const ours = {
    id: `rt-ours-${runId}`,
    name: "Our tour",
    artist_id: mine.artistId,
    status: "planning",
    created_at: "2026-05-01T00:00:00.000Z",
    updated_at: "2026-05-01T00:00:00.000Z",
  };
  const other = {
    ...ours,
    id: `rt-other-${runId}`,
    name: "Their tour",
    artist_id: theirs.artistId,
  };
  const summary = (events) =>
    events.map((e) => `${e.eventType}:${e.new?.id ?? e.old?.id}`);
  // Each step waits for its event: a change is delivered as the row reads when it is sent.
  const steps = [
    ["INSERT", () => svc.from("tours").insert([other, ours])],
    [
      "UPDATE",
      async () => {
        await svc
          .from("tours")
          .update({ name: "Theirs, renamed" })
          .eq("id", other.id);
        return svc
          .from("tours")
          .update({
            name: "Our tour, renamed",
            updated_at: "2026-05-02T00:00:00.000Z",
          })
          .eq("id", ours.id);
      },
    ],
    [
      "DELETE",
      async () => {
        await svc.from("tours").delete().eq("id", other.id);
        return svc.from("tours").delete().eq("id", ours.id);
      },
    ],
  ];
  for (const [type, step] of steps) {
    assert.equal((await step()).error, null, type);
    assert.ok(
      await waitFor(() =>
        [all, filtered].every((s) =>
          s.events.some((e) => e.eventType === type),
        ),
      ),
      `${type}: got ${summary(all.events)}`,
    );
  }
  await new Promise((r) => setTimeout(r, 500)); // room for anything that should not arrive
  const want = [`INSERT:${ours.id}`, `UPDATE:${ours.id}`, `DELETE:${ours.id}`];
  assert.deepEqual(summary(all.events), want);
  assert.deepEqual(summary(filtered.events), want);

  const [insert, update, del] = all.events;
  assert.equal(insert.schema, "public");
  assert.equal(insert.table, "tours");
  assert.equal(insert.new.name, "Our tour");
  assert.equal(insert.new.created_at, "2026-05-01T00:00:00.000Z");
  assert.equal(update.new.name, "Our tour, renamed");
  assert.equal(update.old.id, ours.id);
  assert.deepEqual(del.old, { id: ours.id });
  assert.ok(insert.commit_timestamp);
  await client.removeAllChannels();
});

test("a forged or expired token cannot join", async () => {
  const now = Math.floor(Date.now() / 1000);
  const cases = [
    [
      "forged",
      signJwt(
        { sub: mine.owner.user.id, role: "authenticated", exp: now + 600 },
        "wrong-secret",
      ),
    ],
    [
      "expired",
      signJwt({
        sub: mine.owner.user.id,
        role: "authenticated",
        exp: now - 60,
      }),
    ],
  ];
  for (const [what, token] of cases) {
    const client = realtimeClient(token);
    const { status } = await subscribe(client, "tours");
    assert.match(status, /^CHANNEL_ERROR: .*Invalid token/, what);
    await client.removeAllChannels();
  }
});
