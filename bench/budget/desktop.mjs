// The tour budget of 2,000 lines, 300 incomes and 1,000 actuals in the REAL desktop program (its
// own application page, the real host and its SQLite, the real local backend): the page's first
// full render and the time from saving one edited line to every total on screen being current,
// against the floor measured in the same program in the same run.
//
// First render: from the start of a full page load of the budget route to the frame after the
// header's guaranteed and actual P/L and the summary both show their final figures. Its floor: the
// same full load of a static page of the program (to its heading) plus, in that page, reading the
// same tour's rows from the program's SQLite through the host and adding them up.
// Edit: from the click on "Update" to the frame after the line, its section total and the header
// all show the new figures. Its floor: 2,000 amounts added up and one text node set, to the next
// frame.
// A sample whose end had already passed when it began to be watched is dropped (counted).
//
// Run by hand (the program built for this backend, see scripts/test.sh for the environment):
//   xvfb-run -a -s "-screen 0 1600x1200x24" dbus-run-session -- node bench/budget/desktop.mjs [runs]
import assert from "node:assert/strict";
import { startApp, startDriver, waitFor } from "../../tests/e2e/desktop/harness.mjs";
import { assertProgramBackend, fill, clickButton, openTab, signIn, LOAD_MS } from "../../tests/e2e/desktop/budget-app.mjs";
import { besideFloor, inMs, load, machine, stats } from "../harness.mjs";
import { ACTUALS, INCOME_NET, INCOMES, LINE_COST, LINES, largeBudget, waitForStore } from "./world.mjs";

const RUNS = Math.max(3, Number(process.argv[2] ?? 5));
const pence = (gbp) => Math.round(gbp * 100);
const gbpText = (p) => `${p < 0 ? "-" : ""}£${(Math.abs(p) / 100).toLocaleString("en-GB", { minimumFractionDigits: 2, maximumFractionDigits: 2 })}`;

// ---- the tour on the backend -------------------------------------------------------------------
const { world, items } = await largeBudget("bench-budget-desk");
const n = LINES / 4;
const production = items.filter((l) => l.category === "production_expenses");
const edited = production[0];
let linesPence = n * pence(LINE_COST.salary + LINE_COST.accommodation + LINE_COST.bus + LINE_COST.item);
let productionPence = production.length * pence(LINE_COST.item);
let editedPence = pence(LINE_COST.item);
const incomePence = INCOMES * pence(INCOME_NET);
const plText = () => gbpText(incomePence - linesPence);

// ---- page-side measurements --------------------------------------------------------------------
// A page script resolving to the time (ms since the document's start) of the frame after the
// function `ready` (its source) first holds, or null when it already held when the watch began.
const watch = (ready) => `
  const ready = ${ready};
  if (ready()) return null;
  return await new Promise((resolve) => {
    const obs = new MutationObserver(() => {
      if (!ready()) return;
      obs.disconnect();
      requestAnimationFrame(() => resolve(performance.now()));
    });
    obs.observe(document.body, { subtree: true, childList: true, characterData: true });
  });`;
const text = (sel) => `document.querySelector(${JSON.stringify(sel)})?.textContent`;
const budgetReady = (pl, actual) => `() => ${text("[data-testid='header-p/l']")} === ${JSON.stringify(pl)}
  && ${text("[data-testid='header-actual']")} === ${JSON.stringify(actual)}
  && !!document.querySelector("[data-testid=budget-summary-tab]")`;

let loads = 0;
/** A full load of `route`; gives the page's own time to `ready` (null: ended before watched). */
async function timedLoad(app, route, ready) {
  await app.session.get(`app://localhost/index.html?bench=${++loads}#${route}`);
  const r = await app.page(watch(ready));
  assert.equal(r.ok, true, r.error);
  return r.value;
}

// The floor's data part: the tour's rows read through the host from the program's SQLite and
// added up in the page.
const READ_FLOOR = `
  const t0 = performance.now();
  const db = await bridge.invokeHost("HostDatabase.load", { url: "sqlite:quelvarsuite.db" });
  let total = 0, count = 0;
  for (const table of ["salary_line_items", "accommodation_line_items", "bus_expense_items", "budget_items", "income", "expenses", "budget_allocations"]) {
    const rows = await bridge.invokeHost("HostDatabase.select", { db, query: "SELECT data FROM " + table + " WHERE json_extract(data, '$.tour_id') = ?", values: [args[0]] });
    for (const r of rows) { const d = JSON.parse(r.data); total += Math.round(Number(d.total_cost ?? d.amount ?? d.allocated_amount ?? 0) * 100); count++; }
  }
  return { ms: performance.now() - t0, count, total };`;

// The edit's floor: the lines' 2,000 amounts added up and one text node set, to the next frame
// (the page shows an edit before its write reaches the store, so the floor has no write either);
// the time of one row written through the host is printed beside it.
const EDIT_FLOOR = `
  const amounts = Array.from({ length: 2000 }, (_, i) => 5997 + i);
  const el = document.body.appendChild(document.createElement("div"));
  const t0 = performance.now();
  let sum = 0;
  for (const a of amounts) sum += a;
  el.textContent = String(sum);
  await new Promise((r) => requestAnimationFrame(r));
  const ms = performance.now() - t0;
  el.remove();
  const db = await bridge.invokeHost("HostDatabase.load", { url: "sqlite:quelvarsuite.db" });
  const w0 = performance.now();
  await bridge.invokeHost("HostDatabase.execute", { db, query: "UPDATE budget_items SET data = json_set(data, '$.notes', ?) WHERE id = ?", values: [String(w0), args[0]] });
  return { ms, write: performance.now() - w0 };`;

