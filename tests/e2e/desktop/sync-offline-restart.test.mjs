// A record created while offline in the real program stays queued in the program's own
// store across a restart, and reaches the backend exactly once when the network is back.
//
// The page-side code (local store, backend client, `api`, sync engine) is the real module
// code, bundled at test time with the address of the test's backend and injected into a
// page of the program's own origin that does not start the application bundle: that bundle
// carries the build's backend address, and a second sync engine on the same queue would
// race the one under test.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, readdirSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { createClient } from "@supabase/supabase-js";
import { WebSocket } from "ws";
import { build } from "vite";
import { freshDirs, startApp, startDriver, waitFor } from "./harness.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const BACKEND_URL = (process.env.QUELVAR_BACKEND_URL ?? "").replace(/\/+$/, "");
const ANON_KEY = process.env.QUELVAR_ANON_KEY ?? "";
const configured = BACKEND_URL !== "" && ANON_KEY !== "";
const SKIP_MESSAGE =
  "QUELVAR_BACKEND_URL / QUELVAR_ANON_KEY not set: " +
  "start the local backend to run the desktop sync test";
if (!configured) console.warn(SKIP_MESSAGE);

// A file of the program's origin that is not the application's start page: the bridge and
// the origin's storage are there, the application bundle is not.
const PROBE_DOCUMENT = "app://localhost/favicon.svg";
const FORCE_OFFLINE_KEY = "qvs_force_offline";

/** Bundles the page-side probe with the test backend's address and key built in. */
async function bundleProbe() {
  const outDir = mkdtempSync(path.join(tmpdir(), "qvs-sync-probe-"));
  // Vite takes VITE_* settings from the environment of the build.
  process.env.VITE_SUPABASE_URL = BACKEND_URL;
  process.env.VITE_SUPABASE_ANON_KEY = ANON_KEY;
  await build({
    configFile: false,
    envDir: outDir,
    logLevel: "warn",
    define: { "process.env.NODE_ENV": JSON.stringify("production") },
    build: {
      outDir,
      emptyOutDir: true,
      target: "es2022",
      lib: { entry: path.join(here, "sync-probe.ts"), formats: ["iife"], name: "SyncProbe" },
    },
  });
  const file = readdirSync(outDir).find((f) => f.endsWith(".js"));
  const source = readFileSync(path.join(outDir, file), "utf8");
  assert.ok(source.includes(BACKEND_URL), "the probe carries the test backend's address");
  return source;
}

/** The same user on another device: a plain client straight to the backend. */
async function backendAs(email, password) {
  const client = createClient(BACKEND_URL, ANON_KEY, {
    auth: { persistSession: false, autoRefreshToken: false },
    realtime: { transport: WebSocket },
  });
  const { error } = await client.auth.signInWithPassword({ email, password });
  if (error) throw error;
  return client;
}

