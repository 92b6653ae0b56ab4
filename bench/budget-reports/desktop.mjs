// Budget PDF and workbook of a 2,000-line tour in the REAL desktop program (its own application
// page, the host's save dialog and file service, the real local backend): time from the click to
// the saved file, split into building (to the preview, or to the workbook's bytes) and saving.
// The floor, in the same page of the same program in the same run: the same libraries drawing
// the same number of rows in one plain table / sheet, saved through the same host calls.
// The first run of each is dropped (it loads the libraries' code).
//
// Run by hand (the program built for this backend, see scripts/test.sh for the environment):
//   xvfb-run -a -s "-screen 0 1600x1200x24" dbus-run-session -- node bench/budget-reports/desktop.mjs [runs]
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { startApp, startDriver, waitFor } from "../../tests/e2e/desktop/harness.mjs";
import { assertProgramBackend, openBudget, signIn, waitText } from "../../tests/e2e/desktop/budget-app.mjs";
import { besideFloor, inSeconds, load, machine, stats } from "../harness.mjs";
import { ACTUALS, INCOMES, LINES, largeBudget, waitForStore } from "../budget/world.mjs";

const RUNS = Math.max(3, Number(process.argv[2] ?? 5)) + 1;
const here = path.dirname(fileURLToPath(import.meta.url));
const mods = path.resolve(here, "../../web/node_modules");

// In the page: waits for a condition over the document, checked on every change.
const UNTIL = `
  const until = (test) => new Promise((resolve) => {
    const check = () => { const v = test(); if (v) { obs.disconnect(); resolve(v); } };
    const obs = new MutationObserver(check);
    obs.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
    check();
  });
  const button = (label, scope = document) =>
    [...scope.querySelectorAll("button")].find((b) => b.textContent.trim() === label && !b.disabled);
  const saved = () => document.querySelector("[data-export-toast]");
  document.querySelectorAll("[data-export-toast]").forEach((t) => t.remove());`;

// The final report: "Generate PDF" in the options dialog to the preview, "Download" pressed as soon
// as it can be, to the file written (the export toast).
const PDF_RUN = `${UNTIL}
  (await until(() => button("Final Report (PDF)"))).click();
  const generate = await until(() => button("Generate PDF", document.querySelector("[role=dialog]") ?? document));
  const t0 = performance.now();
  generate.click();
  const download = await until(() => { const d = document.querySelector("[role=dialog]"); return d && button("Download", d); });
  const t1 = performance.now();
  download.click();
  await until(saved);
  const t2 = performance.now();
  await until(() => !document.querySelector("[role=dialog]"));
  return { build: t1 - t0, save: t2 - t1, total: t2 - t0 };`;

const WORKBOOK_RUN = `${UNTIL}
  const t0 = performance.now();
  (await until(() => button("Spreadsheet (Excel)"))).click();
  await until(saved);
  return { total: performance.now() - t0 };`;

// The floor: plain rows drawn by the same libraries, saved through the same host calls.
const FLOOR_SAVE = `
  const save = async (bytes, name) => {
    const dir = await bridge.invokeHost("HostPaths.resolve_directory", { directory: "Download" }).catch(() => null);
    const to = await bridge.invokeHost("HostDialog.save", { defaultPath: (dir ? dir + "/" : "") + name });
    await bridge.invokeHost("HostFiles.write_file", bytes, { headers: { path: encodeURIComponent(to), options: "{}" } });
  };`;
const FLOOR_PDF = `${FLOOR_SAVE}
  const t0 = performance.now();
  const doc = new window.jspdf.jsPDF({ unit: "mm", format: "a4" });
  doc.autoTable({ head: [["Line", "Unit", "Qty", "Budgeted", "Actual", "Variance", "Notes"]],
    body: Array.from({ length: args[0] }, (_, i) => ["Line " + i, "£19.99", "3", "£59.97", "£0.00", "+£59.97", ""]) });
  const t1 = performance.now();
  await save(new Uint8Array(doc.output("arraybuffer")), "floor.pdf");
  const t2 = performance.now();
  return { build: t1 - t0, save: t2 - t1, total: t2 - t0 };`;
const FLOOR_WORKBOOK = `${FLOOR_SAVE}
  const t0 = performance.now();
  const wb = new window.ExcelJS.Workbook();
  const ws = wb.addWorksheet("Lines");
  for (let i = 0; i < args[0]; i++) ws.addRow(["Line " + i, 19.99, 3, 59.97, 0, 59.97, ""]);
  await save(new Uint8Array(await wb.xlsx.writeBuffer()), "floor.xlsx");
  return { total: performance.now() - t0 };`;

