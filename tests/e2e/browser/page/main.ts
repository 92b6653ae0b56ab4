// Test page: the real browser-side store and IndexedDB adapter, driven by the harness.
import { createDexieDb } from "../../../../web/data/dexieDb";
import { IndexedDBAdapter } from "../../../../web/data/IndexedDBAdapter";
import { runContract } from "../../../../web/data/testing/storageContract";
import type { StoredRecord } from "../../../../web/data/types";

const dexie = createDexieDb("quelvarsuite");
const adapter = new IndexedDBAdapter("quelvarsuite", dexie);

const api = {
  ready: adapter.open().then(() => true),
  runContract: () => runContract(adapter),
  put: (table: string, record: StoredRecord) => adapter.put(table, record),
  get: (table: string, key: string) => adapter.get(table, key),
  clear: (table: string) => adapter.clear(table),
  enqueue: (recordId: string, timestamp: string) =>
    adapter.addToSyncQueue({
      tableName: "tours",
      operation: "update",
      recordId,
      data: { id: recordId },
      timestamp,
    }),
  pending: async () =>
    (await adapter.getPendingSyncItems()).map((e) => e.recordId),
  version: () => adapter.getVersion(),
};

(window as unknown as { __dataStore: typeof api }).__dataStore = api;
api.ready.then(() => {
  document.getElementById("state")!.textContent = "ready";
});
