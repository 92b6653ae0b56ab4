/**
 * Local store benchmark: `bulkPut` of 10,000 records and `where` on an indexed JSON field
 * over 100,000 rows, each through the SQLite adapter (over the host stand-in's bridge) and
 * as the same statements run directly on better-sqlite3 in the same run. Prints ratios.
 */
import type Database from "better-sqlite3";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { SQLiteAdapter } from "../../web/data/SQLiteAdapter";
import { setDataLogger } from "../../web/data/logger";
import { HostStandIn } from "../../web/data/testing/hostDatabaseStandIn";
import { WHERE_TOURS, expense } from "./records";

const BULK_RECORDS = 10_000;
const WHERE_ROWS = 100_000;
const WHERE_QUERIES = 200;

const PRAGMAS = ["journal_mode=WAL", "busy_timeout=30000", "synchronous=NORMAL", "cache_size=-64000", "temp_store=MEMORY", "mmap_size=268435456"];

const time = async (fn: () => Promise<unknown> | unknown) => {
  const start = performance.now();
  await fn();
  return performance.now() - start;
};

/** A direct better-sqlite3 connection (opened through the stand-in, which owns the module). */
function direct(host: HostStandIn, url: string): Database.Database {
  const db = host.inspect(url);
  for (const p of PRAGMAS) db.pragma(p);
  return db;
}

async function main() {
  setDataLogger({ info: () => undefined, warn: console.warn, error: console.error });
  const host = new HostStandIn({ dataDir: fs.mkdtempSync(path.join(os.tmpdir(), "quelvar-bench-")) });
  host.install();
  const adapter = await new SQLiteAdapter().open();
  const base = direct(host, "sqlite:baseline.db");
  base.exec(
    "CREATE TABLE expenses (id TEXT PRIMARY KEY, data TEXT NOT NULL, updated_at TEXT, _pending_sync INTEGER DEFAULT 0, " +
      "_last_synced_updated_at TEXT, _deleted INTEGER DEFAULT 0); " +
      "CREATE INDEX idx_expenses_tour_id ON expenses (json_extract(data, '$.tour_id')); " +
      "CREATE INDEX idx_expenses_updated_at ON expenses (updated_at); CREATE INDEX idx_expenses_pending_sync ON expenses (_pending_sync);",
  );

  // bulkPut through the adapter against the true floor: the same rows, one prepared
  // statement, one transaction.
  const records = Array.from({ length: BULK_RECORDS }, (_, i) => expense(i));
  const adapterBulk = await time(() => adapter.bulkPut("expenses", records));
  const insert = base.prepare(
    "INSERT OR REPLACE INTO expenses (id, data, updated_at, _pending_sync, _last_synced_updated_at, _deleted) VALUES (?, ?, ?, ?, ?, 0)",
  );
  const rows = records.map((r) => [r.id, adapter._serializeRecord(r), r.updated_at, r._pendingSync ? 1 : 0, null]);
  const directBulk = await time(() =>
    base.transaction(() => {
      for (const row of rows) insert.run(...row);
    })(),
  );

  // where: fill both files to 100,000 rows, then the same query many times.
  const fill = (db: Database.Database) => {
    const stmt = db.prepare(
      "INSERT OR REPLACE INTO expenses (id, data, updated_at, _pending_sync, _last_synced_updated_at, _deleted) VALUES (?, ?, ?, ?, ?, 0)",
    );
    db.transaction(() => {
      for (let i = BULK_RECORDS; i < WHERE_ROWS; i++) {
        const r = expense(i);
        stmt.run(r.id, adapter._serializeRecord(r), r.updated_at, 0, null);
      }
    })();
  };
  host.closeAll();
  const fillAdapterFile = direct(host, "sqlite:quelvarsuite.db");
  fill(fillAdapterFile);
  fillAdapterFile.close();
  fill(base);
  await adapter.close();
  await adapter.open();

  let matched = 0;
  const adapterWhere = await time(async () => {
    for (let q = 0; q < WHERE_QUERIES; q++) matched += (await adapter.where("expenses", "tour_id", `tour-${q}`)).length;
  });
  const { sql } = adapter._whereStatement("expenses", "tour_id", "x");
  const select = base.prepare(sql);
  let matchedDirect = 0;
  const directWhere = await time(() => {
    for (let q = 0; q < WHERE_QUERIES; q++) {
      const rows = select.all(`tour-${q}`) as Array<{ data: string }>;
      rows.forEach((row) => JSON.parse(row.data));
      matchedDirect += rows.length;
    }
  });
  const plan = (base.prepare(`EXPLAIN QUERY PLAN ${sql}`).all("x") as Array<{ detail: string }>).map((p) => p.detail).join("; ");

  const line = (name: string, a: number, d: number) =>
    console.log(`${name.padEnd(44)} adapter ${a.toFixed(1).padStart(9)} ms   direct ${d.toFixed(1).padStart(9)} ms   ratio ${(a / d).toFixed(2)}x`);
  const version = (base.prepare("SELECT sqlite_version() AS v").get() as { v: string }).v;
  console.log(`Local store benchmark (SQLite ${version}, through the host stand-in's bridge)`);
  line(`bulkPut ${BULK_RECORDS} records (~${JSON.stringify(records[0]).length} B)`, adapterBulk, directBulk);
  line(`where tour_id x${WHERE_QUERIES} over ${WHERE_ROWS} rows`, adapterWhere, directWhere);
  console.log(`rows matched: adapter ${matched}, direct ${matchedDirect}; plan: ${plan}`);
  base.close();
  await adapter.close();
  fs.rmSync(host.dataDir, { recursive: true, force: true });
}

await main();
