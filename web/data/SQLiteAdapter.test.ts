import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { SQLiteAdapter } from "./SQLiteAdapter";
import {
  SCHEMA_VERSION,
  TABLE_SCHEMAS,
  buildSchemaStatements,
  getDataTableNames,
  getInternalTableNames,
  indexedFieldsOf,
} from "./schema";
import { HostStandIn } from "./testing/hostDatabaseStandIn";
import { captureLog, type CapturedLog } from "./testing/captureLog";

let host: HostStandIn;
let uninstall: () => void;
let logs: CapturedLog;

beforeEach(() => {
  host = new HostStandIn();
  uninstall = host.install();
  logs = captureLog();
});

afterEach(() => {
  logs.restore();
  host.closeAll();
  uninstall();
});

async function openAdapter(): Promise<SQLiteAdapter> {
  return new SQLiteAdapter().open();
}

/** Everything in the catalogue, to compare two states of the file. */
function catalogue(): Array<{
  type: string;
  name: string;
  sql: string | null;
}> {
  const raw = host.inspect();
  try {
    return raw
      .prepare("SELECT type, name, sql FROM sqlite_master ORDER BY type, name")
      .all() as never;
  } finally {
    raw.close();
  }
}

describe("schema on open", () => {
  it("creates version 20 with every table, every JSON index and the plain indexes; a second open changes nothing", async () => {
    const adapter = await openAdapter();
    const tables = await adapter.getTableNames();
    expect(new Set(tables)).toEqual(
      new Set([
        ...getDataTableNames(),
        ...getInternalTableNames(),
        "_schema_version",
      ]),
    );
    expect(getDataTableNames()).toHaveLength(93);
    expect(await adapter.getVersion()).toBe(SCHEMA_VERSION);

    const indexes = catalogue().filter(
      (e) => e.type === "index" && e.name.startsWith("idx_"),
    );
    const jsonIndexes = indexes.filter((e) => e.sql?.includes("json_extract"));
    expect(jsonIndexes).toHaveLength(164);
    // The two-field index of a tour's expenses by date, over live rows only.
    expect(
      indexes.find((i) => i.name === "idx_expenses_tour_id_expense_date")?.sql,
    ).toContain(
      "(json_extract(data, '$.tour_id'), json_extract(data, '$.expense_date')) WHERE _deleted = 0",
    );
    for (const table of getDataTableNames()) {
      const names = indexes
        .filter((i) => i.name.startsWith(`idx_${table}_`))
        .map((i) => i.name);
      expect(names).toEqual(
        expect.arrayContaining([
          `idx_${table}_updated_at`,
          `idx_${table}_pending_sync`,
          ...indexedFieldsOf(table).map((f) => `idx_${table}_${f}`),
        ]),
      );
    }
    // Tables whose list names no updated_at still get the plain index; their time fields a JSON one.
    for (const [table, field] of [
      ["merch_stock_movements", "created_at"],
      ["merch_cash_receipts", "issued_at"],
      ["audit_logs", "created_at"],
    ]) {
      expect(
        indexes.find((i) => i.name === `idx_${table}_${field}`)?.sql,
      ).toContain(`json_extract(data, '$.${field}')`);
    }
    expect(
      indexes
        .filter((i) => i.name.startsWith("idx_advance_form_templates_"))
        .map((i) => i.name)
        .sort(),
    ).toEqual([
      "idx_advance_form_templates_pending_sync",
      "idx_advance_form_templates_updated_at",
    ]);
    expect(logs.find("info", "Migrating schema from v0 to v20")).toHaveLength(
      1,
    );

    await adapter.put("tours", { id: "t1", name: "Spring" });
    const before = catalogue();
    await adapter.close();
    const again = await openAdapter();
    expect(catalogue()).toEqual(before);
    expect(await again.get("tours", "t1")).toMatchObject({ name: "Spring" });
    expect(logs.find("info", "Reconciling schema (version 20)")).toHaveLength(
      1,
    );
    expect(logs.find("warn", "Migration statement failed")).toEqual([]);
  });

  it("completes an older, partial schema without touching existing tables", async () => {
    const raw = host.inspect();
    raw.exec(`CREATE TABLE _schema_version (key TEXT PRIMARY KEY, value INTEGER NOT NULL);
      INSERT INTO _schema_version VALUES ('version', 18);
      CREATE TABLE tours (id TEXT PRIMARY KEY, data TEXT NOT NULL, updated_at TEXT, _pending_sync INTEGER DEFAULT 0,
        _last_synced_updated_at TEXT, _deleted INTEGER DEFAULT 0, legacy_note TEXT);
      INSERT INTO tours (id, data, updated_at, legacy_note) VALUES ('old', '{"name":"Old"}', '2024-01-01', 'kept');`);
    raw.close();

    const adapter = await openAdapter();
    expect(await adapter.getVersion()).toBe(20);
    expect(logs.find("info", "Migrating schema from v18 to v20")).toHaveLength(
      1,
    );
    expect(await adapter.tableExists("funding_sources")).toBe(true);
    expect(await adapter.tableExists("_sync_queue")).toBe(true);
    const check = host.inspect();
    const row = check
      .prepare("SELECT legacy_note FROM tours WHERE id = 'old'")
      .get() as { legacy_note: string };
    const idx = check
      .prepare(
        "SELECT name FROM sqlite_master WHERE name = 'idx_tours_artist_id'",
      )
      .get();
    check.close();
    expect(row.legacy_note).toBe("kept");
    expect(idx).toBeTruthy();
    expect(await adapter.get("tours", "old")).toMatchObject({
      id: "old",
      name: "Old",
      updated_at: "2024-01-01",
    });
  });

  it("adds the expenses' ordered index to a version 19 file, keeps its rows and reads a tour's newest by it", async () => {
    const raw = host.inspect();
    raw.exec(`CREATE TABLE _schema_version (key TEXT PRIMARY KEY, value INTEGER NOT NULL);
      INSERT INTO _schema_version VALUES ('version', 19);
      CREATE TABLE expenses (id TEXT PRIMARY KEY, data TEXT NOT NULL, updated_at TEXT, _pending_sync INTEGER DEFAULT 0,
        _last_synced_updated_at TEXT, _deleted INTEGER DEFAULT 0);
      CREATE INDEX idx_expenses_tour_id ON expenses (json_extract(data, '$.tour_id'));`);
    const put = raw.prepare(
      "INSERT INTO expenses (id, data, _pending_sync, _deleted) VALUES (?, ?, ?, ?)",
    );
    for (let i = 0; i < 40; i++)
      put.run(
        `e${String(i).padStart(2, "0")}`,
        JSON.stringify({
          tour_id: "T",
          expense_date: `2031-02-${String(1 + (i % 28)).padStart(2, "0")}`,
        }),
        i === 27 ? 1 : 0,
        i === 26 ? 1 : 0,
      );
    raw.close();

    const adapter = await openAdapter();
    expect(await adapter.getVersion()).toBe(20);
    expect(await adapter.count("expenses")).toBe(39);
    const first = (descending: boolean) =>
      adapter.readFirstInOrderOrFail(
        "expenses",
        { tour_id: "T" },
        { field: "expense_date", descending, limit: 3 },
      );
    // The 28th (pending here), the 27th's row is deleted, then the 26th and 25th.
    const newest = await first(true);
    expect(newest?.map((r) => r.id).sort()).toEqual(["e24", "e25", "e27"]);
    expect(newest?.find((r) => r.id === "e27")?._pendingSync).toBe(true);
    // Two rows on each of the 1st and 2nd: the third place's tie comes too.
    expect((await first(false))?.map((r) => r.id).sort()).toEqual([
      "e00",
      "e01",
      "e28",
      "e29",
    ]);
    const { sql, values } = adapter._firstInOrderStatement(
      "expenses",
      { tour_id: "T" },
      { field: "expense_date", descending: true, limit: 3 },
    )!;
    const plan = host.inspect();
    const steps = plan
      .prepare(`EXPLAIN QUERY PLAN ${sql}`)
      .all(...values) as Array<{ detail: string }>;
    plan.close();
    expect(steps.map((s) => s.detail).join("\n")).toContain(
      "USING INDEX idx_expenses_tour_id_expense_date",
    );
    expect(steps.some((s) => /^SCAN (expenses|r)\b/.test(s.detail))).toBe(
      false,
    );
  });

  it("lists statements that never alter or drop", () => {
    const statements = buildSchemaStatements();
    expect(statements.every((s) => !/\b(ALTER|DROP)\b/i.test(s))).toBe(true);
    expect(statements[0]).toContain("_schema_version");
    expect(Object.keys(TABLE_SCHEMAS)[0]).toBe("tasks");
  });
});

