import "fake-indexeddb/auto";
import Dexie from "dexie";
import { describe, expect, it } from "vitest";
import { ADDED_LATER, browserStoresV20, dataStoreSpec } from "./browserSchema";
import { createDexieDb } from "./dexieDb";
import { IndexedDBAdapter } from "./IndexedDBAdapter";

describe("the browser-side store's upgrade", () => {
  it("keeps a version 21 store's records and reads a tour's newest expenses by the new index", async () => {
    const name = "upgrade-from-21";
    const old = new Dexie(name);
    old.version(20).stores(browserStoresV20());
    old.version(21).stores({ [ADDED_LATER]: dataStoreSpec(ADDED_LATER) });
    await old.open();
    await old.table("expenses").bulkPut(
      Array.from({ length: 30 }, (_, i) => ({
        id: `e${String(i).padStart(2, "0")}`,
        tour_id: i < 20 ? "T" : "U",
        expense_date: `2031-03-${String(1 + (i % 10)).padStart(2, "0")}`,
        _pendingSync: i === 9,
      })),
    );
    await old.table("tours").put({ id: "T", name: "Spring" });
    await old.table("_sync_queue").add({
      tableName: "expenses",
      operation: "update",
      recordId: "e09",
      status: "pending",
      timestamp: "2031-03-10T00:00:00Z",
    });
    old.close();

    const db = createDexieDb(name);
    await db.open();
    expect(db.verno).toBe(22);
    expect(await db.table("expenses").count()).toBe(30);
    expect(await db.table("tours").get("T")).toMatchObject({ name: "Spring" });
    expect(await db.table("_sync_queue").count()).toBe(1);
    const adapter = new IndexedDBAdapter("quelvarsuite", db);
    const newest = await adapter.readFirstInOrderOrFail(
      "expenses",
      { tour_id: "T" },
      { field: "expense_date", descending: true, limit: 3 },
    );
    // Tour T has two rows on each day: the third place is on the 9th, and its tie comes too.
    expect(newest?.map((r) => r.id).sort()).toEqual([
      "e08",
      "e09",
      "e18",
      "e19",
    ]);
    expect(newest?.find((r) => r.id === "e09")?._pendingSync).toBe(true);
    db.close();
  });
});
