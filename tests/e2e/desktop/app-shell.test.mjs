// The application shell inside the real desktop program: the root waits for the local
// database and shows the first route, hash routes and the Back rewrite work, right-clicks
// show no menu, confirmations wait for the native dialog's answer and the save helpers put
// the given bytes on disk through the native save dialog.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync, readdirSync } from "node:fs";
import path from "node:path";
import JSZip from "jszip";
import { repo, startDriverBeside, waitFor, withApp } from "./harness.mjs";
import { bundleShellProbe } from "../browser/shell-build.mjs";

let driver;
let probe;

before(async () => {
  [driver, probe] = await startDriverBeside(bundleShellProbe());
});
after(async () => {
  await driver?.stop();
});

/**
 * Where the page is: route (the hash), page name (a placeholder's, or a built page's told by
 * what it shows, else its heading), database start screen shown.
 */
const STATE = `return {
  hash: location.hash,
  page:
    document.querySelector("[data-testid=page-placeholder]")?.getAttribute("data-page") ??
    (document.querySelector("[data-testid=home-main], [data-testid=home-no-user]") ? "Index" : null) ??
    (document.querySelector("h1")?.textContent === "Artist & Crew Management" ? "ArtistManagement" : null) ??
    document.querySelector("h1")?.textContent ?? null,
  starting: document.querySelector("[data-testid=start-screen]") !== null,
};`;

async function state(app) {
  const r = await app.page(STATE);
  assert.equal(r.ok, true, r.error);
  return r.value;
}

// A full load waits for the local database (at most 3 s) after fetching the main script;
// on a busy machine the whole can take several seconds.
const LOAD_MS = 15000;

let loads = 0;
/** A full page load of the route: a hash change alone would be a history pop. */
async function load(app, hash) {
  await app.page(
    `location.href = "/index.html?load=" + args[1] + args[0]; return null;`,
    hash,
    ++loads,
  );
}

/** An in-app navigation (a new history entry), as the router's own links make. */
async function push(app, hash) {
  await app.page(
    `history.pushState(null, "", args[0]); dispatchEvent(new PopStateEvent("popstate")); return null;`,
    hash,
  );
}

async function injectProbe(app) {
  await app.session.executeScript(probe);
  await waitFor(
    async () => (await app.page("return !!window.__shellProbe;")).value,
  );
}

/** Runs a probe function that resolves; gives its value. */
async function run(app, fn, ...args) {
  const r = await app.page(
    `return await window.__shellProbe[args[0]](...args.slice(1));`,
    fn,
    ...args,
  );
  assert.equal(r.ok, true, r.error);
  return r.value;
}

describe("the application root in the desktop program", () => {
  it("waits for the database, routes by hash, rewrites Back and cancels the context menu", async () => {
    await withApp(driver, {}, async (app) => {
      // Home sends a visitor who is not signed in to the landing page when the backend can be
      // reached; switched offline it opens with the offline placeholder user and stays.
      await app.page(
        `localStorage.setItem("qvs_force_offline", "1"); return null;`,
      );
      await load(app, "");
      const first = await waitFor(async () => {
        const s = await state(app);
        return s.page === "Index" && s;
      }, LOAD_MS);
      assert.deepEqual(first, { hash: "", page: "Index", starting: false });
      // The database was opened by the real host before the root went on.
      assert.ok(existsSync(path.join(app.dirs.data, "quelvarsuite.db")));

      const routes = [
        ["#/privacy", "Privacy Policy", "#/privacy"],
        ["#/organisations", "ArtistManagement", "#/artist-management"],
        ["#/nowhere", "Index", "#/"],
        [
          "#/venues/12/suggest-edit",
          "Suggest an edit",
          "#/venues/12/suggest-edit",
        ],
      ];
      for (const [hash, page, landed] of routes) {
        await load(app, hash);
        const s = await waitFor(async () => {
          const v = await state(app);
          return v.page === page && v.hash === landed && v;
        }, LOAD_MS);
        assert.deepEqual(s, { hash: landed, page, starting: false }, hash);
      }

      // Back from a venue-day page opened from anywhere leads to its tour's dashboard, and
      // Back from a dashboard of a tour this device does not know leads Home.
      await load(app, "#/riders");
      await waitFor(async () => (await state(app)).page === "Riders", LOAD_MS);
      await push(app, "#/profile");
      await push(app, "#/quelvar-tour?tourId=t-1&date=2025-05-01");
      await waitFor(async () =>
        (await state(app)).hash.startsWith("#/quelvar-tour"),
      );
      await app.page("history.back(); return null;");
      const up = await waitFor(async () => {
        const v = await state(app);
        return v.hash === "#/tour-dashboard?id=t-1" && v;
      });
      assert.equal(up.starting, false);
      await app.page("history.back(); return null;");
      const home = await waitFor(async () => {
        const v = await state(app);
        return v.hash === "#/" && v.page === "Index" && v;
      });
      assert.equal(home.page, "Index");

      const menu = await app.page(`
        const e = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
        document.body.dispatchEvent(e);
        return e.defaultPrevented;`);
      assert.deepEqual(menu, { ok: true, value: true });
    });
  });
});

