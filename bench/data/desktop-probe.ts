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
  async run(n: number) {
    const adapter = await new SQLiteAdapter().open();
    await adapter.clear("expenses");
    const records = Array.from({ length: n }, (_, i) => expense(i));
    const started = performance.now();
    await adapter.bulkPut("expenses", records);
    const ms = performance.now() - started;
    const count = await adapter.count("expenses");

    // Stages: the row values, their packed bytes, and the host call alone (bridge, host, SQLite).
    await adapter.clear("expenses");
    let t = performance.now();
    const codec = (adapter as unknown as { rows: { dataRowValues(r: unknown): unknown[] } }).rows;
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
    return { ms, count, rows, stages: { valuesMs, packMs, hopMs, callMs, bytes: packed.length } };
  },
};
