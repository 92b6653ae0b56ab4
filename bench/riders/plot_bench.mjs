// Stage plot and rider PDF in the real desktop program, against the local backend.
//
//   xvfb-run -a node bench/riders/plot_bench.mjs [runs]
// (after `make build`, with the local backend started; QUELVAR_HOST_BIN names another build)
//
// Drag: one icon of a 200-icon plot dragged by synthetic pointer moves, one per frame. Frame work =
// the move handler plus the editor's draw in the next frame (measured between two animation-frame
// callbacks around it); frame interval = time between successive frames while dragging. The floor
// is the same drag on a plot holding only the dragged icon.
// PDF: from "Export PDF" until the preview's document is built (Download enabled), minus the
// dialog's 200 ms quiet time; the floor is the same pack shape with an empty plot.
import fs from "node:fs";
import path from "node:path";
import { startApp, startDriver, webdriver } from "../../tests/e2e/desktop/harness.mjs";
import { besideFloor, inMs, machine, median } from "../harness.mjs";

const runs = Number(process.argv[2] ?? 3);
const here = path.dirname(new URL(import.meta.url).pathname);
const VAR = process.env.QUELVAR_VAR ?? path.resolve(here, "../../var");
const env = Object.fromEntries(
  fs
    .readFileSync(path.join(VAR, "backend.env"), "utf8")
    .split("\n")
    .filter((l) => l.includes("="))
    .map((l) => [l.slice(0, l.indexOf("=")), l.slice(l.indexOf("=") + 1)]),
);
const BASE = `http://127.0.0.1:${env.QUELVAR_GATEWAY_PORT}`;
const ORIGIN = "app://localhost";
const { By } = webdriver;

async function rest(pathname, { method = "GET", body, key = env.SERVICE_ROLE_KEY, token } = {}) {
  const r = await fetch(BASE + pathname, {
    method,
    headers: {
      apikey: key,
      Authorization: `Bearer ${token ?? key}`,
      "Content-Type": "application/json",
      Prefer: "return=representation",
    },
    body: body ? JSON.stringify(body) : undefined,
  });
  const json = await r.json().catch(() => null);
  if (!r.ok) throw new Error(`${method} ${pathname}: ${r.status} ${JSON.stringify(json)}`);
  return json;
}

const manifest = JSON.parse(
  fs.readFileSync(path.resolve(here, "../../web/public/stageplot-icons/v2/manifest.json"), "utf8"),
);
const items = manifest.categories.flatMap((c) => c.items);

/** n icons on a grid over the drawing; the first (dragged) one sits at (20, 20). */
function plotOf(n) {
  return {
    grayscale: false,
    objects: Array.from({ length: n }, (_, i) => {
      const item = items[i % items.length];
      return {
        id: `icon_${i}_bench`,
        type: "svg_icon",
        iconId: item.id,
        iconUrl: `/stageplot-icons/${item.file}`,
        label: `Item ${i}`,
        x: 20 + (i % 20) * 38,
        y: 20 + Math.floor(i / 20) * 44,
        width: 36,
        height: 36,
        rotation: (i * 15) % 360,
        flipped: i % 2 === 1,
      };
    }),
  };
}


const DRAG = `
  const [frames] = args;
  const canvas = document.querySelector("[data-testid=stage-plot-canvas]");
  const r = canvas.getBoundingClientRect();
  const at = (x, y) => ({ clientX: r.left + (x * r.width) / 800, clientY: r.top + (y * r.height) / 500 });
  const fire = (type, x, y) => canvas.dispatchEvent(new PointerEvent(type, { bubbles: true, pointerId: 7,
    pointerType: "mouse", isPrimary: true, button: 0, buttons: type === "pointerup" ? 0 : 1, ...at(x, y) }));
  const frame = () => new Promise((res) => requestAnimationFrame(() => res(performance.now())));
  fire("pointerdown", 38, 38);
  await frame(); await frame();
  const work = [], intervals = [];
  let prev = null;
  for (let i = 0; i < frames; i++) {
    const before = frame();
    const t0 = performance.now();
    fire("pointermove", 38 + (i % 100) * 3, 38 + (i % 50) * 2);
    const t1 = performance.now();
    const after = frame();
    const [ta, tb] = await Promise.all([before, after]);
    work.push(t1 - t0 + (tb - ta));
    if (prev !== null) intervals.push(tb - prev);
    prev = tb;
  }
  fire("pointerup", 38, 38);
  return { work, intervals };`;

