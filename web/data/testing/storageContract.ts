/**
 * Test support: the `StorageAdapter` contract, written once as a table of cases and run
 * against every implementation (SQLite through the host, IndexedDB in Node and in Chromium).
 * Each case starts from empty tables, runs operations and gives a plain value that must
 * equal `expected`, whichever adapter served it.
 */
import { AdapterTable } from "../AdapterTable";
import type { StorageAdapter } from "../StorageAdapter";
import type { StoredRecord } from "../types";

export interface ContractCase {
  name: string;
  /** Tables emptied before the case runs. */
  tables: string[];
  run(adapter: StorageAdapter): Promise<unknown>;
  expected: unknown;
}

const pick = (r: StoredRecord | null | undefined, fields: string[]) =>
  r
    ? Object.fromEntries(fields.filter((f) => f in r).map((f) => [f, r[f]]))
    : null;
const ids = (rows: StoredRecord[]) => rows.map((r) => String(r.id)).sort();
const T = "2025-05-01T12:00:00.000Z";

export const contractCases: ContractCase[] = [
  {
    name: "put then get gives the record back; a missing key gives null",
    tables: ["tours"],
    run: async (a) => {
      const given = {
        id: "t1",
        name: "Spring",
        artist_id: "A",
        updated_at: T,
        nested: { legs: [1, 2] },
      };
      const returned = await a.put("tours", given);
      return {
        returned: returned === given,
        stored: pick(await a.get("tours", "t1"), [
          "id",
          "name",
          "artist_id",
          "updated_at",
          "nested",
        ]),
        missing: await a.get("tours", "nope"),
      };
    },
    expected: {
      returned: true,
      stored: {
        id: "t1",
        name: "Spring",
        artist_id: "A",
        updated_at: T,
        nested: { legs: [1, 2] },
      },
      missing: null,
    },
  },
  {
    name: "a record without a key is given back and not stored",
    tables: ["tours"],
    run: async (a) => {
      const keyless = { name: "no key" };
      return {
        same: (await a.put("tours", keyless)) === keyless,
        count: await a.count("tours"),
      };
    },
    expected: { same: true, count: 0 },
  },
  {
    name: "where on an indexed field, a plain field and the id",
    tables: ["tours"],
    run: async (a) => {
      await a.bulkPut("tours", [
        { id: "t1", artist_id: "A", colour: "red" },
        { id: "t2", artist_id: "B", colour: "red" },
        { id: "t3", artist_id: "A", colour: "blue" },
      ]);
      return {
        indexed: ids(await a.where("tours", "artist_id", "A")),
        plain: ids(await a.where("tours", "colour", "red")),
        byId: ids(await a.where("tours", "id", "t2")),
        none: ids(await a.where("tours", "artist_id", "Z")),
      };
    },
    expected: {
      indexed: ["t1", "t3"],
      plain: ["t1", "t2"],
      byId: ["t2"],
      none: [],
    },
  },
  {
    name: "where and whereMultiple compare true/false and numbers by value",
    tables: ["task_templates"],
    run: async (a) => {
      await a.bulkPut("task_templates", [
        { id: "k1", artist_id: "A", is_active: true, sort: 1 },
        { id: "k2", artist_id: "A", is_active: false, sort: 2 },
        { id: "k3", artist_id: "B", is_active: true, sort: 1 },
      ]);
      return {
        active: ids(await a.where("task_templates", "is_active", true)),
        inactive: ids(await a.where("task_templates", "is_active", false)),
        both: ids(
          await a.whereMultiple("task_templates", {
            artist_id: "A",
            is_active: true,
          }),
        ),
        number: ids(await a.where("task_templates", "sort", 1)),
        numberAsText: ids(await a.where("task_templates", "sort", "1")),
      };
    },
    expected: {
      active: ["k1", "k3"],
      inactive: ["k2"],
      both: ["k1"],
      number: ["k1", "k3"],
      numberAsText: [],
    },
  },
  {
    name: "whereMultiple joins criteria; null matches a missing or null field",
    tables: ["quelvar_notes"],
    run: async (a) => {
      await a.bulkPut("quelvar_notes", [
        { id: "n1", tour_id: "T", venue_id: null },
        { id: "n2", tour_id: "T" },
        { id: "n3", tour_id: "T", venue_id: "V" },
        { id: "n4", tour_id: "U" },
      ]);
      return {
        nullVenue: ids(
          await a.whereMultiple("quelvar_notes", {
            tour_id: "T",
            venue_id: null,
          }),
        ),
        both: ids(
          await a.whereMultiple("quelvar_notes", {
            tour_id: "T",
            venue_id: "V",
          }),
        ),
        noCriteria: ids(await a.whereMultiple("quelvar_notes", {})),
      };
    },
    expected: {
      nullVenue: ["n1", "n2"],
      both: ["n3"],
      noCriteria: ["n1", "n2", "n3", "n4"],
    },
  },
  {
    name: "filtered reads: indexed and plain fields, values of every kind, live rows only",
    tables: ["quelvar_schedule_items"],
    run: async (a) => {
      const T2 = "quelvar_schedule_items";
      await a.bulkPut(T2, [
        { id: "s1", tour_id: "T", venue_id: "V1", slot: 1, done: true },
        { id: "s2", tour_id: "T", venue_id: "V1", slot: 2, done: false },
        { id: "s3", tour_id: "T", venue_id: "V2", slot: 1, done: true },
        { id: "s4", tour_id: "T", venue_id: null, slot: "1" },
        { id: "s5", tour_id: "U", venue_id: "V1", slot: 1 },
        { id: "s6", tour_id: "T", venue_id: "V1", slot: 3 },
      ]);
      await a.remove(T2, "s6");
      const read = async (criteria: Record<string, unknown>) =>
        ids(await a.readWhereOrFail(T2, criteria));
      return {
        indexedPair: await read({ tour_id: "T", venue_id: "V1" }),
        plainNumber: await read({ tour_id: "T", slot: 1 }),
        numberAsText: await read({ slot: "1" }),
        flag: await read({ venue_id: "V1", done: true }),
        nullVenue: await read({ tour_id: "T", venue_id: null }),
        none: await read({ tour_id: "nobody" }),
        all: await read({}),
        // Text that looks like SQL is only ever a value.
        quoted: await read({ tour_id: "T' OR '1'='1" }),
      };
    },
    expected: {
      indexedPair: ["s1", "s2"],
      plainNumber: ["s1", "s3"],
      numberAsText: ["s4"],
      flag: ["s1"],
      nullVenue: ["s4"],
      none: [],
      all: ["s1", "s2", "s3", "s4", "s5"],
      quoted: [],
    },
  },
  {
    name: "bulkGet gives each key's record in the order asked, null where none is live",
    tables: ["expenses"],
    run: async (a) => {
      await a.bulkPut("expenses", [
        { id: "e1", tour_id: "T", amount: 5 },
        { id: "e2", tour_id: "T", amount: 7 },
        { id: "e3", tour_id: "T", amount: 9 },
      ]);
      await a.remove("expenses", "e3");
      const got = await a.bulkGet("expenses", ["e2", "missing", "e1", "e3"]);
      return {
        got: got.map((r) => pick(r, ["id", "amount"])),
        empty: await a.bulkGet("expenses", []),
      };
    },
    expected: {
      got: [{ id: "e2", amount: 7 }, null, { id: "e1", amount: 5 }, null],
      empty: [],
    },
  },
  {
    name: "a removed record is invisible to every read; writing it again brings it back",
    tables: ["expenses"],
    run: async (a) => {
      await a.bulkPut("expenses", [
        { id: "e1", tour_id: "T", amount: 5 },
        { id: "e2", tour_id: "T", amount: 7 },
      ]);
      await a.remove("expenses", "e1");
      const hidden = {
        get: await a.get("expenses", "e1"),
        all: ids(await a.toArray("expenses")),
        where: ids(await a.where("expenses", "tour_id", "T")),
        multi: ids(await a.whereMultiple("expenses", { tour_id: "T" })),
        filter: ids(await a.filter("expenses", () => true)),
        count: await a.count("expenses"),
      };
      await a.put("expenses", { id: "e1", tour_id: "T", amount: 9 });
      return {
        hidden,
        revived: pick(await a.get("expenses", "e1"), ["id", "amount"]),
        count: await a.count("expenses"),
      };
    },
    expected: {
      hidden: {
        get: null,
        all: ["e2"],
        where: ["e2"],
        multi: ["e2"],
        filter: ["e2"],
        count: 1,
      },
      revived: { id: "e1", amount: 9 },
      count: 2,
    },
  },
  {
    name: "a change to a record undoes no write of it made meanwhile: a delete stays, a newer copy is kept",
    tables: ["expenses"],
    run: async (a) => {
      const table = new AdapterTable("expenses", () => Promise.resolve(a));
      await a.bulkPut("expenses", [
        { id: "gone", tour_id: "T", amount: 5 },
        { id: "newer", tour_id: "T", amount: 5, vendor: "old" },
      ]);
      // Each write starts while the change is reading the record.
      const changed = await Promise.all([
        table.update("gone", { description: "edited" }),
        a.remove("expenses", "gone"),
        table.update("newer", (r) => {
          r.description = "edited";
        }),
        a.put("expenses", {
          id: "newer",
          tour_id: "T",
          amount: 5,
          vendor: "new",
        }),
      ]);
      return {
        gone: await a.get("expenses", "gone"),
        newer: pick(await a.get("expenses", "newer"), ["vendor"]),
        changedNewer: changed[2],
      };
    },
    expected: { gone: null, newer: { vendor: "new" }, changedNewer: 1 },
  },
  {
    name: "bulk writes, bulk deletes, filter and clear",
    tables: ["artists"],
    run: async (a) => {
      const empty: StoredRecord[] = [];
      const sameEmpty = (await a.bulkPut("artists", empty)) === empty;
      const list = Array.from({ length: 30 }, (_, i) => ({
        id: `a${String(i).padStart(2, "0")}`,
        name: `Act ${i}`,
        rank: i,
      }));
      await a.bulkPut("artists", list);
      const afterPut = await a.count("artists");
      await a.bulkDelete("artists", ["a00", "a01", "a29"]);
      const filtered = ids(
        await a.filter("artists", (r) => Number(r.rank) >= 27),
      );
      await a.clear("artists");
      return {
        sameEmpty,
        afterPut,
        afterDelete: filtered,
        afterClear: await a.count("artists"),
      };
    },
    expected: {
      sameEmpty: true,
      afterPut: 30,
      afterDelete: ["a27", "a28"],
      afterClear: 0,
    },
  },
  {
    name: "a table the store does not have gives the neutral result",
    tables: [],
    run: async (a) => {
      const rec = { id: "x" };
      return {
        get: await a.get("no_such_table", "x"),
        put: (await a.put("no_such_table", rec)) === rec,
        bulkPut: (await a.bulkPut("no_such_table", [rec])).length,
        toArray: await a.toArray("no_such_table"),
        where: await a.where("no_such_table", "id", "x"),
        multi: await a.whereMultiple("no_such_table", { id: "x" }),
        count: await a.count("no_such_table"),
        remove: await a.remove("no_such_table", "x"),
        clear: await a.clear("no_such_table"),
        exists: await a.tableExists("no_such_table"),
      };
    },
    expected: {
      get: null,
      put: true,
      bulkPut: 1,
      toArray: [],
      where: [],
      multi: [],
      count: 0,
      remove: undefined,
      clear: undefined,
      exists: false,
    },
  },
  {
    name: "the sync queue: defaults, order by timestamp then localId, status reads, update and remove",
    tables: ["_sync_queue"],
    run: async (a) => {
      const same = "2025-05-01T10:00:00.000Z";
      const made: number[] = [];
      for (const [recordId, timestamp] of [
        ["b", same],
        ["a", "2025-05-01T09:59:59.999Z"],
        ["c", same],
        ["d", same],
      ]) {
        made.push(
          await a.addToSyncQueue({
            tableName: "tours",
            operation: "create",
            recordId,
            data: { id: recordId },
            timestamp,
          }),
        );
      }
      const firstEntry = (await a.getPendingSyncItems())[0]!;
      await a.updateSyncQueueItem(made[2]!, {
        status: "failed",
        retryCount: 5,
        lastError: "boom",
      });
      await a.removeSyncQueueItem(made[0]!);
      return {
        distinctIds: new Set(made).size,
        defaults: pick(firstEntry as unknown as StoredRecord, [
          "recordId",
          "status",
          "retryCount",
          "lastError",
          "lastKnownServerUpdatedAt",
          "data",
        ]),
        pending: (await a.getPendingSyncItems()).map((e) => e.recordId),
        failed: (await a.getSyncQueueItemsByStatus("failed")).map((e) => [
          e.recordId,
          e.retryCount,
          e.lastError,
        ]),
        all: (await a.getAllSyncQueueItems()).map((e) => e.recordId),
      };
    },
    expected: {
      distinctIds: 4,
      defaults: {
        recordId: "a",
        status: "pending",
        retryCount: 0,
        lastError: null,
        lastKnownServerUpdatedAt: null,
        data: { id: "a" },
      },
      pending: ["a", "d"],
      failed: [["c", 5, "boom"]],
      all: ["a", "c", "d"],
    },
  },
  {
    name: "the sync queue in one write: entries added in order with their defaults, removed by localId",
    tables: ["_sync_queue"],
    run: async (a) => {
      const same = "2025-05-01T10:00:00.000Z";
      await a.addManySyncQueueItems(
        ["x", "y", "z"].map((recordId) => ({
          tableName: "tours",
          operation: "create",
          recordId,
          data: { id: recordId },
          timestamp: same,
        })),
      );
      const added = await a.getPendingSyncItems();
      await a.removeSyncQueueItems([added[0]!.localId!, added[2]!.localId!]);
      return {
        order: added.map((e) => e.recordId),
        defaults: pick(added[1] as unknown as StoredRecord, [
          "status",
          "retryCount",
          "lastError",
          "data",
        ]),
        left: (await a.getAllSyncQueueItems()).map((e) => e.recordId),
      };
    },
    expected: {
      order: ["x", "y", "z"],
      defaults: {
        status: "pending",
        retryCount: 0,
        lastError: null,
        data: { id: "y" },
      },
      left: ["y"],
    },
  },
  {
    name: "bulkUpdate changes each found record in place and counts them",
    tables: ["tours"],
    run: async (a) => {
      await a.bulkPut("tours", [
        { id: "t1", name: "one", updated_at: T },
        { id: "t2", name: "two", updated_at: T },
      ]);
      const found = await a.bulkUpdate("tours", ["t1", "t2", "none"], (r) => {
        r.name = `${String(r.name)}!`;
      });
      return {
        found,
        names: (await a.bulkGet("tours", ["t1", "t2", "none"])).map(
          (r) => r?.name ?? null,
        ),
      };
    },
    expected: { found: 2, names: ["one!", "two!", null] },
  },
  {
    name: "sync metadata, conflicts and the upload queue round-trip",
    tables: ["_sync_meta", "_conflicts", "_file_upload_queue"],
    run: async (a) => {
      await a.setSyncMeta("tours", { lastSyncedAt: T, syncVersion: 3 });
      const conflict: StoredRecord = await a.add("_conflicts", {
        tableName: "tours",
        recordId: "t1",
        localVersion: { id: "t1", name: "mine" },
        serverVersion: { id: "t1", name: "theirs" },
        detectedAt: T,
      });
      const conflictKey = (conflict.id ?? conflict.localId) as number;
      const upload: StoredRecord = await a.add("_file_upload_queue", {
        fileName: "rider.pdf",
        fileType: "application/pdf",
        fileSize: 11,
        base64Data: "data:application/pdf;base64,aGVsbG8gd29ybGQ=",
        targetTable: "rider_attachments",
        targetId: "r1",
        fieldName: "file_url",
        status: "pending",
        created_at: T,
      });
      const key = upload.localId as number;
      await a.put("_file_upload_queue", {
        ...(await a.get("_file_upload_queue", key)),
        localId: key,
        retryCount: 1,
      });
      const reread = await a.get("_file_upload_queue", key);
      const countBefore = await a.count("_file_upload_queue");
      await a.remove("_file_upload_queue", key);
      return {
        meta: pick(await a.getSyncMeta("tours"), [
          "tableName",
          "lastSyncedAt",
          "syncVersion",
        ]),
        conflict: pick(await a.get("_conflicts", conflictKey), [
          "tableName",
          "recordId",
          "localVersion",
          "serverVersion",
          "detectedAt",
        ]),
        upload: pick(reread, [
          "localId",
          "fileName",
          "fileSize",
          "base64Data",
          "targetId",
          "fieldName",
          "status",
          "retryCount",
        ]),
        countBefore,
        afterRemove: await a.get("_file_upload_queue", key),
        keyIsNumber: typeof key === "number",
      };
    },
    expected: {
      meta: { tableName: "tours", lastSyncedAt: T, syncVersion: 3 },
      conflict: {
        tableName: "tours",
        recordId: "t1",
        localVersion: { id: "t1", name: "mine" },
        serverVersion: { id: "t1", name: "theirs" },
        detectedAt: T,
      },
      upload: {
        localId: 1,
        fileName: "rider.pdf",
        fileSize: 11,
        base64Data: "data:application/pdf;base64,aGVsbG8gd29ybGQ=",
        targetId: "r1",
        fieldName: "file_url",
        status: "pending",
        retryCount: 1,
      },
      countBefore: 1,
      afterRemove: null,
      keyIsNumber: true,
    },
  },
  {
    name: "image cache entries keep their bytes",
    tables: ["_image_cache"],
    run: async (a) => {
      const bytes = Uint8Array.from({ length: 300 }, (_, i) => (i * 7) % 256);
      await a.put("_image_cache", {
        url: "https://img.example/a.png",
        data: bytes,
        mimeType: "image/png",
        size: 300,
        cachedAt: T,
      });
      const back = await a.get("_image_cache", "https://img.example/a.png");
      const data = back?.data as Uint8Array | undefined;
      return {
        meta: pick(back, ["url", "mimeType", "size", "cachedAt"]),
        sameBytes:
          !!data && data.length === 300 && data.every((b, i) => b === bytes[i]),
      };
    },
    expected: {
      meta: {
        url: "https://img.example/a.png",
        mimeType: "image/png",
        size: 300,
        cachedAt: T,
      },
      sameBytes: true,
    },
  },
  {
    // Ties with the last row come too, so the caller's stable sort finds the same first
    // rows as a sort of the whole group; a group holding a row the index cannot order (no
    // date, null, a number) is left to a read of every match.
    name: "a group's first rows in an order are read by its ordered index, ties included",
    tables: ["expenses"],
    run: async (a) => {
      const dates = ["05", "04", "04", "03", "04", "02", "01"];
      for (const [i, d] of dates.entries())
        await a.put("expenses", {
          id: `e${i + 1}`,
          tour_id: "T",
          expense_date: `2031-01-${d}`,
        });
      await a.put("expenses", {
        id: "u1",
        tour_id: "U",
        expense_date: "2031-01-09",
      });
      const first = async (
        descending: boolean,
        limit: number,
        criteria: Record<string, unknown> = { tour_id: "T" },
        field = "expense_date",
      ) => {
        const rows = await a.readFirstInOrderOrFail("expenses", criteria, {
          field,
          descending,
          limit,
        });
        if (!rows) return null;
        const at = (r: StoredRecord) => String(r.expense_date);
        const sorted = [...rows].sort((x, y) =>
          at(x) === at(y) ? 0 : at(x) < at(y) === descending ? 1 : -1,
        );
        return {
          read: ids(rows),
          first: sorted.slice(0, limit).map((r) => String(r.id)),
        };
      };
      const out: Record<string, unknown> = {
        newest3: await first(true, 3),
        oldest2: await first(false, 2),
        beyondGroup: await first(true, 50),
        otherCriteria: await first(true, 3, { tour_id: "T", category: "x" }),
        otherOrder: await first(true, 3, { tour_id: "T" }, "amount"),
      };
      await a.remove("expenses", "e1");
      out.afterDelete = await first(true, 3);
      for (const [name, value] of [
        ["noDate", undefined],
        ["nullDate", null],
        ["numberDate", 20310101],
      ] as const) {
        await a.put("expenses", {
          id: "e8",
          tour_id: "T",
          expense_date: value,
        });
        out[name] = await first(true, 3);
      }
      return out;
    },
    expected: {
      newest3: { read: ["e1", "e2", "e3", "e5"], first: ["e1", "e2", "e3"] },
      oldest2: { read: ["e6", "e7"], first: ["e7", "e6"] },
      beyondGroup: {
        read: ["e1", "e2", "e3", "e4", "e5", "e6", "e7"],
        first: ["e1", "e2", "e3", "e5", "e4", "e6", "e7"],
      },
      otherCriteria: null,
      otherOrder: null,
      afterDelete: { read: ["e2", "e3", "e5"], first: ["e2", "e3", "e5"] },
      noDate: null,
      nullDate: null,
      numberDate: null,
    },
  },
];

export interface ContractOutcome {
  name: string;
  actual: unknown;
  expected: unknown;
}

/** Runs every case against the adapter and gives what each produced (for the browser harness). */
export async function runContract(
  adapter: StorageAdapter,
): Promise<ContractOutcome[]> {
  const outcomes: ContractOutcome[] = [];
  for (const c of contractCases) {
    for (const t of c.tables) await adapter.clear(t);
    let actual: unknown;
    try {
      actual = await c.run(adapter);
    } catch (error) {
      actual = {
        threw: error instanceof Error ? error.message : String(error),
      };
    }
    outcomes.push({
      name: c.name,
      actual: JSON.parse(JSON.stringify(actual ?? null)),
      expected: JSON.parse(JSON.stringify(c.expected ?? null)),
    });
  }
  return outcomes;
}
