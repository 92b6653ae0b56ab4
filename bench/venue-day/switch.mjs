// Benchmark, run by hand: the venue-day tour page in the real program (the desktop host under
// Xvfb, driven through WebKitWebDriver) with a 120-date tour of 40 schedule items per date.
//
//   xvfb-run -a dbus-run-session -- node bench/venue-day/switch.mjs
//   (QUELVAR_BACKEND_URL / QUELVAR_ANON_KEY / QUELVAR_VAR as for the desktop suite; the program
//   must be built against that backend: `make build`)
//
// 1. Date switch: the time from a click on a rail card to the frame that shows the new date's
//    40 rows. Floor, in the same run: switching back to a date already shown (its rows are in
//    memory, so only the render remains). Goals: <= 1.2x that floor, <= 100 ms.
//    A second floor, the true one: the same 40 rows drawn as plain elements in the same page,
//    waiting for the same two frames.
// 2. Refresh: the longest main-thread stall (gap of a 0 ms timer chain) over 31 s, which spans
//    two 15,000 ms refreshes, with the 40-row schedule shown; floor: the same window on the
//    notes tab of an empty date, where the refreshes have nothing to render. Goal: <= 50 ms.
// Samples of a switch that did not show the wanted date are dropped and counted.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { createRequire } from "node:module";
import {
  freshDirs,
  startApp,
  startDriver,
  waitFor,
} from "../../tests/e2e/desktop/harness.mjs";
import { besideFloor, inMs, machine } from "../harness.mjs";

// selenium-webdriver is installed beside the desktop suite, not beside the benchmarks.
const { By } = createRequire(
  new URL("../../tests/e2e/desktop/harness.mjs", import.meta.url),
)("selenium-webdriver");
const here = path.dirname(fileURLToPath(import.meta.url));
const BACKEND = process.env.QUELVAR_BACKEND_URL ?? "";
const ANON = process.env.QUELVAR_ANON_KEY ?? "";
const VAR = process.env.QUELVAR_VAR ?? path.resolve(here, "../../var");
const DATES = 120;
const ITEMS = 40;
const SWITCHES = 15;
const RUNS = Number(process.env.RUNS ?? 3);
const ORIGIN = "app://localhost";

const serviceKey = fs
  .readFileSync(path.join(VAR, "backend.env"), "utf8")
  .split("\n")
  .find((l) => l.startsWith("SERVICE_ROLE_KEY="))
  .slice("SERVICE_ROLE_KEY=".length)
  .trim();

async function rest(pathname, body, { method = "POST", token } = {}) {
  const res = await fetch(`${BACKEND}${pathname}`, {
    method,
    headers: {
      apikey: token ? ANON : serviceKey,
      Authorization: `Bearer ${token ?? serviceKey}`,
      "Content-Type": "application/json",
      Prefer: "return=representation",
    },
    body: body ? JSON.stringify(body) : undefined,
  });
  const json = await res.json().catch(() => null);
  assert.ok(res.ok, `${pathname}: ${res.status} ${JSON.stringify(json)}`);
  return json;
}

