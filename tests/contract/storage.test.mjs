import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { anonClient, baseUrl, env, runId } from "./helpers.mjs";
import { dropTeam, makeTeam } from "./team_fixture.mjs";
import { within } from "../timeScale.mjs";

// Team "red": owner + an editor; team "blue": a stranger to red's files.
let red;
let blue;
before(async () => {
  red = await makeTeam("stred", { editor: "editor" });
  blue = await makeTeam("stblue");
});
after(async () => {
  await dropTeam(red);
  await dropTeam(blue);
});

const bytesOf = async (blob) => Buffer.from(await blob.arrayBuffer());
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// Downloads report a failed reply as the raw response (originalError); other calls as status.
const statusOf = (error) => error.status ?? error.originalError?.status;

test("private upload: raw and multipart bodies round-trip; the uploader and readers of the record the path names read, a stranger does not", async () => {
  const png = Buffer.from([
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0xff, 0x0d, 0x0a,
  ]);
  // [what, path, body, options, who reads besides the uploader]
  const cases = [
    [
      "raw body",
      `artists/${red.artistId}/${Date.now()}-raw ${runId}.png`,
      png,
      { contentType: "image/png" },
      "teammate",
    ],
    [
      "multipart blob",
      `artists/${red.artistId}/${Date.now()}-blob-${runId}.png`,
      new Blob([png], { type: "image/png" }),
      {},
      "teammate",
    ],
    [
      "unfiled receipt",
      `receipts/${Date.now()}-own-${runId}.png`,
      png,
      { contentType: "image/png" },
      null,
    ],
  ];
  for (const [what, path, body, options, reader] of cases) {
    const up = await red.owner.client.storage
      .from("uploads")
      .upload(path, body, options);
    assert.equal(up.error, null, what);
    assert.equal(up.data.path, path, what);
    assert.equal(up.data.fullPath, `uploads/${path}`, what);

    if (!reader) {
      const teammate = await red.editor.client.storage
        .from("uploads")
        .download(path);
      assert.equal(
        statusOf(teammate.error),
        404,
        `${what}: a teammate does not read the uploader's unfiled file`,
      );
    }
    for (const [who, client] of [
      ["owner", red.owner.client],
      ...(reader ? [["teammate", red.editor.client]] : []),
    ]) {
      const down = await client.storage.from("uploads").download(path);
      assert.equal(down.error, null, `${what}: ${who} downloads`);
      assert.deepEqual(
        await bytesOf(down.data),
        png,
        `${what}: ${who} gets the same bytes`,
      );
      assert.equal(down.data.type, "image/png", what);
    }
    const stranger = await blue.owner.client.storage
      .from("uploads")
      .download(path);
    assert.ok(stranger.error, `${what}: stranger refused`);
    assert.equal(statusOf(stranger.error), 404);
    const strangerSign = await blue.owner.client.storage
      .from("uploads")
      .createSignedUrl(path, 60);
    assert.ok(strangerSign.error, `${what}: stranger cannot sign`);
    const anonymous = await fetch(
      `${baseUrl}/storage/v1/object/authenticated/uploads/${encodeURI(path)}`,
    );
    assert.equal(anonymous.status, 404, `${what}: no token, no object`);
  }

  // Without x-upsert the same name is refused; with it the bytes are replaced.
  const [, path] = cases[0];
  const again = await red.owner.client.storage
    .from("uploads")
    .upload(path, Buffer.from("v2"), { contentType: "text/plain" });
  assert.equal(again.error?.statusCode, "409");
  const replaced = await red.owner.client.storage
    .from("uploads")
    .upload(path, Buffer.from("v2"), {
      contentType: "text/plain",
      upsert: true,
    });
  assert.equal(replaced.error, null);
  const down = await red.editor.client.storage.from("uploads").download(path);
  assert.equal(await down.data.text(), "v2");
  // A stranger cannot overwrite the team's object either.
  const hijack = await blue.owner.client.storage
    .from("uploads")
    .upload(path, Buffer.from("evil"), { upsert: true });
  assert.ok(hijack.error);
  assert.equal(
    await (
      await red.owner.client.storage.from("uploads").download(path)
    ).data.text(),
    "v2",
  );
});

