// Steps of the main-path files: reaching a page by clicking from Home, filling fields the way the
// program's engine takes them, and reading what a write left in the local store and on the
// backend. They build on the adapter of ./budget-app.mjs.
import assert from "node:assert/strict";
import { landedClick, waitFor, webdriver, withApp } from "./harness.mjs";
import { skipWithoutBackend } from "./probe.mjs";
import {
  assertProgramBackend,
  clickButton,
  desktopUi,
  LOAD_MS,
  signIn,
} from "./budget-app.mjs";
import { rows, serviceKey, signUp } from "../browser/backend-session.mjs";
import { tourFixture } from "../browser/tour-fixture.mjs";

const { By, Key } = webdriver;

/** A one-pixel PNG: a receipt photo the upload keeps as it is, byte for byte. */
export const PIXEL = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==",
  "base64",
);

/** Why a main-path file cannot run here, or false. */
export const skipMainPath = (what) =>
  skipWithoutBackend(what) ||
  (!serviceKey() ? "no service key in QUELVAR_VAR" : false);

/**
 * What a main-path file starts from, made on the backend: a signed-up user who owns an artist
 * (with the fields `artist`) and, given `dates`, a tour of it holding those dates. Gives
 * { user, band, tourName, artistId, tourId, dates, drop }.
 */
export async function ownerWorld(name, { artist = {}, dates } = {}) {
  const stamp = `${Date.now()}-${process.pid}`;
  const user = {
    email: `desk-${name}-${stamp}@example.test`,
    password: "Main-Path1",
  };
  user.id = (await signUp(user.email, user.password)).id;
  const band = `Desk ${name} Band ${stamp}`;
  const tourName = `Desk ${name} Tour ${stamp}`;
  const world = await tourFixture({
    artist: { name: band, owner_email: user.email, ...artist },
    members: [{ userId: user.id }],
    tour: dates && { name: tourName },
    dates,
  });
  return { ...world, user, band, tourName, stamp };
}

/**
 * Runs `fn(app, ui)` in a fresh program session (options as for `withApp`) once `user` has signed
 * in on its landing page; the program's front end is first checked to talk to the test backend.
 */
export function signedIn(driver, user, options, fn) {
  return withApp(driver, options, async (app) => {
    await assertProgramBackend(app);
    await signIn(app, user.email, user.password);
    await fn(app, desktopUi(app));
  });
}

// Thrown while the page replaces or covers what is being clicked; the step looks again.
const PASSING = [
  "StaleElementReferenceError",
  "ElementClickInterceptedError",
  "ElementNotInteractableError",
];

/**
 * Clicks the first element matching `css` whose text contains `text` (or, with `exact`, is
 * `text`), scrolled to the middle of the window; waits until one is there and takes the click.
 */
export async function clickOn(app, css, text, { exact = false } = {}) {
  await atRest(app);
  const clicked = await waitFor(async () => {
    const el = await app.session
      .executeScript(
        `const [css, text, exact] = arguments;
         const el = [...document.querySelectorAll(css)].find((e) => {
           const t = e.textContent.replace(/\\s+/g, " ").trim();
           return exact ? t === text : t.includes(text);
         });
         el?.scrollIntoView({ block: "center" });
         return el ?? null;`,
        css,
        text,
        exact,
      )
      .catch(() => null);
    if (!el) return false;
    try {
      // A tab counts as pressed once the page says it is the chosen one (another element, a
      // link say, may be gone once pressed).
      const tab = (await el.getAttribute("role")) === "tab";
      if (!(await landedClick(app, el))) return false;
      if (!tab) return true;
      return await waitFor(
        async () => (await el.getAttribute("aria-selected")) === "true",
        2000,
      );
    } catch (e) {
      if (PASSING.includes(e?.name)) return false;
      throw e;
    }
  }, LOAD_MS);
  if (!clicked)
    assert.fail(`"${text}" (${css}); the window shows ${await app.shows()}`);
}

/**
 * Waits until no opening or closing transition is running: a dialog still growing into place
 * takes a click meant for its button on the backdrop, which closes it.
 */
async function atRest(app) {
  await waitFor(
    () =>
      app.session
        .executeScript(
          `return document.getAnimations().every(
             (a) => a.playState !== "running" || a.effect?.getTiming().iterations === Infinity);`,
        )
        .catch(() => false),
    LOAD_MS,
  );
}

/** Clicks the button showing `text` inside `within` once the page is at rest. */
export async function press(app, text, within) {
  await atRest(app);
  await clickButton(app, text, within);
}

/**
 * Home (through `ui.open`, which keeps the notices shown from then on), then the artist's tile,
 * the tour's tile and the module's tile on the tour's dashboard.
 */
export async function openFromHome(app, ui, { artist, tour, module }) {
  await ui.open("/");
  await clickOn(app, "[data-testid=artist-tile]", artist);
  await clickOn(app, "[data-testid=artist-tours] a", tour);
  await clickOn(app, "[data-testid=module-tile]", module);
}

/**
 * The form control named `name` (inside `within`): by its label's text, its aria-label or its
 * placeholder, the last one when several are shown (a row just added comes last).
 */
