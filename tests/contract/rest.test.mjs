import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import {
  adminSql,
  anonClient as anonClientFor,
  anonKey,
  baseUrl,
  recordingClient,
  runId,
  serviceClient,
  signedInUser,
  signJwt,
} from "./helpers.mjs";

// Rows of this run only: every tour carries artist_id = the run's artist.
const svc = serviceClient();
const artistId = `contract-artist-${runId}`;
const tours = [
  {
    id: `t1-${runId}`,
    name: "Alpha Tour",
    status: "planning",
    expected_income_gbp: 100,
    notes: null,
    start_date: "2026-01-10",
  },
  {
    id: `t2-${runId}`,
    name: "beta tour",
    status: "confirmed",
    expected_income_gbp: 250.5,
    notes: "x",
    start_date: "2026-02-10",
  },
  {
    id: `t3-${runId}`,
    name: "Gamma",
    status: "confirmed",
    expected_income_gbp: 400,
    notes: "y",
    start_date: "2026-03-10",
  },
  {
    id: `t4-${runId}`,
    name: "O'Brien; drop table tours;--",
    status: "cancelled",
    expected_income_gbp: null,
    notes: "z",
    start_date: "2026-04-10",
  },
].map((t) => ({
  ...t,
  artist_id: artistId,
  created_at: "2026-01-01T00:00:00.000Z",
  updated_at: `2026-01-0${t.id[1]}T10:00:00.123Z`,
}));

before(async () => {
  const { error } = await svc
    .from("artists")
    .insert({ id: artistId, name: `Contract Artist ${runId}` });
  assert.equal(error, null);
  const ins = await svc.from("tours").insert(tours);
  assert.equal(ins.error, null);
});

after(async () => {
  await svc.from("tours").delete().eq("artist_id", artistId);
  await svc.from("artists").delete().eq("id", artistId);
});

const ids = (rows) =>
  rows
    .map((r) => r.id.slice(0, 2))
    .sort()
    .join(",");

test("every filter form selects the right rows", async () => {
  const q = () => svc.from("tours").select("id").eq("artist_id", artistId);
  const cases = [
    ["eq", q().eq("status", "confirmed"), "t2,t3"],
    ["neq", q().neq("status", "confirmed"), "t1,t4"],
    ["gt", q().gt("expected_income_gbp", 100), "t2,t3"],
    ["gte", q().gte("expected_income_gbp", 100), "t1,t2,t3"],
    ["lt", q().lt("expected_income_gbp", 250.5), "t1"],
    ["lte", q().lte("expected_income_gbp", 250.5), "t1,t2"],
    ["like", q().like("name", "%Tour"), "t1"],
    ["ilike", q().ilike("name", "%TOUR%"), "t1,t2,t4"],
    ["is null", q().is("notes", null), "t1"],
    ["in", q().in("status", ["planning", "cancelled"]), "t1,t4"],
    [
      "in with comma and quote",
      q().in("name", ["O'Brien; drop table tours;--", "a,b"]),
      "t4",
    ],
    ["not is null", q().not("notes", "is", null), "t2,t3,t4"],
    ["not in", q().not("status", "in", "(confirmed)"), "t1,t4"],
    ["or", q().or("status.eq.planning,expected_income_gbp.gte.400"), "t1,t3"],
    [
      "or with and",
      q().or("and(status.eq.confirmed,notes.eq.x),name.eq.Gamma"),
      "t2,t3",
    ],
    [
      "text timestamps compare as text",
      q().gt("updated_at", "2026-01-02T10:00:00.123Z"),
      "t3,t4",
    ],
    [
      "metacharacters are values",
      q().eq("name", "O'Brien; drop table tours;--"),
      "t4",
    ],
  ];
  for (const [name, query, want] of cases) {
    const { data, error } = await query;
    assert.equal(error, null, name);
    assert.equal(ids(data), want, name);
  }
});

test("order, limit, range and exact count", async () => {
  const { data, error, count } = await svc
    .from("tours")
    .select("id, name, expected_income_gbp", { count: "exact" })
    .eq("artist_id", artistId)
    .order("expected_income_gbp", { ascending: false, nullsFirst: false })
    .range(1, 2);
  assert.equal(error, null);
  assert.equal(count, 4);
  assert.deepEqual(
    data.map((r) => r.id.slice(0, 2)),
    ["t2", "t1"],
  );
  assert.equal(
    typeof data[0].expected_income_gbp,
    "number",
    "numeric renders as a JSON number",
  );

  const nullsFirst = await svc
    .from("tours")
    .select("id")
    .eq("artist_id", artistId)
    .order("expected_income_gbp", { ascending: true, nullsFirst: true })
    .limit(1);
  assert.equal(nullsFirst.data[0].id.slice(0, 2), "t4");

  const head = await svc
    .from("tours")
    .select("*", { count: "exact", head: true })
    .eq("artist_id", artistId);
  assert.equal(head.error, null);
  assert.equal(head.count, 4);
  assert.equal(head.data, null);
});

