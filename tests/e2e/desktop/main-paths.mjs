// Steps the desktop main-path files share: their users made on the backend, reaching a page by
// clicking from Home through the header's menus, choosing in a native select, waiting for a
// saved file and for a record on the backend. Clicks and fields go through the first-week
// adapter (`desktopUi`, budget-app.mjs).
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { landedClick, waitFor, webdriver } from "./harness.mjs";
import {
  clickFound,
  control,
  desktopUi,
  LOAD_MS,
  openTab,
} from "./budget-app.mjs";
import { type } from "./main-path-steps.mjs";
import { skipWithoutBackend } from "./probe.mjs";
import {
  backend,
  rows,
  serviceKey,
  signUp,
} from "../browser/backend-session.mjs";

const { By } = webdriver;

/** Why a main-path file cannot run here (it writes its world as the service role), or false. */
export const skipWithoutService = (what) =>
  skipWithoutBackend(what) ||
  (!serviceKey() ? "no service key in QUELVAR_VAR" : false);

/** An account made through the auth API with its profile's `fields` set; gives `user` filled in. */
export async function accountWith(user, fields = {}) {
  Object.assign(user, await signUp(user.email, user.password));
  if (Object.keys(fields).length === 0) return user;
  const r = await backend(`/rest/v1/profiles?id=eq.${user.id}`, {
    method: "PATCH",
    key: serviceKey(),
    body: fields,
  });
  assert.ok(r.status < 300, JSON.stringify(r.json));
  return user;
}

/** An XPath string literal of `text` (which may hold either quote). */
const literal = (text) =>
  text.includes("'")
    ? `concat('${text.split("'").join(`', "'", '`)}')`
    : `'${text}'`;

/**
 * Opens a header menu (its trigger showing `trigger`, or labelled so) and picks its item
 * `item`. The layout may draw the header again while a first sync reports progress, closing a
 * menu just opened: it is opened again until the item is there.
 */
export async function headerMenu(app, trigger, item) {
  const opener = By.xpath(
    `//header//*[self::button or @role='button'][normalize-space()=${literal(trigger)} or @aria-label=${literal(trigger)}]`,
  );
  const entry = By.xpath(
    `//*[@role='menuitem'][normalize-space()=${literal(item)}]`,
  );
  const picked = await waitFor(async () => {
    if ((await app.session.findElements(entry)).length === 0) {
      const [button] = await app.session.findElements(opener);
      if (!button) return false;
      await button.click().catch(() => null);
      const shown = await waitFor(
        async () => (await app.session.findElements(entry)).length > 0,
        2000,
      );
      if (!shown) return false;
    }
    const [found] = await app.session.findElements(entry);
    if (!found) return false;
    const href = await found.getAttribute("href").catch(() => null);
    const clicked = await found.click().then(
      () => true,
      () => false,
    );
    if (!clicked) return false;
    // A menu closed by a redraw between finding and clicking its item lets the click fall on
    // the page beneath: a link item counts as picked once the window is at its address.
    const target = href?.slice(href.indexOf("#"));
    return (
      !target?.startsWith("#") ||
      (await waitFor(
        async () => (await app.session.getCurrentUrl()).endsWith(target),
        2000,
      ))
    );
  }, LOAD_MS);
  if (!picked)
    assert.fail(
      `the header's "${trigger}" menu offers "${item}"; the window shows ${await app.shows()}`,
    );
}

/** Clicks the link (an `a` element) showing `text`, inside `within` when given. */
export async function clickLink(app, text, within = "") {
  await clickFound(
    app,
    By.xpath(`${within}//a[normalize-space()=${literal(text)}]`),
    `a link "${text}"`,
  );
}

/** Clicks the element satisfying the XPath `predicate` whose text contains `text` (a card, a tile). */
export async function clickCard(app, predicate, text) {
  await clickFound(
    app,
    By.xpath(
      `//*[${predicate}][contains(normalize-space(), ${literal(text)})]`,
    ),
    `"${text}" (${predicate})`,
  );
}

/** Clicks the button showing `button` in the innermost part of the page that also shows `text`. */
export async function clickButtonBeside(app, text, button) {
  const b = `.//button[normalize-space()=${literal(button)}]`;
  await clickFound(
    app,
    By.xpath(
      `(//*[contains(normalize-space(), ${literal(text)})][${b}])[last()]${b.slice(1)}`,
    ),
    `"${button}" beside "${text}"`,
  );
}

