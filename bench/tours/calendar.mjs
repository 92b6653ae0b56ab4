// My Calendar with 50 tours × 60 dates and 500 personal events, in Chromium against the real
// local backend:
//
// - first render: from the click on "My Calendar" on Home until the month grid shows the current
//   month's entries, timed inside the page. Floor: in a minimal page of the same origin, already
//   loaded, fetching all the same tour dates and events from the backend (page by page, as the
//   backend caps an answer at 1,000 rows) with the same session and drawing a plain 42-cell
//   month (three entries and "+n more" per day, as the grid shows them). As the app draws from
//   its local copy, a second floor reads the same rows from that copy (the page's IndexedDB
//   store) and draws the same plain month; that is the one to compare with.
// - month switch: from the click on "Next month" until the next month's entries are drawn (and
//   back). Floor: the same plain month drawn again from the rows already in that page.
//
// Run with the local backend started and the browser suite's environment (QUELVAR_BACKEND_URL,
// QUELVAR_ANON_KEY, QUELVAR_VAR):
//   node bench/tours/calendar.mjs [runs]
import fs from "node:fs";
import path from "node:path";
import { serve } from "../../tests/e2e/browser/harness.mjs";
import {
  BACKEND,
  backend,
  buildApp,
  insertRows,
  serviceKey,
  signUp,
} from "../../tests/e2e/browser/backend-session.mjs";
import { tourFixture } from "../../tests/e2e/browser/tour-fixture.mjs";
import { besideFloor, machine, signedInPage } from "../harness.mjs";