describe("records and rows", () => {
  it("soft delete hides a row from every read, keeps it in the file, and a write revives it", async () => {
    const a = await openAdapter();
    await a.bulkPut("tour_dates", [
      {
        id: "d1",
        tour_id: "T",
        city: "Leeds",
        updated_at: "2025-01-01T00:00:00Z",
        _pendingSync: true,
      },
      { id: "d2", tour_id: "T", city: "York" },
    ]);
    await a.remove("tour_dates", "d1");

    expect(await a.get("tour_dates", "d1")).toBeNull();
    expect((await a.toArray("tour_dates")).map((r) => r.id)).toEqual(["d2"]);
    expect(
      (await a.where("tour_dates", "tour_id", "T")).map((r) => r.id),
    ).toEqual(["d2"]);
    expect(
      (await a.whereMultiple("tour_dates", { tour_id: "T" })).map((r) => r.id),
    ).toEqual(["d2"]);
    expect(await a.count("tour_dates")).toBe(1);

    const raw = host.inspect();
    const row = raw
      .prepare(
        "SELECT data, updated_at, _pending_sync, _deleted FROM tour_dates WHERE id = 'd1'",
      )
      .get();
    raw.close();
    expect(row).toEqual({
      data: '{"tour_id":"T","city":"Leeds","updated_at":"2025-01-01T00:00:00Z"}',
      updated_at: "2025-01-01T00:00:00Z",
      _pending_sync: 1,
      _deleted: 1,
    });

    await a.put("tour_dates", { id: "d1", tour_id: "T", city: "Hull" });
    expect(await a.get("tour_dates", "d1")).toMatchObject({
      city: "Hull",
      _pendingSync: false,
    });
    await a.clear("tour_dates");
    const after = host.inspect();
    expect(after.prepare("SELECT COUNT(*) AS n FROM tour_dates").get()).toEqual(
      { n: 0 },
    );
    after.close();
  });

  it("the column's updated_at wins over the JSON's, and a conflict's versions read back as objects", async () => {
    const a = await openAdapter();
    await a.put("tours", { id: "t", updated_at: "2025-02-02" });
    const raw = host.inspect();
    raw
      .prepare(
        `UPDATE tours SET data = '{"updated_at":"2020-01-01"}' WHERE id = 't'`,
      )
      .run();
    raw.close();
    expect((await a.get("tours", "t"))?.updated_at).toBe("2025-02-02");

    const conflict = await a.put("_conflicts", {
      tableName: "tours",
      recordId: "t",
      localVersion: { name: "A", n: [1] },
      serverVersion: { name: "B" },
    });
    const stored = await a.get(
      "_conflicts",
      (conflict as Record<string, unknown>).id as number,
    );
    expect(stored).toMatchObject({
      localVersion: { name: "A", n: [1] },
      serverVersion: { name: "B" },
    });
  });

  it("refuses names outside the schema's lists with the neutral result and binds every value", async () => {
    const a = await openAdapter();
    await a.put("tours", { id: "t1", artist_id: "A" });
    const evilTable = "tours WHERE 1=1; DROP TABLE tours; --";
    const evilField = "x') OR 1=1 --";
    const cases: Array<[string, () => Promise<unknown>, unknown, string]> = [
      ["get", () => a.get(evilTable, "t1"), null, "get("],
      ["put", () => a.put(evilTable, { id: "z" }), { id: "z" }, "put("],
      ["toArray", () => a.toArray(evilTable), [], "toArray("],
      ["count", () => a.count(evilTable), 0, "count("],
      ["where table", () => a.where(evilTable, "id", "t1"), [], "where("],
      [
        "where field",
        () => a.where("tours", evilField, "A"),
        [],
        "where(tours",
      ],
      [
        "whereMultiple field",
        () => a.whereMultiple("tours", { [evilField]: 1 }),
        [],
        "whereMultiple(tours)",
      ],
      [
        "internal column",
        () => a.where("_sync_queue", "nope", 1),
        [],
        "where(_sync_queue",
      ],
      ["remove", () => a.remove(evilTable, "t1"), undefined, "remove("],
      ["clear", () => a.clear(evilTable), undefined, "clear("],
    ];
    for (const [name, run, neutral, warning] of cases) {
      expect(await run(), name).toEqual(neutral);
      expect(logs.find("warn", warning).length, name).toBeGreaterThan(0);
    }
    // A value that looks like SQL is only ever a value.
    expect(await a.where("tours", "artist_id", "A' OR '1'='1")).toEqual([]);
    expect(await a.count("tours")).toBe(1);
    await expect(
      a.updateSyncQueueItem(1, {
        ["status = 'x', tableName" as "status"]: "y",
      } as never),
    ).rejects.toThrow("unknown column");
  });

  it("keys records by id, tableName, key, email or url and refuses a record without one", async () => {
    const a = await openAdapter();
    const keyless = { name: "no key" };
    expect(await a.put("tours", keyless)).toBe(keyless);
    expect(
      logs.find("warn", "[SQLiteAdapter] put(tours) failed: no id field"),
    ).toHaveLength(1);
    expect(await a.count("tours")).toBe(0);
    await a.put("_offline_credentials", {
      email: "a@b.c",
      passwordHash: "h",
      salt: "s",
      userId: "u",
    });
    await a.put("_auth_cache", {
      key: "session",
      data: { user: "u" },
      expires_at: "x",
    });
    expect(await a.get("_offline_credentials", "a@b.c")).toMatchObject({
      passwordHash: "h",
    });
    expect(
      JSON.parse(String((await a.get("_auth_cache", "session"))?.data)),
    ).toEqual({ user: "u" });
    expect(await a.put("_sync_meta", { lastSyncedAt: "x" })).toEqual({
      lastSyncedAt: "x",
    });
    expect(await a.count("_sync_meta")).toBe(0);
  });

  it("uses the expression index for where on an indexed JSON field", async () => {
    const a = await openAdapter();
    await a.put("tours", { id: "t1", artist_id: "A" });
    const cases: Array<[string, string, string]> = [
      ["tours", "artist_id", "idx_tours_artist_id"],
      [
        "quelvar_schedule_items",
        "tour_date_id",
        "idx_quelvar_schedule_items_tour_date_id",
      ],
      ["_sync_queue", "status", "idx_sync_queue_status"],
    ];
    const raw = host.inspect();
    try {
      for (const [table, field, index] of cases) {
        const { sql, values } = a._whereStatement(table, field, "v");
        const plan = raw
          .prepare(`EXPLAIN QUERY PLAN ${sql}`)
          .all(...(values as string[])) as Array<{ detail: string }>;
        expect(plan.map((p) => p.detail).join("\n"), table).toContain(
          `USING INDEX ${index}`,
        );
      }
    } finally {
      raw.close();
    }
    expect(await a.where("tours", "artist_id", "A")).toHaveLength(1);
  });

  it("answers a filtered read with one indexed statement and fails it to the caller", async () => {
    const a = await openAdapter();
    const table = "quelvar_schedule_items";
    const { sql, values } = a._whereMultipleStatement(table, {
      tour_id: "T",
      venue_id: "V",
      slot: 1,
    });
    const raw = host.inspect();
    try {
      const plan = raw
        .prepare(`EXPLAIN QUERY PLAN ${sql}`)
        .all(...(values as Array<string | number>)) as Array<{
        detail: string;
      }>;
      expect(plan.map((p) => p.detail).join("\n")).toMatch(
        /USING INDEX idx_quelvar_schedule_items_(tour_id|venue_id)/,
      );
      // A table that cannot be read: the failure reaches the caller, not an empty list.
      raw.exec(`DROP TABLE ${table}`);
    } finally {
      raw.close();
    }
    await expect(a.readWhereOrFail(table, { tour_id: "T" })).rejects.toThrow(
      "no such table",
    );
    expect(await a.whereMultiple(table, { tour_id: "T" })).toEqual([]);
  });
});

