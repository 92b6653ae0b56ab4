// A 30-day day-sheet export: time from the click on "Export 30 Days as PDF" to the saved file in
// the real front end (Chromium, the built app, the real local backend), against the floor in the
// same browser: 30 sheets of the same size laid out, rasterised and drawn by the same libraries
// (html2canvas at scale 2, jsPDF) and downloaded, with no reads and no sheet building.
// Run by hand: `node bench/daysheet/run.mjs [runs] [days]` with QUELVAR_BACKEND_URL and
// QUELVAR_ANON_KEY set (see scripts/test.sh).
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launch, serve } from "../../tests/e2e/browser/harness.mjs";
import { buildApp, insertRows as post, signIn, signUp } from "../../tests/e2e/browser/backend-session.mjs";
import { tourFixture } from "../../tests/e2e/browser/tour-fixture.mjs";
import { besideFloor, inSeconds, machine } from "../harness.mjs";

const RUNS = Number(process.argv[2] ?? 4);
const DAYS = Number(process.argv[3] ?? 30);
const here = path.dirname(fileURLToPath(import.meta.url));
const mods = path.resolve(here, "../../web/node_modules");
const stamp = `${Date.now()}-${process.pid}`;
const owner = { email: `bench-daysheet-${stamp}@example.test`, password: "owner-Pass1" };
owner.id = (await signUp(owner.email, owner.password)).id;
const day = (i) => new Date(Date.UTC(2031, 0, 1 + i)).toISOString().slice(0, 10);
const world = await tourFixture({
  artist: { name: `Bench Band ${stamp}` },
  members: [{ userId: owner.id }],
  tour: { name: "Bench Tour", artist_name: "Bench Band" },
  dates: Array.from({ length: DAYS }, (_, i) => ({ date: day(i), name: `Venue ${i}`, city: "Leeds", country: "GB", day_type: "show_day" })),
});
const { tour, dates } = world;
const per = (make) => dates.flatMap((d, i) => make(d.id, i));
await post("quelvar_schedule_items", per((v) => Array.from({ length: 12 }, (_, j) => ({ tour_id: tour.id, venue_id: v, title: `Item ${j}`, start_time: `${String(8 + j).padStart(2, "0")}:00`, description: "<p>Bring the <b>passes</b></p>" }))));
await post("quelvar_notes", per((v) => [{ tour_id: tour.id, venue_id: v, section: "production", content: "<p>Power: 3 x 32A CEE, stage left. Barrier from 17:00.</p>" }]));
await post("quelvar_venue_details", per((v) => [{ tour_id: tour.id, venue_id: v, name: "Hall", address: "33 Queens Road, Leeds LS6 1NY, United Kingdom", phone: "0113 275 2411", wifi_info: "Guest / pass", capacity: 1200 }]));
await post("quelvar_contacts", per((v) => [{ tour_id: tour.id, venue_id: v, name: "Sam Promoter", role: "Promoter", phone: "+44 7700 900123", email: "sam@example.test" }]));
await post("quelvar_travel_info", per((v) => [{ tour_id: tour.id, venue_id: v, travel_type: "splitter_van", origin_name: "Hotel", destination_name: "Hall", departure_time: "10:00", arrival_time: "11:30" }]));

const dist = await buildApp("bench-daysheet");
const site = await serve(dist);
const browser = await launch();
const page = await browser.newPage();
const WAIT = { timeout: 300_000 };
page.on("dialog", (d) => {
  console.error(`[bench] page alert: ${d.message()}`);
  void d.dismiss();
});
const results = { app: [], floor: [] };
const timed = async (start) => {
  const t0 = performance.now();
  const [download] = await Promise.all([page.waitForEvent("download", WAIT), start()]);
  await download.path();
  return performance.now() - t0;
};
try {
  await signIn(page, site, owner.email, owner.password, WAIT);
  for (let r = 0; r < RUNS; r++) {
    await page.goto(`${site.url}/quelvar-tour?id=${tour.id}&date=${day(0)}`);
    await page.getByRole("button", { name: "Export Multiple Days as PDF" }).click(WAIT);
    const go = page.getByRole("button", { name: `Export ${DAYS} Days as PDF` });
    await go.waitFor(WAIT);
    results.app.push(await timed(() => go.click()));
  }
  // The floor: the same libraries on 30 sheets of the same size, built once beforehand.
  for (const f of ["html2canvas/dist/html2canvas.min.js", "jspdf/dist/jspdf.umd.min.js"])
    await page.addScriptTag({ path: path.join(mods, f) });
  for (let r = 0; r < RUNS; r++)
    results.floor.push(
      await timed(() =>
        page.evaluate(async (days) => {
          const rows = Array.from({ length: 12 }, (_, j) => `<tr><td>${8 + j}:00</td><td>Item ${j}<div>Bring the passes</div></td></tr>`).join("");
          const pdf = new window.jspdf.jsPDF({ unit: "mm", format: "a4" });
          for (let i = 0; i < days; i++) {
            const box = document.createElement("div");
            box.style.cssText = "position:fixed;left:-10000px;top:0;width:794px;padding:24px;background:#fff;font:7.5pt sans-serif";
            box.innerHTML = `<h1>Venue ${i}</h1><table>${rows}</table><p>Power: 3 x 32A CEE</p><p>33 Queens Road, Leeds</p><p>Sam Promoter +44 7700 900123</p><p>Splitter Van Hotel → Hall</p>`;
            document.body.append(box);
            const canvas = await window.html2canvas(box, { scale: 2, backgroundColor: "#ffffff", logging: false });
            box.remove();
            if (i > 0) pdf.addPage();
            pdf.addImage(canvas.toDataURL("image/png"), "PNG", 6, 6, 198, (canvas.height * 198) / canvas.width);
          }
          pdf.save("floor.pdf");
        }, DAYS),
      ),
    );
} finally {
  await browser.close();
  await site.close();
  await world.drop();
  fs.rmSync(dist, { recursive: true, force: true });
}

// The first run of each warms the browser's code caches and is dropped.
besideFloor(`day sheets ${DAYS} days`, results.app, results.floor, { goal: 3000, warm: 1, format: inSeconds });
console.log(machine());
