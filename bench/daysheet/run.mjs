// Day-sheet exports in the real front end (Chromium, the built app, the real local backend), each
// timed from the export button's click to the saved file, against floors in the same run:
//   one full day (12 schedule items, notes, venue, contact, travel) against an empty day's sheet;
//   5 and N days in one file (with "Export Multiple Days as PDF") against 5 / N single days.
// The multi-day export must show its progress ("Exporting day i of n...") while it runs: a run
// where it did not, or where the page raised an alert, is dropped as invalid. The first run of
// each kind warms the browser's code caches and is dropped too.
// Run by hand: `node bench/daysheet/run.mjs [runs] [days]` with QUELVAR_BACKEND_URL and
// QUELVAR_ANON_KEY set (see scripts/test.sh); runs ≥ 3 (4 by default), days 30 by default.
import fs from "node:fs";
import { serve } from "../../tests/e2e/browser/harness.mjs";
import { buildApp, insertRows as post, signUp } from "../../tests/e2e/browser/backend-session.mjs";
import { tourFixture } from "../../tests/e2e/browser/tour-fixture.mjs";
import { besideFloor, inSeconds, load, machine, profiled, signedInPage } from "../harness.mjs";

const RUNS = Math.max(3, Number(process.argv[2] ?? 4)) + 1;
const DAYS = Number(process.argv[3] ?? 30);
const SOME = Math.min(5, DAYS);
const stamp = `${Date.now()}-${process.pid}`;

const owner = { email: `bench-daysheet-${stamp}@example.test`, password: "owner-Pass1" };
owner.id = (await signUp(owner.email, owner.password)).id;
const day = (i) => new Date(Date.UTC(2031, 0, 1 + i)).toISOString().slice(0, 10);
// DAYS full dates, then one empty date (the single-day floor).
const world = await tourFixture({
  artist: { name: `Bench Band ${stamp}` },
  members: [{ userId: owner.id }],
  tour: { name: "Bench Tour", artist_name: "Bench Band" },
  dates: Array.from({ length: DAYS + 1 }, (_, i) => ({ date: day(i), name: `Venue ${i}`, city: "Leeds", country: "GB", day_type: "show_day" })),
});
const { tour } = world;
const full = world.dates.slice(0, DAYS);
const per = (make) => full.flatMap((d, i) => make(d.id, i));
await post("quelvar_schedule_items", per((v) => Array.from({ length: 12 }, (_, j) => ({ tour_id: tour.id, venue_id: v, title: `Item ${j}`, start_time: `${String(8 + j).padStart(2, "0")}:00`, description: "<p>Bring the <b>passes</b></p>" }))));
await post("quelvar_notes", per((v) => [{ tour_id: tour.id, venue_id: v, section: "production", content: "<p>Power: 3 x 32A CEE, stage left. Barrier from 17:00.</p>" }]));
await post("quelvar_venue_details", per((v) => [{ tour_id: tour.id, venue_id: v, name: "Hall", address: "33 Queens Road, Leeds LS6 1NY, United Kingdom", phone: "0113 275 2411", wifi_info: "Guest / pass", capacity: 1200 }]));
await post("quelvar_contacts", per((v) => [{ tour_id: tour.id, venue_id: v, name: "Sam Promoter", role: "Promoter", phone: "+44 7700 900123", email: "sam@example.test" }]));
await post("quelvar_travel_info", per((v) => [{ tour_id: tour.id, venue_id: v, travel_type: "splitter_van", origin_name: "Hotel", destination_name: "Hall", departure_time: "10:00", arrival_time: "11:30" }]));

