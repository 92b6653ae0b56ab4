// Start-up: launch to the page's DOMContentLoaded, the real program against a minimal
// WebKitGTK program showing a static page, both launched by WebKitWebDriver in one run.
import path from "node:path";
import { fileURLToPath } from "node:url";
import { freshDirs, hostBin, startDriver, webdriver } from "../../tests/e2e/desktop/harness.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const build = process.env.QUELVAR_BUILD || path.resolve(here, "../../build");
const baselineBin = path.join(build, "bench/startup/quelvar_bench_minimal_webview");
const runs = Number(process.env.RUNS || 10);

async function launchToReady(driver, binary, name, args) {
  const caps = new webdriver.Capabilities();
  caps.setBrowserName(name);
  caps.set("webkitgtk:browserOptions", { binary, args });
  const t0 = Date.now();
  const session = await new webdriver.Builder().usingServer(driver.url).withCapabilities(caps).build();
  // Wait until the first page has finished parsing, then read when that happened.
  const ready = await session.executeAsyncScript(`
    const done = arguments[0];
    const read = () => performance.timing.domContentLoadedEventStart;
    if (document.readyState !== "loading") done(read());
    else document.addEventListener("DOMContentLoaded", () => setTimeout(() => done(read())));`);
  await session.quit();
  // The engine sometimes reports the time as 0 (not yet recorded): no sample, not a fast one.
  return ready > t0 ? ready - t0 : null;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const driver = await startDriver();
try {
  const host = [];
  const base = [];
  let dropped = 0;
  for (let i = 0; i < runs; i++) {
    const dirs = freshDirs();
    const h = await launchToReady(driver, hostBin, "Quelvar Suite", ["--automation", "--data-dir", dirs.data]);
    const b = await launchToReady(driver, baselineBin, "Baseline", ["--automation"]);
    if (h === null || b === null) {
      dropped += 1; // both samples of the pair go, so the two lists stay comparable
      continue;
    }
    host.push(h);
    base.push(b);
  }
  if (host.length === 0) throw new Error("every sample was invalid");
  const h = median(host);
  const b = median(base);
  const hMin = Math.min(...host);
  const bMin = Math.min(...base);
  console.log(
    `startup: quelvarsuite median ${h.toFixed(0)} ms (min ${hMin}), minimal WebKitGTK median ${b.toFixed(0)} ms (min ${bMin}), ` +
      `ratio of medians ${(h / b).toFixed(2)}, ratio of minima ${(hMin / bMin).toFixed(2)} ` +
      `(${host.length} valid pairs, ${dropped} dropped)`,
  );
} finally {
  await driver.stop();
}