test("Range header and Content-Range as PostgREST writes them", async () => {
  const { env } = await import("./helpers.mjs");
  const res = await fetch(
    `${baseUrl}/rest/v1/tours?artist_id=eq.${artistId}&select=id&order=id`,
    {
      headers: {
        apikey: env.SERVICE_ROLE_KEY,
        Authorization: `Bearer ${env.SERVICE_ROLE_KEY}`,
        Range: "0-1",
        "Range-Unit": "items",
        Prefer: "count=exact",
      },
    },
  );
  assert.equal(res.status, 206);
  assert.equal(res.headers.get("content-range"), "0-1/4");
  assert.equal((await res.json()).length, 2);
  const none = await fetch(
    `${baseUrl}/rest/v1/tours?artist_id=eq.nobody&select=id`,
    {
      headers: { apikey: env.SERVICE_ROLE_KEY, Prefer: "count=exact" },
    },
  );
  assert.equal(none.headers.get("content-range"), "*/0");
});

test("insert, upsert (merge and ignore), update, delete and single-object reads", async () => {
  const { client, requests } = recordingClient(svc.supabaseKey);
  const id = `t9-${runId}`;
  const row = {
    id,
    name: "Upserted",
    artist_id: artistId,
    updated_at: "2026-05-05T05:05:05.555Z",
  };
  const ins = await client.from("tours").insert(row).select().single();
  assert.equal(ins.error, null);
  assert.equal(ins.status, 201);
  assert.equal(
    ins.data.updated_at,
    "2026-05-05T05:05:05.555Z",
    "timestamps stored exactly as sent",
  );
  assert.equal(
    ins.data.status,
    "planning",
    "column default applies when not sent",
  );

  const dup = await client.from("tours").insert(row);
  assert.equal(dup.error?.code, "23505");
  assert.equal(dup.status, 409);

  const merged = await client
    .from("tours")
    .upsert({ ...row, name: "Merged" })
    .select();
  assert.equal(merged.error, null);
  assert.equal(merged.data[0].name, "Merged");
  const upsertCall = requests.at(-1);
  assert.match(upsertCall.headers.prefer, /resolution=merge-duplicates/);

  const ignored = await client
    .from("tours")
    .upsert([{ ...row, name: "Ignored" }], {
      onConflict: "id",
      ignoreDuplicates: true,
    })
    .select();
  assert.equal(ignored.error, null);
  assert.deepEqual(ignored.data, []);
  assert.equal(requests.at(-1).url.searchParams.get("on_conflict"), "id");

  const bulk = await client
    .from("tours")
    .upsert([
      { ...row, name: "Bulk" },
      { id: `t8-${runId}`, artist_id: artistId, name: "New" },
    ])
    .select("id,name");
  assert.equal(bulk.error, null);
  assert.equal(bulk.data.length, 2);
  assert.match(requests.at(-1).url.searchParams.get("columns"), /"id"/);

  const upd = await client
    .from("tours")
    .update({ notes: "updated", expected_income_gbp: "12.50" })
    .eq("id", id)
    .select("id, notes, expected_income_gbp");
  assert.equal(upd.error, null);
  assert.deepEqual(upd.data, [
    { id, notes: "updated", expected_income_gbp: 12.5 },
  ]);

  const minimal = await client
    .from("tours")
    .update({ notes: "quiet" })
    .eq("id", id);
  assert.equal(minimal.error, null);
  assert.equal(minimal.status, 204);

  const one = await client.from("tours").select("id").eq("id", id).single();
  assert.equal(one.data.id, id);
  const none = await client
    .from("tours")
    .select("id")
    .eq("id", "missing")
    .single();
  assert.equal(none.error?.code, "PGRST116");
  assert.equal(none.status, 406);
  const maybe = await client
    .from("tours")
    .select("id")
    .eq("id", "missing")
    .maybeSingle();
  assert.equal(maybe.error, null);
  assert.equal(maybe.data, null);
  const many = await client
    .from("tours")
    .select("id")
    .eq("artist_id", artistId)
    .single();
  assert.equal(many.error?.code, "PGRST116");

  const del = await client
    .from("tours")
    .delete()
    .in("id", [id, `t8-${runId}`])
    .select("id");
  assert.equal(del.error, null);
  assert.equal(del.data.length, 2);
  assert.equal(
    (await client.from("tours").select("id").eq("id", id)).data.length,
    0,
  );
});

