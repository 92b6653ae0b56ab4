// The budget in the real program's own application page (not a probe): the program serves the
// front end built into it, whose backend address is the build's; these helpers check that it is
// the test backend, sign a user in on the landing page and drive the budget page with real
// clicks and keystrokes through WebKitWebDriver.
import assert from "node:assert/strict";
import { landedClick, waitFor, webdriver } from "./harness.mjs";
import { BACKEND_URL } from "./probe.mjs";

const { By, Key } = webdriver;

// A full load waits for the local database after fetching the main script; on a busy machine
// the whole can take several seconds.
export const LOAD_MS = 20000;
// The budget page's first opening waits for sign-in's first sync of the tour.
const BUDGET_MS = 60000;

let loads = 0;
/** A full page load of the hash route `route` (e.g. "/tour-budget?id=…"). */
export async function loadRoute(app, route) {
  const load = ++loads;
  await app.page(
    `location.href = "/index.html?load=" + args[1] + "#" + args[0]; return null;`,
    route,
    load,
  );
  // The old document answers until the new one has replaced it.
  const loaded = await waitFor(async () => {
    const r = await app
      .page(
        `return location.search === "?load=" + args[0] && document.readyState === "complete";`,
        load,
      )
      .catch(() => null);
    return r?.value === true;
  }, LOAD_MS);
  assert.ok(loaded, `page load of ${route}`);
}

/**
 * Asserts that the program's own front end talks to the test backend: the application bundle
 * carries the backend address it was built with (`make build` writes the running backend's), in
 * the entry script or in a chunk it loads (every chunk sits in /assets/).
 */
export async function assertProgramBackend(app) {
  // The start page may still be moving to its first route, which cuts a fetch short: ask again.
  const r = await waitFor(async () => {
    const got = await app
      .page(
        `const html = await (await fetch("/index.html")).text();
         const queue = [...html.matchAll(/<script[^>]+src="([^"]+)"/g)].map((m) => m[1]);
         const seen = new Set(queue);
         while (queue.length) {
           const text = await (await fetch(queue.shift())).text();
           if (text.includes(args[0])) return true;
           for (const [, chunk] of text.matchAll(/([\\w.-]+\\.js)["'\\x60]/g)) {
             const src = "/assets/" + chunk;
             if (seen.has(src)) continue;
             seen.add(src);
             queue.push(src);
           }
         }
         return false;`,
        BACKEND_URL,
      )
      .catch((e) => ({ ok: false, error: String(e) }));
    return got.ok && got;
  }, LOAD_MS);
  assert.deepEqual(
    r,
    { ok: true, value: true },
    `the program's front end was built for another backend than ${BACKEND_URL}: run make build with this backend's ports`,
  );
}

/** The element `css` that shows `text` (trimmed, exactly), or null. */
export async function byText(app, css, text) {
  const els = await app.session.findElements(By.css(css));
  for (const el of els) {
    const t = await el.getText().catch(() => "");
    if (t.trim() === text) return el;
  }
  return null;
}

/** Waits for `byText` to find an element; fails naming what was awaited. */
export async function waitText(app, css, text, ms = LOAD_MS) {
  const el = await waitFor(() => byText(app, css, text), ms);
  if (!el)
    assert.fail(
      `"${text}" (${css}) on screen; the window shows ${await app.shows()}`,
    );
  return el;
}

/** The control a label of the given text is for. */
export async function control(app, label) {
  const el = await waitFor(
    () =>
      app.session.executeScript(
        `return [...document.querySelectorAll("label")].find((l) => l.textContent.trim() === arguments[0])?.control ?? null;`,
        label,
      ),
    LOAD_MS,
  );
  if (!el)
    assert.fail(
      `control labelled "${label}"; the window shows ${await app.shows()}`,
    );
  return el;
}

/** Types `value` into the labelled control, replacing what it held, as a person would. */
export async function fill(app, label, value) {
  const el = await control(app, label);
  await clickWhenFree(app, el, `field "${label}"`);
  const old = String((await el.getAttribute("value")) ?? "");
  await el.sendKeys(
    Key.END,
    ...Array(old.length).fill(Key.BACK_SPACE),
    String(value),
  );
}

