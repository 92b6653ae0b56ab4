// Requests an attacker sends to take the shared gateway down. Each must be refused with a
// client error while the gateway keeps serving everyone else.
import { test, before } from "node:test";
import assert from "node:assert/strict";
import net from "node:net";
import WebSocket from "ws";
import { anonKey, baseUrl, env, signedInUser } from "./helpers.mjs";

const deep = (levels) => "[".repeat(levels) + "]".repeat(levels);
const deepObject = (levels) =>
  '{"a":'.repeat(levels) + "1" + "}".repeat(levels);
const hostile = deepObject(100_000);

let user;
before(async () => {
  user = await signedInUser("hostile");
});

async function alive() {
  const res = await fetch(`${baseUrl}/auth/v1/settings`, {
    headers: { apikey: anonKey },
  });
  assert.equal(res.status, 200, "the gateway still answers");
}

test("JSON nested beyond the bound is refused with 400 on every route that parses a body", async () => {
  const bearer = `Bearer ${user.session.access_token}`;
  const cases = [
    ["auth sign-up", "POST", "/auth/v1/signup", anonKey],
    ["auth token", "POST", "/auth/v1/token?grant_type=password", anonKey],
    ["auth user update", "PUT", "/auth/v1/user", bearer],
    ["rest insert", "POST", "/rest/v1/artists", bearer],
    ["rest update", "PATCH", "/rest/v1/artists?id=eq.none", bearer],
    ["rest rpc", "POST", "/rest/v1/rpc/get_artist_member_profiles", bearer],
    ["function", "POST", "/functions/v1/send-email", bearer],
    ["storage sign", "POST", "/storage/v1/object/sign/uploads/a.txt", bearer],
  ];
  for (const [label, method, path, auth] of cases) {
    for (const body of [hostile, deep(100_000), deepObject(65)]) {
      const headers = { apikey: anonKey, "content-type": "application/json" };
      headers.authorization = auth.startsWith("Bearer")
        ? auth
        : `Bearer ${auth}`;
      const res = await fetch(`${baseUrl}${path}`, { method, headers, body });
      assert.equal(
        res.status,
        400,
        `${label} (${body.length} bytes) answers 400`,
      );
    }
    await alive();
  }
  // Within the bound a nested value is still an ordinary body (here: wrong fields, not 400).
  const fine = await fetch(`${baseUrl}/functions/v1/send-email`, {
    method: "POST",
    headers: {
      apikey: anonKey,
      authorization: bearer,
      "content-type": "application/json",
    },
    body: JSON.stringify({
      to: "x@example.test",
      subject: "s",
      body: "b",
      meta: JSON.parse(deepObject(60)),
    }),
  });
  assert.notEqual(fine.status, 500);
});

test("a deeply nested token or realtime message is refused and the gateway keeps running", async () => {
  const b64 = (s) => Buffer.from(s).toString("base64url");
  // As deep as fits in the 16 KiB header limit.
  const token = `${b64('{"alg":"HS256"}')}.${b64(deepObject(1_500))}.${b64("sig")}`;
  const res = await fetch(`${baseUrl}/rest/v1/artists?select=id`, {
    headers: { apikey: anonKey, authorization: `Bearer ${token}` },
  });
  assert.equal(res.status, 401);
  await alive();

  const url = `${baseUrl.replace("http", "ws")}/realtime/v1/websocket?apikey=${anonKey}&vsn=1.0.0`;
  const ws = new WebSocket(url);
  await new Promise((resolve, reject) => {
    ws.once("open", resolve);
    ws.once("error", reject);
  });
  ws.send(deep(30_000));
  ws.send(
    JSON.stringify({
      topic: "phoenix",
      event: "heartbeat",
      payload: {},
      ref: "hb",
    }),
  );
  const reply = await new Promise((resolve, reject) => {
    ws.on("message", (m) => {
      const msg = JSON.parse(String(m));
      if (msg.ref === "hb") resolve(msg);
    });
    ws.once("close", () =>
      reject(new Error("closed without answering the heartbeat")),
    );
  });
  assert.equal(reply.payload.status, "ok");
  ws.close();
  await alive();
});

// Raw socket helpers: what a client that is not a browser can send.
function rawRequest(text, { timeoutMs = 10_000 } = {}) {
  return new Promise((resolve) => {
    const socket = net.connect(Number(env.QUELVAR_GATEWAY_PORT), "127.0.0.1");
    let answer = "";
    socket.setTimeout(timeoutMs, () => socket.destroy());
    socket.on("data", (d) => {
      answer += d;
    });
    socket.on("error", () => {});
    socket.on("close", () => resolve(answer));
    socket.write(text, () => {});
  });
}

test("an 8 MB header, an oversized body and 2,000 idle connections do no harm", async () => {
  const header = `GET /auth/v1/settings HTTP/1.1\r\nHost: x\r\nX-Big: ${"a".repeat(8 * 1024 * 1024)}\r\n\r\n`;
  const headerAnswer = await rawRequest(header);
  assert.ok(
    headerAnswer === "" || /^HTTP\/1\.1 4\d\d/.test(headerAnswer),
    "refused or closed",
  );
  await alive();

  const big = await fetch(`${baseUrl}/auth/v1/signup`, {
    method: "POST",
    headers: { apikey: anonKey, "content-type": "application/json" },
    body: `{"email":"${"a".repeat(9 * 1024 * 1024)}"}`,
  }).catch(() => null);
  assert.ok(
    big === null || big.status === 413 || big.status === 400,
    "oversized body refused",
  );
  await alive();

  const idle = [];
  for (let i = 0; i < 2000; i += 1) {
    const s = net.connect(Number(env.QUELVAR_GATEWAY_PORT), "127.0.0.1");
    s.on("error", () => {});
    idle.push(s);
  }
  await Promise.all(
    idle.map(
      (s) =>
        new Promise((r) => {
          s.once("connect", r);
          s.once("error", r);
        }),
    ),
  );
  await alive();
  for (const s of idle) s.destroy();
});