async function openPlot(app, artist) {
  await app.session.executeScript(
    "location.hash = arguments[0];",
    `#/rider-detail?artist_id=${artist.id}&artistName=${encodeURIComponent(artist.name)}`,
  );
  const tab = await app.session.wait(async () => {
    const found = await app.session.findElements(By.xpath("//button[@role='tab' and normalize-space()='Stage Plot']"));
    return found[0] ?? false;
  }, 20000);
  await tab.click();
  await app.session.wait(async () => (await app.session.findElements(By.css("[data-testid=stage-plot-canvas]"))).length > 0, 20000);
  // Let every icon image load once.
  await new Promise((r) => setTimeout(r, 1500));
}

async function timePdf(app) {
  const t = await app.page(`
    const button = [...document.querySelectorAll("button")].find((b) => b.textContent === "Export PDF");
    const t0 = performance.now();
    button.click();
    for (;;) {
      await new Promise((r) => setTimeout(r, 5));
      const d = [...document.querySelectorAll("button")].find((b) => b.textContent === "Download");
      if (d && !d.disabled) break;
    }
    const ms = performance.now() - t0 - 200;
    [...document.querySelectorAll("button")].find((b) => b.textContent === "Cancel").click();
    await new Promise((r) => setTimeout(r, 300));
    return ms;`);
  if (!t.ok) throw new Error(t.error);
  return t.value;
}

async function main() {
  const stamp = Date.now();
  const email = `bench-riders-${stamp}@example.test`;
  const password = "bench-Pass1";
  await rest("/auth/v1/signup", { method: "POST", key: env.ANON_KEY, body: { email, password } });
  const artists = await rest("/rest/v1/artists", {
    method: "POST",
    body: [200, 1, 0].map((n) => ({ name: `Bench ${n} ${stamp}`, owner_email: email })),
  });
  const byN = {};
  for (const [i, n] of [200, 1, 0].entries()) {
    const a = artists[i];
    const [pack] = await rest("/rest/v1/rider_packs", {
      method: "POST",
      body: { artist_id: a.id, artist_name: a.name, title: `${a.name} Technical Rider`, type: "combined", is_artist_default: true, version: "1.0" },
    });
    await rest("/rest/v1/rider_stage_plots", { method: "POST", body: { rider_pack_id: pack.id, canvas_json: plotOf(n), stage_width: "10m" } });
    byN[n] = a;
  }
  const driver = await startDriver();
  const results = { drag200: [], drag1: [], int200: [], int1: [], pdf200: [], pdf0: [] };
  try {
    // One program session per plot: each opens the rider page straight after Home has settled.
    for (let run = 0; run < runs; run++) {
      for (const n of [200, 1, 0]) {
        const app = await startApp(driver);
        await app.session.manage().setTimeouts({ script: 300000, pageLoad: 30000 });
        try {
          if (run === 0 && n === 200) {
            const rate = await app.page(`let n = 0; const t0 = performance.now();
              while (performance.now() - t0 < 1000) { await new Promise((r) => requestAnimationFrame(r)); n++; }
              return n;`);
            console.log(`[riders bench] animation frames per second in the window: ${rate.value}`);
          }
          await app.session.get(`${ORIGIN}/#/landing`);
          await app.session.wait(async () => (await app.session.findElements(By.css("#email"))).length > 0, 15000);
          await app.session.findElement(By.css("#email")).sendKeys(email);
          await app.session.findElement(By.css("#password")).sendKeys(password);
          await app.session.findElement(By.xpath("//form//button[normalize-space()='Sign In']")).click();
          await app.session.wait(async () => (await app.session.findElements(By.css("[data-testid=home-main]"))).length > 0, 20000);
          await new Promise((r) => setTimeout(r, 3000));
          await openPlot(app, byN[n]);
          if (n > 0) {
            const d = await app.page(DRAG, 120);
            if (!d.ok) throw new Error(d.error);
            // The first frames warm the caches; they are not samples.
            results[`drag${n}`].push(median(d.value.work.slice(10)));
            results[`int${n}`].push(median(d.value.intervals.slice(10)));
          }
          if (n !== 1) results[`pdf${n}`].push(await timePdf(app));
        } catch (e) {
          await app.screenshot("/tmp/riders-bench-fail.png").catch(() => null);
          console.log("[riders bench] at", await app.session.getCurrentUrl());
          throw e;
        } finally {
          await app.stop();
        }
      }
    }
  } finally {
    await driver.stop();
    for (const a of artists) await rest(`/rest/v1/artists?id=eq.${a.id}`, { method: "DELETE" }).catch(() => null);
  }
  const line = (name, xs, floor) =>
    besideFloor(name.padEnd(34), xs, floor, { format: inMs(2) });
  console.log(`[riders bench] ${runs} runs, medians per run over 110 frames`);
  line("drag frame work, 200 icons", results.drag200, results.drag1);
  line("drag frame interval, 200 icons", results.int200, results.int1);
  line("rider PDF build, 200-icon plot", results.pdf200, results.pdf0);
  console.log(machine());
}

await main();
