// Steps of the export files: a file saved through the program's native save dialog (its answers
// queued in order, one name each, `null` for a cancel), the page's notice of it, and the file read
// back as a person would open it: a PDF as its text, a workbook's cells, a CSV's lines.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import ExcelJS from "exceljs";
import { waitFor, webdriver } from "./harness.mjs";
import { clickButton, clickFound, LOAD_MS } from "./budget-app.mjs";
import { ANON, BACKEND, serviceKey } from "../browser/backend-session.mjs";

const { By } = webdriver;

// A document is read and drawn in the page before its save dialog opens: on a loaded machine
// that has taken longer than a page load.
export const EXPORT_MS = 3 * LOAD_MS;

/** The save dialog's answers for a session: each name a file in its downloads, `null` a cancel. */
export const saveAnswers = (names) => (dirs) =>
  names.map((n) => n && path.join(dirs.downloads, n));

const saveDialogs = (app) =>
  app.dialogsShown().filter((d) => d.dialog === "save");

/**
 * Runs `act` (the clicks that start an export) and waits for the save dialog it opens; gives
 * that dialog (its `defaultPath` is the name the page proposed).
 */
export async function saveAsked(app, act) {
  const before = saveDialogs(app).length;
  await act();
  const asked = await waitFor(() => saveDialogs(app)[before], EXPORT_MS);
  assert.ok(
    asked,
    `the program's save dialog was opened; the window shows ${await app.shows()}`,
  );
  return asked;
}

/**
 * Runs `act`, answers its save dialog with `name` (queued in the session's answers), waits for
 * the page's notice `notice` (which comes once the file is written) and gives the file's path
 * and the name the page proposed.
 */
export async function exported(app, ui, name, notice, act) {
  const asked = await saveAsked(app, act);
  await ui.see(notice);
  const file = path.join(app.dirs.downloads, name);
  assert.ok(existsSync(file), `${file} was written`);
  return { file, proposed: path.basename(asked.defaultPath ?? "") };
}

/** The notice the kit shows once a file is written. */
export const savedNotice = (name) => `✓ Exported: ${name}`;

/** A PDF's text as pdftotext reads it (its layout kept, so a table's row stays one line). */
export const pdfText = (file) =>
  execFileSync("pdftotext", ["-layout", file, "-"], { encoding: "utf8" });

/** Asserts that `text` (a file read back, or its lines) holds each of `words`. */
export function holds(text, words, what) {
  const shown = Array.isArray(text) ? text.join("\n") : text;
  for (const w of words)
    assert.ok(text.includes(w), `${what} holds "${w}":\n${shown}`);
}

/** A saved workbook's sheets, each as its rows of cell texts. */
export async function workbookRows(file) {
  const wb = new ExcelJS.Workbook();
  await wb.xlsx.load(readFileSync(file));
  return Object.fromEntries(
    wb.worksheets.map((ws) => {
      const rows = [];
      ws.eachRow((row) =>
        rows.push(
          row.values
            .slice(1)
            .map((v) =>
              v && typeof v === "object"
                ? (v.result ?? v.text ?? JSON.stringify(v))
                : v,
            )
            .map((v) => (v === undefined || v === null ? "" : String(v))),
        ),
      );
      return [ws.name, rows];
    }),
  );
}

/** Picks the menu item `item` of the open drop-down menu. */
export async function menuItem(app, item) {
  await clickFound(
    app,
    By.xpath(`//*[@role='menuitem'][normalize-space()='${item}']`),
    `the open menu offers "${item}"`,
  );
}

/**
 * Asserts that the page said nothing of a save since `ui.open` began keeping its texts: no
 * "Exported" notice and none of `words`.
 */
export async function noSaveNotice(app, words = []) {
  const r = await app.page(
    `return [...(window.__textsShown ?? [])].filter((t) =>
       t.includes("Exported") || args[0].some((w) => t.includes(w)));`,
    words,
  );
  assert.deepEqual(r.value, [], "nothing was said to be saved");
}

/**
 * Asserts that a save which announces itself (a receipt issued, a preview downloaded) was not
 * also announced by the kit's "Exported" notice for `name`: one save, one notice.
 */
export async function ownNoticeOnly(app, name) {
  const r = await app.page(
    `return [...(window.__textsShown ?? [])].filter((t) => t.includes(args[0]));`,
    savedNotice(name),
  );
  assert.deepEqual(r.value, [], `only the dialog's own notice for ${name}`);
}

/** Waits until the button showing `text` inside `within` takes a press again (its work is done). */
export async function enabled(app, text, within) {
  const on = await waitFor(
    () =>
      app.session
        .executeScript(
          `const [css, text] = arguments;
           return [...document.querySelectorAll(css)].some(
             (b) => b.textContent.trim() === text && !b.disabled);`,
          `${within} button`,
          text,
        )
        .catch(() => false),
    EXPORT_MS,
  );
  assert.ok(
    on,
    `"${text}" takes a press again; the window shows ${await app.shows()}`,
  );
}

