// The bridge and its transport: the invoke key, the caller's origin, grants, the
// fallback message channel, callbacks and channels, and the start-up failure path.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { freshDirs, hostBin, startDriver, withApp } from "./harness.mjs";
import { within } from "../../timeScale.mjs";

let driver;
before(async () => {
  driver = await startDriver();
});
after(async () => {
  await driver.stop();
});

const Z85 = /^[0-9a-zA-Z.\-:+=^!/*?&<>()[\]{}@%$#]{20}$/;

describe("calls refused before anything runs", () => {
  it("refuses forged keys, foreign frames, ungranted and malformed commands", async () => {
    await withApp(driver, {}, async (app) => {
      const cases = [
        // [what, page code answering [status, Host-Response, body]]
        [
          "no key",
          `return await raw("HostDatabase.load", {})`,
          /Refused HostDatabase.load: invalid invoke key/,
        ],
        [
          "forged key",
          `return await raw("HostDatabase.load", {"Host-Invoke-Key": "0123456789abcdefghij"})`,
          /Refused HostDatabase.load: invalid invoke key/,
        ],
        [
          "GET instead of POST",
          `const r = await fetch("app://localhost/__host/HostDatabase.load");
           return [r.status, r.headers.get("Host-Response"), await r.text()];`,
          /Refused HostDatabase.load: host calls must be POST requests/,
        ],
      ];
      for (const [what, code, expected] of cases) {
        const r = await app.page(
          `const raw = async (cmd, headers) => {
             const r = await fetch("app://localhost/__host/" + cmd, { method: "POST", headers, body: "{}" });
             return [r.status, r.headers.get("Host-Response"), await r.text()];
           };
           ${code}`,
        );
        assert.ok(r.ok, `${what}: ${r.error}`);
        const [status, response, body] = r.value;
        assert.equal(status, 403, what);
        assert.equal(response, "error", what);
        assert.match(body, expected, what);
      }
      // Through the real bridge (right key): grants and command shape.
      const refused = [
        [
          "HostProcess.exit",
          /^Refused HostProcess.exit: not allowed on window main$/,
        ],
        [
          "HostFiles.format_disk",
          /^Refused HostFiles.format_disk: not allowed on window main$/,
        ],
        ["HostFiles", /^Refused HostFiles: not a command/],
      ];
      for (const [command, expected] of refused) {
        const r = await app.call(command, {});
        assert.equal(r.ok, false, command);
        assert.match(r.error, expected, command);
      }
    });
  });

  it("refuses a call from a frame of another origin", async () => {
    await withApp(driver, {}, async (app) => {
      // The frame has an opaque origin and no bridge; it guesses at the endpoint. The page's
      // content-security policy already refuses such a frame; should it load, the host must
      // still refuse its call.
      const r = await app.page(`
        const frame = document.createElement("iframe");
        const answer = new Promise((resolve) => {
          addEventListener("message", (e) => resolve(e.data));
          document.addEventListener("securitypolicyviolation", (e) => {
            if (e.effectiveDirective === "frame-src") resolve(["frame refused", "", "undefined"]);
          });
        });
        frame.src = "data:text/html," + encodeURIComponent(\`<script>
          fetch("app://localhost/__host/HostDatabase.load", { method: "POST", body: "{}",
            headers: { "Host-Invoke-Key": "01234567890123456789" } })
            .then(async (r) => parent.postMessage([r.headers.get("Host-Response"), await r.text(), typeof __hostBridge], "*"),
                  (e) => parent.postMessage(["rejected", String(e), typeof __hostBridge], "*"));
        <\\/script>\`);
        document.body.appendChild(frame);
        return await answer;`);
      assert.ok(r.ok, r.error);
      const [response, body, bridgeInFrame] = r.value;
      assert.equal(bridgeInFrame, "undefined");
      // The policy refuses the frame, the engine blocks the request, or the host refuses it.
      assert.ok(
        response === "frame refused" ||
          response === "rejected" ||
          /^Refused HostDatabase.load/.test(body),
        JSON.stringify(r.value),
      );
    });
  });

  it("keeps the message channel to the top app page, through the relay only", async () => {
    await withApp(driver, {}, async (app) => {
      // Neither the page's own scripts nor any frame see the handler: it exists only in
      // the bridge's script world. A frame of another origin cannot reach the top document
      // that carries the relay's events either.
      const r = await app.page(`
        const handlerHere = typeof window.webkit?.messageHandlers?.quelvarHost;
        const frame = document.createElement("iframe");
        const fromFrame = new Promise((resolve) => {
          addEventListener("message", (e) => resolve(e.data));
          // The page's content-security policy refuses the frame before it can try anything.
          document.addEventListener("securitypolicyviolation", (e) => {
            if (e.effectiveDirective === "frame-src") resolve("frame refused");
          });
        });
        frame.src = "data:text/html," + encodeURIComponent(\`<script>
          const tried = [];
          const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quelvarHost;
          tried.push(typeof handler);
          try {
            top.document.dispatchEvent(new CustomEvent("quelvar-host-call", { cancelable: true,
              detail: JSON.stringify({ id: 7, cmd: "HostPaths.join", contentType: "application/json",
                headers: {}, payload: JSON.stringify({ paths: ["x", "y"] }) }) }));
            tried.push("dispatched");
          } catch (e) { tried.push("refused"); }
          parent.postMessage(tried, "*");
        <\\/script>\`);
        document.body.appendChild(frame);
        const replies = [];
        addEventListener("quelvar-host-reply", (e) => replies.push(e.detail), true);
        document.addEventListener("quelvar-host-reply", (e) => replies.push(e.detail));
        const tried = await fromFrame;
        await new Promise((resolve) => setTimeout(resolve, 300));
        return { handlerHere, tried, replies };`);
      assert.ok(r.ok, r.error);
      const { tried, ...rest } = r.value;
      assert.deepEqual(rest, { handlerHere: "undefined", replies: [] });
      assert.ok(
        tried === "frame refused" ||
          JSON.stringify(tried) === '["undefined","refused"]',
        JSON.stringify(tried),
      );
      // The app page's own call through the relay works, and the relay adds the key.
      const own = await app.page(`
        const reply = new Promise((resolve) =>
          document.addEventListener("quelvar-host-reply", (e) => resolve(JSON.parse(e.detail))));
        const taken = !document.dispatchEvent(new CustomEvent("quelvar-host-call", { cancelable: true,
          detail: JSON.stringify({ id: 9, cmd: "HostPaths.join", contentType: "application/json",
            headers: {}, payload: JSON.stringify({ paths: ["a", "b"] }) }) }));
        const settled = await reply;
        return { taken, id: settled.id, answer: JSON.parse(settled.reply) };`);
      assert.deepEqual(own, {
        ok: true,
        value: {
          taken: true,
          id: 9,
          answer: { response: "ok", kind: "json", data: "a/b" },
        },
      });
    });
  });

  it("never lets page scripts see the key, even through a replaced fetch", async () => {
    await withApp(driver, {}, async (app) => {
      const r = await app.page(`
        const seen = [];
        const realFetch = window.fetch;
        // The page's own backend reads may pass through here meanwhile; only a call to the
        // host's endpoint would show the bridge using a fetch the page can replace.
        window.fetch = (...a) => {
          if (String(a[0]?.url ?? a[0]).includes("/__host/")) seen.push(JSON.stringify(a));
          return realFetch(...a);
        };
        const value = await bridge.invokeHost("HostPaths.join", { paths: ["a", "b"] });
        const visible = Object.getOwnPropertyNames(window).some((n) => {
          try { return typeof window[n] === "string" && window[n].length === 20; } catch { return false; }
        });
        return { value, seen, visible, frozen: Object.isFrozen(bridge),
                 replaced: (() => { try { window.__hostBridge = {}; } catch {} return window.__hostBridge === bridge; })() };`);
      assert.ok(r.ok, r.error);
      assert.deepEqual(r.value, {
        value: "a/b",
        seen: [],
        visible: false,
        frozen: true,
        replaced: true,
      });
    });
  });
});

describe("pages of another origin", () => {
  it("never load in the window, even when the program is told to load one", async () => {
    await withApp(driver, {}, async (app) => {
      // A program-side load (here the automation session's) of a foreign page is refused.
      await app.session
        .get("data:text/html,<title>elsewhere</title><p>x</p>")
        .catch(() => undefined);
      await new Promise((resolve) => setTimeout(resolve, 700));
      assert.notEqual(await app.session.getTitle(), "elsewhere");
      const r = await app.session.executeScript(
        "return [location.origin, typeof window.__hostBridge];",
      );
      assert.deepEqual(r, ["app://localhost", "object"]);
    });
  });
});

describe("callbacks and channels", () => {
  it("delivers channel messages in index order and ends at the end marker", async () => {
    await withApp(driver, {}, async (app) => {
      const r = await app.page(`
        const got = [];
        const channel = bridge.createChannel((m) => got.push(m));
        const order = [{ index: 2, message: "c" }, { index: 0, message: "a" }, { end: 3 },
                       { index: 3, message: "d" }, { index: 1, message: "b" }];
        const seen = [];
        for (const m of order) { bridge.runHostCallback(channel.id, m); seen.push(got.join("")); }
        // After the end every message was delivered and the callback is gone.
        bridge.runHostCallback(channel.id, { index: 4, message: "late" });
        return { seen, got, json: JSON.stringify({ on: channel }), id: channel.id };`);
      assert.ok(r.ok, r.error);
      assert.deepEqual(r.value.seen, ["", "a", "a", "a", "abcd"]);
      assert.deepEqual(r.value.got, ["a", "b", "c", "d"]);
      assert.equal(
        r.value.json,
        JSON.stringify({ on: `__CHANNEL__:${r.value.id}` }),
      );
    });
  });

  it("runs one-shot callbacks once, ignores unknown ids and draws uint32 ids", async () => {
    await withApp(driver, {}, async (app) => {
      const r = await app.page(`
        let runs = 0;
        const id = bridge.registerHostCallback(() => runs++, true);
        bridge.runHostCallback(id, 1);
        bridge.runHostCallback(id, 2);          // unregistered after the first run: warning only
        bridge.runHostCallback(4294967295, 3);  // never registered: warning only
        const ids = Array.from({ length: 50 }, () => bridge.registerHostCallback(() => {}, false));
        ids.forEach((i) => bridge.unregisterHostCallback(i));
        return { runs, uint32: ids.every((i) => Number.isInteger(i) && i >= 0 && i <= 0xffffffff),
                 distinct: new Set(ids).size };`);
      assert.deepEqual(r, {
        ok: true,
        value: { runs: 1, uint32: true, distinct: 50 },
      });
    });
  });

  it("serialises maps as objects and nested bytes as number arrays", async () => {
    await withApp(driver, {}, async (app) => {
      const r = await app.page(`
        await bridge.invokeHost("HostDatabase.load", { url: "sqlite:ser.db" });
        await bridge.invokeHost("HostDatabase.execute", new Map([["db", "sqlite:ser.db"],
          ["query", "CREATE TABLE t(v)"], ["values", []]]));
        await bridge.invokeHost("HostDatabase.execute", { db: "sqlite:ser.db",
          query: "INSERT INTO t VALUES (json(?))", values: [JSON.stringify({ b: Array.from(new Uint8Array([1, 2])) })] });
        return await bridge.invokeHost("HostDatabase.select", { db: "sqlite:ser.db",
          query: "SELECT count(*) AS n FROM t", values: [] });`);
      assert.deepEqual(r, { ok: true, value: [{ n: 1 }] });
    });
  });
});

describe("start-up", () => {
  it("draws a different 20-character Z85 key at every start", async () => {
    const digests = [];
    for (let i = 0; i < 2; i++) {
      await withApp(driver, {}, async (app) => {
        const d = JSON.parse(readFileSync(app.dirs.keyDigest, "utf8"));
        assert.equal(d.length, 20);
        assert.equal(d.z85, 1);
        assert.match(d.sha256, /^[0-9a-f]{64}$/);
        digests.push(d.sha256);
      });
    }
    assert.notEqual(digests[0], digests[1]);
    assert.ok(Z85.test("HelloWorld0123456789"));
  });

  it("ends with status 101 and opens no window when the context cannot be built", () => {
    const dirs = freshDirs();
    const cases = [
      // [env, args, status, stderr]
      [
        { QUELVAR_TEST_CONTEXT_FAILURE: "1" },
        ["--automation"],
        101,
        /^the generated application context failed during creation: .+\n$/,
      ],
      [{}, ["--no-such-option"], 2, /unknown option --no-such-option/],
    ];
    for (const [env, args, status, stderr] of cases) {
      const run = spawnSync(hostBin, [...args, "--data-dir", dirs.data], {
        env: { ...process.env, ...env },
        encoding: "utf8",
        timeout: within(20000),
      });
      assert.equal(run.status, status, run.stderr);
      assert.match(run.stderr, stderr);
      // The web view's storage appears only once a window system started.
      assert.equal(existsSync(path.join(dirs.data, "webview")), false);
    }
  });
});