describe("confirmations through the native dialog", () => {
  it("waits for the user's answer and sends the filled request", async () => {
    await withApp(driver, { dialogAnswers: [true, false] }, async (app) => {
      await injectProbe(app);
      const a = await run(app, "startConfirm", "Delete this show?");
      const b = await run(app, "startConfirm", {
        message: "Remove the hotel?",
        destructive: false,
        confirmText: "Remove",
      });
      const settled = await waitFor(async () => {
        const r = await app.page(
          "return [window.__shellProbe.confirmState(args[0]), window.__shellProbe.confirmState(args[1])];",
          a,
          b,
        );
        return r.value.every((s) => s.settled) && r.value;
      });
      assert.deepEqual(settled, [
        { settled: true, value: true },
        { settled: true, value: false },
      ]);
      const shown = await waitFor(
        () => app.dialogsShown().length >= 2 && app.dialogsShown(),
      );
      assert.deepEqual(shown, [
        {
          dialog: "confirm",
          message: "Delete this show?",
          title: "Confirm",
          okLabel: "OK",
          cancelLabel: "Cancel",
          kind: "warning",
        },
        {
          dialog: "confirm",
          message: "Remove the hotel?",
          title: "Confirm",
          okLabel: "Remove",
          cancelLabel: "Cancel",
          kind: "info",
        },
      ]);
    });
  });
});

describe("saving files through the native save dialog", () => {
  it("writes exactly the given bytes where the user chose, proposes the cleaned name in Downloads, and writes nothing on cancel", async () => {
    const answers = (dirs) => [
      null, // the PDF: cancelled
      path.join(dirs.downloads, "fees.csv"),
      path.join(dirs.downloads, "budget.xlsx"),
      path.join(dirs.downloads, "raw.bin"),
      path.join(dirs.downloads, "receipts.zip"),
    ];
    await withApp(driver, { dialogAnswers: answers }, async (app) => {
      await injectProbe(app);
      const d = app.dirs.downloads;
      await run(app, "savePdf", [37, 80, 68, 70], "Show 12:03.pdf");
      assert.equal(
        await app
          .page(
            `return document.querySelectorAll("[data-export-toast]").length;`,
          )
          .then((r) => r.value),
        0,
      );
      await run(app, "saveCsv", "name,fee\nÉté,1\n", "Fees/2025.csv");
      // The export toast names the written file (it removes itself after 3.5 s).
      const toast = await app.page(
        `return [...document.querySelectorAll("[data-export-toast]")].map((t) => t.textContent);`,
      );
      assert.deepEqual(toast.value, ["✓ Exported: fees.csv"]);
      await run(app, "saveExcel", [80, 75, 3, 4], "Budget.xlsx");
      assert.deepEqual(
        await run(app, "saveBlobToFile", [0, 1, 2, 255], "a:b.bin"),
        { status: "saved", path: path.join(d, "raw.bin") },
      );
      const items = [
        { url: "/logo.png", name: "receipt.pdf" },
        { url: "/favicon.svg", name: "receipt.pdf" },
        { url: "http://127.0.0.1:9/unreachable.png", name: "missing.png" },
      ];
      assert.deepEqual(
        await run(app, "downloadFilesAsZip", items, "Receipts.zip"),
        { status: "saved", path: path.join(d, "receipts.zip") },
      );

      const shown = await waitFor(
        () => app.dialogsShown().length >= 5 && app.dialogsShown(),
      );
      assert.deepEqual(
        shown.map((s) => [s.dialog, s.defaultPath, s.filters]),
        [
          [
            "save",
            path.join(d, "Show 12-03.pdf"),
            [{ name: "PDF", extensions: ["pdf"] }],
          ],
          [
            "save",
            path.join(d, "Fees-2025.csv"),
            [{ name: "CSV", extensions: ["csv"] }],
          ],
          [
            "save",
            path.join(d, "Budget.xlsx"),
            [{ name: "Excel Workbook", extensions: ["xlsx"] }],
          ],
          [
            "save",
            path.join(d, "a-b.bin"),
            [{ name: "BIN", extensions: ["bin"] }],
          ],
          [
            "save",
            path.join(d, "Receipts.zip"),
            [{ name: "ZIP", extensions: ["zip"] }],
          ],
        ],
      );
      assert.deepEqual(readdirSync(d).sort(), [
        "budget.xlsx",
        "fees.csv",
        "raw.bin",
        "receipts.zip",
      ]);
      assert.deepEqual(
        readFileSync(path.join(d, "fees.csv")),
        Buffer.from("name,fee\nÉté,1\n"),
      );
      assert.deepEqual(
        readFileSync(path.join(d, "budget.xlsx")),
        Buffer.from([80, 75, 3, 4]),
      );
      assert.deepEqual(
        readFileSync(path.join(d, "raw.bin")),
        Buffer.from([0, 1, 2, 255]),
      );
      const zip = await JSZip.loadAsync(
        readFileSync(path.join(d, "receipts.zip")),
      );
      assert.deepEqual(Object.keys(zip.files).sort(), [
        "receipt (2).pdf",
        "receipt.pdf",
      ]);
      assert.deepEqual(
        await zip.file("receipt.pdf").async("nodebuffer"),
        readFileSync(path.join(repo, "web/public/logo.png")),
      );
    });
  });
});