/** Presses `button` in the dialog showing `text` and waits until that dialog has gone. */
export async function closeWith(app, button, text) {
  await clickFound(
    app,
    By.xpath(
      `//*[@role='dialog'][contains(normalize-space(), '${text}')]//button[normalize-space()='${button}']`,
    ),
    `"${button}" in the dialog showing "${text}"`,
  );
  const gone = await waitFor(
    () =>
      app.session
        .executeScript(
          `return ![...document.querySelectorAll("[role=dialog]")].some((d) => d.textContent.includes(arguments[0]));`,
          text,
        )
        .catch(() => false),
    LOAD_MS,
  );
  assert.ok(
    gone,
    `the dialog showing "${text}" closed; the window shows ${await app.shows()}`,
  );
}

/**
 * Uploads `bytes` to the private bucket at `objectPath` as `user` (signed in with its password,
 * so the object is the user's own, as the app's upload makes it); gives its stored address.
 */
export async function uploadAs(user, objectPath, bytes, type) {
  const auth = await fetch(`${BACKEND}/auth/v1/token?grant_type=password`, {
    method: "POST",
    headers: { apikey: ANON, "Content-Type": "application/json" },
    body: JSON.stringify({ email: user.email, password: user.password }),
  });
  const { access_token: token } = await auth.json();
  assert.ok(token, `${user.email} signed in: ${auth.status}`);
  const up = await fetch(`${BACKEND}/storage/v1/object/uploads/${objectPath}`, {
    method: "POST",
    headers: {
      apikey: ANON,
      Authorization: `Bearer ${token}`,
      "Content-Type": type,
    },
    body: bytes,
  });
  assert.ok(up.ok, `upload: ${up.status} ${await up.text()}`);
  return `${BACKEND}/storage/v1/object/authenticated/uploads/${objectPath}`;
}

/** Waits until the page's text holds `text` (inside an element's text, not only as all of it). */
export async function showing(app, text) {
  const shown = await waitFor(
    () =>
      app.session
        .executeScript(
          `return document.body.innerText.includes(arguments[0]);`,
          text,
        )
        .catch(() => false),
    LOAD_MS,
  );
  assert.ok(shown, `"${text}" shown; the window shows ${await app.shows()}`);
}

/**
 * Draws a stroke with the pointer on the signature pad (a canvas) labelled `label`, as a person
 * signs, until the pad holds it (its "Sign here" is gone). A stroke that starts while the dialog
 * still slides into place, or under a toast, leaves the pad empty: it is drawn again.
 */
export async function sign(app, label) {
  const held = await waitFor(async () => {
    const pad = (
      await app.session.findElements(By.css(`canvas[aria-label="${label}"]`))
    )[0];
    if (!pad) return false;
    await app.session.executeScript(
      `arguments[0].scrollIntoView({ block: "center" });`,
      pad,
    );
    await app.session
      .actions({ async: true })
      .move({ origin: pad, x: -60, y: -20 })
      .press()
      .move({ origin: pad, x: -10, y: 15, duration: 120 })
      .move({ origin: pad, x: 50, y: -15, duration: 120 })
      .release()
      .perform()
      .catch(() => null);
    return app.session
      .executeScript(
        `return !arguments[0].parentElement.textContent.includes("Sign here");`,
        pad,
      )
      .catch(() => false);
  }, LOAD_MS);
  assert.ok(
    held,
    `the pad "${label}" signed; the window shows ${await app.shows()}`,
  );
}

/** The stored object at a private bucket's address, read as the service role. */
export async function storedObject(address) {
  const object = address.split("/uploads/").pop().split("?")[0];
  const got = await fetch(
    `${BACKEND}/storage/v1/object/authenticated/uploads/${object}`,
    {
      headers: {
        apikey: serviceKey(),
        Authorization: `Bearer ${serviceKey()}`,
      },
    },
  );
  assert.equal(got.status, 200, `${object} is stored`);
  return Buffer.from(await got.arrayBuffer());
}

/** A PNG file's width and height from its header; fails when the bytes are not a PNG. */
export function pngSize(bytes) {
  assert.deepEqual(
    [...bytes.subarray(0, 8)],
    [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a],
    "a PNG's signature",
  );
  assert.equal(bytes.subarray(12, 16).toString("latin1"), "IHDR");
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

/** Whether a dialog titled `title` is open; null when the page could not be asked. */
const dialogShown = (app, title) =>
  app.session
    .executeScript(
      `return [...document.querySelectorAll("[role=dialog] h2")].some(
         (h) => h.textContent.trim() === arguments[0]);`,
      title,
    )
    .catch(() => null);

/**
 * Presses the button showing `button` until the dialog titled `title` is open. A press while the
 * page is still drawing what it read can be lost (the button pressed is drawn again); a press
 * while the dialog is open falls on its backdrop and changes nothing.
 */
export async function openDialog(app, button, title) {
  const open = () => dialogShown(app, title);
  const opened = await waitFor(async () => {
    if (await open()) return true;
    await clickButton(app, button);
    return waitFor(open, 2000);
  }, LOAD_MS);
  assert.ok(
    opened,
    `"${button}" opened "${title}"; the window shows ${await app.shows()}`,
  );
}

/** Waits until no dialog titled `title` is open (its work done, it closes by itself). */
export async function dialogClosed(app, title) {
  const closed = await waitFor(
    async () => (await dialogShown(app, title)) === false,
    LOAD_MS,
  );
  assert.ok(closed, `"${title}" closed; the window shows ${await app.shows()}`);
}