/** The button showing `text` (or titled `text`) inside `within`, or null. */
async function findButton(app, text, within) {
  const found = await byText(app, `${within ?? ""} button`.trim(), text);
  if (found) return found;
  const titled = await app.session.findElements(
    By.css(`${within ?? ""} button[title="${text}"]`.trim()),
  );
  return titled[0] ?? null;
}

// A re-render may replace the button, or an opening dialog still cover or hide it, between
// finding and clicking.
const RETRIED = [
  "StaleElementReferenceError",
  "ElementClickInterceptedError",
  "ElementNotInteractableError",
];

/** Runs `act` (a step on an element); false when a re-render replaced it or something covers it. */
async function tryOn(act) {
  try {
    return await act();
  } catch (e) {
    if (RETRIED.includes(e?.name)) return false;
    throw e;
  }
}

/**
 * Clicks `el` once nothing covers it: a closing dialog or a toast may for a moment, and the
 * layout's fixed header does while `el` is scrolled under it.
 */
async function clickWhenFree(app, el, what) {
  const clicked = await waitFor(
    () =>
      tryOn(async () => {
        await app.session.executeScript(
          `arguments[0].scrollIntoView({ block: "center" });`,
          el,
        );
        return landedClick(app, el);
      }),
    LOAD_MS,
  );
  if (!clicked) assert.fail(`${what}; the window shows ${await app.shows()}`);
}

/** Clicks the button showing `text` (or titled `text`), waiting for it (at most `ms`, scaled). */
export async function clickButton(app, text, within, ms = LOAD_MS) {
  const clicked = await waitFor(async () => {
    const el = await findButton(app, text, within);
    return (
      !!el &&
      tryOn(async () => {
        if (!(await el.isEnabled())) return false;
        // Fixed bars of the layout may cover a button near the window's edge.
        await app.session.executeScript(
          `arguments[0].scrollIntoView({ block: "center" });`,
          el,
        );
        return landedClick(app, el);
      })
    );
  }, ms);
  if (!clicked)
    assert.fail(`button "${text}"; the window shows ${await app.shows()}`);
}

/**
 * Clicks the first element `locator` finds once it takes a press (a menu item stays disabled
 * until the page knows what it acts on), waiting for it; fails naming `what`.
 */
export async function clickFound(app, locator, what, ms = LOAD_MS) {
  const clicked = await waitFor(async () => {
    const [el] = await app.session.findElements(locator);
    return (
      !!el &&
      tryOn(async () => {
        if ((await el.getAttribute("aria-disabled")) === "true") return false;
        return landedClick(app, el);
      })
    );
  }, ms);
  if (!clicked) assert.fail(`${what}; the window shows ${await app.shows()}`);
}

/** Signs `email` in on the landing page of a freshly started program. */
export async function signIn(app, email, password) {
  await loadRoute(app, "/landing");
  await fill(app, "Email", email);
  await fill(app, "Password", password);
  await clickButton(app, "Sign In");
  const home = await waitFor(
    async () =>
      (
        await app.page(
          `return location.hash === "#/" && !!document.querySelector("[data-testid=home-main]");`,
        )
      ).value,
    LOAD_MS,
  );
  if (!home) {
    const where = await app.page(
      `return [location.hash, document.querySelector("[data-testid=form-error]")?.textContent ?? null, [...document.querySelectorAll("input")].map((i) => i.value)];`,
    );
    await app.screenshot("/tmp/bd-signin.png");
    assert.fail(`signed in and on the home page: ${JSON.stringify(where)}`);
  }
}