async function seed() {
  const stamp = `${Date.now()}-${process.pid}`;
  const user = {
    email: `vd-bench-${stamp}@example.test`,
    password: "bench-Pass1",
  };
  const up = await rest("/auth/v1/signup", user, { token: ANON });
  user.id = up.user?.id ?? up.id;
  const [artist] = await rest("/rest/v1/artists", {
    name: `Bench Band ${stamp}`,
  });
  await rest("/rest/v1/artist_members", {
    artist_id: artist.id,
    user_id: user.id,
    role: "admin",
  });
  const [tour] = await rest("/rest/v1/tours", {
    name: `Bench Tour ${stamp}`,
    artist_id: artist.id,
    artist_name: artist.name,
    status: "active",
  });
  const first = Date.parse("2030-01-01T00:00:00Z");
  const dates = await rest(
    "/rest/v1/tour_dates",
    Array.from({ length: DATES }, (_, i) => ({
      tour_id: tour.id,
      date: new Date(first + i * 86_400_000).toISOString().slice(0, 10),
      name: `D${i}`,
      city: "London",
      country: "GB",
      day_type: "show_day",
    })),
  );
  for (const d of dates)
    await rest(
      "/rest/v1/quelvar_schedule_items",
      Array.from({ length: ITEMS }, (_, j) => ({
        tour_id: tour.id,
        venue_id: d.id,
        title: `${d.name} item ${String(j).padStart(2, "0")}`,
        start_time: `${String(6 + Math.floor(j / 4)).padStart(2, "0")}:${String((j % 4) * 15).padStart(2, "0")}`,
        item_type: j % 5 === 0 ? "travel" : "general",
        date_offset: "day_of",
      })),
    );
  dates.sort((a, b) => a.date.localeCompare(b.date));
  return { user, tour, artist, dates };
}

// In the page: click the rail card `index`, resolve once a frame shows the date's 40 rows.
const SWITCH = `
  const [index, wanted, rows] = args;
  const card = document.querySelectorAll('[data-testid="date-card"]')[index];
  const t0 = performance.now();
  card.querySelector("button").click();
  return await new Promise((resolve) => {
    const limit = t0 + 10000;
    const check = () => {
      const shown = document.querySelectorAll('[data-testid="schedule-row"]');
      if (shown.length === rows && shown[0].textContent.includes(wanted + " item 00"))
        return requestAnimationFrame(() => resolve(performance.now() - t0));
      if (performance.now() > limit) return resolve(-1);
      requestAnimationFrame(check);
    };
    check();
  });`;

// In the page, the true floor of a switch: the shown date's rows drawn as plain elements (time,
// title, a checkbox and three buttons each, as a schedule row has) below the page, then the
// same two frames SWITCH waits for (the frame that shows the rows, and the next). Resolves to
// the time and the count of rows drawn.
const PLAIN = `
  const rows = [...document.querySelectorAll('[data-testid="schedule-row"]')].map((r) => [
    r.querySelector('[data-testid="schedule-time"]')?.textContent ?? "",
    r.textContent,
  ]);
  const t0 = performance.now();
  const box = document.createElement("ul");
  for (const [time, text] of rows) {
    const li = document.createElement("li");
    li.style.cssText = "display:flex;gap:8px;padding:8px;border-left:4px solid #888";
    const check = document.createElement("input");
    check.type = "checkbox";
    const when = document.createElement("span");
    when.textContent = time;
    const title = document.createElement("span");
    title.textContent = text;
    li.append(check, when, title);
    for (const name of ["Set reminder", "Edit", "Delete"]) {
      const b = document.createElement("button");
      b.title = name;
      b.textContent = "·";
      li.append(b);
    }
    box.append(li);
  }
  document.body.append(box);
  return await new Promise((resolve) =>
    requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        const ms = performance.now() - t0;
        box.remove();
        resolve({ ms, rows: rows.length });
      }),
    ),
  );`;

// In the page: the longest gap of a 0 ms timer chain over `ms` milliseconds.
const STALLS = `
  const [ms] = args;
  return await new Promise((resolve) => {
    const end = performance.now() + ms;
    let last = performance.now();
    let worst = 0;
    const tick = () => {
      const now = performance.now();
      worst = Math.max(worst, now - last);
      last = now;
      if (now < end) setTimeout(tick, 0);
      else resolve(worst);
    };
    setTimeout(tick, 0);
  });`;

// 31 s in three slices (a page script may run at most 15 s through the driver).
async function longestStall(app) {
  let worst = 0;
  for (let i = 0; i < 3; i++) {
    const r = await app.page(STALLS, 10_500);
    assert.ok(r.ok, r.error);
    worst = Math.max(worst, r.value);
  }
  return worst;
}