test("embedded resources through foreign keys", async () => {
  const member = {
    id: `m-${runId}`,
    artist_id: artistId,
    user_id: null,
    invited_email: "x@contract.test",
    role: "viewer",
  };
  assert.equal((await svc.from("artist_members").insert(member)).error, null);
  const { data, error } = await svc
    .from("artist_members")
    .select("id, role, artists(name)")
    .eq("id", member.id);
  assert.equal(error, null);
  assert.deepEqual(data, [
    {
      id: member.id,
      role: "viewer",
      artists: { name: `Contract Artist ${runId}` },
    },
  ]);
  const reverse = await svc
    .from("artists")
    .select("id, artist_members(id, role)")
    .eq("id", artistId);
  assert.equal(reverse.error, null);
  assert.deepEqual(reverse.data[0].artist_members, [
    { id: member.id, role: "viewer" },
  ]);
  const aliased = await svc
    .from("artist_members")
    .select("id, band:artists!inner(name)")
    .eq("id", member.id);
  assert.equal(aliased.data[0].band.name, `Contract Artist ${runId}`);
  await svc.from("artist_members").delete().eq("id", member.id);
});

test("rpc with named arguments, by POST and by GET", async () => {
  const owner = await signedInUser("rpc");
  const own = {
    id: `rpc-${runId}`,
    name: `Rpc Artist ${runId}`,
    owner_email: owner.email,
  };
  assert.equal((await owner.client.from("artists").insert(own)).error, null);
  for (const options of [{}, { get: true }]) {
    const { data, error } = await owner.client.rpc(
      "get_artist_member_profiles",
      { p_artist_id: own.id },
      options,
    );
    assert.equal(error, null, JSON.stringify(options));
    assert.ok(Array.isArray(data));
  }
  // A function's own refusal (raise) reaches the caller as a 4xx with its message.
  const refused = await anonClientFor().rpc("get_artist_member_profiles", {
    p_artist_id: own.id,
  });
  assert.ok(
    refused.error && refused.status >= 400 && refused.status < 500,
    JSON.stringify(refused.error),
  );
  const missing = await svc.rpc("no_such_function", { a: 1 });
  assert.equal(missing.error?.code, "PGRST202");
  assert.equal(missing.status, 404);
  await svc.from("artists").delete().eq("id", own.id);
});

test("an rpc returning one JSON value returns it whole, arrays included", async () => {
  const fn = `contract_json_value_${runId.replace(/-/g, "_")}`;
  adminSql(
    `create function public.${fn}(p_value jsonb) returns jsonb language sql as 'select p_value';
     grant execute on function public.${fn}(jsonb) to authenticated, service_role;
     notify pgrst, 'reload schema';`,
  );
  try {
    // The schema cache reloads on the notification; wait until the function is known.
    for (let i = 0; i < 50; i++) {
      const probe = await svc.rpc(fn, { p_value: 1 });
      if (!probe.error) break;
      await new Promise((r) => setTimeout(r, 100));
    }
    const cases = [[], [1], [{ a: 1 }, { b: 2 }], { a: [1, 2] }, 3, true];
    for (const value of cases) {
      const { data, error } = await svc.rpc(fn, { p_value: value });
      assert.equal(error, null, JSON.stringify(value));
      assert.deepEqual(data, value);
    }
  } finally {
    adminSql(
      `drop function public.${fn}(jsonb); notify pgrst, 'reload schema';`,
    );
  }
});

