// Day-sheet exports in the real front end (Chromium, the built app, the real local backend), each
// timed from the export button's click to the saved file, against floors in the same run:
//   one full day (12 schedule items, notes, venue, contact, travel) against an empty day's sheet;
//   5 and N days in one file (with "Export Multiple Days as PDF") against 5 / N single days.
// The multi-day export must show its progress ("Exporting day i of n...") while it runs: a run
// where it did not, or where the page raised an alert, is dropped as invalid. The first run of
// each kind warms the browser's code caches and is dropped too.
// Run by hand: `node bench/daysheet/run.mjs [runs] [days]` with QUELVAR_BACKEND_URL and
// QUELVAR_ANON_KEY set (see scripts/test.sh); runs ≥ 3 (4 by default), days 30 by default.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import { launch, serve } from "../../tests/e2e/browser/harness.mjs";
import { backend, buildApp, serviceKey, signIn, signUp } from "../../tests/e2e/browser/backend-session.mjs";

const RUNS = Math.max(3, Number(process.argv[2] ?? 4)) + 1;
const DAYS = Number(process.argv[3] ?? 30);
const SOME = Math.min(5, DAYS);
const load = () => os.loadavg().map((l) => l.toFixed(1)).join(" ");
const stamp = `${Date.now()}-${process.pid}`;
const key = serviceKey();
const post = async (table, body) => {
  const r = await backend(`/rest/v1/${table}`, { method: "POST", key, prefer: "return=representation", body });
  assert.equal(r.status, 201, `${table}: ${JSON.stringify(r.json).slice(0, 300)}`);
  return r.json;
};

const owner = { email: `bench-daysheet-${stamp}@example.test`, password: "owner-Pass1" };
owner.id = (await signUp(owner.email, owner.password)).id;
const [artist] = await post("artists", { name: `Bench Band ${stamp}` });
await post("artist_members", { artist_id: artist.id, user_id: owner.id, role: "admin" });
const [tour] = await post("tours", { name: "Bench Tour", artist_id: artist.id, artist_name: "Bench Band", status: "active" });
const day = (i) => new Date(Date.UTC(2031, 0, 1 + i)).toISOString().slice(0, 10);
// DAYS full dates, then one empty date (the single-day floor).
const dates = await post("tour_dates", Array.from({ length: DAYS + 1 }, (_, i) => ({ tour_id: tour.id, date: day(i), name: `Venue ${i}`, city: "Leeds", country: "GB", day_type: "show_day" })));
const full = dates.slice(0, DAYS);
const per = (make) => full.flatMap((d, i) => make(d.id, i));
await post("quelvar_schedule_items", per((v) => Array.from({ length: 12 }, (_, j) => ({ tour_id: tour.id, venue_id: v, title: `Item ${j}`, start_time: `${String(8 + j).padStart(2, "0")}:00`, description: "<p>Bring the <b>passes</b></p>" }))));
await post("quelvar_notes", per((v) => [{ tour_id: tour.id, venue_id: v, section: "production", content: "<p>Power: 3 x 32A CEE, stage left. Barrier from 17:00.</p>" }]));
await post("quelvar_venue_details", per((v) => [{ tour_id: tour.id, venue_id: v, name: "Hall", address: "33 Queens Road, Leeds LS6 1NY, United Kingdom", phone: "0113 275 2411", wifi_info: "Guest / pass", capacity: 1200 }]));
await post("quelvar_contacts", per((v) => [{ tour_id: tour.id, venue_id: v, name: "Sam Promoter", role: "Promoter", phone: "+44 7700 900123", email: "sam@example.test" }]));
await post("quelvar_travel_info", per((v) => [{ tour_id: tour.id, venue_id: v, travel_type: "splitter_van", origin_name: "Hotel", destination_name: "Hall", departure_time: "10:00", arrival_time: "11:30" }]));

const dist = await buildApp("bench-daysheet");
const site = await serve(dist);
const browser = await launch();
const page = await browser.newPage();
const WAIT = { timeout: 600_000 };
let alerts = 0;
page.on("dialog", (d) => {
  alerts++;
  console.error(`[bench] page alert: ${d.message()}`);
  void d.dismiss();
});
const results = { full: [], empty: [], some: [], all: [] };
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
const oneDay = async (kind, date) => {
  await page.goto(`${site.url}/quelvar-tour?id=${tour.id}&date=${date}`);
  await exportMenu("Export Day as PDF");
  const go = page.getByRole("dialog", { name: "Export Day Sheet" }).getByRole("button", { name: "Export PDF" });
  await go.waitFor(WAIT);
  await timed(kind, () => go.click());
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
  await signIn(page, site, owner.email, owner.password, WAIT);
  console.log(`[bench] ready; load ${load()}`);
  for (let r = 0; r < RUNS; r++) {
    await oneDay("full", day(0));
    await oneDay("empty", day(DAYS));
    await manyDays("some", SOME);
    await manyDays("all", DAYS);
    const f = (k) => (results[k].at(-1) == null ? "dropped" : `${(results[k].at(-1) / 1000).toFixed(2)} s`);
    console.log(`[bench] run ${r}: full ${f("full")} empty ${f("empty")} ${SOME} days ${f("some")} ${DAYS} days ${f("all")}; load ${load()}`);
  }
} finally {
  await browser.close();
  await site.close();
  await backend(`/rest/v1/tours?id=eq.${tour.id}`, { method: "DELETE", key });
  await backend(`/rest/v1/artists?id=eq.${artist.id}`, { method: "DELETE", key });
  fs.rmSync(dist, { recursive: true, force: true });
}

const stats = (xs) => {
  const s = xs
    .slice(1)
    .filter((x) => x != null)
    .sort((a, b) => a - b);
  return { n: s.length, min: s[0], median: s[Math.floor(s.length / 2)] };
};
const fmt = (v) => (v == null ? "—" : `${(v / 1000).toFixed(2)} s`);
const kb = (k) => `${Math.round(sizes[k] / 1024)} KB`;
const one = stats(results.full);
const empty = stats(results.empty);
const line = (label, a, floorLabel, floorMin, floorMedian, goal) => {
  const ratio = a.median / floorMedian;
  console.log(
    `${label}: n=${a.n} min ${fmt(a.min)} median ${fmt(a.median)} | ${floorLabel} min ${fmt(floorMin)} median ${fmt(floorMedian)} | ratio ${ratio.toFixed(2)}× | goal ≤ ${goal}×: ${ratio <= goal ? "met" : "missed"}`,
  );
};
line(`one full day (${kb("full")})`, one, `empty day (${kb("empty")})`, empty.min, empty.median, 1.5);
for (const [k, n] of [["some", SOME], ["all", DAYS]]) line(`${n} days (${kb(k)})`, stats(results[k]), `${n} × one full day`, n * one.min, n * one.median, 1.0);
const all = stats(results.all);
console.log(`${DAYS} days ≤ 30 s: ${all.median <= 30_000 ? "met" : "missed"} (median ${fmt(all.median)})`);
if (dropped.length) console.log(`dropped as invalid (alert or no progress shown): ${dropped.join(", ")}`);
console.log(`load ${load()}; ${os.cpus().length} cores`);