const dist = await buildApp("bench-daysheet");
const site = await serve(dist);
const WAIT = { timeout: 600_000 };
const { browser, page } = await signedInPage(site, owner.email, owner.password, WAIT);
let alerts = 0;
page.on("dialog", (d) => {
  alerts++;
  console.error(`[bench] page alert: ${d.message()}`);
  void d.dismiss();
});
const results = { full: [], empty: [], some: [], all: [], profiled: [] };
const dropped = [];
const sizes = {};
/** Times `start` to the saved file; null (dropped) when the page alerted or `valid` says no. */
const timed = async (kind, start, valid = async () => true) => {
  const before = alerts;
  const t0 = performance.now();
  const [download] = await Promise.all([page.waitForEvent("download", WAIT), start()]);
  const file = await download.path();
  const ms = performance.now() - t0;
  sizes[kind] = fs.statSync(file).size;
  const ok = alerts === before && (await valid());
  if (!ok) dropped.push(kind);
  results[kind].push(ok ? ms : null);
};
const exportMenu = async (item) => {
  await page.getByRole("button", { name: "Export", exact: true }).click(WAIT);
  await page.getByRole("menuitem", { name: item }).click(WAIT);
};
/** One day's sheet; `wrap` runs around the timed export alone (the profile's). */
const oneDay = async (kind, date, wrap = (f) => f()) => {
  await page.goto(`${site.url}/quelvar-tour?id=${tour.id}&date=${date}`);
  await exportMenu("Export Day as PDF");
  const go = page.getByRole("dialog", { name: "Export Day Sheet" }).getByRole("button", { name: "Export PDF" });
  await go.waitFor(WAIT);
  await wrap(() => timed(kind, () => go.click()));
};
const manyDays = async (kind, n) => {
  await page.goto(`${site.url}/quelvar-tour?id=${tour.id}&date=${day(0)}`);
  await exportMenu("Export Multiple Days as PDF");
  const dialog = page.getByRole("dialog", { name: "Export Day Sheets" });
  await dialog.getByRole("button", { name: "Select None" }).click(WAIT);
  for (let i = 0; i < n; i++) await dialog.getByRole("checkbox").nth(i).check();
  const go = dialog.getByRole("button", { name: `Export ${n} Days as PDF` });
  await go.waitFor(WAIT);
  // Every label the button shows while the export runs.
  await page.evaluate(() => {
    window.__labels = new Set();
    new MutationObserver(() => {
      for (const b of document.querySelectorAll("[role=dialog] button")) if (b.textContent.startsWith("Exporting day")) window.__labels.add(b.textContent);
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
  });
  await timed(kind, () => go.click(), async () => (await page.evaluate(() => window.__labels.size)) >= Math.min(n, 2));
};
try {
  console.log(`[bench] ready; load ${load()}`);
  for (let r = 0; r < RUNS; r++) {
    await oneDay("full", day(0));
    await oneDay("empty", day(DAYS));
    await manyDays("some", SOME);
    await manyDays("all", DAYS);
    const f = (k) => (results[k].at(-1) == null ? "dropped" : inSeconds(results[k].at(-1)));
    console.log(`[bench] run ${r}: full ${f("full")} empty ${f("empty")} ${SOME} days ${f("some")} ${DAYS} days ${f("all")}; load ${load()}`);
  }
  // QUELVAR_PROFILE=1: where one more full day and one more empty day go (not timed).
  if (process.env.QUELVAR_PROFILE === "1")
    for (const [label, date] of [["full day", day(0)], ["empty day", day(DAYS)]])
      await oneDay("profiled", date, (f) => profiled(page, label, f));
} finally {
  await browser.close();
  await site.close();
  await world.drop();
  fs.rmSync(dist, { recursive: true, force: true });
}

// The first run of each kind warms the browser's code caches and is dropped, as are invalid runs.
const warm = 1;
const kb = (k) => `${Math.round(sizes[k] / 1024)} KB`;
besideFloor(`one full day (${kb("full")}) against an empty day (${kb("empty")})`, results.full, results.empty, { ratioGoal: 1.5, warm, format: inSeconds });
// The floor of n days in one file: n times one full day's sheet.
for (const [k, n] of [["some", SOME], ["all", DAYS]])
  besideFloor(`${n} days (${kb(k)}) against ${n} × one full day`, results[k], results.full.map((x) => (x == null ? null : n * x)), {
    ratioGoal: 1.0,
    goal: k === "all" ? 30_000 : undefined,
    warm,
    format: inSeconds,
  });
if (dropped.length) console.log(`dropped as invalid (alert or no progress shown): ${dropped.join(", ")}`);
console.log(machine());
