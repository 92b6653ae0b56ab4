/**
 * Page side of the desktop bulkPut benchmark: the real SQLite adapter, bundled and run in the
 * real program's page, writing through the real bridge and host.
 */
import { SQLiteAdapter } from "../../web/data/SQLiteAdapter";
import { lineText, setLogSink } from "../../web/data/logger";
import { expense } from "./records";

// Warnings and errors only: logging every write would be timed too.
setLogSink((line) => {
  if (line.level === "warn" || line.level === "error") console.warn(lineText(line.args));
});

(window as unknown as Record<string, unknown>).__bulkPutBench = {
  /** bulkPut of `n` new records into an emptied table; the rows as the floor must write them. */
  async run(n: number) {
    const adapter = await new SQLiteAdapter().open();
    await adapter.clear("expenses");
    const records = Array.from({ length: n }, (_, i) => expense(i));
    const started = performance.now();
    await adapter.bulkPut("expenses", records);
    const ms = performance.now() - started;
    const count = await adapter.count("expenses");
    const rows = records.map((r) => [r.id, adapter._serializeRecord(r), r.updated_at, r._pendingSync ? 1 : 0, null]);
    return { ms, count, rows };
  },
};
