// Page-side probes in the real program: the real module code (local store, backend client, sync
// engine, ...) bundled at test time with the test backend's address and injected into a page of
// the program's own origin that does not start the application bundle. That bundle carries the
// build's backend address, and a second sync engine on the same queue would race the one under
// test. Also: the test backend from the environment, and the same user on another device.
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, readdirSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { createClient } from "@supabase/supabase-js";
import { WebSocket } from "ws";
import { build } from "vite";
import { startApp, waitFor } from "./harness.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
export const BACKEND_URL = (process.env.QUELVAR_BACKEND_URL ?? "").replace(
  /\/+$/,
  "",
);
export const ANON_KEY = process.env.QUELVAR_ANON_KEY ?? "";

// A file of the program's origin that is not the application's start page: the bridge and
// the origin's storage are there, the application bundle is not.
export const PROBE_DOCUMENT = "app://localhost/favicon.svg";
// The page's switch that keeps the backend client offline while set.
export const FORCE_OFFLINE_KEY = "qvs_force_offline";

/** The reason to skip `what` without a test backend (also printed), or false when there is one. */
export function skipWithoutBackend(what) {
  if (BACKEND_URL !== "" && ANON_KEY !== "") return false;
  const message = `QUELVAR_BACKEND_URL / QUELVAR_ANON_KEY not set: start the local backend to run ${what}`;
  console.warn(message);
  return message;
}

/** The same user on another device: a plain client straight to the backend. */
export async function backendAs(email, password) {
  const client = createClient(BACKEND_URL, ANON_KEY, {
    auth: { persistSession: false, autoRefreshToken: false },
    realtime: { transport: WebSocket },
  });
  const { error } = await client.auth.signInWithPassword({ email, password });
  if (error) throw error;
  return client;
}

/**
 * The probe whose entry file `entry` (in this folder) sets `window[globalName]`. Its `bundle()`
 * must run once before `open(...)`; `run(app, body, ...args)` runs `body` in the page with the
 * probe as `p` and resolves to its value.
 */
export function pageProbe({ entry, globalName, plugins = [] }) {
  let source;

  async function bundle() {
    const outDir = mkdtempSync(
      path.join(tmpdir(), `qvs-${path.basename(entry, ".ts")}-`),
    );
    // Vite takes VITE_* settings from the environment of the build.
    process.env.VITE_SUPABASE_URL = BACKEND_URL;
    process.env.VITE_SUPABASE_ANON_KEY = ANON_KEY;
    await build({
      configFile: false,
      envDir: outDir,
      logLevel: "warn",
      plugins,
      define: { "process.env.NODE_ENV": JSON.stringify("production") },
      build: {
        outDir,
        emptyOutDir: true,
        target: "es2022",
        lib: {
          entry: path.join(here, entry),
          formats: ["iife"],
          name: globalName.replace(/^_+/, ""),
        },
      },
    });
    const file = readdirSync(outDir).find((f) => f.endsWith(".js"));
    source = readFileSync(path.join(outDir, file), "utf8");
    assert.ok(
      source.includes(BACKEND_URL),
      "the probe carries the test backend's address",
    );
  }

  async function run(app, body, ...args) {
    const r = await app.page(
      `const p = window.${globalName}; ${body}`,
      ...args,
    );
    assert.equal(r.ok, true, r.error);
    return r.value;
  }

  /** Starts the program on `dirs`, moves to the probe document and opens the store there. */
  async function open(driver, dirs) {
    assert.ok(source, "the probe is bundled");
    const app = await startApp(driver, { dirs });
    try {
      // Leave the start page only once its own store start-up is over (the desktop page creates
      // no browser-side database; one left mid-creation would block every later open).
      const settled = await waitFor(async () => {
        const r = await app.page(`
          const stores = indexedDB.databases ? await indexedDB.databases() : [];
          return localStorage.getItem("sqlite_migration_complete") === "true" &&
            stores.every((s) => s.name !== "quelvarsuite" || s.version > 0);`);
        return r.ok && r.value;
      }, 15000);
      assert.ok(settled, "the start page finished opening its store");
      // The application may still be moving to its first route (a full page load) when we
      // navigate; that load can win over ours, so navigate again until the probe document stays.
      let bare;
      await waitFor(async () => {
        await app.session.get(PROBE_DOCUMENT);
        bare = await app.page(
          "return [location.href, typeof globalThis.__syncEngine, typeof bridge];",
        );
        return bare.ok && bare.value[0] === PROBE_DOCUMENT;
      }, 15000);
      assert.deepEqual(
        bare,
        { ok: true, value: [PROBE_DOCUMENT, "undefined", "object"] },
        "bridge present, application bundle absent",
      );
      await app.session.executeScript(source);
      const opened = await app.page(
        `return await window.${globalName}.open();`,
      );
      assert.deepEqual(opened, { ok: true, value: true }, "SQLite store opens");
      return app;
    } catch (e) {
      await app.stop();
      throw e;
    }
  }

  return {
    bundle,
    open,
    run,
    /** Keeps the page's backend client offline (the switch outlives a restart). */
    goOffline: (app) =>
      run(app, "localStorage.setItem(args[0], '1');", FORCE_OFFLINE_KEY),
    /**
     * Back online: clears the switch, starts the engine's background work as the page does at
     * start, and announces the network.
     */
    goOnline: (app) =>
      run(
        app,
        `localStorage.removeItem(args[0]);
         p.startSync();
         window.dispatchEvent(new Event("online"));`,
        FORCE_OFFLINE_KEY,
      ),
  };
}
