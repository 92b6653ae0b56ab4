// @vitest-environment jsdom
/**
 * Queue bookkeeping and offline repository behaviour on the real local store (SQLite
 * adapter through the host stand-in); the backend is out of reach by the offline switch.
 */
import "fake-indexeddb/auto";
import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import { openPage, type Page } from "./testing/page";
import type { SyncQueueEntry } from "./types";
import { within } from "../../tests/timeScale.mjs";

let page: Page;
beforeAll(async () => {
  page = await openPage("http://127.0.0.1:9");
  page.offline();
}, within(30_000));
beforeEach(async () => {
  await page.sync.clearSyncQueue();
  page.lines.length = 0;
});

const q = () => page.db.table<SyncQueueEntry>("_sync_queue");
function entry(over: Partial<SyncQueueEntry>): SyncQueueEntry {
  return {
    tableName: "tours",
    operation: "update",
    recordId: "r1",
    data: { id: "r1" },
    timestamp: "2026-01-01T00:00:00.000Z",
    status: "pending",
    retryCount: 0,
    lastError: null,
    lastKnownServerUpdatedAt: null,
    ...over,
  };
}

describe("start-up clean-up", () => {
  it("resets network failures, purges schema-cache misses and keeps the newest duplicate", async () => {
    const { startupCleanup } = await import("./backgroundSync");
    await q().add(
      entry({
        recordId: "net",
        status: "failed",
        retryCount: 5,
        lastError: "TypeError: Load failed",
      }),
    );
    await q().add(
      entry({
        recordId: "real",
        status: "failed",
        retryCount: 5,
        lastError: "boom",
      }),
    );
    await q().add(
      entry({
        recordId: "cache",
        lastError:
          "Could not find the table 'public.tours' in the schema cache",
      }),
    );
    await q().add(
      entry({
        recordId: "gone-table",
        tableName: "no_such_table",
        lastError: "schema cache",
      }),
    );
    await q().add(
      entry({
        recordId: "dup",
        timestamp: "2026-01-01T00:00:01.000Z",
        data: { id: "dup", v: 1 },
      }),
    );
    await q().add(
      entry({
        recordId: "dup",
        timestamp: "2026-01-01T00:00:02.000Z",
        data: { id: "dup", v: 2 },
      }),
    );
    await q().add(entry({ recordId: "dup", operation: "delete", data: null }));
    await startupCleanup();
    const left = ((await q().toArray()) as SyncQueueEntry[]).map((e) => [
      e.recordId,
      e.operation,
      e.status,
      e.retryCount,
      e.lastError,
      (e.data as { v?: number } | null)?.v ?? null,
    ]);
    expect(left).toEqual([
      ["net", "update", "pending", 0, null, null],
      ["real", "update", "failed", 5, "boom", null],
      ["gone-table", "update", "pending", 0, "schema cache", null],
      ["dup", "update", "pending", 0, null, 2],
      ["dup", "delete", "pending", 0, null, null],
    ]);
    expect(
      page.find("[SyncEngine] Reset 1 network-abort failure back to pending"),
    ).toHaveLength(1);
    expect(
      page.find(
        "[SyncEngine] Deduped sync queue: kept 5, dropped 1 duplicate entries",
      ),
    ).toHaveLength(1);
  });

  it("clear stuck removes orphaned entries and the local records of their creates", async () => {
    await page.db
      .table("tours")
      .put({ id: "orphan", name: "x", _pendingSync: true });
    await q().add(
      entry({
        recordId: "orphan",
        operation: "create",
        lastError: 'violates foreign key constraint "x"',
      }),
    );
    await q().add(
      entry({
        recordId: "tired",
        status: "failed",
        retryCount: 5,
        lastError: "boom",
      }),
    );
    await q().add(
      entry({ recordId: "fine", lastError: "boom", retryCount: 2 }),
    );
    expect(await page.sync.clearOrphanedItems()).toBe(2);
    expect(
      ((await q().toArray()) as SyncQueueEntry[]).map((e) => e.recordId),
    ).toEqual(["fine"]);
    expect(await page.db.table("tours").get("orphan")).toBeNull();
  });
});

describe("offline repositories", () => {
  it("write locally, queue every change in order and read back at once", async () => {
    const tours = page.sync.api.entities.Tour;
    const a = await tours.create({ name: "A", date: "2026-02-01" });
    await tours.update(a.id as string, { name: "A2" });
    const b = await tours.create({ name: "B", date: "2026-03-01" });
    await tours.delete(b.id as string);
    expect(Object.keys(a).some((k) => k.startsWith("_"))).toBe(false);
    const listed = await tours.list("-date");
    expect(listed.map((t) => t.name)).toContain("A2");
    expect(listed.map((t) => t.id)).not.toContain(b.id);
    const entries = (await q().toArray()) as SyncQueueEntry[];
    expect(entries.map((e) => e.operation)).toEqual([
      "create",
      "update",
      "create",
      "delete",
    ]);
    // The update's conflict basis is the time the record was last seen on the backend.
    expect(entries[1]!.lastKnownServerUpdatedAt).toBe(a.updated_at);
    expect(page.sync.getSyncStatus().pending).toBe(4);
  });

  it("an update of a record absent locally stores and queues only the changes", async () => {
    const changed = await page.sync.api.entities.Tour.update("absent", {
      notes: "n",
    });
    expect(Object.keys(changed).sort()).toEqual(["id", "notes", "updated_at"]);
    const [e] = (await q().toArray()) as SyncQueueEntry[];
    expect(
      Object.keys(e!.data!)
        .filter((k) => !k.startsWith("_"))
        .sort(),
    ).toEqual(["id", "notes", "updated_at"]);
  });

  it("venue-day reads offline without local rows give nothing and say why; get gives null", async () => {
    const rows = await page.sync.api.entities.QuelvarScheduleItem.filter({
      venue_id: "v-none",
    });
    expect(rows).toEqual([]);
    expect(
      page.find(
        "[OfflineDB] quelvar_schedule_items has 0 records offline — sync may not have completed",
      ),
    ).toHaveLength(1);
    expect(await page.sync.api.entities.Tour.get("nowhere")).toBeNull();
  });

  it("functions and integrations refuse offline without a request", async () => {
    Object.defineProperty(navigator, "onLine", {
      configurable: true,
      get: () => false,
    });
    try {
      const r = await page.sync.api.functions.invoke("anything");
      expect((r.error as Error).message).toBe(
        "Offline — edge functions require internet",
      );
      await expect(
        page.sync.api.integrations.Core.InvokeLLM({ prompt: "x" }),
      ).rejects.toThrow("AI features require internet connection");
    } finally {
      Object.defineProperty(navigator, "onLine", {
        configurable: true,
        get: () => true,
      });
    }
  });
});
