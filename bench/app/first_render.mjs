// Landing page's first render in the real desktop program, and the main script's size.
//
// Run (after building the program and web/dist):
//   xvfb-run -a node bench/app/first_render.mjs [runs]
// QUELVAR_HOST_BIN names another program build.
//
// First render = from asking for a full page load until the page shows its first route
// (polled every 10 ms through WebDriver). The baseline is the same measurement for a
// static file from the same embedded store (no script), so the ratio shows what the
// front end's start adds on top of the program and the driver.
import { readFileSync, readdirSync } from "node:fs";
import path from "node:path";
import { brotliCompressSync, constants, gzipSync } from "node:zlib";
import { repo, startApp, startDriver } from "../../tests/e2e/desktop/harness.mjs";
import { median } from "../harness.mjs";

const runs = Number(process.argv[2] ?? 10);

function mainScriptSizes() {
  const dist = path.join(repo, "web/dist");
  const html = readFileSync(path.join(dist, "index.html"), "utf8");
  const src = /<script type="module"[^>]*src="([^"]+)"/.exec(html)[1];
  const bytes = readFileSync(path.join(dist, src));
  const chunks = readdirSync(path.join(dist, "assets")).filter((f) => f.endsWith(".js")).length;
  return {
    file: src,
    raw: bytes.length,
    gzip: gzipSync(bytes, { level: 9 }).length,
    brotli: brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length,
    chunks,
  };
}


/** Milliseconds until `readyScript` holds; `firstPaint` (optional) records the first screen. */
async function timeLoad(app, url, readyScript, firstPaint) {
  const t0 = process.hrtime.bigint();
  const since = () => Number(process.hrtime.bigint() - t0) / 1e6;
  await app.session.executeScript(`location.href = arguments[0];`, url);
  for (;;) {
    try {
      if (firstPaint && firstPaint.at === undefined && (await app.session.executeScript(firstPaint.script))) firstPaint.at = since();
      if (await app.session.executeScript(readyScript)) break;
    } catch {
      // the document is being replaced
    }
    await new Promise((r) => setTimeout(r, 10));
  }
  return since();
}

const driver = await startDriver();
try {
  const coldStart = [];
  for (let i = 0; i < Math.min(runs, 3); i++) {
    const t0 = process.hrtime.bigint();
    const app = await startApp(driver);
    for (;;) {
      if (await app.session.executeScript(`return !!document.querySelector("[data-testid=page-placeholder], h1");`)) break;
      await new Promise((r) => setTimeout(r, 10));
    }
    coldStart.push(Number(process.hrtime.bigint() - t0) / 1e6);
    await app.stop();
  }

  const app = await startApp(driver);
  const landing = [];
  const startScreen = [];
  const baseline = [];
  for (let i = 0; i < runs; i++) {
    const first = { script: `return document.getElementById("root")?.childElementCount > 0;` };
    landing.push(
      await timeLoad(app, `/index.html?run=${i}#/landing`, `return document.querySelector('[data-page="Landing"]') !== null;`, first),
    );
    startScreen.push(first.at ?? landing[landing.length - 1]);
    baseline.push(
      await timeLoad(app, `/manifest.webmanifest?run=${i}`, `return document.readyState === "complete" && document.body && document.body.textContent.includes("Quelvar");`),
    );
  }
  await app.stop();

  const size = mainScriptSizes();
  const m = median(landing);
  const b = median(baseline);
  console.log(`main script ${size.file}: ${size.raw} B raw, ${size.gzip} B gzip, ${size.brotli} B brotli (${size.chunks} script chunks in total)`);
  console.log(`first screen of the root (start screen or page, median of ${runs}): ${median(startScreen).toFixed(0)} ms`);
  console.log(`landing first render (full load, median of ${runs}): ${m.toFixed(0)} ms`);
  console.log(`baseline static file load (median of ${runs}): ${b.toFixed(0)} ms`);
  console.log(`ratio landing / baseline: ${(m / b).toFixed(2)}`);
  console.log(`program start to first route (session start included, median of ${coldStart.length}): ${median(coldStart).toFixed(0)} ms`);
} finally {
  await driver.stop();
}
