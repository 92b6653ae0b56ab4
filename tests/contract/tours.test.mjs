// Artists and tours through the real client: rename_artist with every copy of the name, unique
// artist names, the calendar feed token and the routing-document reader.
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
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createClient } from "@supabase/supabase-js";
import {
  anonClient,
  anonKey,
  baseUrl,
  env,
  runId,
  serviceClient,
  signedInUser,
} from "./helpers.mjs";
import { dropTeam, makeTeam } from "./team_fixture.mjs";

const svc = serviceClient();
const OLD_STAMP = "2020-01-01T00:00:00.000Z";
let team; // owner, artist admin, editor and viewer of one artist
let other; // a second artist with its own owner
let stranger;
before(async () => {
  team = await makeTeam("tr", {
    admin: "admin",
    editor: "editor",
    viewer: "viewer",
  });
  other = await makeTeam("tro");
  stranger = await signedInUser("tr-stranger");
});
after(async () => {
  // Tours and crew name their artist without a foreign key: they go first.
  await svc.from("tours").delete().like("id", `tr-%-${runId}`);
  await svc.from("crew_members").delete().like("id", `tr%-crew-${runId}`);
  await dropTeam(team);
  await dropTeam(other);
});

// The status and body of a failed function call, as the client's wrappers read it.
async function failure(result) {
  assert.ok(result.error, "expected a failure");
  return {
    status: result.error.context?.status,
    body: await result.error.context?.json?.(),
  };
}

