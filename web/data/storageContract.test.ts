import "fake-indexeddb/auto";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { createDexieDb } from "./dexieDb";
import { IndexedDBAdapter } from "./IndexedDBAdapter";
import { SQLiteAdapter } from "./SQLiteAdapter";
import type { StorageAdapter } from "./StorageAdapter";
import { captureLog } from "./testing/captureLog";
import { HostStandIn } from "./testing/hostDatabaseStandIn";
import { contractCases } from "./testing/storageContract";

type Subject = {
  name: string;
  setUp(): Promise<StorageAdapter>;
  tearDown(): void;
};

const subjects: Subject[] = [
  (() => {
    let host: HostStandIn;
    let uninstall: () => void;
    return {
      name: "SQLiteAdapter through the host",
      async setUp() {
        host = new HostStandIn();
        uninstall = host.install();
        return new SQLiteAdapter().open();
      },
      tearDown() {
        host.closeAll();
        uninstall();
      },
    };
  })(),
  (() => {
    const dexie = createDexieDb("contract-store");
    return {
      name: "IndexedDBAdapter over the browser-side store",
      async setUp() {
        return new IndexedDBAdapter("quelvarsuite", dexie).open();
      },
      tearDown() {
        dexie.close();
      },
    };
  })(),
];

for (const subject of subjects) {
  describe(`storage contract: ${subject.name}`, () => {
    let adapter: StorageAdapter;
    let logs: ReturnType<typeof captureLog>;
    beforeAll(async () => {
      logs = captureLog();
      adapter = await subject.setUp();
    });
    afterAll(() => {
      subject.tearDown();
      logs.restore();
    });
    for (const c of contractCases) {
      it(c.name, async () => {
        for (const t of c.tables) await adapter.clear(t);
        const actual = JSON.parse(
          JSON.stringify((await c.run(adapter)) ?? null),
        );
        expect(actual).toEqual(JSON.parse(JSON.stringify(c.expected ?? null)));
      });
    }
  });
}