const runs = Number(process.argv[2] ?? 5);
const TOURS = 50;
const DATES = 60;
const EVENTS = 500;
const pad = (n) => String(n).padStart(2, "0");
const day = (d) =>
  `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;

const stamp = `${Date.now()}-${process.pid}`;
const email = `calendar-bench-${stamp}@example.test`;
const password = "bench-Pass1";
const key = serviceKey();
const { id: userId } = await signUp(email, password);
const { artist, drop: dropArtist } = await tourFixture({
  artist: { name: `Calendar Band ${stamp}`, owner_email: email },
  members: [{ userId }],
});
const post = insertRows;
const now = new Date();
const first = new Date(now.getFullYear(), now.getMonth(), 1);
// One request per table, one transaction each: the seed is not what is measured.
const tours = await post(
  "tours",
  Array.from({ length: TOURS }, (_, i) => ({
    name: `Run ${i}`,
    artist_id: artist.id,
    artist_name: artist.name,
    status: "planning",
  })),
);
await post(
  "tour_dates",
  tours.flatMap((t, i) =>
    Array.from({ length: DATES }, (_, d) => ({
      tour_id: t.id,
      date: day(new Date(first.getFullYear(), first.getMonth(), 1 + d)),
      name: `Venue ${i}-${d}`,
      city: `City ${d % 40}`,
      country: "GB",
      day_type: d % 7 === 6 ? "travel_day" : "show_day",
    })),
  ),
);
await post(
  "personal_events",
  Array.from({ length: EVENTS }, (_, i) => {
    const start = new Date(
      first.getFullYear(),
      first.getMonth(),
      1 + (i % DATES),
    );
    return {
      user_id: userId,
      title: `Event ${i}`,
      all_day: true,
      starts_at: start.toISOString(),
      ends_at: new Date(
        start.getFullYear(),
        start.getMonth(),
        start.getDate() + 1,
      ).toISOString(),
      color: "#F97316",
    };
  }),
);

const dist = await buildApp("calendar-bench");
fs.writeFileSync(
  path.join(dist, "floor.html"),
  `<!doctype html><html><body><div id="grid"></div><script type="module">
    const p = new URLSearchParams(location.hash.slice(1));
    const headers = { apikey: p.get("anon"), Authorization: "Bearer " + p.get("token") };
    // The backend answers at most 1,000 rows a request: read page by page, as the app's sync does.
    const get = async (q) => {
      const all = [];
      for (let from = 0; ; from += 1000) {
        const rows = await fetch(p.get("base") + "/rest/v1/" + q + "&order=id&limit=1000&offset=" + from, { headers }).then((r) => r.json());
        all.push(...rows);
        if (rows.length < 1000) return all;
      }
    };
    const byDay = new Map();
    // The app draws from its local copy; this reads the same copy (the page's IndexedDB store,
    // same origin) with no library in between.
    const local = () => new Promise((resolve, reject) => {
      const open = indexedDB.open("quelvarsuite");
      open.onerror = () => reject(open.error);
      open.onsuccess = () => {
        const tx = open.result.transaction(["tour_dates", "personal_events"], "readonly");
        const a = tx.objectStore("tour_dates").getAll();
        const b = tx.objectStore("personal_events").getAll();
        tx.oncomplete = () => { open.result.close(); resolve([a.result, b.result]); };
        tx.onerror = () => reject(tx.error);
      };
    });
    window.load = async (fromLocal) => {
    window.rowsRead = 0;
    const [dates, events] = fromLocal
      ? await local()
      : await Promise.all([get("tour_dates?select=*"), get("personal_events?select=*")]);
    window.rowsRead = dates.length + events.length;
    byDay.clear();
    for (const d of dates) byDay.set(d.date, [...(byDay.get(d.date) ?? []), d.name]);
    for (const e of events) {
      const k = new Date(e.starts_at); const s = k.getFullYear() + "-" + String(k.getMonth() + 1).padStart(2, "0") + "-" + String(k.getDate()).padStart(2, "0");
      byDay.set(s, [e.title, ...(byDay.get(s) ?? [])]);
    }
    };
    window.drawMonth = (y, m) => {
      const grid = document.getElementById("grid");
      grid.textContent = "";
      const start = new Date(y, m, 1); start.setDate(1 - ((start.getDay() + 6) % 7));
      for (let i = 0; i < 42; i++) {
        const d = new Date(start.getFullYear(), start.getMonth(), start.getDate() + i);
        const k = d.getFullYear() + "-" + String(d.getMonth() + 1).padStart(2, "0") + "-" + String(d.getDate()).padStart(2, "0");
        const cell = document.createElement("div"); cell.dataset.cell = k;
        const list = byDay.get(k) ?? [];
        for (const t of list.slice(0, 3)) { const a = document.createElement("a"); a.textContent = t; a.dataset.entry = ""; cell.append(a); }
        if (list.length > 3) { const b = document.createElement("button"); b.textContent = "+" + (list.length - 3) + " more"; cell.append(b); }
        grid.append(cell);
      }
      void grid.offsetHeight;
    };
  </script></body></html>`,
);
const site = await serve(dist);
const { browser, page, token } = await signedInPage(site, email, password);

const ym = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}`;
const thisMonth = ym(first);
const nextMonth = ym(new Date(first.getFullYear(), first.getMonth() + 1, 1));
// Every day of the shown month carries entries; its first day is enough to know it is drawn. A
// day's personal events come before its tour dates, so its three shown entries may be of either
// kind.
const ENTRY =
  ":is([data-testid=calendar-entry], [data-testid=calendar-personal])";
const drawn = (month) =>
  page.waitForFunction(
    ([m, entry]) =>
      document.querySelectorAll(
        `[data-testid=calendar-day][data-date="${m}-01"] ${entry}`,
      ).length === 3,
    [month, ENTRY],
    { timeout: 60_000, polling: 5 },
  );

// A month switch is timed inside the page, as its floor is: the button is found first, then clicked with a DOM
// click and the month watched from the page itself. Timing playwright's click from the test
// process instead adds its actionability checks and protocol round trips (hundreds of
// milliseconds on a loaded machine) that the floor never pays.
async function clickUntilDrawn(selector, month) {
  const button =
    typeof selector === "string" ? page.locator(selector).first() : selector;
  await button.waitFor({ timeout: 60_000 });
  const handle = await button.elementHandle();
  return handle.evaluate(
    (b, [m, entry]) =>
      new Promise((resolve, reject) => {
        const t0 = performance.now();
        // The 1st of the next month is also a trailing day of the current grid (dimmed there):
        // only an undimmed cell is the shown month's.
        const cell = `[data-testid=calendar-day][data-date="${m}-01"]:not(.opacity-40) ${entry}`;
        const check = () => {
          if (document.querySelectorAll(cell).length === 3)
            resolve(performance.now() - t0);
          else if (performance.now() - t0 > 60_000)
            reject(new Error(`${m} not drawn`));
          else setTimeout(check, 1);
        };
        b.click();
        check();
      }),
    [month, ENTRY],
  );
}

