/**
 * Page side of the desktop bulkPut benchmark: the real SQLite adapter, bundled and run in the
 * real program's page, writing through the real bridge and host.
 */
import { SQLiteAdapter } from "../../web/data/SQLiteAdapter";
import { dataRowWrite } from "../../web/data/SqliteRowCodec";
import { HostDatabase } from "../../web/data/host";
import { lineText, setLogSink } from "../../web/data/logger";
import { packBatch } from "../../web/data/packedBatch";
import { bindable } from "../../web/data/sqlValues";
import { expense } from "./records";

// Warnings and errors only: logging every write would be timed too.
setLogSink((line) => {
  if (line.level === "warn" || line.level === "error") console.warn(lineText(line.args));
});

const since = (t: number) => performance.now() - t;

(window as unknown as Record<string, unknown>).__bulkPutBench = {
  /**
   * bulkPut of `n` new records into an emptied table; the rows as the floor must write them,
   * and the time of each stage of the same write taken apart (each on an emptied table).
   */
  async run(n: number, oneCallFirst: boolean) {
    const adapter = await new SQLiteAdapter().open();
    const records = Array.from({ length: n }, (_, i) => expense(i));
    const codec = (adapter as unknown as { rows: { dataRowValues(r: unknown): unknown[] } }).rows;
    // Each form writes into the emptied table; gives its time.
    const timed = async (write: () => Promise<unknown>) => {
      await adapter.clear("expenses");
      const t = performance.now();
      await write();
      return since(t);
    };
    const bulkPut = () => adapter.bulkPut("expenses", records);
    // The earlier form, the whole list in one host call, timed beside it.
    const oneCall = () =>
      HostDatabase.executeBatch(
        adapter.db!,
        dataRowWrite("expenses"),
        records.map((r) => codec.dataRowValues(r).map(bindable)),
      );
    // One untimed write of each first: the second write into a table is faster than the first
    // (the page's code is compiled, the file's pages are there), which would favour whichever
    // went second. Then both, in the order asked.
    await timed(oneCall);
    await timed(bulkPut);
    let oneCallMs = oneCallFirst ? await timed(oneCall) : 0;
    const ms = await timed(bulkPut);
    const count = await adapter.count("expenses");
    if (!oneCallFirst) oneCallMs = await timed(oneCall);

    // Stages: the row values, their packed bytes, and the host call alone (bridge, host, SQLite).
    await adapter.clear("expenses");
    let t = performance.now();
    const values = records.map((r) => codec.dataRowValues(r).map(bindable));
    const valuesMs = since(t);
    t = performance.now();
    const packed = packBatch(adapter.db!, dataRowWrite("expenses"), values);
    const packMs = since(t);
    // The same call to a database that is not loaded: the page's packing, the hop through
    // WebKit, the host reading the key and the reply, without SQLite.
    t = performance.now();
    await HostDatabase.executeBatch("sqlite:not-loaded.db", dataRowWrite("expenses"), values).catch(() => undefined);
    const hopMs = since(t);
    t = performance.now();
    await HostDatabase.executeBatch(adapter.db!, dataRowWrite("expenses"), values);
    const callMs = since(t);
    const rows = records.map((r) => [r.id, adapter._serializeRecord(r), r.updated_at, r._pendingSync ? 1 : 0, null]);
    return { ms, oneCallMs, count, rows, stages: { valuesMs, packMs, hopMs, callMs, bytes: packed.length } };
  },
};