async function signIn(app, user) {
  await app.session.get(`${ORIGIN}/#/landing`);
  await waitFor(
    async () => (await app.session.findElements(By.css("#email"))).length > 0,
    20000,
  );
  await app.session.findElement(By.css("#email")).sendKeys(user.email);
  await app.session.findElement(By.css("#password")).sendKeys(user.password);
  await app.session
    .findElement(By.xpath("//form//button[normalize-space()='Sign In']"))
    .click();
  await waitFor(async () => {
    const r = await app.page("return location.hash;");
    return r.ok && !String(r.value).includes("landing");
  }, 30000);
}

async function main() {
  assert.ok(BACKEND && ANON, "QUELVAR_BACKEND_URL / QUELVAR_ANON_KEY not set");
  const world = await seed();
  const driver = await startDriver();
  const switches = [];
  const floors = [];
  const plainFloors = [];
  let plainDropped = 0;
  const refresh = [];
  const refreshFloor = [];
  let dropped = 0;
  try {
    for (let run = 0; run < RUNS; run++) {
      const app = await startApp(driver, { dirs: freshDirs() });
      try {
        await signIn(app, world.user);
        await app.session.get(`${ORIGIN}/#/quelvar-tour?id=${world.tour.id}`);
        const ready = await waitFor(async () => {
          const r = await app.page(
            `return document.querySelectorAll('[data-testid="date-card"]').length;`,
          );
          return r.ok && r.value === DATES;
        }, 60000);
        assert.ok(ready, "the rail shows 120 dates");
        // Warm-up: the first date's rows are read and drawn once.
        await app.page(SWITCH, 0, "D0", ITEMS);
        for (let k = 1; k <= SWITCHES; k++) {
          const index = (k * 7) % DATES;
          const fresh = await app.page(SWITCH, index, `D${index}`, ITEMS);
          const back = await app.page(SWITCH, 0, "D0", ITEMS);
          if (!fresh.ok || !back.ok || fresh.value < 0 || back.value < 0) {
            dropped++;
            continue;
          }
          switches.push(fresh.value);
          floors.push(back.value);
          const plain = await app.page(PLAIN);
          // A plain floor that drew fewer rows than the schedule shows is not the same work.
          if (plain.ok && plain.value.rows === ITEMS)
            plainFloors.push(plain.value.ms);
          else plainDropped++;
        }
        refresh.push(await longestStall(app));
        // Floor: the notes tab (an empty list) of the same date, over the same window.
        await app.session
          .findElement(
            By.xpath(
              "//button[@role='tab' and normalize-space()='Notes & Files']",
            ),
          )
          .click();
        refreshFloor.push(await longestStall(app));
      } finally {
        await app.stop();
      }
    }
  } finally {
    await driver.stop();
    await rest(`/rest/v1/tours?id=eq.${world.tour.id}`, null, {
      method: "DELETE",
    });
    await rest(`/rest/v1/artists?id=eq.${world.artist.id}`, null, {
      method: "DELETE",
    });
  }
  console.log(
    `runs ${RUNS}, switches kept ${switches.length}, dropped ${dropped}`,
  );
  const sw = besideFloor(
    "date switch (new date), floor the date already shown",
    switches,
    floors,
    { goal: 100, ratioGoal: 1.2 },
  );
  console.log(`date switch (new date) max ${inMs(1)(sw.max)}`);
  besideFloor(
    "date switch (new date), floor the same rows as plain elements",
    switches,
    plainFloors,
  );
  besideFloor(
    "date switch (date already shown), floor the same rows as plain elements",
    floors,
    plainFloors,
  );
  if (plainDropped) console.log(`plain floor samples dropped ${plainDropped}`);
  besideFloor(
    "refresh, longest stall, floor the empty list",
    refresh,
    refreshFloor,
    { goal: 50 },
  );
  console.log(machine());
}

await main();
