/**
 * Test support: a seeded random run of one user's edits against the real backend and the
 * real local store, through the fault proxy — creates (alone and in batches), updates and
 * deletes over tour dates, incomes, expenses and venue contacts, with reads, drains, pulls and
 * full syncs running alongside, the network switched off and on, answers lost after the
 * backend applied the request, and restarts of the page on the same database file (one of
 * them between a push and its recording). At the end the queue is drained and three places are compared with
 * the expected state, record by record and field by field: this device's local store, the
 * backend, and a second device's full sync.
 */
import { vi } from "vitest";
import type { EntityRecord, SyncQueueEntry } from "../types";
import { writeTo, type FaultProxy } from "./faultProxy";
import { openPage, secondDevice, signUpOnPage, type Page } from "./page";
import { within } from "../../../tests/timeScale.mjs";

interface TableSpec {
  entity: "QuelvarTourDate" | "Income" | "Expense" | "QuelvarContact";
  table: string;
  fields: string[];
}

const TABLES: TableSpec[] = [
  { entity: "QuelvarTourDate", table: "tour_dates", fields: ["city", "name"] },
  { entity: "Income", table: "income", fields: ["description", "location"] },
  { entity: "Expense", table: "expenses", fields: ["description", "vendor"] },
  // Their `venue_id` is the run's venue day (set at start), which no operation touches.
  {
    entity: "QuelvarContact",
    table: "quelvar_contacts",
    fields: ["name", "role"],
  },
];

export interface TortureOptions {
  seed: number;
  operations: number;
  restarts: number;
  /** Progress lines (the soak prints them). */
  progress?: (line: string) => void;
}

export interface PlaceCounts {
  lost: number;
  revived: number;
  duplicated: number;
  wrongField: number;
}

export interface TortureReport extends PlaceCounts {
  operations: number;
  records: number;
  deleted: number;
  stuck: number;
  /** Time from the network's return at the end until the queue was empty. */
  drainMs: number;
  places: Record<"local" | "backend" | "secondDevice", PlaceCounts>;
  /** The first few differences found, for the failure message. */
  samples: string[];
}

interface Expected {
  spec: TableSpec;
  id: string;
  fields: Record<string, string>;
  deleted: boolean;
}

