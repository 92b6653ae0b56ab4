// The expense list of a tour with 5,000 expenses, in Chromium against the real local backend:
//
// - first render: from the navigation start of the on-the-road dashboard until its expense log
//   shows its rows (the dashboard reads the newest 500, as it always does), read on the page's
//   own clock. Floor: a minimal page of the same origin that fetches the same 500 rows from the
//   backend with the same session and draws them as a plain table — network, JSON and DOM,
//   without the application — timed the same way.
// - filter change: in the shared-receipts gallery over all 5,000 receipts, from the click on a
//   category until the cards on screen are drawn, timed inside the page. Floors: a screenful and
//   the whole category of plain cards built with DOM calls in the same page.
//
// Run with the local backend started (scripts/backend.sh start) and its environment set as for
// the browser suite (QUELVAR_BACKEND_URL, QUELVAR_ANON_KEY, QUELVAR_VAR):
//   node bench/road/expense_list.mjs [runs]
// QUELVAR_BENCH_BEFORE=<folder>: another build of the app (made as the browser suite builds it,
// e.g. of an earlier commit) is served too, and its two first renders are timed in the same runs.
import fs from "node:fs";
import path from "node:path";
import { serve } from "../../tests/e2e/browser/harness.mjs";
import {
  BACKEND,
  buildApp,
  dropTourAndArtist,
  insertRows,
  signUp,
} from "../../tests/e2e/browser/backend-session.mjs";
import { tourFixture } from "../../tests/e2e/browser/tour-fixture.mjs";
import { besideFloor, inMs, machine, signedInPage } from "../harness.mjs";

const runs = Number(process.argv[2] ?? 5);
const COUNT = 5_000;
const CATEGORIES = [
  "per_diems",
  "misc_expenses",
  "production_expenses",
  "accommodation",
];
const ms = inMs(1);

const stamp = `${Date.now()}-${process.pid}`;
const email = `road-bench-${stamp}@example.test`;
const password = "bench-Pass1";
const { id: userId } = await signUp(email, password);
const world = await tourFixture({
  artist: { name: `Bench Band ${stamp}`, owner_email: email },
  members: [{ userId }],
  tour: { name: `Bench Tour ${stamp}` },
});
const tour = world.tour;
// A second tour of the same artist without expenses: its log is the app's own start (scripts,
// session, local store, rights) with nothing to draw, the floor of what the app adds.
const [emptyTour] = await insertRows("tours", {
  artist_id: world.artistId,
  artist_name: world.artist.name,
  status: "active",
  name: `Bench Empty Tour ${stamp}`,
});
const expenses = Array.from({ length: COUNT }, (_, i) => {
  const day = new Date(Date.UTC(2031, 0, 1) + (i % 365) * 86_400_000)
    .toISOString()
    .slice(0, 10);
  const foreign = i % 3 === 0;
  return {
    tour_id: tour.id,
    category: CATEGORIES[i % CATEGORIES.length],
    description: `Expense ${i}`,
    vendor: `Vendor ${i % 97}`,
    amount: 10 + (i % 50),
    currency: "GBP",
    exchange_rate_to_gbp: foreign ? 0.85 : 1,
    original_amount: foreign ? (10 + (i % 50)) / 0.85 : null,
    original_currency: foreign ? "EUR" : null,
    expense_date: day,
    payment_method: i % 4 === 0 ? "cash" : "credit_card",
    receipt_url: `${BACKEND}/storage/v1/object/authenticated/uploads/receipts/bench-${i}.pdf`,
  };
});
// One request, one transaction: the seed is not what is measured.
await insertRows("expenses", expenses);

const dist = await buildApp("road-bench");
fs.writeFileSync(
  path.join(dist, "floor.html"),
  `<!doctype html><html><body><table id="t"></table><script type="module">
    const p = new URLSearchParams(location.hash.slice(1));
    const res = await fetch(p.get("url"), { headers: { apikey: p.get("anon"), Authorization: "Bearer " + p.get("token") } });
    const rows = await res.json();
    const t = document.getElementById("t");
    for (const r of rows) {
      const tr = document.createElement("tr");
      tr.dataset.row = "";
      for (const v of [r.expense_date, r.vendor, r.category, r.payment_method, r.original_currency, r.exchange_rate_to_gbp, r.amount, r.receipt_url ? "View" : "-"]) {
        const td = document.createElement("td"); td.textContent = String(v ?? "-"); tr.append(td);
      }
      t.append(tr);
    }
  </script></body></html>`,
);
fs.writeFileSync(
  path.join(dist, "blank.html"),
  "<!doctype html><title>-</title>",
);
const site = await serve(dist);
const { browser, page, token } = await signedInPage(site, email, password);
const beforeDist = process.env.QUELVAR_BENCH_BEFORE;
const beforeSite = beforeDist && (await serve(beforeDist));
const before = beforeSite && (await signedInPage(beforeSite, email, password));

