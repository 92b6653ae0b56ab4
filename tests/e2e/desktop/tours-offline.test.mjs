// A tour created offline in the real program through the artist's tours pipeline (tour, its
// default scenario, its days and its show income) stays in the program's own SQLite store
// across a restart, and reaches the backend exactly once when the network is back.
//
// As in the sync test, the page-side code is the real module code bundled at test time with the
// test backend's address and injected into a page of the program's origin that does not start
// the application bundle (a second sync engine on the same queue would race the one under test).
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
  "start the local backend to run the desktop tours test";
if (!configured) console.warn(SKIP_MESSAGE);

const PROBE_DOCUMENT = "app://localhost/favicon.svg";
const FORCE_OFFLINE_KEY = "qvs_force_offline";
const TOUR_TABLES = ["tours", "budgets", "income", "tour_dates"];

async function bundleProbe() {
  const outDir = mkdtempSync(path.join(tmpdir(), "qvs-tours-probe-"));
  process.env.VITE_SUPABASE_URL = BACKEND_URL;
  process.env.VITE_SUPABASE_ANON_KEY = ANON_KEY;
  await build({
    configFile: false,
    envDir: outDir,
    logLevel: "warn",
    // The pipelines reach the sync layer through its index, which also carries its React
    // components; this page has no React, so the probe takes the same api module directly.
    plugins: [
      {
        name: "sync-api-only",
        enforce: "pre",
        resolveId(source, importer) {
          if (source === "../sync/index" && importer?.endsWith(path.join("web", "tours", "pipelines.ts"))) {
            return path.join(path.dirname(importer), "..", "sync", "api.ts");
          }
          return null;
        },
      },
    ],
    define: { "process.env.NODE_ENV": JSON.stringify("production") },
    build: {
      outDir,
      emptyOutDir: true,
      target: "es2022",
      lib: { entry: path.join(here, "tours-probe.ts"), formats: ["iife"], name: "ToursProbe" },
    },
  });
  const file = readdirSync(outDir).find((f) => f.endsWith(".js"));
  const source = readFileSync(path.join(outDir, file), "utf8");
  assert.ok(source.includes(BACKEND_URL), "the probe carries the test backend's address");
  return source;
}

async function backendAs(email, password) {
  const client = createClient(BACKEND_URL, ANON_KEY, {
    auth: { persistSession: false, autoRefreshToken: false },
    realtime: { transport: WebSocket },
  });
  const { error } = await client.auth.signInWithPassword({ email, password });
  if (error) throw error;
  return client;
}

const deal = (d) => ({
  country: "",
  potential_amount: 0,
  currency: "GBP",
  exchange_rate: 1,
  subject_to_agent_commission: true,
  agent_commission_rate: 10,
  subject_to_withholding_tax: false,
  withholding_tax_rate: 0,
  buyout_amount: 0,
  buyout_commissioned: false,
  notes: "",
  ...d,
  gross_fee: d.guaranteed_amount,
  potential_walkout: d.guaranteed_amount + (d.potential_amount ?? 0),
});

// The range crosses the clock change of 26 October 2025: still one day per date.
const VENUES = [
  deal({ venue_name: "Barrowland", city: "Glasgow", date: "2025-10-24", guaranteed_amount: 4000 }),
  deal({
    venue_name: "Melkweg", city: "Amsterdam", country: "NL", date: "2025-10-28",
    guaranteed_amount: 2000, potential_amount: 500, currency: "EUR", exchange_rate: 0.8,
  }),
];
const EXPECTED_DAYS = [
  ["2025-10-24", "Barrowland", "show_day"],
  ["2025-10-25", "TBC", "travel_day"],
  ["2025-10-26", "TBC", "travel_day"],
  ["2025-10-27", "TBC", "travel_day"],
  ["2025-10-28", "Melkweg", "show_day"],
];
const byDate = (a, b) => String(a.date).localeCompare(String(b.date));