/** Small, fast, seedable PRNG (mulberry32). */
export function prng(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** Whether two values say the same (empty text, null and missing alike). */
export function same(a: unknown, b: unknown): boolean {
  const n = (v: unknown) => (v === undefined || v === "" ? null : v);
  return JSON.stringify(n(a)) === JSON.stringify(n(b));
}

export async function runTorture(
  proxy: FaultProxy,
  options: TortureOptions,
): Promise<TortureReport> {
  const rand = prng(options.seed);
  const pick = <T>(items: T[]): T => items[Math.floor(rand() * items.length)]!;
  const say = options.progress ?? (() => undefined);

  let page: Page = await openPage(proxy.url);
  const account = await signUpOnPage(page);
  const api = () => page.sync.api.entities;
  const artist = await api().Artist.create({
    name: `Torture ${account.userId.slice(0, 8)}`,
    owner_email: account.email,
  });
  const tour = await api().Tour.create({
    name: "torture",
    artist_id: artist.id,
    artist_name: artist.name,
  });
  const venueDay = await api().QuelvarTourDate.create({
    tour_id: tour.id,
    city: "venue day",
  });
  const extraOf = (spec: TableSpec): EntityRecord =>
    spec.table === "quelvar_contacts" ? { venue_id: venueDay.id } : {};
  const expected = new Map<string, Expected>();
  const live = () => [...expected.values()].filter((e) => !e.deleted);
  let online = true;
  const goOnline = () => {
    online = true;
    page.online();
    page.sync.reportReachability(true);
  };
  const engine = async () => import("../syncEngine");
  /**
   * Waits for the page's background work to end, as a page does before it is closed. Its
   * reads too: a read still running when the next page opens would store its answer into that
   * page's store, unseen by that page's clock of local changes, over edits made since.
   */
  const settle = async () => {
    const reads = await import("../backendRows");
    await (await engine()).waitForDrain();
    await sleep(150);
    await (await engine()).waitForDrain();
    await reads.readsSettled();
  };

  async function restart(midPush: boolean) {
    // A page's reads and syncs die with it. Here they would go on in the test's process and
    // store what they read into the next page's database, behind that page's back: they end
    // first, as if they had finished just before the page closed.
    await Promise.all(background.splice(0));
    await settle();
    let held: ReturnType<FaultProxy["holdNext"]> | null = null;
    if (midPush && online && (await page.db.table("_sync_queue").count()) > 0) {
      held = proxy.holdNext(
        (r) => r.method !== "GET" && r.url.startsWith("/rest/v1/"),
      );
      void page.sync.processQueue();
      const arrived = await Promise.race([
        held.arrived.then(() => true),
        sleep(within(3_000)).then(() => false),
      ]);
      if (!arrived) {
        held.drop();
        held = null;
        await settle();
      }
    }
    const dataDir = page.host.dataDir;
    vi.resetModules();
    page = await openPage(proxy.url, dataDir);
    if (!online) page.offline();
    // The page died with the answer unheard.
    held?.drop();
    const { startupCleanup } = await import("../backgroundSync");
    await startupCleanup();
    say(`  restart${held ? " between a push and its recording" : ""}`);
  }

  // Restart points spread over the run; every other one lands between a push and its recording.
  const restartAt = new Map(
    Array.from({ length: options.restarts }, (_, i) => [
      Math.floor(((i + 1) * options.operations) / (options.restarts + 1)),
      i % 2 === 0,
    ]),
  );
  const background: Array<Promise<unknown>> = [];
  const detach = (p: Promise<unknown>) =>
    background.push(p.catch(() => undefined));

  for (let op = 0; op < options.operations; op++) {
    const midPush = restartAt.get(op);
    if (midPush !== undefined) await restart(midPush);
    if (op > 0 && op % 500 === 0) say(`  ${op} operations`);
    const r = rand();
    const livingNow = live();
    if (r < 0.3 || livingNow.length < 3) {
      const spec = pick(TABLES);
      // A third of the creates come as a batch (one insert when the queue sends them).
      const count = rand() < 0.33 ? 2 + Math.floor(rand() * 4) : 1;
      const fieldsOf = (k: number) =>
        Object.fromEntries(spec.fields.map((f) => [f, `${f}-${op}-${k}`]));
      const wanted = Array.from({ length: count }, (_, k) => ({
        tour_id: tour.id,
        ...extraOf(spec),
        ...fieldsOf(k),
      }));
      const made =
        count === 1
          ? [await api()[spec.entity].create(wanted[0]!)]
          : await api()[spec.entity].bulkCreate(wanted);
      made.forEach((m, k) => {
        const id = String(m.id);
        expected.set(`${spec.table}/${id}`, {
          spec,
          id,
          fields: fieldsOf(k),
          deleted: false,
        });
      });
    } else if (r < 0.6) {
      const e = pick(livingNow);
      const field = pick(e.spec.fields);
      const value = `${field}-u${op}`;
      await api()[e.spec.entity].update(e.id, { [field]: value });
      e.fields[field] = value;
    } else if (r < 0.72) {
      const e = pick(livingNow);
      await api()[e.spec.entity].delete(e.id);
      e.deleted = true;
    } else if (r < 0.82) {
      const spec = pick(TABLES);
      if (rand() < 0.5) await api()[spec.entity].list();
      else
        await api()[spec.entity].filter({ tour_id: tour.id, ...extraOf(spec) });
    } else if (r < 0.87) {
      if (online) {
        online = false;
        page.offline();
      } else goOnline();
    } else if (r < 0.92) {
      proxy.cutNext(writeTo(pick(TABLES).table));
    } else if (r < 0.97) {
      detach(page.sync.processQueue());
    } else if (r < 0.99) {
      detach(page.sync.pullSync(pick(TABLES).table));
    } else {
      detach(page.sync.syncAllUserData(account.userId));
    }
  }

  goOnline();
  await Promise.all(background);
  const drainStart = Date.now();
  for (let i = 0; i < 30; i++) {
    await settle();
    await page.sync.processQueue();
    const pending = await page.db
      .table<SyncQueueEntry>("_sync_queue")
      .where("status")
      .equals("pending")
      .count();
    if (pending === 0) break;
  }
  const drainMs = Date.now() - drainStart;
  await settle();
  const leftInQueue = await page.db
    .table<SyncQueueEntry>("_sync_queue")
    .toArray();
  const conflicts = await page.db.table<EntityRecord>("_conflicts").toArray();
  const stuck = leftInQueue.length + conflicts.length;
  // What was left says why: its state, operation and the last failure.
  const stuckSamples = [
    ...leftInQueue.map(
      (e) =>
        `queue: ${e.tableName}/${e.operation}/${e.recordId} ${e.status} after ${e.retryCount} attempts: ${e.lastError ?? ""}`,
    ),
    ...conflicts.map(
      (c) => `conflict: ${String(c.tableName)}/${String(c.recordId)}`,
    ),
  ];

  const rowsOf = async (read: (table: string) => Promise<EntityRecord[]>) => {
    const out = new Map<string, EntityRecord[]>();
    for (const spec of TABLES) {
      const rows = await read(spec.table);
      out.set(
        spec.table,
        rows.filter(
          (r) =>
            r.tour_id === tour.id &&
            r._deleted !== true &&
            r.id !== venueDay.id,
        ),
      );
    }
    return out;
  };
  const local = await rowsOf(
    async (t) => (await page.db.table(t).toArray()) as EntityRecord[],
  );
  const other = await secondDevice(account.email, account.password);
  const backend = await rowsOf(async (t) => {
    const rows: EntityRecord[] = [];
    for (let from = 0; ; from += 1000) {
      const res = await other
        .from(t)
        .select("*")
        .eq("tour_id", tour.id)
        .order("id")
        .range(from, from + 999);
      if (res.error) throw new Error(`${t}: ${res.error.message}`);
      rows.push(...(res.data as EntityRecord[]));
      if ((res.data ?? []).length === 0) return rows;
    }
  });
  await other.auth.signOut();

  // A second device: a fresh store, the same user, one full sync.
  vi.resetModules();
  localStorage.clear();
  const device = await openPage(proxy.url);
  const signed = await device.sync.api.auth.signIn(
    account.email,
    account.password,
  );
  if (signed.error) throw signed.error;
  if (!(await device.sync.syncAllUserData(account.userId)))
    throw new Error("second device's full sync failed");
  const secondRows = await rowsOf(
    async (t) => (await device.db.table(t).toArray()) as EntityRecord[],
  );

  const samples: string[] = [...stuckSamples];
  const note = (text: string) => {
    if (samples.length < 12) samples.push(text);
  };
  const backendById = new Map<string, EntityRecord>();
  for (const [t, rows] of backend)
    for (const r of rows) backendById.set(`${t}/${String(r.id)}`, r);

  const compare = (
    name: string,
    place: Map<string, EntityRecord[]>,
    againstBackend: boolean,
  ): PlaceCounts => {
    const counts: PlaceCounts = {
      lost: 0,
      revived: 0,
      duplicated: 0,
      wrongField: 0,
    };
    const seen = new Set<string>();
    for (const [t, rows] of place) {
      for (const row of rows) {
        const k = `${t}/${String(row.id)}`;
        const e = expected.get(k);
        if (seen.has(k) || !e) {
          counts.duplicated++;
          note(`${name}: unexpected ${k}`);
          continue;
        }
        seen.add(k);
        if (e.deleted) {
          counts.revived++;
          note(`${name}: revived ${k}`);
          continue;
        }
        for (const [f, v] of Object.entries(e.fields)) {
          if (!same(row[f], v)) {
            counts.wrongField++;
            note(
              `${name}: ${k}.${f} = ${JSON.stringify(row[f])}, expected ${JSON.stringify(v)}`,
            );
          }
        }
        const server = againstBackend ? backendById.get(k) : undefined;
        // Columns the backend filled by default reach a store only with a later read.
        for (const [f, v] of Object.entries(server ?? {})) {
          if (f in e.fields || f.startsWith("_") || !(f in row)) continue;
          if (!same(row[f], v)) {
            counts.wrongField++;
            note(
              `${name}: ${k}.${f} = ${JSON.stringify(row[f])}, backend ${JSON.stringify(v)}`,
            );
          }
        }
      }
    }
    for (const [k, e] of expected) {
      if (!e.deleted && !seen.has(k)) {
        counts.lost++;
        note(`${name}: lost ${k}`);
      }
    }
    return counts;
  };
  const places = {
    local: compare("local", local, true),
    backend: compare("backend", backend, false),
    secondDevice: compare("second device", secondRows, true),
  };
  const sum = (k: keyof PlaceCounts) =>
    places.local[k] + places.backend[k] + places.secondDevice[k];
  return {
    operations: options.operations,
    records: expected.size,
    deleted: [...expected.values()].filter((e) => e.deleted).length,
    lost: sum("lost"),
    revived: sum("revived"),
    duplicated: sum("duplicated"),
    wrongField: sum("wrongField"),
    stuck,
    drainMs,
    places,
    samples,
  };
}