test("errors carry the codes and shapes callers test for", async () => {
  const cases = [
    [
      "unknown table",
      () => svc.from("no_such_table").select("*"),
      404,
      "PGRST205",
      /no_such_table/,
    ],
    [
      "unknown column in select",
      () => svc.from("tours").select("nope"),
      400,
      "42703",
      /column.*does not exist/,
    ],
    [
      "unknown column in filter",
      () => svc.from("tours").select("id").eq("nope", 1),
      400,
      "42703",
      /column.*does not exist/,
    ],
    [
      "unknown column on write",
      () => svc.from("tours").insert({ id: `e-${runId}`, nope: 1 }),
      400,
      "PGRST204",
      /Could not find the 'nope' column/,
    ],
    [
      "foreign key",
      () =>
        svc
          .from("artist_members")
          .insert({ id: `fk-${runId}`, artist_id: "no-such-artist" }),
      409,
      "23503",
      /foreign key/,
    ],
    [
      "not null",
      () => svc.from("artists").insert({ id: `nn-${runId}`, name: null }),
      400,
      "23502",
      /null value/,
    ],
    [
      "malformed filter",
      () => svc.from("tours").select("id").filter("status", "bogus", "x"),
      400,
      "PGRST100",
      /failed to parse/,
    ],
    [
      "malformed select",
      () => svc.from("tours").select("id,(("),
      400,
      "PGRST100",
      /failed to parse/,
    ],
    [
      "unknown embed",
      () => svc.from("tours").select("id, profiles(id)"),
      400,
      "PGRST200",
      /relationship/,
    ],
  ];
  for (const [name, call, status, code, message] of cases) {
    const { error, status: got } = await call();
    assert.ok(error, name);
    assert.equal(got, status, name);
    assert.equal(error.code, code, name);
    assert.match(error.message, message, name);
    assert.ok(
      "details" in error && "hint" in error,
      `${name}: {code, message, details, hint}`,
    );
  }
});

test("bad input: bad JSON, oversized body, forged and expired tokens", async () => {
  const { env } = await import("./helpers.mjs");
  const now = Math.floor(Date.now() / 1000);
  const tokenCases = [
    [
      "forged",
      signJwt({ role: "service_role", exp: now + 60 }, "x".repeat(64)),
      401,
      "PGRST301",
    ],
    [
      "expired",
      signJwt({
        role: "authenticated",
        sub: "00000000-0000-0000-0000-000000000000",
        exp: now - 10,
      }),
      401,
      "PGRST303",
    ],
    ["garbage", "abc.def", 401, "PGRST301"],
    [
      "unknown role",
      signJwt({ role: "postgres", exp: now + 60 }),
      401,
      "PGRST301",
    ],
  ];
  for (const [name, token, status, code] of tokenCases) {
    const res = await fetch(`${baseUrl}/rest/v1/tours?select=id`, {
      headers: { apikey: anonKey, Authorization: `Bearer ${token}` },
    });
    assert.equal(res.status, status, name);
    assert.equal((await res.json()).code, code, name);
  }
  const headers = {
    apikey: env.SERVICE_ROLE_KEY,
    Authorization: `Bearer ${env.SERVICE_ROLE_KEY}`,
    "Content-Type": "application/json",
  };
  const badJson = await fetch(`${baseUrl}/rest/v1/tours`, {
    method: "POST",
    headers,
    body: '{"id": ',
  });
  assert.equal(badJson.status, 400);
  assert.equal((await badJson.json()).code, "PGRST102");
  const big = "x".repeat(Number(env.MAX_BODY_BYTES ?? 8388608) + 10);
  const tooBig = await fetch(`${baseUrl}/rest/v1/tours`, {
    method: "POST",
    headers,
    body: JSON.stringify({ id: "big", notes: big }),
  }).catch((e) => e);
  if (!(tooBig instanceof Error)) assert.equal(tooBig.status, 413);
  // The gateway is still up after all of it.
  assert.equal((await fetch(`${baseUrl}/auth/v1/health`)).status, 200);
});

test("CORS preflight and exposed headers", async () => {
  const res = await fetch(`${baseUrl}/rest/v1/tours`, {
    method: "OPTIONS",
    headers: {
      Origin: "http://localhost:5173",
      "Access-Control-Request-Method": "POST",
      "Access-Control-Request-Headers":
        "apikey, authorization, content-type, x-client-info, prefer",
    },
  });
  assert.ok(res.status < 300);
  assert.equal(
    res.headers.get("access-control-allow-origin"),
    "http://localhost:5173",
  );
  for (const h of [
    "apikey",
    "authorization",
    "prefer",
    "range",
    "x-supabase-api-version",
  ])
    assert.match(
      res.headers.get("access-control-allow-headers"),
      new RegExp(h),
    );
  const get = await fetch(`${baseUrl}/rest/v1/tours?select=id&limit=1`, {
    headers: { apikey: anonKey, Origin: "http://localhost:5173" },
  });
  assert.match(
    get.headers.get("access-control-expose-headers"),
    /content-range/,
  );
});
