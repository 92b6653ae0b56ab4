/**
 * Test support: the seeded random run with three devices on the same records — two installs
 * of one user and a second user who administers the same artist — against the real backend,
 * each device with its own real local store, through the fault proxy. Tour dates, budget
 * lines, schedule items and venue contacts are created, edited and deleted on every device;
 * each device goes offline and online on its own, restarts, or dies between a push and its
 * recording; answers are lost after the backend applied the request; the gateway stops and
 * comes back; conflicts are settled as a user would (either version). The devices take turns
 * (one page runs at a time in the test's process), so one device's offline span is the others'
 * turns.
 *
 * Every value written is unique and kept with the operation that made it: the history. At the
 * end every device drains, settles what conflicts are left and syncs in full; then the backend
 * and each device are compared with the expected records, and the backend's values with the
 * history, so an edit that another device's older value went over without a conflict is found.
 */
import { vi } from "vitest";
import type { EntityRecord, SyncQueueEntry } from "../types";
import { writeTo, type FaultProxy } from "./faultProxy";
import { openPage, secondDevice, signUpOnPage, type Page } from "./page";
import { prng, same, sleep } from "./torture";
import { within } from "../../../tests/timeScale.mjs";

type Entity =
  | "QuelvarTourDate"
  | "BudgetLineItem"
  | "QuelvarScheduleItem"
  | "QuelvarContact";

interface Spec {
  entity: Entity;
  table: string;
  fields: string[];
  /** A venue-day record: its `venue_id` is one of the tour's dates. */
  underDate: boolean;
}

const SPECS: Spec[] = [
  {
    entity: "QuelvarTourDate",
    table: "tour_dates",
    fields: ["city", "name"],
    underDate: false,
  },
  {
    entity: "BudgetLineItem",
    table: "budget_items",
    fields: ["description", "notes"],
    underDate: false,
  },
  {
    entity: "QuelvarScheduleItem",
    table: "quelvar_schedule_items",
    fields: ["title", "description"],
    underDate: true,
  },
  {
    entity: "QuelvarContact",
    table: "quelvar_contacts",
    fields: ["name", "role"],
    underDate: true,
  },
];

export interface SharedTortureOptions {
  seed: number;
  operations: number;
  progress?: (line: string) => void;
}

export interface SharedCounts {
  /** Expected records missing. */
  lost: number;
  /** Deleted records present. */
  revived: number;
  /** Records whose fields differ from the backend's (or, on the backend, from every edit). */
  diverged: number;
}

export interface SharedTortureReport extends SharedCounts {
  operations: number;
  records: number;
  deleted: number;
  edits: number;
  conflictsSeen: number;
  /** Queue entries and conflicts left on the devices at the end. */
  stuck: number;
  /** Edits another device's older value went over without a conflict on the record. */
  lostEdits: number;
  places: Record<string, SharedCounts>;
  samples: string[];
}

interface Device {
  name: string;
  email: string;
  password: string;
  userId: string;
  dataDir?: string;
  /** The device's localStorage (its session, its offline switch) while another runs. */
  storage: Record<string, string>;
  online: boolean;
}

interface Expected {
  spec: Spec;
  id: string;
  /** The date a venue-day record belongs to. */
  parent: string | null;
  deleted: boolean;
}

interface Edit {
  key: string;
  field: string;
  value: string;
  op: number;
}

const keyOf = (table: string, id: unknown) => `${table}/${String(id)}`;

function saveStorage(): Record<string, string> {
  const out: Record<string, string> = {};
  for (let i = 0; i < localStorage.length; i++) {
    const k = localStorage.key(i);
    if (k !== null) out[k] = localStorage.getItem(k) ?? "";
  }
  return out;
}

function loadStorage(saved: Record<string, string>): void {
  localStorage.clear();
  for (const [k, v] of Object.entries(saved)) localStorage.setItem(k, v);
}