describe("write lock and busy database", () => {
  it("serves concurrent writers strictly in arrival order and lets reads pass", async () => {
    const a = await openAdapter();
    const order: string[] = [];
    const seen = (tag: string) => (q: string, v: unknown[]) => {
      if (q.startsWith("INSERT OR REPLACE INTO tours"))
        order.push(`${tag}:${String(v[0])}`);
      return undefined;
    };
    host.fault = seen("w");
    const writes = [
      a.bulkPut("tours", [{ id: "b1" }, { id: "b2" }, { id: "b3" }]),
      a.put("tours", { id: "p1" }),
      a.bulkPut("tours", [{ id: "c1" }, { id: "c2" }]),
      a.put("tours", { id: "p2" }),
    ];
    const read = a.count("tours");
    await Promise.all([...writes, read]);
    expect(order).toEqual([
      "w:b1",
      "w:b2",
      "w:b3",
      "w:p1",
      "w:c1",
      "w:c2",
      "w:p2",
    ]);
    expect(await read).toBeLessThan(7);
    expect(await a.count("tours")).toBe(7);
  });

  it("bulkPut retries a record once after 'database is locked' and moves on after a second failure", async () => {
    const a = await openAdapter();
    const attempts = new Map<string, number>();
    host.fault = (q, v) => {
      if (!q.startsWith("INSERT OR REPLACE INTO expenses")) return undefined;
      const id = String(v[0]);
      const n = (attempts.get(id) ?? 0) + 1;
      attempts.set(id, n);
      if (id === "once" && n === 1) return "database is locked";
      if (id === "always") return "database is locked";
      if (id === "broken") return "NOT NULL constraint failed: expenses.data";
      return undefined;
    };
    const records = [
      { id: "once" },
      { id: "always" },
      { id: "broken" },
      { id: "fine" },
    ];
    const started = Date.now();
    expect(await a.bulkPut("expenses", records)).toBe(records);
    expect(Date.now() - started).toBeGreaterThanOrEqual(190);
    expect(Object.fromEntries(attempts)).toEqual({
      once: 2,
      always: 2,
      broken: 1,
      fine: 1,
    });
    expect((await a.toArray("expenses")).map((r) => r.id).sort()).toEqual([
      "fine",
      "once",
    ]);
    expect(
      logs.find("warn", "bulkPut(expenses) record failed after retry:"),
    ).toEqual([
      "[SQLiteAdapter] bulkPut(expenses) record failed after retry: always",
    ]);
    expect(logs.find("warn", "bulkPut(expenses) record error:")).toHaveLength(
      1,
    );
    // The lock was released: a later write goes through.
    host.fault = null;
    await a.put("expenses", { id: "later" });
    expect(await a.count("expenses")).toBe(3);
  });

  it("bulkPut writes a data table in one host call and one transaction; a failing row undoes the batch and each record is tried alone", async () => {
    const a = await openAdapter();
    await a.put("tours", { id: "old", name: "before" });
    const before = host.statements.length;
    const records = Array.from({ length: 250 }, (_, i) => ({
      id: `t${i}`,
      name: `Tour ${i}`,
      updated_at: "2026-01-01T00:00:00Z",
    }));
    expect(await a.bulkPut("tours", records)).toBe(records);
    expect(
      host.statements
        .slice(before)
        .filter((q) => q.startsWith("INSERT OR REPLACE INTO tours")),
    ).toHaveLength(1);
    expect(await a.count("tours")).toBe(251);

    // One row the database refuses: the batch leaves nothing behind, then the others land
    // one by one and the refused one is reported with SQLite's text.
    const seen: string[] = [];
    host.fault = (q, v) => {
      if (!q.startsWith("INSERT OR REPLACE INTO expenses")) return undefined;
      seen.push(String(v[0]));
      return v[0] === "bad" ? "CHECK constraint failed: amount" : undefined;
    };
    const raw = host.inspect();
    try {
      const batchFailed = a.bulkPut("expenses", [
        { id: "e1" },
        { id: "bad" },
        { id: "e2" },
      ]);
      await batchFailed;
      expect(seen).toEqual(["e1", "bad", "e1", "bad", "e2"]);
      expect(raw.prepare("SELECT id FROM expenses ORDER BY id").all()).toEqual([
        { id: "e1" },
        { id: "e2" },
      ]);
    } finally {
      raw.close();
    }
    expect(logs.find("warn", "bulkPut(expenses) record error:")).toEqual([
      "[SQLiteAdapter] bulkPut(expenses) record error: CHECK constraint failed: amount",
    ]);
  });

  it("shares one open among concurrent callers and tries again after a failed open", async () => {
    host.loadError = "unable to open database file";
    const a = new SQLiteAdapter();
    const results = await Promise.allSettled([a.open(), a.open()]);
    expect(results.map((r) => r.status)).toEqual(["rejected", "rejected"]);
    expect(logs.find("info", "Opening database...")).toHaveLength(1);
    expect(a.isOpen()).toBe(false);
    host.loadError = null;
    await a.open();
    expect(a.isOpen()).toBe(true);
    expect(logs.find("info", "Opening database...")).toHaveLength(2);
  });

  it("lets a transaction's callback write without waiting on the lock it holds", async () => {
    const a = await openAdapter();
    const inTransaction = a.transaction(["tours"], "rw", async (tx) => {
      await tx.put("tours", { id: "inside" });
      return tx.count("tours");
    });
    // A writer arriving during the transaction waits until it ends.
    const outside = a.put("tours", { id: "outside" });
    const result = await inTransaction;
    await outside;
    expect(result).toBe(1);
    expect(await a.count("tours")).toBe(2);
    await expect(
      a.transaction(["tours"], "rw", () => Promise.reject(new Error("boom"))),
    ).rejects.toThrow("boom");
    expect(
      logs.find("error", "[SQLiteAdapter] transaction failed: boom"),
    ).toHaveLength(1);
  });
});