test("signed URLs open the object until they expire; altered tokens are refused", async () => {
  const path = `receipts/${Date.now()}-signed-${runId}.txt`;
  assert.equal(
    (
      await red.owner.client.storage
        .from("uploads")
        .upload(path, Buffer.from("signed body"), { contentType: "text/plain" })
    ).error,
    null,
  );

  const long = await red.owner.client.storage
    .from("uploads")
    .createSignedUrl(path, 3600);
  assert.equal(long.error, null);
  const url = new URL(long.data.signedUrl);
  assert.equal(url.pathname, `/storage/v1/object/sign/uploads/${path}`);
  const ok = await fetch(url);
  assert.equal(ok.status, 200);
  assert.equal(await ok.text(), "signed body");

  const token = url.searchParams.get("token");
  const altered = [
    ["payload changed", token.replace(/^(.)/, (c) => (c === "e" ? "f" : "e"))],
    [
      "signature changed",
      token.slice(0, -2) + (token.endsWith("A") ? "BB" : "AA"),
    ],
    ["no token", ""],
  ];
  for (const [what, t] of altered) {
    const res = await fetch(
      `${baseUrl}/storage/v1/object/sign/uploads/${path}?token=${encodeURIComponent(t)}`,
    );
    assert.equal(res.status, 400, what);
    assert.ok((await res.json()).message, what);
  }
  // A token for one object does not open another.
  const other = await fetch(
    `${baseUrl}/storage/v1/object/sign/uploads/receipts/other.txt?token=${encodeURIComponent(token)}`,
  );
  assert.equal(other.status, 400);

  // The token counts whole seconds, so a URL of n seconds opens for between n - 1 and n; its
  // life follows the machine's speed, so the first fetch comes well inside it.
  const life = Math.ceil(within(2_000) / 1_000);
  const short = await red.owner.client.storage
    .from("uploads")
    .createSignedUrl(path, life);
  assert.equal((await fetch(short.data.signedUrl)).status, 200);
  // Then it expires: refused as expired once its life is over, and not before.
  const openedAt = Date.now();
  let expired;
  for (;;) {
    expired = await fetch(short.data.signedUrl);
    if (expired.status !== 200) break;
    assert.ok(Date.now() - openedAt < (life + 1) * 1_000, "still opens");
    await sleep(100);
  }
  assert.equal(expired.status, 400);
  assert.match((await expired.json()).message, /expired/);

  const many = await red.owner.client.storage
    .from("uploads")
    .createSignedUrls([path, "receipts/missing.txt"], 60);
  assert.equal(many.error, null);
  assert.equal(many.data.length, 2);
  assert.equal(many.data[0].error, null);
  assert.equal(
    await (await fetch(many.data[0].signedUrl)).text(),
    "signed body",
  );
  assert.ok(many.data[1].error);
  assert.equal(many.data[1].signedUrl, null);
});

test("public buckets serve without a token; private ones never do", async () => {
  const path = `venue/${runId}/spec.txt`;
  const up = await red.owner.client.storage
    .from("attachments")
    .upload(path, Buffer.from("public spec"), { contentType: "text/plain" });
  assert.equal(up.error, null);
  // Venue spec files are written only by those who may attach documents to that venue.
  const spec = await red.owner.client.storage
    .from("venue-specs")
    .upload(path, Buffer.from("public spec"), { contentType: "text/plain" });
  assert.ok(spec.error, "an ordinary user cannot store venue spec files");
  const { data } = anonClient().storage.from("attachments").getPublicUrl(path);
  const res = await fetch(data.publicUrl);
  assert.equal(res.status, 200);
  assert.equal(await res.text(), "public spec");
  assert.equal(res.headers.get("x-content-type-options"), "nosniff");

  const privatePath = `receipts/${Date.now()}-nopublic-${runId}.txt`;
  await red.owner.client.storage
    .from("uploads")
    .upload(privatePath, Buffer.from("secret"));
  const viaPublic = await fetch(
    `${baseUrl}/storage/v1/object/public/uploads/${privatePath}`,
  );
  assert.equal(viaPublic.status, 400);
  // The anonymous key alone cannot upload.
  const anonUp = await anonClient()
    .storage.from("attachments")
    .upload(`${runId}/anon.txt`, Buffer.from("x"));
  assert.ok(anonUp.error);
});

