// The window and the page files served from the program's embedded store.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { repo, startDriver, withApp } from "./harness.mjs";

const dist = path.join(repo, "web/dist");
const TYPES = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".mjs": "text/javascript",
  ".css": "text/css",
  ".json": "application/json",
  ".svg": "image/svg+xml",
  ".png": "image/png",
};

// Every file of the web build whose type matters, with the bytes it must serve.
function builtFiles(dir = dist, prefix = "") {
  const out = [];
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const rel = `${prefix}/${entry.name}`;
    if (entry.isDirectory())
      out.push(...builtFiles(path.join(dir, entry.name), rel));
    else if (TYPES[path.extname(entry.name)]) out.push(rel);
  }
  return out;
}

let driver;
before(async () => {
  driver = await startDriver();
});
after(async () => {
  await driver.stop();
});

// Fetches each path in the page: status, content type and a digest of the body.
const FETCH_ALL = `
  const out = {};
  for (const p of args[0]) {
    const r = await fetch("app://localhost" + p);
    const bytes = new Uint8Array(await r.arrayBuffer());
    const digest = Array.from(new Uint8Array(await crypto.subtle.digest("SHA-256", bytes)))
      .map((b) => b.toString(16).padStart(2, "0")).join("");
    out[p] = { status: r.status, type: r.headers.get("Content-Type"), size: bytes.length, digest };
  }
  return out;`;

describe("page serving", () => {
  it("opens the main window on the start page with the bridge in place", async () => {
    await withApp(driver, {}, async (app) => {
      assert.equal(await app.session.getTitle(), "Quelvar Suite");
      // The start page, or the landing page Home hands a visitor who is not signed in on to.
      assert.match(
        await app.session.getCurrentUrl(),
        /^app:\/\/localhost\/(index\.html)?(#\/landing)?$/,
      );
      const r = await app.page(
        "return [typeof bridge.invokeHost, bridge.platform];",
      );
      assert.deepEqual(r, { ok: true, value: ["function", "linux"] });
      // The view draws: a screenshot is a PNG of the window's content size.
      const shot = path.join(app.dirs.root, "window.png");
      await app.screenshot(shot);
      const png = readFileSync(shot);
      assert.equal(png.subarray(1, 4).toString(), "PNG");
      assert.deepEqual(
        [png.readUInt32BE(16), png.readUInt32BE(20)],
        [1280, 900],
      );
    });
  });

  it("serves every built file with its bytes and the type of its extension", async () => {
    const files = builtFiles();
    assert.ok(files.includes("/index.html"));
    assert.ok(files.includes("/stageplot-icons/v2/manifest.json"));
    await withApp(driver, {}, async (app) => {
      const r = await app.page(FETCH_ALL, files);
      assert.ok(r.ok, r.error);
      const { createHash } = await import("node:crypto");
      for (const f of files) {
        const want = readFileSync(path.join(dist, f));
        const got = r.value[f];
        assert.equal(got.status, 200, f);
        assert.equal(got.type, TYPES[path.extname(f)], f);
        assert.equal(got.size, want.length, f);
        assert.equal(
          got.digest,
          createHash("sha256").update(want).digest("hex"),
          f,
        );
      }
    });
  });

  it("answers the start page for the root and for every unknown path", async () => {
    const paths = [
      "/",
      "/index.html",
      "/index",
      "/no/such/page",
      "/tours/12?x=1",
      "/assets/",
      "/%2e%2e/etc/passwd",
    ];
    await withApp(driver, {}, async (app) => {
      const r = await app.page(FETCH_ALL, paths);
      assert.ok(r.ok, r.error);
      const start = r.value["/index.html"];
      for (const p of paths) {
        assert.equal(r.value[p].status, 200, p);
        assert.equal(r.value[p].type, "text/html", p);
        assert.equal(r.value[p].digest, start.digest, p);
      }
    });
  });

  it("serves nothing for another host on the scheme", async () => {
    await withApp(driver, {}, async (app) => {
      const r = await app.page(
        `try { await fetch("app://elsewhere/index.html"); return "served"; } catch (e) { return e.name; }`,
      );
      assert.deepEqual(r, { ok: true, value: "TypeError" });
    });
  });

  it("keeps localStorage and IndexedDB in the data folder across restarts", async () => {
    const openDb = `const db = await new Promise((resolve, reject) => {
        const req = indexedDB.open("qvs-e2e", 1);
        req.onupgradeneeded = () => req.result.createObjectStore("kv");
        req.onsuccess = () => resolve(req.result);
        req.onerror = () => reject(req.error);
      });
      const tx = (mode) => db.transaction("kv", mode).objectStore("kv");
      const wait = (r) => new Promise((resolve, reject) => { r.onsuccess = () => resolve(r.result); r.onerror = () => reject(r.error); });`;
    let dirs;
    await withApp(driver, {}, async (app) => {
      dirs = app.dirs;
      const r = await app.page(`${openDb}
        localStorage.setItem("qvs_force_offline", "true");
        await wait(tx("readwrite").put("Tour A", "last"));
        db.close();
        return localStorage.getItem("qvs_force_offline");`);
      assert.deepEqual(r, { ok: true, value: "true" });
    });
    await withApp(driver, { dirs }, async (app) => {
      const r = await app.page(`${openDb}
        return [localStorage.getItem("qvs_force_offline"), await wait(tx("readonly").get("last"))];`);
      assert.deepEqual(r, { ok: true, value: ["true", "Tour A"] });
    });
    assert.ok(existsSync(path.join(dirs.data, "webview")));
  });

  it("keeps the window at least 800 x 600", async () => {
    await withApp(driver, {}, async (app) => {
      const win = app.session.manage().window();
      const start = await win.getRect();
      assert.deepEqual([start.width, start.height], [1280, 900]);
      await win.setRect({ width: 400, height: 300 }).catch(() => {});
      const small = await win.getRect();
      assert.ok(
        small.width >= 800 && small.height >= 600,
        JSON.stringify(small),
      );
    });
  });
});