// Both first renders are timed inside the page, from its navigation start (the page's own
// clock origin) until the rows are in the document: a watcher installed before any page script
// notes the moment. Timing from the test process would add the browser driver's round trips.
// A second moment is when the frame holding them has been drawn: a task queued from the next
// animation frame runs once that frame's style, layout and paint are done, so style work the
// page leaves for the frame counts as it does for the user. The empty tour's log is done when
// it says it has no expenses.
const watchRender = () => {
  const empty = new URLSearchParams(location.search).has("empty");
  const selector = location.pathname.endsWith("floor.html")
    ? "[data-row]"
    : "[data-testid=expense-row]";
  const drawn = () =>
    empty
      ? document.body?.textContent?.includes("No expenses yet")
      : document.querySelectorAll(selector).length >= 500;
  const look = () => {
    if (window.__drawnAt === undefined && drawn()) {
      window.__drawnAt = performance.now();
      requestAnimationFrame(() =>
        setTimeout(() => (window.__paintedAt = performance.now())),
      );
    }
  };
  new MutationObserver(look).observe(document, {
    childList: true,
    subtree: true,
  });
};
await page.addInitScript(watchRender);
await before?.page.addInitScript(watchRender);
async function drawnAfterNavigation(url, on = page) {
  await on.goto(url);
  const at = await on.waitForFunction(
    () => window.__paintedAt && [window.__drawnAt, window.__paintedAt],
    null,
    { timeout: 60_000, polling: 10 },
  );
  const [drawn, painted] = await at.jsonValue();
  return { drawn, painted };
}

// A filter change is timed inside the page like its floor: a DOM click, then the page watches for
// the cards itself. The gallery draws the cards in and near the view, each saying its place in the
// whole category: the change is done when the cards fill the screen (or the category ends) and say
// the category's size. Then a jump to the category's end, until its last card is drawn.
const SCREENFUL = 48;
function untilCards(handle, count, act) {
  return handle.evaluate(
    (el, [n, act]) =>
      new Promise((resolve, reject) => {
        const t0 = performance.now();
        const check = () => {
          const cards = [
            ...document.querySelectorAll("[data-testid=receipt-card]"),
          ];
          const last = cards.at(-1);
          const settled =
            last &&
            Number(last.getAttribute("aria-setsize")) === n &&
            (act === "click"
              ? last.getBoundingClientRect().bottom >= window.innerHeight ||
                Number(last.getAttribute("aria-posinset")) === n
              : Number(last.getAttribute("aria-posinset")) === n &&
                last.getBoundingClientRect().top < window.innerHeight);
          const now = performance.now() - t0;
          if (settled) resolve(now);
          else if (now > 60_000) reject(new Error("cards not drawn"));
          else setTimeout(check, 1);
        };
        if (act === "click") el.click();
        else window.scrollTo(0, document.documentElement.scrollHeight);
        check();
      }),
    [count, act],
  );
}

