// The budget's documents in the real program: the final report PDF goes from the options dialog
// and the preview through the program's native save dialog (cancelled once: nothing written) to
// the chosen file, which pdftotext reads back with its figures and footer; the workbook is saved
// the same way and read back with ExcelJS.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, readdirSync } from "node:fs";
import path from "node:path";
import ExcelJS from "exceljs";
import { startDriver, waitFor, withApp } from "./harness.mjs";
import { skipWithoutBackend } from "./probe.mjs";
import {
  assertProgramBackend,
  clickButton,
  LOAD_MS,
  openBudget,
  signIn,
  waitText,
} from "./budget-app.mjs";
import { backend, serviceKey } from "../browser/backend-session.mjs";
import { budgetWorld } from "../browser/budget-fixture.mjs";

const skip = skipWithoutBackend("the desktop budget reports test");
const DIALOG = "[role=dialog]";
// A document is built in the page before its save can begin: under load that has taken longer
// than a page load's limit.
const BUILD_MS = 3 * LOAD_MS;

describe("budget documents saved by the desktop program", { skip }, () => {
  let driver, world;
  before(async () => {
    driver = await startDriver();
    world = await budgetWorld("desktop-reports");
    const t = { tour_id: world.tourId };
    const patched = await backend(`/rest/v1/tours?id=eq.${world.tourId}`, {
      method: "PATCH",
      key: serviceKey(),
      body: {
        management_commission_percent: 15,
        start_date: "2025-06-01",
        end_date: "2025-06-10",
      },
    });
    assert.ok(patched.status < 300, JSON.stringify(patched.json));
    await world.insert("budgets", {
      ...t,
      name: "Default Budget",
      is_default: true,
    });
    await world.insert("salary_line_items", {
      ...t,
      crew_name: "Ann Lee",
      role: "Tour Manager",
      show_day_rate: 800,
      number_of_show_days: 10,
      total_cost: 8000,
      order: 1,
    });
    await world.insert("budget_items", {
      ...t,
      category: "production_expenses",
      description: "Backline",
      quantity: 3,
      unit_cost: 19.99,
      total_cost: 59.97,
      order: 1,
    });
    await world.insert("income", {
      ...t,
      description: "Leeds show",
      date: "2025-06-02",
      currency: "GBP",
      guaranteed_amount_gbp: 15000,
      guaranteed_net_gbp: 15000,
      amount_gbp: 15000,
    });
    await world.insert("cash_entries", [
      {
        ...t,
        date: "2025-06-02",
        description: "Float",
        amount: 50,
        currency: "GBP",
      },
      {
        ...t,
        date: "2025-06-04",
        description: "Door",
        amount: 80,
        currency: "EUR",
      },
    ]);
  });
  after(async () => {
    await driver?.stop();
    await world?.drop();
  });

  it("saves the final report PDF and the workbook where the user chose", async () => {
    const answers = (dirs) => [
      null, // the PDF's first save: cancelled
      path.join(dirs.downloads, "report.pdf"),
      path.join(dirs.downloads, "budget.xlsx"),
    ];
    await withApp(driver, { dialogAnswers: answers }, async (app) => {
      const d = app.dirs.downloads;
      await assertProgramBackend(app);
      await signIn(app, world.owner.email, world.owner.password);
      await openBudget(app, world.tourId, world.tourName);
      // The summary is the first tab; its figures wait for the lines to arrive.
      await waitText(app, "button", "Final Report (PDF)");
      await waitFor(async () => {
        const r = await app.page(
          `return document.querySelector("[data-testid=budget-summary-tab]")?.textContent ?? "";`,
        );
        return r.value.includes("£8,060 budgeted");
      }, LOAD_MS);

      await clickButton(app, "Final Report (PDF)");
      await clickButton(app, "Generate PDF", DIALOG);
      await clickButton(app, "Download", DIALOG, BUILD_MS);
      const first = await waitFor(
        () => app.dialogsShown().length >= 1 && app.dialogsShown(),
      );
      assert.deepEqual(
        [first[0].dialog, first[0].defaultPath, first[0].filters],
        [
          "save",
          path.join(d, `${world.tourName} - Budget Summary.pdf`),
          [{ name: "PDF", extensions: ["pdf"] }],
        ],
      );
      assert.deepEqual(readdirSync(d), [], "a cancelled save writes nothing");
      // ... and is no download: no toast, and the preview stays open for another try.
      const settled = await waitFor(async () => {
        const r = await app.page(`
          const download = [...document.querySelectorAll("[role=dialog] button")]
            .find((b) => b.textContent.trim() === "Download");
          return download && !download.disabled
            ? [document.querySelectorAll("[data-sonner-toast]").length, true]
            : null;`);
        return r.value;
      }, LOAD_MS);
      assert.deepEqual(settled, [0, true]);

      await clickButton(app, "Download", DIALOG);
      const pdf = path.join(d, "report.pdf");
      assert.ok(
        await waitFor(() => existsSync(pdf), LOAD_MS),
        "the PDF was saved",
      );
      const text = execFileSync("pdftotext", ["-layout", pdf, "-"])
        .toString()
        .replace(/[ \t]+/g, " ");
      // Guaranteed: 15,000 − 8,059.97 = 6,940.03; commission 15% = 1,041.00 (to the penny, truncated).
      for (const want of [
        world.tourName,
        "Ann Lee",
        "Backline",
        "£59.97",
        "Guaranteed P/L £6,940.03 -£1,041.00 £5,899.03",
        "£50.00 + EUR 80.00",
      ])
        assert.ok(text.includes(want), `PDF lacks "${want}":\n${text}`);
      assert.ok(
        text
          .trimEnd()
          .endsWith(
            `Generated from Quelvar Suite • Budget Band ${world.stamp}`,
          ),
        "footer on the last page",
      );

      // The preview closes; the workbook goes through the same save dialog.
      await app.session.actions().sendKeys("\uE00C").perform();
      await clickButton(app, "Spreadsheet (Excel)");
      const xlsx = path.join(d, "budget.xlsx");
      assert.ok(
        await waitFor(() => existsSync(xlsx), BUILD_MS),
        "the workbook was saved",
      );
      const shown = app.dialogsShown();
      assert.equal(
        shown[2].defaultPath,
        path.join(d, `${world.tourName} - Budget (Default Budget).xlsx`),
      );
      const wb = new ExcelJS.Workbook();
      await wb.xlsx.readFile(xlsx);
      assert.deepEqual(
        wb.worksheets.map((w) => w.name),
        [
          "Summary",
          "Salaries",
          "Accommodation",
          "Bus & Trucking",
          "Other Expenses",
          "Income",
          "Cash Tracker",
        ],
      );
      let total;
      wb.getWorksheet("Summary").eachRow((r) => {
        if (r.getCell(1).value === "TOTAL EXPENSES") total = r.getCell(2).value;
      });
      assert.equal(total?.result, 8059.97);
    });
  });
});