export async function field(app, name, within = "body") {
  const el = await waitFor(
    () =>
      app.session
        .executeScript(
          `const [name, within] = arguments;
           const scope = document.querySelector(within);
           if (!scope) return null;
           const byLabel = [...scope.querySelectorAll("label")]
             .filter((l) => l.textContent.trim() === name && l.control)
             .map((l) => l.control);
           const named = [...scope.querySelectorAll("input, select, textarea")].filter(
             (e) => e.getAttribute("aria-label") === name || e.getAttribute("placeholder") === name);
           return [...byLabel, ...named].at(-1) ?? null;`,
          name,
          within,
        )
        .catch(() => null),
    LOAD_MS,
  );
  if (!el)
    assert.fail(`field "${name}"; the window shows ${await app.shows()}`);
  return el;
}

/** Types `value` into the field `name`, replacing what it held, as a person would. */
export async function type(app, name, value, within) {
  const el = await field(app, name, within);
  const typed = await waitFor(async () => {
    try {
      await app.session.executeScript(
        `arguments[0].scrollIntoView({ block: "center" }); arguments[0].focus();`,
        el,
      );
      const old = String((await el.getAttribute("value")) ?? "");
      await el.sendKeys(
        Key.END,
        ...Array(old.length).fill(Key.BACK_SPACE),
        String(value),
      );
      return true;
    } catch (e) {
      if (PASSING.includes(e?.name)) return false;
      throw e;
    }
  }, LOAD_MS);
  assert.ok(typed, `typed into "${name}"`);
}

/** Types `text` into the rich-text editor inside `within`, as a person would. */
export async function typeRich(app, within, text) {
  const editor = await waitFor(
    async () =>
      (await app.session.findElements(By.css(`${within} .ql-editor`)))[0],
    LOAD_MS,
  );
  assert.ok(editor, `the editor in ${within}`);
  await editor.click();
  await editor.sendKeys(text);
}

/**
 * Sets the field `name` as its picker would: a select's option by value, a date or time field
 * (which WebKitGTK's engine takes part by part in the locale's order, not typed whole).
 */
export async function choose(app, name, value, within) {
  const el = await field(app, name, within);
  await app.session.executeScript(
    `const [el, value] = arguments;
     const proto = Object.getPrototypeOf(el);
     Object.getOwnPropertyDescriptor(proto, "value").set.call(el, value);
     el.dispatchEvent(new Event("input", { bubbles: true }));
     el.dispatchEvent(new Event("change", { bubbles: true }));`,
    el,
    value,
  );
  assert.equal(await el.getAttribute("value"), value, `"${name}" set`);
}

/** The records of `table` in the program's local store, each its stored fields and pending flag. */
export function localRows(app, table) {
  const db = app.sqlite("quelvarsuite.db");
  try {
    return db
      .prepare(`SELECT id, data, _pending_sync FROM ${table}`)
      .all()
      .map((r) => ({
        ...JSON.parse(r.data),
        id: r.id,
        _pending_sync: r._pending_sync,
      }));
  } finally {
    db.close();
  }
}

/** Waits until the backend (read with the service role) holds a record of `table` satisfying `ok`. */
export async function onBackend(table, query, ok, what) {
  const remote = await waitFor(
    async () => (await rows(table, query)).find((r) => ok(r)),
    LOAD_MS,
  );
  assert.ok(
    remote,
    `${what} on the backend: ${JSON.stringify(await rows(table, query))}`,
  );
  return remote;
}

/**
 * Waits until a record of `table` satisfying `ok` is both in the local store and, sent, on the
 * backend; gives the backend's.
 */
export async function stored(app, table, query, ok, what) {
  // The program may hold the database for a moment while it writes: read again.
  const local = await waitFor(() => {
    try {
      return localRows(app, table).find((r) => ok(r));
    } catch (e) {
      if (e?.code === "SQLITE_BUSY") return null;
      throw e;
    }
  }, LOAD_MS);
  assert.ok(
    local,
    `${what} in the local store: ${JSON.stringify(localRows(app, table)).slice(0, 1500)}; the window shows ${await app.shows()}`,
  );
  return onBackend(table, query, ok, what);
}

/**
 * Waits until the program has shown a native dialog of kind `dialog` ("message", "confirm") whose
 * message satisfies `ok`; gives it.
 */
export async function nativeDialog(app, dialog, ok) {
  const shown = await waitFor(
    () => app.dialogsShown().find((d) => d.dialog === dialog && ok(d.message)),
    LOAD_MS,
  );
  assert.ok(
    shown,
    `a native ${dialog}; the program showed ${JSON.stringify(app.dialogsShown())}`,
  );
  return shown;
}

/**
 * The records of `table` in the program's local store that are not deleted (a delete marks the
 * row until the backend has it), each its stored fields.
 */
export function liveLocalRows(app, table) {
  const db = app.sqlite("quelvarsuite.db");
  try {
    return db
      .prepare(`SELECT id, data FROM ${table} WHERE NOT _deleted`)
      .all()
      .map((r) => ({ ...JSON.parse(r.data), id: r.id }));
  } finally {
    db.close();
  }
}

/** Waits until no opening or closing transition runs (a dialog just opened is in place). */
export function settled(app) {
  return atRest(app);
}