// QUELVAR_PROFILE=1: one more first render under Chromium's CPU profiler, summarised by self time
// per function and per source file, to see where the time goes; QUELVAR_PROFILE=empty profiles
// the empty tour's log (the app's start) instead.
async function profileFirstRender(url) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Profiler.enable");
  await cdp.send("Profiler.setSamplingInterval", { interval: 200 });
  await cdp.send("Profiler.start");
  const { drawn: at } = await drawnAfterNavigation(url);
  const { profile } = await cdp.send("Profiler.stop");
  const requests = await page.evaluate(() =>
    performance
      .getEntriesByType("resource")
      .filter((e) => e.startTime < 9000)
      .map(
        (e) =>
          `  ${e.startTime.toFixed(0).padStart(6)}–${e.responseEnd.toFixed(0).padStart(6)} ms ${decodeURIComponent(e.name).slice(0, 110)} ${e.initiatorType} ${e.transferSize}}`,
      )
      .join("\n"),
  );
  const nav = await page.evaluate(() =>
    JSON.stringify(performance.getEntriesByType("navigation")[0]),
  );
  console.log(`requests:\n${requests}\nnavigation: ${nav}\ndrawn: ${at}`);
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const self = new Map();
  const files = new Map();
  for (let i = 0; i < profile.samples.length; i++) {
    const n = byId.get(profile.samples[i]);
    const f = n.callFrame;
    const dt = (profile.timeDeltas[i + 1] ?? 0) / 1000;
    const name = `${f.functionName || "(anon)"} ${path.basename(f.url)}:${f.lineNumber}`;
    self.set(name, (self.get(name) ?? 0) + dt);
    const file = path.basename(f.url) || f.functionName;
    files.set(file, (files.get(file) ?? 0) + dt);
  }
  // A timeline: per 250 ms of the page's clock, the functions that ran most (self time).
  let t = profile.startTime;
  const navStart = await page.evaluate(() => performance.timeOrigin);
  const buckets = new Map();
  for (let i = 0; i < profile.samples.length; i++) {
    t += profile.timeDeltas[i];
    const f = byId.get(profile.samples[i]).callFrame;
    if (f.functionName === "(idle)") continue;
    const b = Math.floor((t - profile.startTime) / 1000 / 250);
    const m = buckets.get(b) ?? new Map();
    const name = `${f.functionName || "(anon)"} ${path.basename(f.url)}:${f.lineNumber}`;
    m.set(name, (m.get(name) ?? 0) + (profile.timeDeltas[i + 1] ?? 0) / 1000);
    buckets.set(b, m);
  }
  for (const [b, m] of [...buckets].sort((x, y) => x[0] - y[0])) {
    const tot = [...m.values()].reduce((a, v) => a + v, 0);
    console.log(
      `${b * 250} ms: busy ${tot.toFixed(0)} ms; ` +
        [...m]
          .sort((x, y) => y[1] - x[1])
          .slice(0, 7)
          .map(([k, v]) => `${k} ${v.toFixed(0)}`)
          .join(" | "),
    );
  }
  const top = (m) =>
    [...m]
      .sort((a, b) => b[1] - a[1])
      .slice(0, 25)
      .map(([k, v]) => `  ${v.toFixed(1).padStart(8)} ms  ${k}`)
      .join("\n");
  console.log(
    `profiled first render: ${ms(at)}\nby function (self):\n${top(self)}\nby file:\n${top(files)}`,
  );
}

// The runs above navigate away while the start's fill of the local copy still runs, so each
// start finds it unfinished and the log asks the backend for its rows. A user who stays until
// the sync ends has the tour's expenses locally, and the log then reads them from the store:
// that is timed too, once the fill has finished.
function untilExpensesFilled() {
  return page.waitForFunction(
    () =>
      new Promise((resolve) => {
        const open = indexedDB.open("quelvarsuite");
        open.onerror = () => resolve(false);
        open.onsuccess = () => {
          const db = open.result;
          try {
            const get = db
              .transaction("_sync_meta")
              .objectStore("_sync_meta")
              .get("expenses");
            get.onsuccess = () => resolve(!!get.result);
            get.onerror = () => resolve(false);
          } catch {
            resolve(false);
          } finally {
            db.close();
          }
        };
      }),
    null,
    { timeout: 180_000, polling: 500 },
  );
}