export async function runSharedTorture(
  proxy: FaultProxy,
  options: SharedTortureOptions,
): Promise<SharedTortureReport> {
  const rand = prng(options.seed);
  const pick = <T>(items: T[]): T => items[Math.floor(rand() * items.length)]!;
  const say = options.progress ?? (() => undefined);

  let page: Page | null = null;
  let current: Device | null = null;
  let gatewayDown = false;
  const background: Array<Promise<unknown>> = [];
  const detach = (p: Promise<unknown>) =>
    background.push(p.catch(() => undefined));
  const on = () => page!;
  const api = () => on().sync.api.entities;

  const expected = new Map<string, Expected>();
  const edits: Edit[] = [];
  /** Per record, the operations at which a conflict about it was first seen on a device. */
  const conflictOps = new Map<string, number[]>();
  const seenConflicts = new Set<string>();
  /** Per record, what the devices did to it ("op 12 owner-1 delete"), for the samples. */
  const doneTo = new Map<string, string[]>();
  const did = (k: string, what: string) =>
    doneTo.set(k, [
      ...(doneTo.get(k) ?? []),
      `op ${op} ${current!.name}${current!.online ? "" : " (offline)"}${gatewayDown ? " (gateway down)" : ""} ${what}`,
    ]);
  let op = 0;

  /** A page's background work ends before the page is closed (its reads too). */
  const settle = async () => {
    const engine = await import("../syncEngine");
    const reads = await import("../backendRows");
    await Promise.all(background.splice(0));
    await engine.waitForDrain();
    await sleep(100);
    await engine.waitForDrain();
    await reads.readsSettled();
  };

  const noteConflicts = async () => {
    if (!page || !current) return;
    const conflicts = (await on()
      .db.table("_conflicts")
      .toArray()) as EntityRecord[];
    for (const c of conflicts) {
      const mark = `${current.name}/${String(c.id)}`;
      if (seenConflicts.has(mark)) continue;
      seenConflicts.add(mark);
      const k = keyOf(String(c.tableName), c.recordId);
      conflictOps.set(k, [...(conflictOps.get(k) ?? []), op]);
    }
  };

  /** Reachable again: the switch off and the verdict cleared, unless the gateway is down. */
  const reachable = () => {
    if (!current?.online) return;
    on().online();
    if (!gatewayDown) on().sync.reportReachability(true);
  };

  /** Closes the running page (dying between a push and its recording when asked). */
  async function leave(crash: boolean) {
    if (!page || !current) return;
    await settle();
    if (crash && current.online && !gatewayDown) {
      const queued = await on().db.table("_sync_queue").count();
      if (queued > 0) {
        const held = proxy.holdNext(
          (r) => r.method !== "GET" && r.url.startsWith("/rest/v1/"),
        );
        void on().sync.processQueue();
        await Promise.race([held.arrived, sleep(within(3_000))]);
        // The backend applied the write; its answer never reaches the page, which dies. A
        // lost answer leaves the queue as it was, as a death before the recording does.
        held.drop();
        await settle();
      }
    }
    await noteConflicts();
    current.storage = saveStorage();
    current.dataDir = page.host.dataDir;
    page = null;
    vi.resetModules();
  }

  async function enter(device: Device) {
    loadStorage(device.storage);
    page = await openPage(proxy.url, device.dataDir);
    device.dataDir = page.host.dataDir;
    current = device;
    const { startupCleanup } = await import("../backgroundSync");
    await startupCleanup();
    reachable();
  }

  async function switchTo(device: Device, crash = false) {
    if (current === device && !crash) return;
    await leave(crash);
    await enter(device);
  }

  // ---- setup: the owner, a second install of the owner, an administrator of the artist ----
  const owner: Device = {
    name: "owner-1",
    email: "",
    password: "",
    userId: "",
    storage: {},
    online: true,
  };
  localStorage.clear();
  await enter(owner);
  const ownerAccount = await signUpOnPage(on());
  Object.assign(owner, ownerAccount);
  const artist = await api().Artist.create({
    name: `Shared ${ownerAccount.userId.slice(0, 8)}`,
    owner_email: ownerAccount.email,
  });
  const tour = await api().Tour.create({
    name: "three devices",
    artist_id: artist.id,
    artist_name: artist.name,
  });

  const admin: Device = { ...owner, name: "admin", storage: {}, online: true };
  await leave(false);
  localStorage.clear();
  admin.dataDir = undefined;
  await enter(admin);
  Object.assign(admin, await signUpOnPage(on()));

  await switchTo(owner);
  await api().ArtistMember.create({
    artist_id: artist.id,
    user_id: admin.userId,
    role: "admin",
  });
  await on().drain();

  const owner2: Device = {
    ...owner,
    name: "owner-2",
    storage: {},
    online: true,
  };
  await leave(false);
  localStorage.clear();
  owner2.dataDir = undefined;
  await enter(owner2);
  const signed = await on().sync.api.auth.signIn(owner.email, owner.password);
  if (signed.error) throw signed.error;
  const devices = [owner, owner2, admin];
  for (const d of [owner2, admin]) {
    await switchTo(d);
    if (!(await on().sync.syncAllUserData(d.userId)))
      throw new Error(`${d.name}: first full sync failed`);
  }

  // ---- the run ----
  const liveLocal = async (spec: Spec) =>
    ((await on().db.table(spec.table).toArray()) as EntityRecord[]).filter(
      (r) =>
        r._deleted !== true &&
        r.tour_id === tour.id &&
        expected.has(keyOf(spec.table, r.id)),
    );
  const markDeleted = (k: string) => {
    const e = expected.get(k);
    if (!e) return;
    e.deleted = true;
    if (e.spec.table === "tour_dates")
      for (const child of expected.values())
        if (child.parent === e.id) child.deleted = true;
  };

  for (op = 0; op < options.operations; op++) {
    if (op > 0 && op % 500 === 0) say(`  ${op} operations`);
    const r = rand();
    if (r < 0.05) {
      const next = pick(devices);
      const crash = rand() < 0.4;
      await switchTo(next, crash || next === current);
      continue;
    }
    const spec = pick(SPECS);
    if (r < 0.3) {
      let parent: string | null = null;
      if (spec.underDate) {
        const dates = await liveLocal(SPECS[0]!);
        if (dates.length === 0) continue;
        parent = String(pick(dates).id);
      }
      const fields = Object.fromEntries(
        spec.fields.map((f) => [f, `${f}-${op}-${current!.name}`]),
      );
      const made = await api()[spec.entity].create({
        tour_id: tour.id,
        ...(parent ? { venue_id: parent } : {}),
        ...fields,
      });
      const k = keyOf(spec.table, made.id);
      const parentGone = parent
        ? expected.get(keyOf("tour_dates", parent))?.deleted === true
        : false;
      expected.set(k, {
        spec,
        id: String(made.id),
        parent,
        deleted: parentGone,
      });
      for (const [field, value] of Object.entries(fields))
        edits.push({ key: k, field, value, op });
      did(k, "create");
    } else if (r < 0.6) {
      const rows = await liveLocal(spec);
      if (rows.length === 0) continue;
      const row = pick(rows);
      const field = pick(spec.fields);
      const value = `${field}-u${op}-${current!.name}`;
      await api()[spec.entity].update(String(row.id), { [field]: value });
      edits.push({ key: keyOf(spec.table, row.id), field, value, op });
      did(keyOf(spec.table, row.id), `update ${field}`);
    } else if (r < 0.68) {
      const rows = await liveLocal(spec);
      // The tour's dates are kept from running out, so venue-day records keep being made.
      if (rows.length < (spec.table === "tour_dates" ? 4 : 1)) continue;
      const row = pick(rows);
      await api()[spec.entity].delete(String(row.id));
      markDeleted(keyOf(spec.table, row.id));
      did(keyOf(spec.table, row.id), "delete");
    } else if (r < 0.74) {
      if (rand() < 0.5) await api()[spec.entity].list();
      else await api()[spec.entity].filter({ tour_id: tour.id });
    } else if (r < 0.8) {
      current!.online = !current!.online;
      if (current!.online) reachable();
      else on().offline();
    } else if (r < 0.84) {
      proxy.cutNext(writeTo(spec.table));
    } else if (r < 0.86) {
      gatewayDown = !gatewayDown;
      proxy.setDown(gatewayDown);
      if (!gatewayDown) reachable();
    } else if (r < 0.93) {
      detach(on().sync.processQueue());
    } else if (r < 0.96) {
      detach(on().sync.pullSync(spec.table));
    } else if (r < 0.98) {
      detach(on().sync.syncAllUserData(current!.userId));
    } else {
      // The user settles what conflicts the device shows, one version or the other.
      await settle();
      await noteConflicts();
      const conflicts = (await on()
        .db.table("_conflicts")
        .toArray()) as EntityRecord[];
      for (const c of conflicts) {
        const choice = rand() < 0.5 ? "local" : "server";
        did(keyOf(String(c.tableName), c.recordId), `keeps ${choice}`);
        await on()
          .sync.resolveConflict(c.id as string, choice)
          .catch(() => undefined);
      }
    }
  }

  // ---- the end: everything reachable, every device drained, settled and synced in full ----
  gatewayDown = false;
  proxy.setDown(false);
  const queueOf = () =>
    on().db.table<SyncQueueEntry>("_sync_queue").toArray() as Promise<
      SyncQueueEntry[]
    >;
  for (let round = 0; round < 6; round++) {
    let left = 0;
    for (const d of devices) {
      await switchTo(d);
      d.online = true;
      reachable();
      await settle();
      await on().drain();
      await noteConflicts();
      for (const c of (await on()
        .db.table("_conflicts")
        .toArray()) as EntityRecord[])
        await on()
          .sync.resolveConflict(c.id as string, "server")
          .catch(() => undefined);
      await on().drain();
      left += (await queueOf()).filter((e) => e.status === "pending").length;
    }
    if (left === 0) break;
  }

  const samples: string[] = [];
  const note = (text: string) => {
    if (samples.length < 16) samples.push(text);
  };
  let stuck = 0;
  const deviceRows = new Map<string, Map<string, EntityRecord>>();
  for (const d of devices) {
    await switchTo(d);
    await settle();
    for (const e of await queueOf()) {
      stuck++;
      note(
        `${d.name} queue: ${e.tableName}/${e.operation}/${e.recordId} ${e.status} after ${e.retryCount}: ${e.lastError ?? ""}`,
      );
    }
    for (const c of (await on()
      .db.table("_conflicts")
      .toArray()) as EntityRecord[]) {
      stuck++;
      note(`${d.name} conflict: ${String(c.tableName)}/${String(c.recordId)}`);
    }
    if (!(await on().sync.syncAllUserData(d.userId)))
      note(`${d.name}: final full sync failed`);
    const rows = new Map<string, EntityRecord>();
    for (const spec of SPECS)
      for (const row of (await on()
        .db.table(spec.table)
        .toArray()) as EntityRecord[])
        if (row._deleted !== true && row.tour_id === tour.id)
          rows.set(keyOf(spec.table, row.id), row);
    deviceRows.set(d.name, rows);
  }
  await settle();

  const reader = await secondDevice(owner.email, owner.password);
  const backend = new Map<string, EntityRecord>();
  for (const spec of SPECS) {
    for (let from = 0; ; from += 1000) {
      const res = await reader
        .from(spec.table)
        .select("*")
        .eq("tour_id", tour.id)
        .order("id")
        .range(from, from + 999);
      if (res.error) throw new Error(`${spec.table}: ${res.error.message}`);
      for (const row of res.data as EntityRecord[])
        backend.set(keyOf(spec.table, row.id), row);
      if ((res.data ?? []).length === 0) break;
    }
  }
  await reader.auth.signOut();

  const valueOp = new Map<string, number>();
  for (const e of edits)
    valueOp.set(`${e.key}\u0000${e.field}\u0000${e.value}`, e.op);

  /** The requests that named a record, in order: why it ended as it did. */
  const traced = new Set<string>();
  const trace = (k: string) => {
    const id = k.slice(k.indexOf("/") + 1);
    if (traced.has(id) || traced.size >= 2) return;
    traced.add(id);
    note(`  done: ${(doneTo.get(k) ?? []).join(", ")}`);
    note(
      `  requests: ${proxy.seen
        .filter((r) => r.url.includes(id) || r.body.includes(id))
        .map((r) => `${r.method} ${r.url.split("?")[0]}`)
        .join(", ")}`,
    );
  };

  const compare = (
    name: string,
    rows: Map<string, EntityRecord>,
  ): SharedCounts => {
    const counts: SharedCounts = { lost: 0, revived: 0, diverged: 0 };
    for (const [k, e] of expected) {
      const row = rows.get(k);
      if (e.deleted) {
        if (row) {
          counts.revived++;
          note(`${name}: revived ${k}`);
          trace(k);
        }
        continue;
      }
      if (!row) {
        counts.lost++;
        note(`${name}: lost ${k}`);
        trace(k);
        continue;
      }
      const server = backend.get(k);
      for (const f of e.spec.fields) {
        const differs =
          name === "backend"
            ? !valueOp.has(`${k}\u0000${f}\u0000${String(row[f])}`)
            : !server || !same(row[f], server[f]);
        if (differs) {
          counts.diverged++;
          note(
            `${name}: ${k}.${f} = ${JSON.stringify(row[f])}, backend ${JSON.stringify(server?.[f])}`,
          );
          break;
        }
      }
    }
    for (const k of rows.keys())
      if (!expected.has(k)) {
        counts.diverged++;
        note(`${name}: unexpected ${k}`);
      }
    return counts;
  };
  const places: Record<string, SharedCounts> = {
    backend: compare("backend", backend),
  };
  for (const d of devices)
    places[d.name] = compare(d.name, deviceRows.get(d.name)!);

  // An edit made after the one whose value the backend holds, on a record no conflict was
  // ever raised about since, was gone over by an older value without anyone being asked.
  let lostEdits = 0;
  for (const e of edits) {
    const x = expected.get(e.key);
    const server = backend.get(e.key);
    if (!x || x.deleted || !server) continue;
    const finalOp = valueOp.get(
      `${e.key}\u0000${e.field}\u0000${String(server[e.field])}`,
    );
    if (finalOp === undefined || e.op <= finalOp) continue;
    if ((conflictOps.get(e.key) ?? []).some((at) => at >= e.op)) continue;
    lostEdits++;
    note(
      `lost edit: ${e.key}.${e.field} = ${e.value} (op ${e.op}) under ${String(server[e.field])} (op ${finalOp}); conflicts seen at ops ${(conflictOps.get(e.key) ?? []).join(", ") || "none"}`,
    );
    trace(e.key);
  }

  const sum = (k: keyof SharedCounts) =>
    Object.values(places).reduce((n, c) => n + c[k], 0);
  return {
    operations: options.operations,
    records: expected.size,
    deleted: [...expected.values()].filter((e) => e.deleted).length,
    edits: edits.length,
    conflictsSeen: seenConflicts.size,
    lost: sum("lost"),
    revived: sum("revived"),
    diverged: sum("diverged"),
    stuck,
    lostEdits,
    places,
    samples,
  };
}