describe("sync queue", () => {
  it("reads by timestamp, then by localId, applies defaults and updates in place", async () => {
    const a = await openAdapter();
    const same = "2025-03-01T10:00:00.000Z";
    const ids = [];
    for (const [recordId, timestamp] of [
      ["r3", same],
      ["r1", "2025-03-01T09:00:00.000Z"],
      ["r4", same],
      ["r5", same],
    ] as const) {
      ids.push(
        await a.addToSyncQueue({
          tableName: "tours",
          operation: "update",
          recordId,
          data: { id: recordId },
          timestamp,
        }),
      );
    }
    expect((await a.getPendingSyncItems()).map((e) => e.recordId)).toEqual([
      "r1",
      "r3",
      "r4",
      "r5",
    ]);
    const first = (await a.getAllSyncQueueItems())[0]!;
    expect(first).toMatchObject({
      status: "pending",
      retryCount: 0,
      lastError: null,
      lastKnownServerUpdatedAt: null,
      data: { id: "r1" },
    });

    await a.updateSyncQueueItem(ids[2]!, {
      status: "failed",
      retryCount: 5,
      lastError: "x",
    });
    expect(
      (await a.getSyncQueueItemsByStatus("failed")).map((e) => e.recordId),
    ).toEqual(["r4"]);
    expect(await a.count("_sync_queue")).toBe(4);
    await a.removeSyncQueueItem(ids[0]!);
    expect((await a.getAllSyncQueueItems()).map((e) => e.recordId)).toEqual([
      "r1",
      "r4",
      "r5",
    ]);
  });

  it("passes queue failures on to the caller", async () => {
    const a = await openAdapter();
    host.fault = (q) =>
      q.includes("_sync_queue") ? "disk I/O error" : undefined;
    await expect(
      a.addToSyncQueue({ tableName: "t", operation: "create", recordId: "r" }),
    ).rejects.toBe("disk I/O error");
    host.fault = null;
    await expect(
      a.addToSyncQueue({ tableName: "t", operation: "create", recordId: "r" }),
    ).resolves.toBeTypeOf("number");
  });
});