const results = { render: [], renderFloor: [], edit: [], editFloor: [], write: [], dropped: 0 };
const driver = await startDriver();
let app;
try {
  app = await startApp(driver);
  // A loaded machine can take longer than the suite's 15 s for one watched load.
  await app.session.manage().setTimeouts({ script: 120_000, pageLoad: 120_000 });
  await assertProgramBackend(app);
  await signIn(app, world.owner.email, world.owner.password);
  // Everything synced into the program's store before anything is timed.
  const synced = await waitForStore(app, world.tourId, waitFor);
  assert.ok(synced, "the tour's rows reached the program's store");

  // Warm-up load: the final figures, once stable, are what every timed load waits for.
  const route = `/tour-budget?id=${world.tourId}`;
  await app.session.get(`app://localhost/index.html?bench=${++loads}#${route}`);
  const pl = plText();
  const figures = await waitFor(async () => {
    const r = await app.page(`return [${text("[data-testid='header-p/l']")}, ${text("[data-testid='header-actual']")}];`);
    return r.value?.[0] === pl && r.value;
  }, 60_000);
  assert.ok(figures, `the header shows the guaranteed P/L ${pl}`);
  await new Promise((r) => setTimeout(r, 3000));
  const actual = (await app.page(`return ${text("[data-testid='header-actual']")};`)).value;
  console.log(`[bench] warm: P/L ${pl}, actual ${actual}; load ${load()}`);

  for (let r = 0; r < RUNS; r++) {
    const ms = await timedLoad(app, route, budgetReady(pl, actual));
    if (ms === null) results.dropped++;
    else results.render.push(ms);
    const boot = await timedLoad(app, "/privacy", `() => document.querySelector("h1")?.textContent === "Privacy Policy"`);
    const read = await app.page(READ_FLOOR, world.tourId);
    assert.equal(read.ok, true, read.error);
    if (boot === null) results.dropped++;
    else results.renderFloor.push(boot + read.value.ms);
  }

  // Edits: the first production line's quantity, a different value each time.
  await app.session.get(`app://localhost/index.html?bench=${++loads}#${route}`);
  await waitFor(async () => (await app.page(`return ${text("[data-testid='header-p/l']")};`)).value === plText(), 60_000);
  await openTab(app, "Other Expenses");
  const SECTION = "section[aria-label='Production Expenses']";
  for (let r = 0; r < RUNS + 1; r++) {
    const qty = 4 + r;
    const next = pence(qty * 19.99);
    linesPence += next - editedPence;
    productionPence += next - editedPence;
    editedPence = next;
    const cards = await app.session.findElements({ css: `${SECTION} [data-testid=budget-line]` });
    const first = cards[0];
    assert.match(await first.getText(), new RegExp(edited.description));
    await (await first.findElement({ css: "button[title=Edit]" })).click();
    await fill(app, "Quantity", String(qty));
    const ready = `() => ${text("[data-testid='header-p/l']")} === ${JSON.stringify(plText())}
      && document.querySelector(${JSON.stringify(`${SECTION} [data-testid=section-total]`)})?.textContent === ${JSON.stringify(`Total Budget: ${gbpText(productionPence)}`)}
      && document.querySelector(${JSON.stringify(`${SECTION} [data-testid=line-budgeted]`)})?.textContent === ${JSON.stringify(gbpText(editedPence))}`;
    // The clock starts at the click on "Update" (its capture listener), and the watch before it.
    const pending = app.page(
      `let t0 = null;
       document.addEventListener("click", (e) => { if (t0 === null && e.target.closest("button")?.textContent.trim() === "Update") t0 = performance.now(); }, { capture: true, once: false });
       const end = await (async () => { ${watch(ready)} })();
       return end === null || t0 === null ? null : end - t0;`,
    );
    await new Promise((res) => setTimeout(res, 200));
    await clickButton(app, "Update", SECTION);
    const r2 = await pending;
    assert.equal(r2.ok, true, r2.error);
    // The first edit warms the form's code paths and is not counted.
    if (r > 0) {
      if (r2.value === null) results.dropped++;
      else results.edit.push(r2.value);
      const f = await app.page(EDIT_FLOOR, edited.id);
      assert.equal(f.ok, true, f.error);
      results.editFloor.push(f.value.ms);
      results.write.push(f.value.write);
    }
    // The form closes once the write has been sent.
    await waitFor(async () => (await app.page(`return document.querySelectorAll(args[0]).length === 0;`, `${SECTION} input`)).value, LOAD_MS);
  }
} finally {
  await app?.stop();
  await driver.stop();
  await world.drop();
}

const ms = inMs(0);
for (const [name, floor, goal] of [["first render", "renderFloor", 1000], ["edit to screen", "editFloor", 100]]) {
  const key = name === "first render" ? "render" : "edit";
  besideFloor(`${name.padEnd(15)} ${LINES} lines/${INCOMES} incomes/${ACTUALS} actuals`, results[key], results[floor], { goal, format: ms });
}
console.log(`one row written through the host: median ${ms(stats(results.write).median)}`);
console.log(`dropped samples: ${results.dropped}; ${machine()}`);
