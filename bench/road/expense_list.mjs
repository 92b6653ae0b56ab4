// The expense list of a tour with 5,000 expenses, in Chromium against the real local backend:
//
// - first render: from the navigation start of the on-the-road dashboard until its expense log
//   shows its rows (the dashboard reads the newest 500, as it always does), read on the page's
//   own clock. Floor: a minimal page of the same origin that fetches the same 500 rows from the
//   backend with the same session and draws them as a plain table — network, JSON and DOM,
//   without the application — timed the same way.
// - filter change: in the shared-receipts gallery over all 5,000 receipts, from the click on a
//   category until its cards are drawn, timed inside the page. Floor: the same number of plain
//   cards built with DOM calls in the same page.
//
// Run with the local backend started (scripts/backend.sh start) and its environment set as for
// the browser suite (QUELVAR_BACKEND_URL, QUELVAR_ANON_KEY, QUELVAR_VAR):
//   node bench/road/expense_list.mjs [runs]
import fs from "node:fs";
import path from "node:path";
import { launch, serve } from "../../tests/e2e/browser/harness.mjs";
import {
  BACKEND,
  backend,
  buildApp,
  serviceKey,
  signIn,
  signUp,
} from "../../tests/e2e/browser/backend-session.mjs";

const runs = Number(process.argv[2] ?? 5);
const COUNT = 5_000;
const CATEGORIES = [
  "per_diems",
  "misc_expenses",
  "production_expenses",
  "accommodation",
];
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const stats = (xs) => ({ min: Math.min(...xs), median: median(xs) });
const ms = (v) => `${v.toFixed(1)} ms`;

const stamp = `${Date.now()}-${process.pid}`;
const email = `road-bench-${stamp}@example.test`;
const password = "bench-Pass1";
const key = serviceKey();
const { id: userId } = await signUp(email, password);
const post = async (table, body) => {
  const r = await backend(`/rest/v1/${table}`, {
    method: "POST",
    key,
    prefer: "return=representation",
    body,
  });
  if (r.status !== 201) throw new Error(`${table}: ${JSON.stringify(r.json)}`);
  return r.json;
};
const [artist] = await post("artists", {
  name: `Bench Band ${stamp}`,
  owner_email: email,
});
await post("artist_members", {
  artist_id: artist.id,
  user_id: userId,
  role: "admin",
});
const [tour] = await post("tours", {
  name: `Bench Tour ${stamp}`,
  artist_id: artist.id,
  artist_name: artist.name,
  status: "active",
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
await post("expenses", expenses);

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
const site = await serve(dist);
const browser = await launch();
const page = await browser.newPage();
await page.setViewportSize({ width: 1400, height: 900 });
await signIn(page, site, email, password, { timeout: 20_000 });
const token = (
  await backend("/auth/v1/token?grant_type=password", {
    method: "POST",
    body: { email, password },
  })
).json.access_token;

// Both first renders are timed inside the page, from its navigation start (the page's own
// clock origin) until the rows are in the document: a watcher installed before any page script
// notes the moment. Timing from the test process would add the browser driver's round trips.
await page.addInitScript(() => {
  const selector = location.pathname.endsWith("floor.html")
    ? "[data-row]"
    : "[data-testid=expense-row]";
  const look = () => {
    if (
      window.__drawnAt === undefined &&
      document.querySelectorAll(selector).length >= 500
    )
      window.__drawnAt = performance.now();
  };
  new MutationObserver(look).observe(document, {
    childList: true,
    subtree: true,
  });
});
async function drawnAfterNavigation(url) {
  await page.goto(url);
  const at = await page.waitForFunction(() => window.__drawnAt, null, {
    timeout: 60_000,
    polling: 10,
  });
  return at.jsonValue();
}

// A filter change is timed inside the page like its floor: a DOM click, then the page watches for
// the cards itself.
async function clickUntilCards(locator, count) {
  const handle = await locator.elementHandle();
  return handle.evaluate(
    (b, n) =>
      new Promise((resolve, reject) => {
        const t0 = performance.now();
        const check = () => {
          if (
            document.querySelectorAll("[data-testid=receipt-card]").length === n
          )
            resolve(performance.now() - t0);
          else if (performance.now() - t0 > 60_000)
            reject(new Error("cards not drawn"));
          else setTimeout(check, 1);
        };
        b.click();
        check();
      }),
    count,
  );
}

const first = [];
const firstFloor = [];
const filter = [];
const filterFloor = [];
const query = `${BACKEND}/rest/v1/expenses?select=*&tour_id=eq.${tour.id}&order=expense_date.desc&limit=500`;
try {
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
    filter.push(await clickUntilCards(card, perCategory));
    await page.getByRole("button", { name: "← Back to categories" }).click();
    await page.getByTestId("receipt-category").first().waitFor();
    filterFloor.push(
      await page.evaluate((n) => {
        const t0 = performance.now();
        const host = document.createElement("div");
        document.body.append(host);
        for (let k = 0; k < n; k++) {
          const c = document.createElement("div");
          c.innerHTML = `<input type="checkbox"><div>Expense ${k}</div><div>Jan 1, 2031 £ 10.00</div>`;
          host.append(c);
        }
        void host.offsetHeight; // layout, as a drawn list needs
        const t = performance.now() - t0;
        host.remove();
        return t;
      }, perCategory),
    );
  }
} finally {
  await browser.close();
  await site.close();
  await backend(`/rest/v1/tours?id=eq.${tour.id}`, { method: "DELETE", key });
  await backend(`/rest/v1/artists?id=eq.${artist.id}`, {
    method: "DELETE",
    key,
  });
  fs.rmSync(dist, { recursive: true, force: true });
}

const report = (label, xs, floor, goal) => {
  const a = stats(xs);
  const f = stats(floor);
  console.log(
    `${label}: min ${ms(a.min)}, median ${ms(a.median)} (goal ≤ ${goal} ms) | floor min ${ms(f.min)}, median ${ms(f.median)} | ratio (median) ${(a.median / f.median).toFixed(2)}×`,
  );
};
console.log(`${COUNT} expenses, ${runs} runs each`);
report(
  "first render of the expense log (500 newest rows)",
  first,
  firstFloor,
  1000,
);
report(
  `filter change in the gallery (${COUNT / CATEGORIES.length} cards)`,
  filter,
  filterFloor,
  100,
);
