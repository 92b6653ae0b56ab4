// Bridge round trip: HostDatabase.select of one row through the bridge, against a raw
// fetch of a static file on the same scheme, in the same page and run.
import { startDriver, withApp } from "../../tests/e2e/desktop/harness.mjs";

const rounds = Number(process.env.ROUNDS || 500);
const driver = await startDriver();
try {
  await withApp(driver, {}, async (app) => {
    const r = await app.page(`
      const n = args[0];
      const db = await bridge.invokeHost("HostDatabase.load", { url: "sqlite:bench.db" });
      await bridge.invokeHost("HostDatabase.execute", { db, query: "CREATE TABLE IF NOT EXISTS t(id, v); INSERT INTO t VALUES (1, 'x')", values: [] });
      const select = () => bridge.invokeHost("HostDatabase.select", { db, query: "SELECT id, v FROM t WHERE id = ?", values: [1] });
      const fetchFile = async () => (await fetch("app://localhost/index.html")).text();
      const time = async (f) => {
        for (let i = 0; i < 20; i++) await f();  // warm-up
        const t0 = performance.now();
        for (let i = 0; i < n; i++) await f();
        return (performance.now() - t0) / n;
      };
      return { select: await time(select), fetch: await time(fetchFile) };`, rounds);
    if (!r.ok) throw new Error(r.error);
    const { select, fetch } = r.value;
    console.log(`bridge: HostDatabase.select ${select.toFixed(3)} ms/call, raw fetch ${fetch.toFixed(3)} ms/call, ratio ${(select / fetch).toFixed(2)} (${rounds} rounds)`);
  });
} finally {
  await driver.stop();
}
