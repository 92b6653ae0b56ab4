// Full sync of a ~70,000-record team through the REAL desktop program (the page's sync engine
// and SQLite store over the real bridge and host) against the floor measured in the same run:
// plain fetch of the same rows in pages of 1,000, then every row written straight to SQLite
// (the store's own schema and row form) in one transaction.
//
// Run by hand with the local backend started (bash scripts/backend.sh start):
//   set -a; . var/backend.env; set +a
//   QUELVAR_BACKEND_URL=http://127.0.0.1:$QUELVAR_GATEWAY_PORT QUELVAR_ANON_KEY=$ANON_KEY \
//     xvfb-run -a node bench/sync/desktop_full_sync.mjs       (RUNS=3)
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { createRequire } from "node:module";
import { freshDirs, startDriver } from "../../tests/e2e/desktop/harness.mjs";
import { ANON_KEY, BACKEND_URL, pageProbe, skipWithoutBackend } from "../../tests/e2e/desktop/probe.mjs";
import { seedTeamAccount, VENUE_DAY } from "./largeTeam.mjs";
import { machine, median } from "../harness.mjs";

const need = createRequire(path.resolve("tests/e2e/desktop/harness.mjs"));
const Database = need("better-sqlite3");
const { createClient } = need("@supabase/supabase-js");
const runs = Number(process.env.RUNS || 3);
// QUELVAR_PROFILE=1: each run also prints where the sync's time went (those runs are slower).
const profiled = process.env.QUELVAR_PROFILE === "1";

const SYNCED = ["artists", "tours", "tour_dates", ...VENUE_DAY.map(([t]) => t)];

if (skipWithoutBackend("the full-sync benchmark")) process.exit(1);

/** The floor: the same rows by plain fetch in pages of 1,000, one transaction into SQLite. */
async function floor(team, schema) {
  const headers = { apikey: ANON_KEY, Authorization: `Bearer ${team.token}` };
  const fetchAll = async (table, filter) => {
    const out = [];
    for (let from = 0; ; from += 1000) {
      const res = await fetch(
        `${BACKEND_URL}/rest/v1/${table}?select=*&${filter}&order=id.asc&offset=${from}&limit=1000`,
        { headers },
      );
      if (!res.ok) throw new Error(`${table}: ${res.status} ${await res.text()}`);
      const page = await res.json();
      if (page.length === 0) return out;
      out.push(...page);
    }
  };
  const inList = (ids) => `in.(${ids.join(",")})`;
  const dir = mkdtempSync(path.join(tmpdir(), "qvs-fullsync-floor-"));
  const started = performance.now();
  const rows = {};
  rows.artists = await fetchAll("artists", `owner_email=eq.${encodeURIComponent(team.email)}`);
  rows.tours = [];
  for (let i = 0; i < team.artists.length; i += 100)
    rows.tours.push(...(await fetchAll("tours", `artist_name=${inList(team.artists.slice(i, i + 100).map((a) => `"${a.name}"`))}`)));
  for (const table of ["tour_dates", ...VENUE_DAY.map(([t]) => t)]) {
    rows[table] = [];
    for (let i = 0; i < team.tourIds.length; i += 100)
      rows[table].push(...(await fetchAll(table, `tour_id=${inList(team.tourIds.slice(i, i + 100))}`)));
  }
  const fetchMs = performance.now() - started;
  const db = new Database(path.join(dir, "floor.db"));
  for (const p of ["journal_mode=WAL", "synchronous=NORMAL", "cache_size=-64000", "temp_store=MEMORY"]) db.pragma(p);
  db.exec(schema.map((q) => q.trim().replace(/;$/, "")).join(";\n"));
  db.transaction(() => {
    for (const [table, list] of Object.entries(rows)) {
      const insert = db.prepare(
        `INSERT OR REPLACE INTO ${table} (id, data, updated_at, _pending_sync, _last_synced_updated_at, _deleted) VALUES (?, ?, ?, 0, ?, 0)`,
      );
      for (const { id, ...data } of list) insert.run(String(id), JSON.stringify(data), data.updated_at ?? null, data.updated_at ?? null);
    }
  })();
  const ms = performance.now() - started;
  db.close();
  rmSync(dir, { recursive: true, force: true });
  return { ms, fetchMs, count: Object.values(rows).reduce((n, r) => n + r.length, 0) };
}

const probe = pageProbe({ entry: "../../../bench/sync/desktop-sync-probe.ts", globalName: "__fullSyncBench" });
await probe.bundle();
const team = await seedTeamAccount(createClient, BACKEND_URL, ANON_KEY);
const driver = await startDriver();
const ratios = [];
try {
  for (let i = 0; i < runs; i++) {
    const app = await probe.open(driver, freshDirs());
    try {
      await probe.run(app, "await p.signIn(args[0], args[1]);", team.email, team.password);
      const schema = await probe.run(app, "return p.schema();");
      // Which goes first alternates, so neither always meets the colder backend.
      const programSync = async () => {
        await probe.run(app, "p.startFullSync(args[0], args[1]);", team.userId, profiled);
        // Asked twice a second: each question is a script call into the page being timed.
        for (;;) {
          await new Promise((r) => setTimeout(r, 500));
          const done = await probe.run(app, "return p.synced();");
          if (done) return done;
        }
      };
      let f, sync;
      if (i % 2 === 0) {
        f = await floor(team, schema);
        sync = await programSync();
      } else {
        sync = await programSync();
        f = await floor(team, schema);
      }
      let count = 0;
      for (const t of SYNCED) count += await probe.run(app, "return await p.count(args[0]);", t);
      // A sync that failed or stored fewer rows than the floor wrote is not a valid sample.
      if (!sync.ok || count < f.count) {
        console.log(`run ${i + 1}: dropped (sync ok=${sync.ok}, ${count} of ${f.count} rows stored)`);
        continue;
      }
      ratios.push(sync.ms / f.ms);
      console.log(
        `run ${i + 1}: program full sync ${sync.ms.toFixed(0)} ms (${count} rows), ` +
          `fetch + one-transaction SQLite ${f.ms.toFixed(0)} ms (${f.count} rows), ratio ${(sync.ms / f.ms).toFixed(2)}x`,
      );
      const s = sync.stages;
      if (s) console.log(
        `  the sync's time: backend reads in flight ${s.fetchMs.toFixed(0)} ms (${s.fetches} requests), ` +
          `store bulkGet ${s.bulkGetMs.toFixed(0)} ms, bulkPut ${s.bulkPutMs.toFixed(0)} ms; ` +
          `floor: fetch ${f.fetchMs.toFixed(0)} ms, SQLite ${(f.ms - f.fetchMs).toFixed(0)} ms; ${machine()}`,
      );
    } finally {
      await app.stop();
    }
  }
  if (ratios.length === 0) throw new Error("no valid run");
  console.log(
    `full sync of ${team.total} records through the real program / fetch + one-transaction SQLite: ` +
      `min ${Math.min(...ratios).toFixed(2)}x, median ${median(ratios).toFixed(2)}x (${ratios.length} valid of ${runs} runs); ${machine()}`,
  );
} finally {
  await driver.stop();
}
