// Every kind of file the app saves, through the real program's native save dialog, three
// times each: saved (the bytes on disk and the export toast), cancelled (nothing written and
// not a word) and failed on an unwritable folder (nothing written and the failure with its
// reason). The PDF preview's Download is one more kind: "Downloaded" only once saved.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import {
  chmodSync,
  existsSync,
  mkdtempSync,
  readFileSync,
  readdirSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import JSZip from "jszip";
import { repo, startDriverBeside, waitFor, withApp } from "./harness.mjs";
import { clickButton } from "./budget-app.mjs";
import { bundleShellProbe } from "../browser/shell-build.mjs";

const LOAD_MS = 15000;
const logo = readFileSync(path.join(repo, "web/public/logo.png"));

let driver;
let probe;
let locked;

/**
 * A folder nobody may write in. Its mode keeps other users out; root passes modes, so for
 * root it is also made immutable, and where that is not possible (a file system without the
 * flag) the test takes /sys, where no one may make a file.
 */
function unwritableFolder() {
  const dir = mkdtempSync(path.join(tmpdir(), "qvs-locked-"));
  chmodSync(dir, 0o555);
  const writable = () => {
    try {
      writeFileSync(path.join(dir, ".probe"), "");
      rmSync(path.join(dir, ".probe"));
      return true;
    } catch {
      return false;
    }
  };
  let immutable = false;
  if (writable()) {
    try {
      execFileSync("chattr", ["+i", dir], { stdio: "ignore" });
      immutable = true;
    } catch {
      // no immutable flag here
    }
  }
  const release = () => {
    if (immutable) execFileSync("chattr", ["-i", dir], { stdio: "ignore" });
    chmodSync(dir, 0o755);
    rmSync(dir, { recursive: true, force: true });
  };
  if (!writable()) return { dir, release };
  release();
  return { dir: "/sys", release: () => {} };
}

before(async () => {
  [driver, probe] = await startDriverBeside(bundleShellProbe());
  locked = unwritableFolder();
});
after(async () => {
  await driver?.stop();
  locked?.release();
});

// The kinds: the probe's helper, its arguments, the proposed name, and the bytes it writes.
const KINDS = [
  ["PDF", "savePdf", [[37, 80, 68, 70], "Set list.pdf"], "Set list.pdf"],
  ["CSV", "saveCsv", ["song,mins\nIntro,3\n", "Fees.csv"], "Fees.csv"],
  ["workbook", "saveExcel", [[80, 75, 3, 4], "Budget.xlsx"], "Budget.xlsx"],
  ["generated file", "saveBlobToFile", [[0, 1, 2], "plot.png"], "plot.png"],
  ["stored file", "downloadFile", ["/logo.png", "receipt.png"], "receipt.png"],
  [
    "archive",
    "downloadFilesAsZip",
    [[{ url: "/logo.png", name: "a.png" }], "Receipts.zip"],
    "Receipts.zip",
  ],
];
const WANTED = {
  PDF: Buffer.from([37, 80, 68, 70]),
  CSV: Buffer.from("song,mins\nIntro,3\n"),
  workbook: Buffer.from([80, 75, 3, 4]),
  "generated file": Buffer.from([0, 1, 2]),
  "stored file": logo,
};

/**
 * Records every message the probe's page shows from now on, in order: export toasts, the kit's
 * toasts and the quick toasts, each as its text.
 */
const WATCH = `
  window.__messages = [];
  const seen = new WeakSet();
  const note = (el) => {
    if (seen.has(el)) return;
    seen.add(el);
    window.__messages.push(el.textContent.replace(/\\s+/g, " ").trim());
  };
  new MutationObserver((changes) => {
    for (const c of changes)
      for (const n of c.addedNodes) {
        if (!(n instanceof Element)) continue;
        const found = [n, ...n.querySelectorAll("*")].filter((e) =>
          e.matches("[data-export-toast], [data-sonner-toast], [data-testid=toast-viewport] > li"));
        for (const e of found) if (e.matches("[data-export-toast]") || e.closest("#shell-probe")) note(e);
      }
  }).observe(document.body, { childList: true, subtree: true });
  return null;`;

async function messages(app) {
  return (await app.page("return window.__messages;")).value;
}