test("list shows folders and files under a prefix, with paging and search", async () => {
  const base = `list-${runId}`;
  for (const name of [
    "b.txt",
    "a.txt",
    "C.txt",
    "sub/x.txt",
    "sub/deeper/y.txt",
  ]) {
    const up = await red.owner.client.storage
      .from("attachments")
      .upload(`${base}/${name}`, Buffer.from(name));
    assert.equal(up.error, null, name);
  }
  const names = async (options, prefix = base) => {
    const { data, error } = await red.owner.client.storage
      .from("attachments")
      .list(prefix, options);
    assert.equal(error, null);
    return data.map((e) => `${e.name}${e.id === null ? "/" : ""}`).join(",");
  };
  assert.equal(await names({}), "sub/,C.txt,a.txt,b.txt");
  assert.equal(
    await names({ sortBy: { column: "name", order: "desc" } }),
    "sub/,b.txt,a.txt,C.txt",
  );
  assert.equal(await names({ limit: 2, offset: 1 }), "C.txt,a.txt");
  assert.equal(await names({ search: "c" }), "C.txt");
  assert.equal(await names({}, `${base}/sub`), "deeper/,x.txt");
  const { data } = await red.owner.client.storage
    .from("attachments")
    .list(base, { search: "a" });
  assert.equal(data[0].metadata.size, 5);
});

test("remove deletes only what the caller may remove", async () => {
  const path = `receipts/${Date.now()}-rm-${runId}.txt`;
  await red.owner.client.storage
    .from("uploads")
    .upload(path, Buffer.from("to remove"));
  const byStranger = await blue.owner.client.storage
    .from("uploads")
    .remove([path]);
  assert.equal(byStranger.error, null);
  assert.deepEqual(byStranger.data, []);
  assert.equal(
    (await red.owner.client.storage.from("uploads").download(path)).error,
    null,
  );
  // The anonymous key alone is refused as unauthenticated, on a bucket and on one object.
  for (const target of ["uploads", `uploads/${path}`]) {
    const anonymous = await fetch(`${baseUrl}/storage/v1/object/${target}`, {
      method: "DELETE",
      headers: {
        apikey: env.ANON_KEY,
        authorization: `Bearer ${env.ANON_KEY}`,
        "content-type": "application/json",
      },
      body: JSON.stringify({ prefixes: [path] }),
    });
    assert.equal(anonymous.status, 401, `anonymous DELETE ${target}`);
  }
  assert.equal(
    (await red.owner.client.storage.from("uploads").download(path)).error,
    null,
  );

  const byOwner = await red.owner.client.storage.from("uploads").remove([path]);
  assert.equal(byOwner.error, null);
  assert.deepEqual(
    byOwner.data.map((o) => o.name),
    [path],
  );
  const gone = await red.owner.client.storage.from("uploads").download(path);
  assert.equal(statusOf(gone.error), 404);
  assert.equal(
    existsSync(`${process.env.QUELVAR_VAR ?? ""}/storage/uploads/${path}`),
    false,
  );
});

test("names that would leave the bucket are refused", async () => {
  const cases = [
    ["encoded dot-dot", "a%2F..%2F..%2Fescape.txt"],
    ["encoded leading slash", "%2Fetc%2Fpasswd"],
    ["NUL", "a%00b.txt"],
    ["backslash", "..%5Cescape.txt"],
  ];
  for (const [what, encoded] of cases) {
    const res = await fetch(`${baseUrl}/storage/v1/object/uploads/${encoded}`, {
      method: "POST",
      headers: {
        Authorization: `Bearer ${red.owner.session.access_token}`,
        apikey: env.ANON_KEY,
        "content-type": "text/plain",
      },
      body: "escape",
    });
    assert.equal(res.status, 400, what);
    const body = await res.json();
    assert.equal(body.statusCode, "400", what);
    assert.equal(body.error, "InvalidKey", what);
  }
  const viaClient = await red.owner.client.storage
    .from("uploads")
    .upload("a%2F..%2Fb.txt", Buffer.from("x"));
  assert.ok(viaClient.error);
  assert.equal(
    existsSync(`${process.env.QUELVAR_VAR ?? ""}/storage/escape.txt`),
    false,
  );
  const unknownBucket = await red.owner.client.storage
    .from("secrets")
    .upload("a.txt", Buffer.from("x"));
  assert.equal(unknownBucket.error.statusCode, "404");
});