// The local read alone, in the page's own store once the fill has finished: the tour's 500
// newest by the index on tour and date (both counts, the 500th's date, then the rows from that
// date on), against every row of the tour by its tour index, sorted. The same reads the store
// code makes, in raw IndexedDB calls, so that the page's start does not enter the figure.
function storeRead(byDate) {
  return page.evaluate(
    ([tourId, byDate]) =>
      new Promise((resolve, reject) => {
        const open = indexedDB.open("quelvarsuite");
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const db = open.result;
          const t0 = performance.now();
          const tx = db.transaction("expenses");
          const store = tx.objectStore("expenses");
          const ask = (request) =>
            new Promise(
              (done) => (request.onsuccess = () => done(request.result)),
            );
          const desc = (a, b) =>
            a.expense_date < b.expense_date
              ? 1
              : a.expense_date > b.expense_date
                ? -1
                : 0;
          let rows;
          (async () => {
            if (!byDate) {
              rows = await ask(store.index("tour_id").getAll(tourId));
            } else {
              const index = store.index("[tour_id+expense_date]");
              const texts = IDBKeyRange.bound(
                [tourId, ""],
                [tourId, []],
                false,
                true,
              );
              await Promise.all([
                ask(store.index("tour_id").count(tourId)),
                ask(index.count(texts)),
              ]);
              const edge = await new Promise((done) => {
                let moved = false;
                const cursor = index.openKeyCursor(texts, "prev");
                cursor.onsuccess = () => {
                  const c = cursor.result;
                  if (c && !moved) {
                    moved = true;
                    c.advance(499);
                  } else done(c ? c.key[1] : null);
                };
              });
              rows = await ask(
                index.getAll(
                  IDBKeyRange.bound([tourId, edge], [tourId, []], false, true),
                ),
              );
            }
            rows = rows.sort(desc).slice(0, 500);
          })();
          tx.oncomplete = () => {
            db.close();
            resolve([performance.now() - t0, rows.length]);
          };
        };
      }),
    [tour.id, byDate],
  );
}

const first = [];
const firstLocal = [];
const readByDate = [];
const readWhole = [];
const firstFloor = [];
const firstEmpty = [];
const beforeFirst = [];
const beforeEmpty = [];
const filter = [];
const filterEnd = [];
const filterFloor = [];
const filterAllFloor = [];
const query = `${BACKEND}/rest/v1/expenses?select=*&tour_id=eq.${tour.id}&order=expense_date.desc&limit=500`;
try {
  if (process.env.QUELVAR_PROFILE) {
    // QUELVAR_PROFILE=local profiles the log read from a finished local copy instead.
    if (process.env.QUELVAR_PROFILE === "local") {
      await page.goto(
        `${site.url}/on-the-road-dashboard?id=${tour.id}&run=fill`,
      );
      await untilExpensesFilled();
    }
    // Every timed run follows an earlier load of the page: the profiled render does too, so that
    // it shows what they measure rather than the store's first fill.
    const target =
      process.env.QUELVAR_PROFILE === "empty"
        ? `id=${emptyTour.id}&empty=1`
        : `id=${tour.id}`;
    await drawnAfterNavigation(
      `${site.url}/on-the-road-dashboard?${target}&run=warm`,
    );
    await profileFirstRender(
      `${site.url}/on-the-road-dashboard?${target}&run=profile`,
    );
  }
  for (let i = 0; i < runs; i++) {
    first.push(
      await drawnAfterNavigation(
        `${site.url}/on-the-road-dashboard?id=${tour.id}&run=${i}`,
      ),
    );
    firstFloor.push(
      await drawnAfterNavigation(
        `${site.url}/floor.html?run=${i}#${new URLSearchParams({ url: query, anon: process.env.QUELVAR_ANON_KEY, token })}`,
      ),
    );
    firstEmpty.push(
      await drawnAfterNavigation(
        `${site.url}/on-the-road-dashboard?id=${emptyTour.id}&empty=1&run=${i}`,
      ),
    );
    if (before) {
      beforeFirst.push(
        await drawnAfterNavigation(
          `${beforeSite.url}/on-the-road-dashboard?id=${tour.id}&run=${i}`,
          before.page,
        ),
      );
      beforeEmpty.push(
        await drawnAfterNavigation(
          `${beforeSite.url}/on-the-road-dashboard?id=${emptyTour.id}&empty=1&run=${i}`,
          before.page,
        ),
      );
      // Its background work stops before the next runs are timed, as the app's does on
      // leaving for the floor's page.
      await before.page.goto("about:blank");
    }
  }

  await page.goto(`${site.url}/on-the-road-dashboard?id=${tour.id}&run=fill`);
  await untilExpensesFilled();
  for (let i = 0; i < runs; i++) {
    firstLocal.push(
      await drawnAfterNavigation(
        `${site.url}/on-the-road-dashboard?id=${tour.id}&run=local-${i}`,
      ),
    );
  }
  // On a page of the same origin without the app, so that no write of the app's own
  // background reads holds the store meanwhile; which read goes first alternates.
  await page.goto(`${site.url}/blank.html`);
  await storeRead(true);
  await storeRead(false);
  for (let i = 0; i < runs; i++) {
    const pair =
      i % 2 === 0
        ? [await storeRead(true), await storeRead(false)]
        : [await storeRead(false), await storeRead(true)].reverse();
    if (pair.some(([, n]) => n !== 500))
      throw new Error(`the store reads gave ${pair.map(([, n]) => n)} rows`);
    readByDate.push(pair[0][0]);
    readWhole.push(pair[1][0]);
  }

  await page.goto(`${site.url}/shared-receipts?tourId=${tour.id}`);
  await page
    .getByTestId("receipt-category")
    .first()
    .waitFor({ timeout: 60_000 });
  const perCategory = COUNT / CATEGORIES.length;
  for (let i = 0; i < runs; i++) {
    const card = page
      .getByTestId("receipt-category")
      .nth(i % CATEGORIES.length);
    filter.push(
      await untilCards(await card.elementHandle(), perCategory, "click"),
    );
    const list = await page.getByTestId("receipt-card").first().elementHandle();
    filterEnd.push(await untilCards(list, perCategory, "end"));
    await page.getByRole("button", { name: "← Back to categories" }).click();
    await page.getByTestId("receipt-category").first().waitFor();
    const plainCards = (n) =>
      page.evaluate((k) => {
        const t0 = performance.now();
        const host = document.createElement("div");
        document.body.append(host);
        for (let j = 0; j < k; j++) {
          const c = document.createElement("div");
          c.innerHTML = `<input type="checkbox"><div>Expense ${j}</div><div>Jan 1, 2031 £ 10.00</div>`;
          host.append(c);
        }
        void host.offsetHeight; // layout, as a drawn list needs
        const t = performance.now() - t0;
        host.remove();
        return t;
      }, n);
    filterFloor.push(await plainCards(SCREENFUL));
    filterAllFloor.push(await plainCards(perCategory));
  }
} finally {
  await browser.close();
  await site.close();
  await before?.browser.close();
  await beforeSite?.close();
  await dropTourAndArtist(emptyTour.id, null);
  await world.drop();
  fs.rmSync(dist, { recursive: true, force: true });
}

