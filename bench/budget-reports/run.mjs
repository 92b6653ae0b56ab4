// Budget PDF and workbook of a 2,000-line tour: time from the click to the saved file in the
// real front end (Chromium, the built app, the real local backend), against the floor in the
// same browser: the same number of rows drawn by the same libraries in one plain table / sheet
// and downloaded, with no budget rules, no reads and no links.
// Run by hand: `node bench/budget-reports/run.mjs [runs]` with QUELVAR_BACKEND_URL and
// QUELVAR_ANON_KEY set (see scripts/test.sh).
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { serve } from "../../tests/e2e/browser/harness.mjs";
import { buildApp, insertRows as post, signUp } from "../../tests/e2e/browser/backend-session.mjs";
import { tourFixture } from "../../tests/e2e/browser/tour-fixture.mjs";
import { besideFloor, inSeconds, machine, profiled, signedInPage } from "../harness.mjs";

const RUNS = Math.max(3, Number(process.argv[2] ?? 5)) + 1;
const LINES = 2000;
const here = path.dirname(fileURLToPath(import.meta.url));
const mods = path.resolve(here, "../../web/node_modules");
const stamp = `${Date.now()}-${process.pid}`;

const owner = { email: `bench-reports-${stamp}@example.test`, password: "owner-Pass1" };
owner.id = (await signUp(owner.email, owner.password)).id;
const world = await tourFixture({
  artist: { name: `Bench Band ${stamp}`, owner_email: owner.email },
  members: [{ userId: owner.id }],
  tour: { name: `Bench Tour ${stamp}`, status: "planning", start_date: "2031-01-01", end_date: "2031-06-30" },
});
const { tour } = world;
const t = { tour_id: tour.id };
const n = LINES / 4;
const day = (i) => new Date(Date.UTC(2031, 0, 1 + (i % 180))).toISOString().slice(0, 10);
await post("salary_line_items", Array.from({ length: n }, (_, i) => ({ ...t, crew_name: `Crew ${i}`, role: "Tech", show_day_rate: 250, number_of_show_days: 10, total_cost: 2500, order: i })));
await post("accommodation_line_items", Array.from({ length: n }, (_, i) => ({ ...t, date: day(i), hotel_name: `Hotel ${i}`, location: "Leeds", number_of_rooms: 2, rate_per_room: 90.5, total_cost: 181, order: i })));
await post("bus_expense_items", Array.from({ length: n }, (_, i) => ({ ...t, expense_type: "total_bus_hire", description: `Bus ${i}`, bus_day_rate: 400, number_of_days: 1, total_cost: 400, order: i })));
await post("budget_items", Array.from({ length: n }, (_, i) => ({ ...t, category: ["production_expenses", "misc_expenses", "per_diems", "airfares_ground_transport"][i % 4], description: `Item ${i}`, quantity: 3, unit_cost: 19.99, total_cost: 59.97, order: i })));
await post("income", Array.from({ length: 100 }, (_, i) => ({ ...t, description: `Show ${i}`, date: day(i), currency: "GBP", guaranteed_amount_gbp: 5000, guaranteed_net_gbp: 4500, amount_gbp: 5000, agent_commission_rate: 10 })));
await post("expenses", Array.from({ length: 200 }, (_, i) => ({ ...t, vendor: `Vendor ${i}`, category: "misc_expenses", expense_date: day(i), payment_method: i % 2 ? "cash" : "credit_card", amount: 12.5, currency: "GBP", exchange_rate_to_gbp: 1 })));