const firstRender = [];
let invalid = 0;
const firstFloor = [];
const firstLocalFloor = [];
const switchMonth = [];
const switchFloor = [];
try {
  // Home is opened once first, so that its own start (and the first sync into the local store)
  // is not counted as the calendar's.
  await page.goto(`${site.url}/`);
  await page
    .getByRole("button", { name: "My Calendar" })
    .waitFor({ timeout: 60_000 });
  await page.getByRole("button", { name: "My Calendar" }).click();
  await drawn(thisMonth);
  for (let i = 0; i < runs; i++) {
    // Home remembers the calendar as its view; start every run from the artists again.
    await page.evaluate(() => localStorage.setItem("home_view", "artists"));
    await page.goto(`${site.url}/?run=${i}`);
    const button = page.getByRole("button", { name: "My Calendar" });
    await button.waitFor({ timeout: 60_000 });
    // A grid already on screen before the click would time nothing: drop such a sample.
    if ((await page.locator("[data-testid=calendar-day]").count()) > 0) {
      invalid++;
      continue;
    }
    firstRender.push(await clickUntilDrawn(button, thisMonth));
    for (const [label, month] of [
      ["Next month", nextMonth],
      ["Previous month", thisMonth],
    ])
      switchMonth.push(
        await clickUntilDrawn(`button[aria-label="${label}"]`, month),
      );
    await page.goto(
      `${site.url}/floor.html?run=${i}#${new URLSearchParams({ base: BACKEND, anon: process.env.QUELVAR_ANON_KEY, token })}`,
    );
    await page.waitForFunction(() => typeof window.drawMonth === "function");
    for (const [fromLocal, into] of [
      [false, firstFloor],
      [true, firstLocalFloor],
    ]) {
      const floor = await page.evaluate(
        async ([y, m, l]) => {
          const t0 = performance.now();
          await window.load(l);
          window.drawMonth(y, m);
          return { ms: performance.now() - t0, rows: window.rowsRead };
        },
        [first.getFullYear(), first.getMonth(), fromLocal],
      );
      // A floor that read fewer rows than the app shows would not be the same work.
      if (floor.rows < TOURS * DATES + EVENTS)
        throw new Error(`floor read ${floor.rows} rows`);
      into.push(floor.ms);
    }
    for (const offset of [1, 0])
      switchFloor.push(
        await page.evaluate(
          ([y, m]) => {
            const t0 = performance.now();
            window.drawMonth(y, m);
            return performance.now() - t0;
          },
          [first.getFullYear(), first.getMonth() + offset],
        ),
      );
  }
} finally {
  await browser.close();
  await site.close();
  await backend(`/rest/v1/personal_events?user_id=eq.${userId}`, {
    method: "DELETE",
    key,
  });
  for (const t of tours)
    await backend(`/rest/v1/tours?id=eq.${t.id}`, { method: "DELETE", key });
  await dropArtist();
  fs.rmSync(dist, { recursive: true, force: true });
}

const report = (label, xs, floor, goal) =>
  besideFloor(label, xs, floor, { goal });
console.log(
  `${TOURS} tours × ${DATES} dates, ${EVENTS} personal events, ${runs} runs each` +
    (invalid
      ? ` (${invalid} first-render samples dropped: grid shown before the click)`
      : ""),
);
report(
  "first render of My Calendar (month), floor fetching from the backend",
  firstRender,
  firstFloor,
  1000,
);
report(
  "first render of My Calendar (month), floor reading the local copy",
  firstRender,
  firstLocalFloor,
  1000,
);
report("month switch", switchMonth, switchFloor, 100);
console.log(machine());
