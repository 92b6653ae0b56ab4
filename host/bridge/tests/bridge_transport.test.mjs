// The bridge's choice of transport, run in a bare script context with stand-in transports:
// the scheme endpoint first, the message channel for good once the endpoint is unreachable,
// and never a second send of a call whose reply already arrived. The message channel is
// reached through the relay (relay.js), run in a context of its own, as in its own script
// world, sharing only the document with the bridge.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import vm from "node:vm";

const source = readFileSync(new URL("../js/bridge.js", import.meta.url), "utf8")
  .replace('"@QUELVAR_PLATFORM@"', '"linux"')
  .replace('"@QUELVAR_INVOKE_KEY@"', '"0123456789abcdefghij"');
const relaySource = readFileSync(
  new URL("../js/relay.js", import.meta.url),
  "utf8",
).replace('"@QUELVAR_INVOKE_KEY@"', '"0123456789abcdefghij"');

function reply(status, headers, body) {
  return () => new Response(body, { status, headers });
}

// fetchPlan: one entry per fetch call: "unreachable", "broken-reply", or a reply.
// relay: whether the relay runs (it always does in the program's pages).
function load(fetchPlan, { relay = true } = {}) {
  const sent = [];
  const posted = [];
  const events = [];
  const document = new EventTarget();
  document.addEventListener("quelvar-host-call", (e) => events.push(e.detail));
  document.addEventListener("quelvar-host-reply", (e) => events.push(e.detail));
  const builtIns = {
    console: { warn() {} },
    crypto: globalThis.crypto,
    JSON,
    Map,
    Promise,
    Uint8Array,
    Uint32Array,
    ArrayBuffer,
    Object,
    Array,
    TypeError,
    String,
    Boolean,
    Reflect,
    Response,
    Headers,
    CustomEvent,
    document,
  };
  const window = {
    setTimeout,
    fetch: async (url, init) => {
      sent.push({ url, init });
      const step = fetchPlan.shift();
      if (step === "unreachable") throw new TypeError("Load failed");
      if (step === "broken-reply") {
        const body = new ReadableStream({
          start: (c) => c.error(new TypeError("body stream lost")),
        });
        return new Response(body, {
          headers: { "Content-Type": "application/json" },
        });
      }
      return step();
    },
  };
  vm.runInContext(source, vm.createContext({ window, ...builtIns }));
  if (relay) {
    const relayWindow = {
      webkit: {
        messageHandlers: {
          quelvarHost: {
            postMessage: async (m) => {
              posted.push(m);
              return JSON.stringify({
                response: "ok",
                kind: "json",
                data: { via: "message", cmd: m.cmd },
              });
            },
          },
        },
      },
    };
    vm.runInContext(
      relaySource,
      vm.createContext({ window: relayWindow, ...builtIns }),
    );
  }
  return { bridge: window.__hostBridge, sent, posted, events };
}

test("the endpoint first, the message channel once it is unreachable, never a resend", async () => {
  const ok = reply(
    200,
    { "Host-Response": "ok", "Content-Type": "application/json" },
    "[1,2]",
  );
  const cases = [
    {
      what: "endpoint answers",
      plan: [ok],
      calls: ["HostDatabase.execute"],
      results: [{ ok: true, value: [1, 2] }],
      fetches: 1,
      posts: 0,
    },
    {
      what: "endpoint unreachable: this and later calls go by message",
      plan: ["unreachable"],
      calls: ["HostDatabase.load", "HostPaths.join"],
      results: [
        { ok: true, value: { via: "message", cmd: "HostDatabase.load" } },
        { ok: true, value: { via: "message", cmd: "HostPaths.join" } },
      ],
      fetches: 1,
      posts: 2,
    },
    {
      what: "reply unreadable: an error, not a second send",
      plan: ["broken-reply"],
      calls: ["HostFiles.write_file"],
      results: [{ ok: false, value: "body stream lost" }],
      fetches: 1,
      posts: 0,
    },
    {
      // The real fetch rejects such a header like an unreachable endpoint.
      what: "a header no request can carry: refused, the endpoint kept",
      plan: [ok],
      calls: ["HostFiles.write_file", "HostPaths.join"],
      headers: { path: "a\r\nb" },
      results: [
        {
          ok: false,
          value: "Refused HostFiles.write_file: header path holds a line break",
        },
        { ok: true, value: [1, 2] },
      ],
      fetches: 1,
      posts: 0,
    },
    {
      what: "endpoint unreachable and no relay: the call fails",
      plan: ["unreachable"],
      relay: false,
      calls: ["HostPaths.join"],
      results: [{ ok: false, value: "Load failed" }],
      fetches: 1,
      posts: 0,
    },
  ];
  for (const c of cases) {
    const { bridge, sent, posted, events } = load([...c.plan], {
      relay: c.relay !== false,
    });
    const results = [];
    for (const [i, command] of c.calls.entries()) {
      const options = i === 0 && c.headers ? { headers: c.headers } : undefined;
      results.push(
        await bridge.invokeHost(command, { a: 1 }, options).then(
          (value) => ({ ok: true, value }),
          (value) => ({ ok: false, value }),
        ),
      );
    }
    assert.deepEqual(results, c.results, c.what);
    assert.equal(sent.length, c.fetches, c.what);
    assert.equal(posted.length, c.posts, c.what);
    for (const s of sent)
      assert.equal(
        s.init.headers["Host-Invoke-Key"],
        "0123456789abcdefghij",
        c.what,
      );
    // The relay adds the key; it never travels on the page's document.
    for (const p of posted) assert.equal(p.key, "0123456789abcdefghij", c.what);
    for (const e of events)
      assert.doesNotMatch(e, /0123456789abcdefghij/, c.what);
    if (c.relay !== false) assert.equal(events.length, c.posts * 2, c.what);
  }
});

test("arguments: bytes as the whole body, maps as objects, nested bytes as numbers", async () => {
  const ok = () =>
    reply(
      200,
      { "Host-Response": "ok", "Content-Type": "application/json" },
      "null",
    );
  const { bridge, sent } = load([ok(), ok(), ok()]);
  await bridge.invokeHost("HostFiles.write_file", new Uint8Array([1, 2, 3]), {
    headers: { path: "%2Fa" },
  });
  await bridge.invokeHost("HostX.y", new Map([["k", new Uint8Array([9])]]));
  await bridge.invokeHost("HostX.z", {
    channel: bridge.createChannel(() => {}),
  });
  assert.equal(
    sent[0].init.headers["Content-Type"],
    "application/octet-stream",
  );
  assert.equal(sent[0].init.headers.path, "%2Fa");
  assert.deepEqual(Array.from(sent[0].init.body), [1, 2, 3]);
  assert.equal(sent[1].init.body, '{"k":[9]}');
  assert.match(sent[2].init.body, /^\{"channel":"__CHANNEL__:\d+"\}$/);
  // A page header can never replace the key.
  const { bridge: b2, sent: s2 } = load([ok()]);
  await b2.invokeHost(
    "HostX.y",
    {},
    { headers: { "Host-Invoke-Key": "forged" } },
  );
  assert.equal(s2[0].init.headers["Host-Invoke-Key"], "0123456789abcdefghij");
});
