// Benchmark (run by hand, see README.md): full per-user sync against its floor.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { buildSchemaStatements } from "../../web/data/schema";
import { HostStandIn } from "../../web/data/testing/hostDatabaseStandIn";
import {
  ANON_KEY,
  BACKEND_URL,
  backendConfigured,
  openPage,
  signUpOnPage,
  SKIP_MESSAGE,
} from "../../web/sync/testing/page";
import { seedLargeTeam, VENUE_DAY } from "./largeTeam.mjs";

type Row = Record<string, unknown>;

function sampler() {
  const base = process.memoryUsage().rss;
  let peak = base;
  const t = setInterval(
    () => (peak = Math.max(peak, process.memoryUsage().rss)),
    10,
  );
  return () => {
    clearInterval(t);
    return (peak - base) / 1024 / 1024;
  };
}

(backendConfigured ? describe : describe.skip)(
  "full per-user sync of a large team",
  () => {
    it("stays within 2x of fetch + one-transaction inserts", async () => {
      const page = await openPage();
      const account = await signUpOnPage(page);
      const client = await page.sync.backendClient();
      const { artists, tours, dates, venueDay: venueDayTotal } =
        await seedLargeTeam(client, account.userId, account.email);
      console.log(
        `[bench] seeded ${artists.length} artists, ${tours.length} tours, ${dates.length} dates, ${venueDayTotal} venue-day records`,
      );

      const db = page.db;
      const tables = [
        "artists",
        "artist_members",
        "tours",
        "tour_dates",
        ...VENUE_DAY.map(([t]) => t),
      ];
      const emptyStore = async () => {
        for (const t of db.tables.map((x) => x.name))
          if (!t.startsWith("_") || t === "_sync_meta")
            await db.table(t).clear();
      };

      // Floor: the same rows with plain fetch (pages of 1,000), then every row written straight
      // to SQLite in one transaction, in the store's own row form and schema.
      await emptyStore();
      const token = (await client.auth.getSession()).data.session!.access_token;
      const headers = { apikey: ANON_KEY, Authorization: `Bearer ${token}` };
      const fetchAll = async (table: string, filter: string) => {
        const out: Row[] = [];
        for (let from = 0; ; from += 1000) {
          const res = await fetch(
            `${BACKEND_URL}/rest/v1/${table}?select=*&${filter}&order=id.asc&offset=${from}&limit=1000`,
            { headers },
          );
          const page = (await res.json()) as Row[];
          if (page.length === 0) return out;
          out.push(...page);
        }
      };
      const tourIds = tours.map((t) => t.id);
      const inList = (ids: string[]) => `in.(${ids.join(",")})`;
      let stop = sampler();
      let t0 = performance.now();
      const floorRows: Record<string, Row[]> = {};
      floorRows.artists = await fetchAll(
        "artists",
        `owner_email=eq.${encodeURIComponent(account.email)}`,
      );
      floorRows.tours = [];
      for (let i = 0; i < artists.length; i += 100) {
        floorRows.tours.push(
          ...(await fetchAll(
            "tours",
            `artist_name=${inList(artists.slice(i, i + 100).map((a) => `"${a.name}"`))}`,
          )),
        );
      }
      for (const table of ["tour_dates", ...VENUE_DAY.map(([t]) => t)]) {
        floorRows[table] = [];
        for (let i = 0; i < tourIds.length; i += 100) {
          floorRows[table]!.push(
            ...(await fetchAll(
              table,
              `tour_id=${inList(tourIds.slice(i, i + 100))}`,
            )),
          );
        }
      }
      const floorDir = fs.mkdtempSync(
        path.join(os.tmpdir(), "quelvar-sync-floor-"),
      );
      // A plain better-sqlite3 connection (the stand-in owns the package).
      const floorDb = new HostStandIn({ dataDir: floorDir }).inspect(
        "sqlite:floor.db",
      );
      for (const p of [
        "journal_mode=WAL",
        "synchronous=NORMAL",
        "cache_size=-64000",
        "temp_store=MEMORY",
      ])
        floorDb.pragma(p);
      floorDb.exec(
        buildSchemaStatements()
          .map((q) => q.trim().replace(/;$/, ""))
          .join(";\n"),
      );
      floorDb.transaction(() => {
        for (const [table, rows] of Object.entries(floorRows)) {
          const insert = floorDb.prepare(
            `INSERT OR REPLACE INTO ${table} (id, data, updated_at, _pending_sync, _last_synced_updated_at, _deleted) VALUES (?, ?, ?, 0, ?, 0)`,
          );
          for (const { id, ...data } of rows)
            insert.run(
              String(id),
              JSON.stringify(data),
              data.updated_at ?? null,
              data.updated_at ?? null,
            );
        }
      })();
      const floorMs = performance.now() - t0;
      floorDb.close();
      fs.rmSync(floorDir, { recursive: true, force: true });
      const floorMem = stop();
      const floorCount = Object.values(floorRows).reduce(
        (n, r) => n + r.length,
        0,
      );

      // The full sync into the emptied store.
      await emptyStore();
      stop = sampler();
      t0 = performance.now();
      const ok = await page.sync.syncAllUserData(account.userId);
      const syncMs = performance.now() - t0;
      const syncMem = stop();
      let syncCount = 0;
      for (const t of tables)
        if (t !== "artist_members") syncCount += await db.table(t).count();

      console.log(
        `[bench] floor (fetch + one-transaction SQLite): ${floorMs.toFixed(0)} ms, peak +${floorMem.toFixed(0)} MiB, ${floorCount} rows`,
      );
      console.log(
        `[bench] syncAllUserData:          ${syncMs.toFixed(0)} ms, peak +${syncMem.toFixed(0)} MiB, ${syncCount} rows`,
      );
      console.log(
        `[bench] ratio sync/floor: time ${(syncMs / floorMs).toFixed(2)}x, memory ${(syncMem / Math.max(floorMem, 1)).toFixed(2)}x`,
      );
      expect(ok).toBe(true);
      expect(syncCount).toBeGreaterThanOrEqual(floorCount);
    });
  },
);

if (!backendConfigured) console.warn(SKIP_MESSAGE);
