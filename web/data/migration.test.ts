// @vitest-environment jsdom
import "fake-indexeddb/auto";
import Dexie from "dexie";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { createDexieDb } from "./dexieDb";
import {
  isMigrationComplete,
  migrateIndexedDBToSQLite,
  readMigrationProgress,
  type MigrationProgressReport,
} from "./migration";
import { SQLiteAdapter } from "./SQLiteAdapter";
import type { StorageAdapter } from "./StorageAdapter";
import { captureLog, type CapturedLog } from "./testing/captureLog";
import { HostStandIn } from "./testing/hostDatabaseStandIn";
import { within } from "../../tests/timeScale.mjs";

let host: HostStandIn;
let uninstall: () => void;
let logs: CapturedLog;

beforeEach(async () => {
  localStorage.clear();
  await Dexie.delete("quelvarsuite");
  host = new HostStandIn();
  uninstall = host.install();
  logs = captureLog();
});

afterEach(() => {
  logs.restore();
  host.closeAll();
  uninstall();
});

/** An older browser-side store holding `tours` rows and a few queue entries. */
async function seedBrowserStore(tours: number, queue = 0): Promise<void> {
  const old = createDexieDb();
  await old.open();
  await old.table("tours").bulkPut(
    Array.from({ length: tours }, (_, i) => ({
      id: `t${i}`,
      name: `Tour ${i}`,
      _pendingSync: i === 0,
      _lastSyncedUpdatedAt: null,
    })),
  );
  await old.table("tasks").put({ id: "k1", title: "Book ferry" });
  for (let i = 0; i < queue; i++) {
    await old.table("_sync_queue").add({
      tableName: "tours",
      operation: "update",
      recordId: `t${i}`,
      data: { id: `t${i}` },
      timestamp: `2025-01-01T00:00:0${i}Z`,
      status: "pending",
      retryCount: 0,
    });
  }
  old.close();
}

describe("one-time migration into SQLite", () => {
  it("copies in slices of 100 with progress after each, keeps pending flags, and never runs twice", async () => {
    await seedBrowserStore(250, 3);
    const adapter = await new SQLiteAdapter().open();
    const reports: MigrationProgressReport[] = [];
    const result = await migrateIndexedDBToSQLite(adapter, (r) =>
      reports.push({ ...r }),
    );

    expect(result).toEqual({ success: true, recordsMigrated: 254, errors: [] });
    const tourSlices = reports
      .filter((r) => r.tableName === "tours")
      .map((r) => r.current);
    // One task row comes first in schema order; then three slices of tours: 100, 100, 50.
    expect(tourSlices).toEqual([1, 101, 201, 251]);
    expect(
      logs.find("info", "[Migration] Migrating 250 records from tours"),
    ).toHaveLength(1);
    expect(await adapter.count("tours")).toBe(250);
    expect(await adapter.get("tours", "t0")).toMatchObject({
      _pendingSync: true,
      name: "Tour 0",
    });
    expect(
      (await adapter.getPendingSyncItems()).map((e) => e.recordId),
    ).toEqual(["t0", "t1", "t2"]);
    expect(readMigrationProgress()).toEqual({
      total: 254,
      current: 254,
      phase: "complete",
    });
    expect(isMigrationComplete()).toBe(true);

    const again = await migrateIndexedDBToSQLite(adapter);
    expect(again).toEqual({ success: true, recordsMigrated: 0, errors: [] });
    expect(logs.find("info", "[Migration] Already completed")).toHaveLength(1);
  });

  it("resumes after a run that was cut off, without duplicating queue entries", async () => {
    await seedBrowserStore(250, 3);
    const real = await new SQLiteAdapter().open();
    // A page that closes while the second slice of tours is being written.
    let slices = 0;
    const dying = new Proxy(real, {
      get(target, prop, receiver) {
        if (prop === "bulkPut") {
          return async (table: string, rows: Record<string, unknown>[]) => {
            if (table === "tours" && ++slices === 2)
              return new Promise(() => undefined);
            return target.bulkPut(table, rows);
          };
        }
        const v = Reflect.get(target, prop, receiver);
        return typeof v === "function" ? v.bind(target) : v;
      },
    }) as StorageAdapter;
    void migrateIndexedDBToSQLite(dying);
    await expect
      .poll(() => readMigrationProgress()?.current, { timeout: within(10_000) })
      .toBe(101);
    expect(readMigrationProgress()).toMatchObject({
      phase: "migrating",
      tableName: "tours",
    });
    expect(isMigrationComplete()).toBe(false);

    const reports: number[] = [];
    const result = await migrateIndexedDBToSQLite(real, (r) =>
      reports.push(r.current),
    );
    expect(result.success).toBe(true);
    expect(reports[0]).toBe(1); // tasks (1 row, before tours) were done and are skipped
    expect(await real.count("tours")).toBe(250);
    expect(await real.count("tasks")).toBe(1);
    expect((await real.getAllSyncQueueItems()).map((e) => e.recordId)).toEqual([
      "t0",
      "t1",
      "t2",
    ]);
    expect(readMigrationProgress()?.phase).toBe("complete");
    // A second resume after the queue was copied does not copy it again.
    localStorage.removeItem("sqlite_migration_complete");
    localStorage.setItem(
      "sqlite_migration_progress",
      JSON.stringify({
        total: 254,
        current: 251,
        phase: "migrating",
        tableName: "_sync_queue",
      }),
    );
    await migrateIndexedDBToSQLite(real);
    expect(await real.count("_sync_queue")).toBe(3);
  });

  it.each([
    [
      "no browser-side store",
      async () => undefined,
      true,
      "[Migration] No IndexedDB database found",
    ],
    [
      "an empty browser-side store",
      async () => {
        const d = createDexieDb();
        await d.open();
        d.close();
      },
      true,
      "[Migration] No data to migrate",
    ],
  ])("marks %s complete at once", async (_name, setUp, complete, line) => {
    await setUp();
    const adapter = await new SQLiteAdapter().open();
    expect(await migrateIndexedDBToSQLite(adapter)).toEqual({
      success: true,
      recordsMigrated: 0,
      errors: [],
    });
    expect(isMigrationComplete()).toBe(complete);
    expect(logs.find("info", line)).toHaveLength(1);
  });

  it("leaves the migration unmarked when the browser-side store cannot be opened, so the next start retries", async () => {
    await seedBrowserStore(5);
    const adapter = await new SQLiteAdapter().open();
    const open = Dexie.prototype.open;
    Dexie.prototype.open = function () {
      return Promise.reject(
        new Error("UnknownError: backing store unavailable"),
      ) as never;
    };
    try {
      const result = await migrateIndexedDBToSQLite(adapter);
      expect(result.success).toBe(false);
      expect(result.errors[0]).toContain("backing store unavailable");
    } finally {
      Dexie.prototype.open = open;
    }
    expect(isMigrationComplete()).toBe(false);
    expect(readMigrationProgress()).toMatchObject({ phase: "failed" });
    expect((await migrateIndexedDBToSQLite(adapter)).recordsMigrated).toBe(6);
  });
});
