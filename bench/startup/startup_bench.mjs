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
  return ready - t0;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const driver = await startDriver();
try {
  const host = [];
  const base = [];
  for (let i = 0; i < runs; i++) {
    const dirs = freshDirs();
    host.push(await launchToReady(driver, hostBin, "Quelvar Suite", ["--automation", "--data-dir", dirs.data]));
    base.push(await launchToReady(driver, baselineBin, "Baseline", ["--automation"]));
  }
  const h = median(host);
  const b = median(base);
  console.log(`startup: quelvarsuite median ${h.toFixed(0)} ms, minimal WebKitGTK ${b.toFixed(0)} ms, ratio ${(h / b).toFixed(2)} (${runs} runs each)`);
} finally {
  await driver.stop();
}