const report = (label, xs, floor, goal, ratioGoal) =>
  besideFloor(label, xs, floor, { goal, ratioGoal });
console.log(`${COUNT} expenses, ${runs} runs each; ${machine()}`);
const drawn = (xs) => xs.map((x) => x.drawn);
const painted = (xs) => xs.map((x) => x.painted);
report(
  "first render of the expense log (500 newest rows)",
  drawn(first),
  drawn(firstFloor),
  1000,
  2,
);
report(
  "  the same, until its frame is drawn",
  painted(first),
  painted(firstFloor),
  1000,
  2,
);
// The app's own start beside the same floor: what any page of the app costs before its data.
report(
  "  an empty tour's log (the app's start, no rows)",
  drawn(firstEmpty),
  drawn(firstFloor),
);
report(
  "  expense log against the empty tour's log (what 500 rows add)",
  drawn(first),
  drawn(firstEmpty),
);
if (before) {
  report(
    "the earlier build's first render of the expense log",
    drawn(beforeFirst),
    drawn(firstFloor),
    1000,
    2,
  );
  report(
    "  the earlier build's empty tour's log",
    drawn(beforeEmpty),
    drawn(firstFloor),
  );
}
report(
  "first render, the tour's expenses held locally (after a finished sync)",
  drawn(firstLocal),
  drawn(firstFloor),
  1000,
  2,
);
report(
  "  the same, against the empty tour's log (what 500 rows add)",
  drawn(firstLocal),
  drawn(firstEmpty),
);
report(
  "  the local read alone: the 500 newest by the date index, beside all 5,000 of the tour sorted",
  readByDate,
  readWhole,
);
report(
  `filter change in the gallery, the cards on screen drawn (of ${COUNT / CATEGORIES.length}), beside ${SCREENFUL} plain cards`,
  filter,
  filterFloor,
  100,
);
report(
  `  the same, beside all ${COUNT / CATEGORIES.length} cards drawn plain`,
  filter,
  filterAllFloor,
  100,
  2,
);
report(
  `  then a jump to the category's end, until its last card shows, beside ${SCREENFUL} plain cards`,
  filterEnd,
  filterFloor,
  100,
);