/** Closes the dialog that shows `text` with the cross in its corner, and waits until it has gone. */
export async function closeDialog(app, text) {
  const dialog = `//*[@role='dialog'][contains(normalize-space(), ${literal(text)})]`;
  await clickFound(
    app,
    By.xpath(`${dialog}//button[normalize-space()='Close']`),
    `the close button of the dialog showing "${text}"`,
  );
  assert.ok(
    await waitFor(
      async () =>
        (await app.session.findElements(By.xpath(dialog))).length === 0,
      LOAD_MS,
    ),
    `the dialog closed; the window shows ${await app.shows()}`,
  );
}

/**
 * Chooses the option showing `option` in the select a label of the text `label` is for. The
 * native select's pop-up is the toolkit's own window, out of the page's reach: the choice is
 * made as the pop-up makes it, the value set and announced.
 */
export async function choose(app, label, option) {
  const el = await control(app, label);
  const chosen = await waitFor(
    () =>
      app.session.executeScript(
        `const o = [...arguments[0].options].find((x) => x.textContent.trim() === arguments[1]);
         if (!o) return false;
         Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(arguments[0], o.value);
         arguments[0].dispatchEvent(new Event("change", { bubbles: true }));
         return true;`,
        el,
        option,
      ),
    LOAD_MS,
  );
  assert.ok(chosen, `"${label}" offers "${option}"`);
}

/** Waits for a file the program saved; fails naming what the window shows. */
export async function savedFile(app, file, ms = 4 * LOAD_MS) {
  assert.ok(
    await waitFor(() => existsSync(file), ms),
    `${file} was saved; the window shows ${await app.shows()}`,
  );
}

/** Waits until the backend's rows of `table` matching `query` satisfy `ok`; gives them. */
export async function onBackend(table, query, ok, what) {
  const found = await waitFor(async () => {
    const r = await rows(table, query);
    return ok(r) && r;
  }, LOAD_MS);
  assert.ok(found, `${what}: ${JSON.stringify(await rows(table, query))}`);
  return found;
}

// Thrown while the page replaces or covers what is being clicked; the click is tried again.
const MOVING = [
  "StaleElementReferenceError",
  "ElementClickInterceptedError",
  "ElementNotInteractableError",
];

/**
 * Clicks the button showing `button` (or named so by its aria-label or title) inside the first
 * element matching `css` whose text contains `text`; waits until there is one that takes it.
 */
export async function clickIn(app, css, text, button) {
  const clicked = await waitFor(async () => {
    const el = await app.session
      .executeScript(
        `const [css, text, button] = arguments;
         const card = [...document.querySelectorAll(css)].find((e) => e.textContent.includes(text));
         const b = card && [...card.querySelectorAll("button")].find((e) =>
           e.textContent.trim() === button || e.getAttribute("aria-label") === button ||
           e.getAttribute("title") === button);
         b?.scrollIntoView({ block: "center" });
         return b && !b.disabled ? b : null;`,
        css,
        text,
        button,
      )
      .catch(() => null);
    if (!el) return false;
    return landedClick(app, el).catch((e) => {
      if (MOVING.includes(e?.name)) return false;
      throw e;
    });
  }, LOAD_MS);
  if (!clicked)
    assert.fail(
      `"${button}" in ${css} showing "${text}"; the window shows ${await app.shows()}`,
    );
}

/** The program as the `ui` of the shared show-day steps (../day-steps.mjs). */
export function desktopDayUi(app) {
  return {
    ...desktopUi(app),
    clickIn: (css, text, button) => clickIn(app, css, text, button),
  };
}

/**
 * The program as the `ui` of the shared venue steps (../venue-steps.mjs): the show-day `ui`, links
 * followed by their text, fields found by placeholder too, tabs, and the program's native
 * confirmations (answered by the session's queued answers) checked by their title and button.
 */
export function desktopPageUi(app) {
  return {
    ...desktopDayUi(app),
    follow: (text) => clickCard(app, "self::a", text),
    typeIn: (name, value) => type(app, name, value),
    tab: (name) => openTab(app, name),
    confirm: async (title, button) => {
      const asked = await waitFor(
        () =>
          app
            .dialogsShown()
            .find((d) => d.dialog === "confirm" && d.title === title),
        LOAD_MS,
      );
      assert.ok(
        asked,
        `a native confirmation "${title}"; the program showed ${JSON.stringify(app.dialogsShown())}`,
      );
      assert.equal(asked.okLabel, button, `"${title}" agreed with its button`);
    },
  };
}
