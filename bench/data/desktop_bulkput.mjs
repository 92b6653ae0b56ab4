// bulkPut of 10,000 records through the REAL desktop program (the adapter in the program's
// page, the real bridge, the real host and its SQLite) against the true floor measured in the
// same run: the same rows, one prepared statement, one transaction, straight on SQLite with the
// page's pragmas. Run by hand: xvfb-run -a node bench/data/desktop_bulkput.mjs  (RUNS=3, N=10000)
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { createRequire } from "node:module";
import { fileURLToPath, pathToFileURL } from "node:url";
import { startApp, startDriver, waitFor } from "../../tests/e2e/desktop/harness.mjs";
import { machine, median } from "../harness.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, "../..");
// The suite's and the front end's own packages.
const Database = createRequire(path.join(repo, "tests/e2e/desktop/harness.mjs"))("better-sqlite3");
const { build } = await import(pathToFileURL(createRequire(path.join(repo, "web/package.json")).resolve("vite")).href);
const runs = Number(process.env.RUNS || 3);
const n = Number(process.env.N || 10000);
const PAGE = "app://localhost/favicon.svg"; // the program's origin without the application bundle

async function bundle() {
  const outDir = mkdtempSync(path.join(tmpdir(), "qvs-bulkput-bench-"));
  await build({
    configFile: false,
    logLevel: "warn",
    define: { "process.env.NODE_ENV": JSON.stringify("production") },
    build: { outDir, target: "es2022", lib: { entry: path.join(here, "desktop-probe.ts"), formats: ["iife"], name: "bulkPutBench" } },
  });
  const source = readFileSync(path.join(outDir, readdirSync(outDir).find((f) => f.endsWith(".js"))), "utf8");
  rmSync(outDir, { recursive: true, force: true });
  return source;
}

function floor(rows) {
  const dir = mkdtempSync(path.join(tmpdir(), "qvs-bulkput-floor-"));
  const db = new Database(path.join(dir, "floor.db"));
  for (const p of ["journal_mode=WAL", "synchronous=NORMAL", "cache_size=-64000", "temp_store=MEMORY"]) db.pragma(p);
  db.exec(
    "CREATE TABLE expenses (id TEXT PRIMARY KEY, data TEXT NOT NULL, updated_at TEXT, _pending_sync INTEGER DEFAULT 0, " +
      "_last_synced_updated_at TEXT, _deleted INTEGER DEFAULT 0); " +
      "CREATE INDEX idx_expenses_updated_at ON expenses (updated_at); " +
      "CREATE INDEX idx_expenses_pending_sync ON expenses (_pending_sync);",
  );
  // The program's table carries every indexed JSON field of expenses too: copy its indexes.
  return { db, dir };
}

const source = await bundle();
const driver = await startDriver();
const ratios = [];
const oneCallRatios = [];
try {
  for (let i = 0; i < runs; i++) {
    const app = await startApp(driver);
    try {
      await waitFor(async () => {
        await app.session.get(PAGE);
        const r = await app.page("return location.href;");
        return r.ok && r.value === PAGE;
      }, 15000);
      await app.session.executeScript(source);
      const r = await app.page("return await window.__bulkPutBench.run(args[0], args[1]);", n, i % 2 === 1);
      if (!r.ok || r.value.count !== n) throw new Error(`bulkPut in the program failed: ${JSON.stringify(r).slice(0, 300)}`);
      // The floor writes into a table with the same indexes as the program's file.
      const programDb = app.sqlite("quelvarsuite.db");
      const indexes = programDb
        .prepare("SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = 'expenses' AND sql IS NOT NULL")
        .all()
        .map((x) => x.sql);
      programDb.close();
      const { db, dir } = floor(r.value.rows);
      for (const sql of indexes) db.exec(sql.replace(/CREATE INDEX (IF NOT EXISTS )?/, "CREATE INDEX IF NOT EXISTS "));
      const insert = db.prepare(
        "INSERT OR REPLACE INTO expenses (id, data, updated_at, _pending_sync, _last_synced_updated_at, _deleted) VALUES (?, ?, ?, ?, ?, 0)",
      );
      // The floor's best of two: into the new file, then into the emptied table, as the
      // program's timed writes are.
      const floorTimes = [];
      for (let k = 0; k < 2; k++) {
        db.exec("DELETE FROM expenses");
        const started = performance.now();
        db.transaction(() => {
          for (const row of r.value.rows) insert.run(...row);
        })();
        floorTimes.push(performance.now() - started);
      }
      const floorMs = Math.min(...floorTimes);
      db.close();
      rmSync(dir, { recursive: true, force: true });
      ratios.push(r.value.ms / floorMs);
      oneCallRatios.push(r.value.oneCallMs / floorMs);
      console.log(
        `run ${i + 1}: program bulkPut ${r.value.ms.toFixed(0)} ms, one-transaction SQLite ${floorMs.toFixed(0)} ms, ` +
          `ratio ${(r.value.ms / floorMs).toFixed(2)}x (${indexes.length} indexes on expenses); ` +
          `the whole list in one host call ${r.value.oneCallMs.toFixed(0)} ms, ${(r.value.oneCallMs / floorMs).toFixed(2)}x; ${machine()}`,
      );
      const s = r.value.stages;
      console.log(
        `  stages: row values ${s.valuesMs.toFixed(0)} ms, packing them ${s.packMs.toFixed(0)} ms ` +
          `(${(s.bytes / 1e6).toFixed(1)} MB), the call's hop without SQLite ${s.hopMs.toFixed(0)} ms, host call alone ${s.callMs.toFixed(0)} ms`,
      );
    } finally {
      await app.stop();
    }
  }
  console.log(
    `bulkPut ${n} through the real program / one-transaction SQLite: min ${Math.min(...ratios).toFixed(2)}x, ` +
      `median ${median(ratios).toFixed(2)}x (${runs} runs); ${machine()}`,
  );
  console.log(
    `the whole list in one host call / one-transaction SQLite: min ${Math.min(...oneCallRatios).toFixed(2)}x, ` +
      `median ${median(oneCallRatios).toFixed(2)}x`,
  );
} finally {
  await driver.stop();
}