test("rename_artist by the owner renames the artist, its tours and crew and stamps them", async () => {
  const owner = team.owner.client;
  const tours = await owner.from("tours").insert([
    {
      id: `tr-tour1-${runId}`,
      name: "Spring",
      artist_id: team.artistId,
      artist_name: team.artistName,
      updated_at: OLD_STAMP,
    },
  ]);
  assert.equal(tours.error, null);
  // An older tour and crew member name the artist only by its name.
  const older = await svc.from("tours").insert({
    id: `tr-tour2-${runId}`,
    name: "Autumn",
    artist_name: team.artistName,
    updated_at: OLD_STAMP,
  });
  assert.equal(older.error, null);
  const crew = await owner.from("crew_members").insert({
    id: `tr-crew-${runId}`,
    artist_name: team.artistName,
    crew_name: "Sam",
    updated_at: OLD_STAMP,
  });
  assert.equal(crew.error, null);
  const foreign = await other.owner.client.from("crew_members").insert({
    id: `tro-crew-${runId}`,
    artist_name: other.artistName,
    crew_name: "Kim",
    updated_at: OLD_STAMP,
  });
  assert.equal(foreign.error, null);

  const newName = `Renamed ${runId}`;
  const { data, error } = await owner.rpc("rename_artist", {
    p_artist_id: team.artistId,
    p_new_name: `  ${newName} `,
  });
  assert.equal(error, null);
  assert.equal(data.id, team.artistId);
  assert.equal(
    data.name,
    newName,
    "the answer is the renamed row, name trimmed",
  );
  team.artistName = newName;

  const { data: rows } = await owner
    .from("tours")
    .select("id, artist_name, updated_at")
    .in("id", [`tr-tour1-${runId}`, `tr-tour2-${runId}`]);
  const { data: crewRows } = await owner
    .from("crew_members")
    .select("id, artist_name, updated_at")
    .eq("id", `tr-crew-${runId}`);
  for (const row of [...rows, ...crewRows]) {
    assert.equal(row.artist_name, newName, `${row.id} follows the artist`);
    assert.ok(row.updated_at > OLD_STAMP, `${row.id} gets a new updated_at`);
    assert.match(row.updated_at, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
  }
  assert.equal(rows.length, 2);
  // Members keep reaching crew named by the new name; another artist's crew is untouched.
  const { data: seen } = await team.viewer.client
    .from("crew_members")
    .select("id")
    .eq("artist_name", newName);
  assert.deepEqual(
    seen.map((r) => r.id),
    [`tr-crew-${runId}`],
  );
  const { data: theirs } = await svc
    .from("crew_members")
    .select("artist_name, updated_at")
    .eq("id", `tro-crew-${runId}`)
    .single();
  assert.deepEqual(theirs, {
    artist_name: other.artistName,
    updated_at: OLD_STAMP,
  });
});

test("rename_artist refusals carry the keyword the page reads", async () => {
  const cases = [
    [
      "editor",
      () => team.editor.client,
      team.artistId,
      "Editor name",
      "not_authorised",
    ],
    [
      "viewer",
      () => team.viewer.client,
      team.artistId,
      "Viewer name",
      "not_authorised",
    ],
    [
      "non-member",
      () => stranger.client,
      team.artistId,
      "Stranger name",
      "not_authorised",
    ],
    [
      "taken name",
      () => team.owner.client,
      team.artistId,
      () => other.artistName,
      "name_taken",
    ],
    [
      "taken name in other case",
      () => team.admin.client,
      team.artistId,
      () => ` ${other.artistName.toUpperCase()} `,
      "name_taken",
    ],
    [
      "blank name",
      () => team.owner.client,
      team.artistId,
      "   ",
      "name_required",
    ],
  ];
  for (const [what, client, id, name, keyword] of cases) {
    const p_new_name = typeof name === "function" ? name() : name;
    const { data, error } = await client().rpc("rename_artist", {
      p_artist_id: id,
      p_new_name,
    });
    assert.equal(data, null, what);
    assert.ok(error, `${what}: refused`);
    assert.ok(
      error.message.includes(keyword),
      `${what}: "${error.message}" names ${keyword}`,
    );
  }
  const { data: artist } = await svc
    .from("artists")
    .select("name")
    .eq("id", team.artistId)
    .single();
  assert.equal(
    artist.name,
    team.artistName,
    "no refused call changed the name",
  );
  // An artist admin may rename (and may change only the letter case of its own name).
  const { data, error } = await team.admin.client.rpc("rename_artist", {
    p_artist_id: team.artistId,
    p_new_name: team.artistName.toUpperCase(),
  });
  assert.equal(error, null);
  assert.equal(data.name, team.artistName.toUpperCase());
  team.artistName = data.name;
});

test("two owners cannot create artists of the same name", async () => {
  const name = `Unique ${runId}`;
  const first = await team.owner.client
    .from("artists")
    .insert({ name, owner_email: team.owner.email })
    .select("id")
    .single();
  assert.equal(first.error, null);
  const second = await stranger.client
    .from("artists")
    .insert({ name, owner_email: stranger.email });
  assert.equal(second.error?.code, "23505");
  assert.equal(second.status, 409);
  await svc.from("artists").delete().eq("id", first.data.id);
});

test("calendar-feed-token: stable per user, different per user, refused without a user", async () => {
  const tokens = [];
  for (const person of [team.owner, team.owner, team.viewer]) {
    const { data, error } = await person.client.functions.invoke(
      "calendar-feed-token",
      { body: {} },
    );
    assert.equal(error, null);
    assert.match(
      data.token,
      /^[A-Za-z0-9_-]{43}$/,
      "a 256-bit base64url capability",
    );
    tokens.push(data.token);
  }
  assert.equal(tokens[0], tokens[1], "the same user gets the same token");
  assert.notEqual(tokens[0], tokens[2], "another user gets another token");
  assert.ok(
    !tokens[0].includes(team.owner.user.id.slice(0, 8)),
    "the token does not show the user id",
  );
  const refused = await failure(
    await anonClient().functions.invoke("calendar-feed-token", { body: {} }),
  );
  assert.equal(refused.status, 401);
  assert.equal(typeof refused.body.error, "string");
});

// A routing document uploaded by the owner, as the create-tour dialog uploads it.
async function uploadRouting(client, text) {
  const path = `tour-routing/${Date.now()}-${runId}-routing.csv`;
  const up = await client.storage
    .from("uploads")
    .upload(path, Buffer.from(text), { contentType: "text/csv" });
  assert.equal(up.error, null);
  const signed = await client.storage
    .from("uploads")
    .createSignedUrl(path, 600);
  assert.equal(signed.error, null);
  return { path, url: signed.data.signedUrl };
}

test("analyze-tour-document reads only signed addresses of this backend that the caller may read", async () => {
  const doc = await uploadRouting(
    team.owner.client,
    "venue,city,date\nHall,Leeds,2031-03-01\n",
  );
  const signed = new URL(doc.url);
  const token = signed.searchParams.get("token");
  const other = await uploadRouting(team.owner.client, "nothing");
  const otherToken = new URL(other.url).searchParams.get("token");
  const ownPath = `${baseUrl}/storage/v1/object`;
  const cases = [
    ["no file_url", {}, 400],
    [
      "foreign host",
      {
        file_url: `https://files.example.com${signed.pathname}${signed.search}`,
      },
      400,
    ],
    [
      "user-info trick",
      {
        file_url: `http://127.0.0.1:${env.QUELVAR_GATEWAY_PORT}@files.example.com${signed.pathname}${signed.search}`,
      },
      400,
    ],
    ["file scheme", { file_url: `file:///etc/passwd` }, 400],
    [
      "unsigned object address",
      { file_url: `${ownPath}/authenticated/uploads/${doc.path}` },
      400,
    ],
    [
      "another path of this host",
      { file_url: `${baseUrl}/rest/v1/artists?token=${token}` },
      400,
    ],
    [
      "traversal out of the bucket",
      { file_url: `${ownPath}/sign/uploads/../../backend.env?token=${token}` },
      400,
    ],
    [
      "tampered token",
      {
        file_url: `${ownPath}/sign/uploads/${doc.path}?token=${token.slice(0, -2)}xx`,
      },
      403,
    ],
    [
      "token of another object",
      { file_url: `${ownPath}/sign/uploads/${doc.path}?token=${otherToken}` },
      403,
    ],
  ];
  for (const [what, body, status] of cases) {
    const res = await failure(
      await team.owner.client.functions.invoke("analyze-tour-document", {
        body,
      }),
    );
    assert.equal(res.status, status, what);
    assert.equal(typeof res.body.error, "string", what);
  }
  const anonymous = await failure(
    await anonClient().functions.invoke("analyze-tour-document", {
      body: { file_url: doc.url },
    }),
  );
  assert.equal(anonymous.status, 401);
  // A signed address someone passed on does not open the file to a caller outside the team.
  const outsider = await failure(
    await stranger.client.functions.invoke("analyze-tour-document", {
      body: { file_url: doc.url },
    }),
  );
  assert.equal(outsider.status, 404);
  if (!env.AI_BASE_URL) {
    const unconfigured = await failure(
      await team.owner.client.functions.invoke("analyze-tour-document", {
        body: { file_url: doc.url },
      }),
    );
    assert.deepEqual(unconfigured, {
      status: 503,
      body: { error: "AI service is not configured" },
    });
  }
});

// ─── A second gateway whose AI provider is a fake served by this test ──────────────────────────
const repo = new URL("../..", import.meta.url).pathname;
const gatewayBin =
  process.env.QUELVAR_GATEWAY_BIN ??
  join(repo, process.env.BUILD ?? "build", "backend/server/quelvar-gateway");

async function freePort() {
  const server = createServer();
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  const { port } = server.address();
  await new Promise((r) => server.close(r));
  return port;
}

// An OpenAI-style chat-completions fake that answers `content` and keeps the requests it got.
async function fakeModel(content) {
  const requests = [];
  const server = createServer((req, res) => {
    let body = "";
    req.on("data", (c) => {
      body += c;
    });
    req.on("end", () => {
      requests.push({ url: req.url, body: JSON.parse(body) });
      res.writeHead(200, { "content-type": "application/json" });
      res.end(
        JSON.stringify({
          choices: [
            {
              message: { role: "assistant", content: JSON.stringify(content) },
            },
          ],
        }),
      );
    });
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  return {
    server,
    requests,
    url: `http://127.0.0.1:${server.address().port}/v1`,
  };
}

async function startGateway(aiBaseUrl) {
  const dir = mkdtempSync(join(tmpdir(), "tr-gateway-"));
  const varDir = process.env.QUELVAR_VAR ?? join(repo, "var");
  const envFile = join(dir, "backend.env");
  writeFileSync(
    envFile,
    `${readFileSync(join(varDir, "backend.env"), "utf8")}\nAI_BASE_URL=${aiBaseUrl}\nAI_MODEL=fake-model\n`,
    { mode: 0o600 },
  );
  const port = await freePort();
  const child = spawn(gatewayBin, ["--env", envFile], {
    env: {
      ...process.env,
      QUELVAR_GATEWAY_PORT: String(port),
      QUELVAR_VAR: varDir,
    },
    stdio: "ignore",
  });
  const url = `http://127.0.0.1:${port}`;
  for (let i = 0; i < 100; i += 1) {
    try {
      if ((await fetch(`${url}/auth/v1/health`)).status < 500)
        return { child, url, dir };
    } catch {
      /* not up yet */
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  child.kill();
  rmSync(dir, { recursive: true, force: true });
  throw new Error("second gateway did not start");
}

test(
  "analyze-tour-document answers the model's venues cleaned to the dialog's fields",
  { skip: !existsSync(gatewayBin) && `no gateway binary at ${gatewayBin}` },
  async () => {
    const model = await fakeModel({
      venues: [
        {
          venue_name: " O2 Academy ",
          city: "Leeds",
          country: "gb",
          date: "2031-03-01",
          gross_fee: 1500,
          potential_walkout: "2,000",
          currency: "gbp",
          agent_commission_rate: 10,
          withholding_tax_rate: null,
          buyout_amount: 200,
          deal_notes: "80/20 after costs",
          extra: "dropped",
        },
        {
          venue_name: "Paradiso",
          city: "Amsterdam",
          country: "Netherlands",
          date: "1 March",
          gross_fee: -5,
          currency: "€",
          agent_commission_rate: 250,
          withholding_tax_rate: "15%",
        },
        { venue_name: "", city: "", date: null },
        "not a venue",
      ],
    });
    const gateway = await startGateway(model.url);
    try {
      // The owner's session on the second gateway; the signed address is that gateway's own.
      const client = createClient(gateway.url, anonKey, {
        auth: { persistSession: false, autoRefreshToken: false },
        global: {
          headers: {
            Authorization: `Bearer ${team.owner.session.access_token}`,
          },
        },
      });
      const csv = "venue,city,date,fee\nO2 Academy,Leeds,2031-03-01,1500\n";
      const doc = await uploadRouting(client, csv);
      const { data, error } = await client.functions.invoke(
        "analyze-tour-document",
        { body: { file_url: doc.url } },
      );
      assert.equal(error, null);
      assert.deepEqual(data, {
        venues: [
          {
            venue_name: "O2 Academy",
            city: "Leeds",
            country: "GB",
            date: "2031-03-01",
            gross_fee: 1500,
            potential_walkout: 2000,
            currency: "GBP",
            agent_commission_rate: 10,
            withholding_tax_rate: 0,
            buyout_amount: 200,
            deal_notes: "80/20 after costs",
          },
          {
            venue_name: "Paradiso",
            city: "Amsterdam",
            country: null,
            date: null,
            gross_fee: 0,
            potential_walkout: 0,
            currency: "EUR",
            agent_commission_rate: 100,
            withholding_tax_rate: 15,
            buyout_amount: 0,
            deal_notes: "",
          },
        ],
      });
      // The model got the document itself and was asked for the venue structure.
      assert.equal(model.requests.length, 1);
      const sent = model.requests[0].body;
      assert.equal(model.requests[0].url, "/v1/chat/completions");
      assert.equal(sent.model, "fake-model");
      assert.ok(
        sent.messages[0].content.some(
          (part) => part.type === "text" && part.text === csv,
        ),
      );
      assert.ok(sent.response_format.json_schema.schema.properties.venues);
    } finally {
      gateway.child.kill();
      model.server.close();
      rmSync(gateway.dir, { recursive: true, force: true });
    }
  },
);