/** Texts of the budget page's figures: header P/L, section totals and line amounts. */
export async function budgetFigures(app) {
  const r = await app.page(`
    const texts = (sel) => [...document.querySelectorAll(sel)].map((e) => e.textContent.trim());
    return {
      heading: document.querySelector("h1")?.textContent ?? null,
      pl: document.querySelector("[data-testid='header-p/l']")?.textContent ?? null,
      sections: Object.fromEntries([...document.querySelectorAll("section[aria-label]")].map(
        (s) => [s.getAttribute("aria-label"), s.querySelector("[data-testid=section-total]")?.textContent ?? null])),
      lines: texts("[data-testid=budget-line]"),
    };`);
  assert.equal(r.ok, true, r.error);
  return r.value;
}

/** Opens the budget of `tourId` and waits until `ready(figures)` holds. */
export async function openBudget(
  app,
  tourId,
  tourName,
  ready = () => true,
  ms = BUDGET_MS,
) {
  await loadRoute(app, `/tour-budget?id=${tourId}`);
  const shown = await waitFor(async () => {
    const f = await budgetFigures(app);
    return f.heading === `${tourName} - Budget` && ready(f) && f;
  }, ms);
  assert.ok(
    shown,
    `budget page of ${tourName}: ${JSON.stringify(await budgetFigures(app))}`,
  );
  return shown;
}

/** Selects one of the budget page's tabs. */
export async function openTab(app, name) {
  // A press while the page is still drawing its tabs can be lost (the tab found is drawn
  // again, or the list takes its first tab back): the tab is found and pressed again until
  // the page says it is the chosen one.
  const selected = (tab) =>
    tryOn(async () => (await tab.getAttribute("aria-selected")) === "true");
  const chosen = await waitFor(async () => {
    const tab = await waitText(app, "[role=tab]", name);
    if (await selected(tab)) return true;
    await clickWhenFree(app, tab, `tab "${name}"`);
    return waitFor(() => selected(tab), 2000);
  }, LOAD_MS);
  if (!chosen)
    assert.fail(`tab "${name}" chosen; the window shows ${await app.shows()}`);
}

/** The program as the `ui` of the shared first-week steps (tests/e2e/first-week-steps.mjs). */
export function desktopUi(app) {
  return {
    open: async (route) => {
      await loadRoute(app, route);
      // A message may show only until the page moves on: every short text the page shows from
      // here on is kept, for `see` to find after it has gone.
      await app.page(`
        const seen = (window.__textsShown = new Set());
        const keep = (el) => {
          for (const e of [el, ...el.querySelectorAll("*")]) {
            const t = e.textContent.trim();
            if (t && t.length < 200) seen.add(t);
          }
        };
        new MutationObserver((changes) => {
          for (const c of changes) {
            const el = c.target.nodeType === 1 ? c.target : c.target.parentElement;
            if (el) keep(el);
          }
        }).observe(document, { subtree: true, childList: true, characterData: true });
        return null;`);
    },
    click: (text, within) => clickButton(app, text, within),
    fill: (label, value) => fill(app, label, value),
    // WebKitGTK's date field takes its parts one by one in the locale's order, not a typed ISO
    // date: the value is set and announced as the picker does.
    setDate: async (label, value) => {
      const el = await control(app, label);
      await app.session.executeScript(
        `Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(arguments[0], arguments[1]);
         arguments[0].dispatchEvent(new Event("input", { bubbles: true }));
         arguments[0].dispatchEvent(new Event("change", { bubbles: true }));`,
        el,
        value,
      );
      assert.equal(await el.getAttribute("value"), value, `${label} set`);
    },
    check: async (label) =>
      clickWhenFree(app, await control(app, label), `checkbox "${label}"`),
    see: async (text, within) => {
      const shown = await waitFor(async () => {
        const r = await app.page(
          `return [...document.querySelectorAll(args[1])].some((e) => e.textContent.trim() === args[0]) ||
             (!args[2] && !!window.__textsShown?.has(args[0]));`,
          text,
          within ?? "body *",
          !!within,
        );
        return r.value === true;
      }, LOAD_MS);
      if (!shown)
        assert.fail(
          `"${text}" on screen; the window shows ${await app.shows()}`,
        );
    },
  };
}