const skip = configured ? false : SKIP_MESSAGE;
describe("offline record across a restart of the desktop program", { skip }, () => {
  let driver;
  let probeSource;

  before(async () => {
    [driver, probeSource] = await Promise.all([startDriver(), bundleProbe()]);
  });
  after(async () => {
    await driver?.stop();
  });

  /** Starts the program on `dirs`, moves to the probe document and opens the store there. */
  async function openProbe(dirs) {
    const app = await startApp(driver, { dirs });
    try {
      // Leave the start page only once its own store start-up is over: a page left while it
      // creates the browser-side database keeps that upgrade open and blocks every later open.
      const settled = await waitFor(async () => {
        const r = await app.page(`
          const stores = indexedDB.databases ? await indexedDB.databases() : [];
          return localStorage.getItem("sqlite_migration_complete") === "true" &&
            stores.some((s) => s.name === "quelvarsuite" && s.version > 0);`);
        return r.ok && r.value;
      }, 15000);
      assert.ok(settled, "the start page finished opening its store");
      // The application may still be moving to its first route (a full page load) when we
      // navigate; that load can win over ours, so navigate again until the probe document stays.
      let bare;
      await waitFor(async () => {
        await app.session.get(PROBE_DOCUMENT);
        bare = await app.page("return [location.href, typeof globalThis.__syncEngine, typeof bridge];");
        return bare.ok && bare.value[0] === PROBE_DOCUMENT;
      }, 15000);
      assert.deepEqual(
        bare,
        { ok: true, value: [PROBE_DOCUMENT, "undefined", "object"] },
        "bridge present, application bundle absent",
      );
      await app.session.executeScript(probeSource);
      const opened = await app.page("return await window.__syncProbe.open();");
      assert.deepEqual(opened, { ok: true, value: true }, "SQLite store opens");
      return app;
    } catch (e) {
      await app.stop();
      throw e;
    }
  }

  async function probe(app, body, ...args) {
    const r = await app.page(`const p = window.__syncProbe; ${body}`, ...args);
    assert.equal(r.ok, true, r.error);
    return r.value;
  }

  /** Rows of `artists` on the backend with this id or this name, as the user sees them. */
  async function backendArtists(client, id, name) {
    const rows = new Map();
    for (const [column, value] of [["id", id], ["name", name]]) {
      const { data, error } = await client.from("artists").select("id, name").eq(column, value);
      if (error) throw error;
      for (const row of data) rows.set(row.id, row);
    }
    return [...rows.values()];
  }

  it("keeps the record pending through a restart and sends it once when online", async () => {
    const dirs = freshDirs();
    const stamp = `${Date.now()}-${process.pid}`;
    const email = `desktop-sync-${stamp}@example.test`;
    const password = `pw-${Math.random().toString(36).slice(2)}-Aa1`;
    const name = `Offline artist ${stamp}`;
    let userId;
    let artistId;
    let backend;

    let app = await openProbe(dirs);
    try {
      await probe(app, "p.startSync();");
      userId = await probe(app, "return await p.signUp(args[0], args[1]);", email, password);
      assert.match(userId ?? "", /^[0-9a-f-]{36}$/, "signed up and signed in on the page");
      backend = await backendAs(email, password);

      await probe(app, "localStorage.setItem(args[0], '1');", FORCE_OFFLINE_KEY);
      artistId = await probe(app, "return await p.createArtist(args[0], args[1]);", name, email);
      const local = await probe(app, "return await p.localArtist(args[0]);", artistId);
      assert.equal(local?.name, name);
      assert.equal(local?._pendingSync, true, "pending locally");
      assert.deepEqual(await probe(app, "return await p.queued(args[0]);", artistId), [
        { tableName: "artists", operation: "create", status: "pending" },
      ]);
      // A background drain tick while offline must not send it either.
      await probe(app, "await p.processQueue();");
      assert.deepEqual(await backendArtists(backend, artistId, name), [], "absent on the backend");

      const file = app.sqlite("quelvarsuite.db");
      try {
        assert.deepEqual(
          file.prepare("SELECT id FROM artists WHERE id = ?").all(artistId),
          [{ id: artistId }],
          "written to the program's database file",
        );
      } finally {
        file.close();
      }
    } finally {
      await app.stop();
    }

    app = await openProbe(dirs);
    try {
      const sessionUser = await probe(app, "return await p.sessionUserId();");
      assert.equal(sessionUser, userId, "the session survives the restart");
      const switchValue = await probe(
        app,
        "return localStorage.getItem(args[0]);",
        FORCE_OFFLINE_KEY,
      );
      assert.equal(switchValue, "1", "still forced offline");
      const local = await probe(app, "return await p.localArtist(args[0]);", artistId);
      assert.equal(local?.name, name, "the record survives the restart");
      assert.equal(local?._pendingSync, true, "still pending after the restart");
      assert.deepEqual(await probe(app, "return await p.queued(args[0]);", artistId), [
        { tableName: "artists", operation: "create", status: "pending" },
      ]);
      const early = await backendArtists(backend, artistId, name);
      assert.deepEqual(early, [], "still absent on the backend");

      // Back online: clear the switch, start the engine's background work as the page does
      // at start, and announce the network.
      await probe(
        app,
        `localStorage.removeItem(args[0]);
         p.startSync();
         window.dispatchEvent(new Event("online"));`,
        FORCE_OFFLINE_KEY,
      );
      const rows = await waitFor(async () => {
        const found = await backendArtists(backend, artistId, name);
        return found.length > 0 ? found : null;
      }, 20000);
      assert.deepEqual(rows, [{ id: artistId, name }], "on the backend once, under the local id");
      const heard = await probe(app, "return p.lines;");
      assert.ok(
        heard.includes("[SyncEngine] Network online - triggering full resync"),
        "the reconnect path ran",
      );

      const settled = await waitFor(async () => {
        const [row, queued] = await probe(
          app,
          "return [await p.localArtist(args[0]), await p.queued(args[0])];",
          artistId,
        );
        return row?._pendingSync === false && queued.length === 0;
      }, 10000);
      const lines = await probe(app, "return p.lines;");
      assert.ok(settled, `pending flag cleared and queue empty; engine said:\n${lines.join("\n")}`);

      // A further drain finds nothing to send: still exactly one row.
      await probe(app, "await p.processQueue();");
      assert.deepEqual(await backendArtists(backend, artistId, name), [{ id: artistId, name }]);
      const synced = `[SyncEngine] Synced: artists/create/${artistId}`;
      const sent = (await probe(app, "return p.lines;")).filter((l) => l.includes(synced));
      assert.equal(sent.length, 1, "sent exactly once");
    } finally {
      await app.stop();
      await backend?.auth.signOut();
    }
  });
});