describe("what a save tells the user", () => {
  it("says exported only when saved, nothing on cancel, and the reason on failure, for every kind", async () => {
    const cases = KINDS.flatMap(([kind]) =>
      ["saved", "cancelled", "failed"].map((outcome) => [kind, outcome]),
    );
    const answers = (dirs) => [
      ...KINDS.flatMap(([, , , name]) => [
        path.join(dirs.downloads, `saved ${name}`),
        null,
        path.join(locked.dir, name),
      ]),
      // The preview: cancelled, failed, then saved.
      null,
      path.join(locked.dir, "Preview.pdf"),
      path.join(dirs.downloads, "Preview.pdf"),
    ];
    await withApp(driver, { dialogAnswers: answers }, async (app) => {
      const d = app.dirs.downloads;
      await app.session.executeScript(probe);
      await waitFor(
        async () => (await app.page("return !!window.__shellProbe;")).value,
      );
      await app.page(WATCH);

      const expected = [];
      for (const [kind, outcome] of cases) {
        const [, helper, args, name] = KINDS.find(([k]) => k === kind);
        const title = `Could not save the ${kind}`;
        const r = await app.page(
          `return await window.__shellProbe.reportedSave(...args);`,
          title,
          helper,
          ...args,
        );
        assert.equal(r.ok, true, r.error);
        const got = r.value;
        assert.equal(got.status, outcome, `${kind} ${outcome}`);
        if (outcome === "saved") {
          assert.equal(got.path, path.join(d, `saved ${name}`), kind);
          expected.push(`✓ Exported: saved ${name}`);
        } else if (outcome === "failed") {
          // The host's own words: the path and why it could not be written.
          assert.match(
            got.reason,
            /permission denied|operation not permitted|read-only/i,
            kind,
          );
          assert.ok(got.reason.includes(name), `${kind}: ${got.reason}`);
          expected.push(`${title}${got.reason}`);
        }
      }

      // The PDF preview: a cancel leaves it open and quiet, a failure shows the reason and
      // leaves it open for another try, a save says "Downloaded" and closes it.
      await app.page(
        `return window.__shellProbe.openPdfPreview(1, "Preview.pdf");`,
      );
      await waitFor(
        async () =>
          (
            await app.page(
              `return document.querySelectorAll("[data-testid=pdf-pages] canvas").length;`,
            )
          ).value === 1,
        LOAD_MS,
      );
      const dialogOpen = async () =>
        (await app.page(`return !!document.querySelector("[role=dialog]");`))
          .value;
      for (const outcome of ["cancelled", "failed", "saved"]) {
        const before = app.dialogsShown().length;
        await clickButton(app, "Download", "[role=dialog]");
        await waitFor(() => app.dialogsShown().length > before, LOAD_MS);
        if (outcome === "failed") {
          const reason = await waitFor(async () => {
            const all = await messages(app);
            return all.find((m) => m.includes("Preview.pdf:"));
          }, LOAD_MS);
          assert.match(
            reason ?? "",
            /permission denied|operation not permitted|read-only/i,
          );
          expected.push(reason);
          assert.equal(await dialogOpen(), true, "open after a failure");
        }
        if (outcome === "saved") {
          expected.push("Downloaded");
          assert.ok(
            await waitFor(async () => !(await dialogOpen()), LOAD_MS),
            "closed once saved",
          );
        }
      }

      // Every message shown, in order: one per save and per failure, none for a cancel.
      const shown = await waitFor(async () => {
        const all = await messages(app);
        return all.length >= expected.length && all;
      }, LOAD_MS);
      assert.deepEqual(shown, expected);

      // Only the saves reached the disk, each with its bytes; the locked folder holds nothing.
      assert.deepEqual(
        readdirSync(d).sort(),
        [...KINDS.map(([, , , name]) => `saved ${name}`), "Preview.pdf"].sort(),
      );
      for (const [kind, , , name] of KINDS) {
        const bytes = readFileSync(path.join(d, `saved ${name}`));
        if (WANTED[kind]) assert.deepEqual(bytes, WANTED[kind], kind);
      }
      const zip = await JSZip.loadAsync(
        readFileSync(path.join(d, "saved Receipts.zip")),
      );
      assert.deepEqual(await zip.file("a.png").async("nodebuffer"), logo);
      if (locked.dir !== "/sys") assert.deepEqual(readdirSync(locked.dir), []);
      assert.equal(existsSync(path.join("/sys", "Preview.pdf")), false);
    });
  });
});