const dist = await buildApp("bench-reports");
const site = await serve(dist);
const WAIT = { timeout: 120_000 };
const { browser, page } = await signedInPage(site, owner.email, owner.password, WAIT);
// A run during which the page raised an alert (a failed export) is dropped as invalid.
let alerts = 0;
page.on("dialog", (d) => {
  alerts++;
  console.error(`[bench] page alert: ${d.message()}`);
  void d.dismiss();
});
page.on("console", (m) => m.type() === "error" && console.error(`[bench] ${m.text()}`));
const results = { pdf: [], workbook: [], floorPdf: [], floorWorkbook: [], floorPdfSame: [], floorWorkbookSame: [] };
// The same floors over every table the documents hold, not the 2,000 lines alone: the 100
// incomes (twice in the PDF: the income schedule and its deductions), the 200 expenses and the
// routing page's 181 days are rows the user needs too. [rows, columns] of each table or sheet;
// printed beside the goals.
const PDF_TABLES = [[n, 9], [n / 4, 7], [n, 7], [n, 7], [n / 4, 7], [n / 4, 7], [n / 4, 7], [100, 7], [100, 6], [200, 8], [181, 5]];
const SHEETS = [[n + n / 4, 10], [n, 12], [n, 11], [(3 * n) / 4, 10], [100, 15], [200, 8]];
try {
  await page.goto(`${site.url}/tour-budget?id=${tour.id}`);
  await page.getByText(`£${(n * (2500 + 181 + 400 + 59.97)).toLocaleString("en-GB", { maximumFractionDigits: 0 })} budgeted`, { exact: false }).waitFor(WAIT);

  // Null when the page raised an alert instead of saving (the run is invalid).
  const timed = async (start, done) => {
    const t0 = performance.now();
    const before = alerts;
    const saved = page.waitForEvent("download", WAIT);
    const alerted = page.waitForEvent("dialog", WAIT).then(() => null);
    // The one that loses the race times out later: that is no error.
    for (const p of [saved, alerted]) p.catch(() => undefined);
    const [download] = await Promise.all([Promise.race([saved, alerted]), start()]);
    if (!download || alerts !== before) return null;
    await download.path();
    await done?.();
    return performance.now() - t0;
  };
  const workbook = () => timed(() => page.getByRole("button", { name: "Spreadsheet (Excel)" }).click());
  // The PDF: the options dialog's "Generate PDF" to the file, less the time the preview is
  // on screen before "Download" is pressed (pressed as soon as it can be).
  const pdf = async () => {
    await page.getByRole("button", { name: "Final Report (PDF)" }).click();
    const beforePdf = alerts;
    const t0 = performance.now();
    await page.getByRole("button", { name: "Generate PDF" }).click();
    const download = page.getByRole("dialog").getByRole("button", { name: "Download" });
    await download.waitFor(WAIT);
    await page.waitForFunction(() => [...document.querySelectorAll("button")].some((b) => b.textContent === "Download" && !b.disabled), null, WAIT);
    const ready = performance.now() - t0;
    const [file] = await Promise.all([page.waitForEvent("download", WAIT), download.click()]);
    await file.path();
    const ms = performance.now() - t0;
    pdfStages.push(`ready to download ${ready.toFixed(0)} ms, saved ${(ms - ready).toFixed(0)} ms later`);
    return alerts === beforePdf ? ms : null;
  };
  const pdfStages = [];
  for (let r = 0; r < RUNS; r++) {
    results.workbook.push(await workbook());
    results.pdf.push(await pdf());
  }
  // QUELVAR_PROFILE=1: where one more of each goes, in the page's CPU profile (not timed).
  if (process.env.QUELVAR_PROFILE === "1") {
    await profiled(page, "workbook", workbook);
    await profiled(page, "pdf", pdf);
    console.log(`[profile] pdf runs: ${pdfStages.join("; ")}`);
  }

  // The floor in the same browser: the libraries alone on the same number of rows.
  for (const f of ["jspdf/dist/jspdf.umd.min.js", "jspdf-autotable/dist/jspdf.plugin.autotable.min.js", "exceljs/dist/exceljs.min.js"])
    await page.addScriptTag({ path: path.join(mods, f) });
  const floorPdfAll = () =>
    timed(() =>
        page.evaluate((tables) => {
          const doc = new window.jspdf.jsPDF({ unit: "mm", format: "a4" });
          for (const [rows, cols] of tables)
            doc.autoTable({ head: [Array.from({ length: cols }, (_, c) => `Col ${c}`)], body: Array.from({ length: rows }, (_, i) => Array.from({ length: cols }, (_, c) => (c === 0 ? `Line ${i}` : c % 2 ? "£19.99" : "3"))) });
          doc.save("floor.pdf");
        }, PDF_TABLES),
      );
  const floorWorkbookAll = () =>
    timed(() =>
        page.evaluate(async (sheets) => {
          const wb = new window.ExcelJS.Workbook();
          for (const [k, [rows, cols]] of sheets.entries()) {
            const ws = wb.addWorksheet(`Sheet ${k}`);
            for (let i = 0; i < rows; i++) ws.addRow(Array.from({ length: cols }, (_, c) => (c === 0 ? `Line ${i}` : c % 2 ? 19.99 : 3)));
          }
          const buf = await wb.xlsx.writeBuffer();
          const a = document.createElement("a");
          a.href = URL.createObjectURL(new Blob([buf]));
          a.download = "floor.xlsx";
          a.click();
        }, SHEETS),
      );
  if (process.env.QUELVAR_PROFILE === "1") {
    await profiled(page, "floor: every table of the PDF", floorPdfAll);
    await profiled(page, "floor: every sheet of the workbook", floorWorkbookAll);
  }
  for (let r = 0; r < RUNS; r++) {
    results.floorPdf.push(
      await timed(() =>
        page.evaluate((rows) => {
          const doc = new window.jspdf.jsPDF({ unit: "mm", format: "a4" });
          doc.autoTable({ head: [["Line", "Unit", "Qty", "Budgeted", "Actual", "Variance", "Notes"]], body: Array.from({ length: rows }, (_, i) => [`Line ${i}`, "£19.99", "3", "£59.97", "£0.00", "+£59.97", ""]) });
          doc.save("floor.pdf");
        }, LINES),
      ),
    );
    results.floorWorkbook.push(
      await timed(() =>
        page.evaluate(async (rows) => {
          const wb = new window.ExcelJS.Workbook();
          const ws = wb.addWorksheet("Lines");
          for (let i = 0; i < rows; i++) ws.addRow([`Line ${i}`, 19.99, 3, 59.97, 0, 59.97, ""]);
          const buf = await wb.xlsx.writeBuffer();
          const a = document.createElement("a");
          a.href = URL.createObjectURL(new Blob([buf]));
          a.download = "floor.xlsx";
          a.click();
        }, LINES),
      ),
    );
    results.floorPdfSame.push(await floorPdfAll());
    results.floorWorkbookSame.push(await floorWorkbookAll());
  }
} finally {
  await browser.close();
  await site.close();
  await world.drop();
  fs.rmSync(dist, { recursive: true, force: true });
}

// The first run of each warms the browser's code caches and is dropped, as are invalid runs (null).
// The goals, as ratios to the floor measured in the same run.
const GOAL = { pdf: 1.3, workbook: 1.5 };
for (const [name, floor] of [["pdf", "floorPdf"], ["workbook", "floorWorkbook"]])
  besideFloor(`${name.padEnd(9)} ${LINES} lines`, results[name], results[floor], { ratioGoal: GOAL[name], warm: 1, format: inSeconds });
const GOAL_ALL_TABLES = { pdf: 1.15, workbook: 2 };
for (const [name, floor] of [["pdf", "floorPdfSame"], ["workbook", "floorWorkbookSame"]])
  besideFloor(`${name.padEnd(9)} beside a floor of all its tables`, results[name], results[floor], { ratioGoal: GOAL_ALL_TABLES[name], warm: 1, format: inSeconds });
console.log(machine());
