// @vitest-environment jsdom
import "fake-indexeddb/auto";
import { afterEach, describe, expect, it, vi } from "vitest";
import { loadFreshPage, type FreshPage } from "./testing/freshPage";

let page: FreshPage;

afterEach(() => page?.close());

describe("outside the desktop host", () => {
  it("serves the browser-side store itself and never switches", async () => {
    page = await loadFreshPage({ desktop: false });
    const mod = page.offlineDb;
    expect(await mod.initializeSQLiteIfNeeded()).toBe(false);
    expect(
      page.find("info", "[OfflineDB] Running in browser, using IndexedDB"),
    ).toHaveLength(1);
    const db = await mod.ensureDbReady();
    await db.tours!.put({ id: "t1", name: "Spring" });
    expect(
      await (await mod.browserStoreDb()).table("tours").get("t1"),
    ).toMatchObject({
      name: "Spring",
    });
    expect(db.tours).toBe(
      ((await mod.browserStoreDb()) as unknown as Record<string, unknown>)
        .tours,
    );
    expect("tours" in db && "_offline_credentials" in db).toBe(true);
    expect(await mod.verifyOfflineCredentialsTable()).toBe(true);
    expect(db.verno).toBe(22);
  });
});

describe("in the desktop host", () => {
  it("switches every table to SQLite and offers the table API there", async () => {
    page = await loadFreshPage({ desktop: true });
    const mod = page.offlineDb;
    expect(await mod.initializeSQLiteIfNeeded()).toBe(true);
    expect(page.storage.getAdapterType()).toBe("sqlite");
    const db = mod.db;
    await db.tours!.put({ id: "t1", name: "Spring", artist_id: "A" });
    expect(await db.tours!.update("t1", { name: "Summer" })).toBe(1);
    expect(await db.tours!.update("missing", { name: "x" })).toBe(0);
    expect(await db.tours!.get("missing")).toBeNull();
    expect(
      await db.tours!.where("artist_id").equals("A").first(),
    ).toMatchObject({ name: "Summer" });
    expect(await (await mod.browserStoreDb()).table("tours").count()).toBe(0);

    const q = db._sync_queue!;
    const e1 = await q.add({
      tableName: "tours",
      operation: "update",
      recordId: "t1",
      data: {},
      status: "failed",
    });
    await q.add({
      tableName: "tours",
      operation: "update",
      recordId: "t2",
      data: {},
      status: "failed",
    });
    await q.add({
      tableName: "tours",
      operation: "create",
      recordId: "t1",
      data: {},
      status: "failed",
    });
    expect(await q.update(e1.localId as number, { retryCount: 2 })).toBe(1);
    expect(await q.count()).toBe(3);
    const three = { tableName: "tours", operation: "update", recordId: "t1" };
    expect((await q.where(three).toArray()).map((e) => e.localId)).toEqual([
      e1.localId,
    ]);
    expect(
      await q.where("status").equals("failed").modify({ status: "pending" }),
    ).toBe(3);
    expect(
      (await q.where("status").equals("pending").sortBy("localId")).map(
        (e) => e.retryCount,
      ),
    ).toEqual([2, 0, 0]);
    expect(await q.where(three).delete()).toBe(1);
    expect(await q.count()).toBe(2);

    const names = (db.tables as unknown as Array<{ name: string }>).map(
      (t) => t.name,
    );
    expect(names).toHaveLength(93 + 8);
    expect("tours" in db).toBe(true);
    expect("routing_cache" in db).toBe(false); // no browser-side store of that name
    expect(await mod.verifyOfflineCredentialsTable()).toBe(true);

    const raw = page.host!.inspect();
    expect(
      raw
        .prepare(
          "SELECT json_extract(data, '$.name') AS name FROM tours WHERE id = 't1'",
        )
        .get(),
    ).toEqual({ name: "Summer" });
    raw.close();
  });

  it("writes nothing to the browser-side store while it is switching: early callers wait and land in SQLite", async () => {
    let open!: () => void;
    page = await loadFreshPage({
      desktop: true,
      prepare: (h) => {
        h.loadGate = new Promise((resolve) => (open = resolve));
      },
    });
    const mod = page.offlineDb;
    const db = mod.db;
    // The sync engine and a page writing before the application root asked for SQLite.
    const early = [
      db.tours!.put({ id: "early", name: "Before switch" }),
      db._sync_queue!.add({
        tableName: "tours",
        operation: "create",
        recordId: "early",
        data: {},
      }),
      mod.ensureDbReady(),
    ];
    await new Promise((r) => setTimeout(r, 50));
    expect(await (await mod.browserStoreDb()).table("tours").count()).toBe(0);
    open();
    await Promise.all(early);
    expect(await mod.initializeSQLiteIfNeeded()).toBe(true);
    expect(await (await mod.browserStoreDb()).table("tours").count()).toBe(0);
    expect(
      await (await mod.browserStoreDb()).table("_sync_queue").count(),
    ).toBe(0);
    expect(await db.tours!.get("early")).toMatchObject({
      name: "Before switch",
    });
    const adapter = await page.storage.getStorageAdapter();
    expect(
      (await adapter.getPendingSyncItems()).map((e) => e.recordId),
    ).toEqual(["early"]);
  });

  it("falls back to IndexedDB when SQLite cannot be opened, and the facade serves the browser-side store", async () => {
    page = await loadFreshPage({
      desktop: true,
      prepare: (h) => {
        h.loadError = "unable to open database file";
      },
    });
    const mod = page.offlineDb;
    expect(await mod.initializeSQLiteIfNeeded()).toBe(false);
    expect(page.storage.getAdapterType()).toBe("indexeddb");
    expect(
      page.find(
        "warn",
        "[Storage] SQLite failed, falling back to IndexedDB: unable to open database file",
      ),
    ).toHaveLength(1);
    await mod.db.tours!.put({ id: "t1" });
    expect(await (await mod.browserStoreDb()).table("tours").get("t1")).toEqual(
      { id: "t1" },
    );
  });

  it("settles on the browser-side store when SQLite does not open in time, and never switches or migrates later", async () => {
    let open!: () => void;
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    try {
      page = await loadFreshPage({
        desktop: true,
        prepare: (h) => {
          h.loadGate = new Promise((resolve) => (open = resolve));
        },
      });
      const put = page.offlineDb.db.tours!.put({
        id: "late",
        name: "Written while waiting",
      });
      await vi.advanceTimersByTimeAsync(page.offlineDb.SWITCH_TIMEOUT_MS);
      await put;
    } finally {
      vi.useRealTimers();
    }
    const mod = page.offlineDb;
    expect(
      page.find(
        "warn",
        "[OfflineDB] SQLite not ready after 30000 ms, using IndexedDB",
      ),
    ).toHaveLength(1);
    expect(
      await (await mod.browserStoreDb()).table("tours").get("late"),
    ).toMatchObject({
      name: "Written while waiting",
    });
    open();
    expect(await mod.initializeSQLiteIfNeeded()).toBe(false);
    expect(localStorage.getItem("sqlite_migration_complete")).toBeNull();
    expect(await mod.db.tours!.get("late")).toMatchObject({ id: "late" });
  });
});