// The same floors over every table the documents hold, not the 2,000 lines alone: the tour's
// 300 incomes (twice in the PDF: the income schedule and its deductions) and 1,000 expenses are
// rows the user needs too. [rows, columns] of each table or sheet; printed beside the goals.
const n = LINES / 4;
const PDF_TABLES = [[n, 9], [n / 4, 7], [n, 7], [n, 7], [n / 4, 7], [n / 4, 7], [n / 4, 7], [INCOMES, 7], [INCOMES, 6], [ACTUALS, 8]];
const SHEETS = [[n + n / 4, 10], [n, 12], [n, 11], [(3 * n) / 4, 10], [INCOMES, 15], [ACTUALS, 8]];
const FLOOR_PDF_SAME = `${FLOOR_SAVE}
  const t0 = performance.now();
  const doc = new window.jspdf.jsPDF({ unit: "mm", format: "a4" });
  for (const [rows, cols] of args[0])
    doc.autoTable({ head: [Array.from({ length: cols }, (_, c) => "Col " + c)],
      body: Array.from({ length: rows }, (_, i) => Array.from({ length: cols }, (_, c) => c === 0 ? "Line " + i : c % 2 ? "£19.99" : "3")) });
  const t1 = performance.now();
  await save(new Uint8Array(doc.output("arraybuffer")), "floor.pdf");
  const t2 = performance.now();
  return { build: t1 - t0, save: t2 - t1, total: t2 - t0 };`;
const FLOOR_WORKBOOK_SAME = `${FLOOR_SAVE}
  const t0 = performance.now();
  const wb = new window.ExcelJS.Workbook();
  for (const [k, [rows, cols]] of args[0].entries()) {
    const ws = wb.addWorksheet("Sheet " + k);
    for (let i = 0; i < rows; i++) ws.addRow(Array.from({ length: cols }, (_, c) => c === 0 ? "Line " + i : c % 2 ? 19.99 : 3));
  }
  await save(new Uint8Array(await wb.xlsx.writeBuffer()), "floor.xlsx");
  return { total: performance.now() - t0 };`;

const { world } = await largeBudget("bench-reports-desk");
const results = { pdf: [], workbook: [], floorPdf: [], floorWorkbook: [], floorPdfSame: [], floorWorkbookSame: [] };
const driver = await startDriver();
let app;
try {
  const answers = (dirs) => Array.from({ length: 6 * RUNS }, (_, i) => path.join(dirs.downloads, `out-${i}`));
  app = await startApp(driver, { dialogAnswers: answers });
  await app.session.manage().setTimeouts({ script: 300_000, pageLoad: 120_000 });
  await assertProgramBackend(app);
  await signIn(app, world.owner.email, world.owner.password);
  assert.ok(await waitForStore(app, world.tourId, waitFor), "the tour's rows reached the program's store");
  await openBudget(app, world.tourId, world.tourName, () => true, 60_000);
  await waitText(app, "button", "Final Report (PDF)", 60_000);
  // Every list the documents read has been loaded once the summary shows all 2,000 lines.
  await waitFor(async () => (await app.page(`return document.querySelector("[data-testid=budget-summary-tab]")?.textContent ?? "";`)).value.includes("£1,570,485 budgeted"), 60_000);
  console.log(`[bench] ready; load ${load()}`);
  const timed = async (script, ...args) => {
    const r = await app.page(script, ...args);
    assert.equal(r.ok, true, r.error);
    return r.value;
  };
  for (let r = 0; r < RUNS; r++) {
    results.pdf.push(await timed(PDF_RUN));
    results.workbook.push(await timed(WORKBOOK_RUN));
    console.log(`[bench] run ${r}: pdf ${JSON.stringify(results.pdf.at(-1))} workbook ${results.workbook.at(-1).total.toFixed(0)} ms; load ${load()}`);
  }
  for (const f of ["jspdf/dist/jspdf.umd.min.js", "jspdf-autotable/dist/jspdf.plugin.autotable.min.js", "exceljs/dist/exceljs.min.js"])
    await app.session.executeScript(readFileSync(path.join(mods, f), "utf8"));
  for (let r = 0; r < RUNS; r++) {
    results.floorPdf.push(await timed(FLOOR_PDF, LINES));
    results.floorWorkbook.push(await timed(FLOOR_WORKBOOK, LINES));
    results.floorPdfSame.push(await timed(FLOOR_PDF_SAME, PDF_TABLES));
    results.floorWorkbookSame.push(await timed(FLOOR_WORKBOOK_SAME, SHEETS));
  }
} finally {
  await app?.stop();
  await driver.stop();
  await world.drop();
}

// The first run of each is dropped: it loads the libraries' code.
const warm = 1;
const fmt = inSeconds;
// The goals, as ratios to the floor measured in the same run.
const GOAL = { pdf: 1.3, workbook: 1.5 };
for (const [name, floor] of [["pdf", "floorPdf"], ["workbook", "floorWorkbook"]])
  besideFloor(`${name.padEnd(9)} ${LINES} lines`, results[name], results[floor], { ratioGoal: GOAL[name], warm, of: (x) => x.total, format: fmt });
for (const [name, floor] of [["pdf", "floorPdfSame"], ["workbook", "floorWorkbookSame"]])
  besideFloor(`${name.padEnd(9)} beside a floor of all its tables`, results[name], results[floor], { warm, of: (x) => x.total, format: fmt });
const part = (xs, key) => stats(xs, { warm, of: (x) => x[key] }).median;
console.log(`pdf split: build median ${fmt(part(results.pdf, "build"))} (floor ${fmt(part(results.floorPdf, "build"))}), save median ${fmt(part(results.pdf, "save"))} (floor ${fmt(part(results.floorPdf, "save"))})`);
console.log(machine());