const skip = configured ? false : SKIP_MESSAGE;
describe("tour created offline across a restart of the desktop program", { skip }, () => {
  let driver;
  let probeSource;

  before(async () => {
    [driver, probeSource] = await Promise.all([startDriver(), bundleProbe()]);
  });
  after(async () => {
    await driver?.stop();
  });

  async function openProbe(dirs) {
    const app = await startApp(driver, { dirs });
    try {
      const settled = await waitFor(async () => {
        const r = await app.page(`
          const stores = indexedDB.databases ? await indexedDB.databases() : [];
          return localStorage.getItem("sqlite_migration_complete") === "true" &&
            stores.some((s) => s.name === "quelvarsuite" && s.version > 0);`);
        return r.ok && r.value;
      }, 15000);
      assert.ok(settled, "the start page finished opening its store");
      let bare;
      await waitFor(async () => {
        await app.session.get(PROBE_DOCUMENT);
        bare = await app.page("return [location.href, typeof globalThis.__syncEngine];");
        return bare.ok && bare.value[0] === PROBE_DOCUMENT;
      }, 15000);
      assert.deepEqual(bare, { ok: true, value: [PROBE_DOCUMENT, "undefined"] });
      await app.session.executeScript(probeSource);
      const opened = await app.page("return await window.__toursProbe.open();");
      assert.deepEqual(opened, { ok: true, value: true }, "SQLite store opens");
      return app;
    } catch (e) {
      await app.stop();
      throw e;
    }
  }

  async function probe(app, body, ...args) {
    const r = await app.page(`const p = window.__toursProbe; ${body}`, ...args);
    assert.equal(r.ok, true, r.error);
    return r.value;
  }

  /** Rows the program's SQLite file holds for the tour, per table. */
  function fileRows(app, tourId) {
    const file = app.sqlite("quelvarsuite.db");
    try {
      // Each row keeps its record as JSON in `data`.
      const ofTour = (table) =>
        file
          .prepare(`SELECT data FROM ${table} WHERE json_extract(data, '$.tour_id') = ?`)
          .all(tourId)
          .map((r) => JSON.parse(r.data));
      return {
        tours: file.prepare("SELECT id FROM tours WHERE id = ?").all(tourId).length,
        days: ofTour("tour_dates").map((d) => d.date).sort(),
        incomes: ofTour("income").length,
      };
    } finally {
      file.close();
    }
  }

  async function backendRows(client, tourId) {
    const read = async (table, column) => {
      const { data, error } = await client.from(table).select("*").eq(column, tourId);
      if (error) throw error;
      return data;
    };
    return {
      tours: await read("tours", "id"),
      days: (await read("tour_dates", "tour_id")).sort(byDate),
      incomes: (await read("income", "tour_id")).sort(byDate),
      scenarios: await read("budgets", "tour_id"),
    };
  }

  it("keeps the tour and its days through a restart and sends them once when online", async () => {
    const dirs = freshDirs();
    const stamp = `${Date.now()}-${process.pid}`;
    const email = `desktop-tours-${stamp}@example.test`;
    const password = `pw-${Math.random().toString(36).slice(2)}-Aa1`;
    const artist = { id: "", name: `Offline tour artist ${stamp}` };
    const payload = {
      name: `Autumn Run ${stamp}`,
      start_date: "2025-10-24",
      end_date: "2025-10-28",
      status: "planning",
      budget_currency: "GBP",
      home_country: "GB",
      notes: "",
      expected_income_gbp: 5040,
      potential_income_gbp: 400,
      routing_image_url: null,
      venues: VENUES,
      selectedCrew: [],
    };
    let tourId;
    let backend;

    let app = await openProbe(dirs);
    try {
      await probe(app, "p.startSync();");
      await probe(app, "return await p.signUp(args[0], args[1]);", email, password);
      backend = await backendAs(email, password);
      // The artist exists on the backend first: its tours are accepted only for its managers.
      artist.id = await probe(app, "return await p.createArtist(args[0], args[1]);", artist.name, email);
      const artistSynced = await waitFor(async () => {
        await probe(app, "await p.processQueue();");
        const { data } = await backend.from("artists").select("id").eq("id", artist.id);
        return data?.length === 1;
      }, 15000);
      assert.ok(artistSynced, "the artist reached the backend");

      await probe(app, "localStorage.setItem(args[0], '1');", FORCE_OFFLINE_KEY);
      tourId = await probe(app, "return await p.createTour(args[0], args[1]);", payload, artist);
      assert.match(tourId ?? "", /^[0-9a-f-]{36}$/, "the pipeline returned the tour");
      await probe(app, "await p.processQueue();");

      const days = (await probe(app, "return await p.localRows('tour_dates', 'tour_id', args[0]);", tourId)).sort(byDate);
      assert.deepEqual(days.map((d) => [d.date, d.name, d.day_type]), EXPECTED_DAYS);
      assert.ok(days.every((d) => d._pendingSync === true), "days pending locally");
      const queued = await probe(app, "return await p.queued(args[0]);", TOUR_TABLES);
      assert.deepEqual(
        queued.map((q) => q.tableName).sort(),
        ["budgets", "income", "income", "tour_dates", "tour_dates", "tour_dates", "tour_dates", "tour_dates", "tours"],
        "every record waits in the queue",
      );
      assert.deepEqual(fileRows(app, tourId), {
        tours: 1,
        days: EXPECTED_DAYS.map((d) => d[0]),
        incomes: 2,
      }, "written to the program's database file");
      const early = await backendRows(backend, tourId);
      assert.deepEqual([early.tours.length, early.days.length, early.incomes.length], [0, 0, 0], "nothing sent while offline");
    } finally {
      await app.stop();
    }

    app = await openProbe(dirs);
    try {
      assert.deepEqual(fileRows(app, tourId), {
        tours: 1,
        days: EXPECTED_DAYS.map((d) => d[0]),
        incomes: 2,
      }, "still in the program's database file after the restart");
      const tours = await probe(app, "return await p.localRows('tours', 'id', args[0]);", tourId);
      assert.equal(tours.length, 1);
      assert.equal(tours[0]._pendingSync, true, "still pending after the restart");

      await probe(
        app,
        `localStorage.removeItem(args[0]);
         p.startSync();
         window.dispatchEvent(new Event("online"));`,
        FORCE_OFFLINE_KEY,
      );
      const arrived = await waitFor(async () => {
        const r = await backendRows(backend, tourId);
        return r.tours.length === 1 && r.days.length === 5 && r.incomes.length === 2 && r.scenarios.length === 1;
      }, 30000);
      const lines = await probe(app, "return p.lines;");
      assert.ok(arrived, `tour, days, income and scenario on the backend; engine said:\n${lines.join("\n")}`);

      const drained = await waitFor(async () => (await probe(app, "return await p.queued(args[0]);", TOUR_TABLES)).length === 0, 15000);
      assert.ok(drained, "queue drained");
      // A further drain sends nothing again: still exactly one of each.
      await probe(app, "await p.processQueue();");
      const r = await backendRows(backend, tourId);
      assert.equal(r.tours.length, 1);
      assert.deepEqual(r.tours[0].artist_id, artist.id);
      assert.deepEqual(r.days.map((d) => [d.date, d.name, d.day_type]), EXPECTED_DAYS, "one row per day");
      assert.deepEqual(
        r.incomes.map((i) => [i.description, Number(i.amount_gbp), Number(i.net_income_gbp), Number(i.potential_amount_gbp)]),
        [
          ["Barrowland - Glasgow", 4000, 3600, 0],
          ["Melkweg - Amsterdam", 1600, 1440, 400],
        ],
      );
      assert.deepEqual(r.scenarios.map((s) => s.name), ["Default Budget"]);
    } finally {
      await app.stop();
      await backend?.auth.signOut();
    }
  });
});
