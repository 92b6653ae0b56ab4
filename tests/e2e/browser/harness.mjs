// Browser end-to-end harness: serves a folder of built pages on a loopback port and drives
// Debian's Chromium through playwright-core. Every page test imports from here.
import http from "node:http";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";
import { limit, within } from "../../timeScale.mjs";

export const CHROMIUM = process.env.CHROMIUM_BIN || "/usr/bin/chromium";

// Headless Chromium builds its address bar's pop-ups as two pages of its own (WebUI renderers)
// in every window; nobody sees them here, and they were a sixth of a test file's browser CPU.
// A second --disable-features replaces Playwright's own, so this list carries Playwright's too
// less its Windows and Edge ones (as of the locked playwright-core: compare with its
// chromiumSwitches when upgrading it).
const PLAYWRIGHT_DISABLED_FEATURES = [
  "AimEnabled",
  "AvoidCorsURLLoaderRestartOnRedirect",
  "AvoidUnnecessaryBeforeUnloadCheckSync",
  "DestroyProfileOnBrowserClose",
  "HttpsFirstBalancedModeAutoEnable",
  "HttpsUpgrades",
  "LensOverlay",
  "MediaRouter",
  "NetworkTimeServiceQuerying",
  "OptimizationHints",
  "PaintHolding",
  "PreconnectToSearch",
  "SuppressFullscreenFromUnfocusedView",
  "ThirdPartyStoragePartitioning",
];

const CHROMIUM_ARGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--no-first-run",
  `--disable-features=${[
    ...PLAYWRIGHT_DISABLED_FEATURES,
    "WebUIOmniboxPopup",
    "WebUIOmniboxAimPopup",
  ].join(",")}`,
];

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".ico": "image/x-icon",
  ".wasm": "application/wasm",
};

/**
 * Serves `root` on 127.0.0.1 (port 0 picks a free one). Unknown paths answer index.html,
 * like the single-page application's hosts do. Resolves to { url, close }.
 */
export async function serve(root, port = 0) {
  const base = path.resolve(root);
  const server = http.createServer((req, res) => {
    const urlPath = decodeURIComponent(new URL(req.url, "http://x").pathname);
    let file = path.resolve(base, "." + urlPath);
    if (
      !file.startsWith(base) ||
      !fs.existsSync(file) ||
      fs.statSync(file).isDirectory()
    ) {
      file = path.join(base, "index.html");
    }
    res.writeHead(200, {
      "Content-Type": TYPES[path.extname(file)] ?? "application/octet-stream",
    });
    fs.createReadStream(file).pipe(res);
  });
  await new Promise((resolve) => server.listen(port, "127.0.0.1", resolve));
  const { port: bound } = server.address();
  return {
    url: `http://127.0.0.1:${bound}`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// What each page of this file did last: every address it went to and its last console lines,
// printed when the file fails. A test that fails because its page was somewhere else, or stuck,
// then says where and why, which a locator's timeout cannot.
const trails = [];
function pageTrail() {
  const trail = { visits: [], lines: [] };
  trails.push(trail);
  const stamp = () => new Date().toISOString().slice(11, 23);
  return {
    note(line) {
      trail.lines.push(`${stamp()} ${line.slice(0, 400)}`);
      if (trail.lines.length > 400) trail.lines.shift();
    },
    navigated(url) {
      trail.visits.push(`${stamp()} ${url}`);
      this.note(`navigated: ${url}`);
    },
  };
}
process.on("exit", (code) => {
  if (!(code || process.exitCode)) return;
  trails.forEach((t, i) => {
    const out = [`[page ${i + 1}] addresses:`, ...t.visits.slice(-40)];
    out.push(`[page ${i + 1}] last lines:`, ...t.lines);
    process.stderr.write(out.map((l) => `  ${l}`).join("\n") + "\n");
  });
});

/**
 * Starts headless Chromium with a fresh profile folder. Resolves to { context, newPage,
 * userDataDir, close }. Console errors of every page are collected in `consoleErrors`.
 */
export async function launch({ userDataDir } = {}) {
  const dir =
    userDataDir ?? fs.mkdtempSync(path.join(os.tmpdir(), "quelvar-chromium-"));
  const context = await chromium.launchPersistentContext(dir, {
    executablePath: CHROMIUM,
    headless: true,
    args: CHROMIUM_ARGS,
  });
  // Playwright's own limits (30 s) are last resorts: longer where the machine is busy or small,
  // and kept in step with the load while the context lives, since the suites load the machine
  // only once they are under way.
  const scaleLimits = () => {
    context.setDefaultTimeout(within(30_000));
    context.setDefaultNavigationTimeout(within(30_000));
  };
  scaleLimits();
  const rescale = setInterval(scaleLimits, 5_000);
  rescale.unref();
  context.on("close", () => clearInterval(rescale));
  const consoleErrors = [];
  const watch = (page) => {
    const trail = pageTrail();
    page.on("console", (m) => {
      if (m.type() === "error") consoleErrors.push(m.text());
      trail.note(`console.${m.type()}: ${m.text()}`);
    });
    page.on("pageerror", (e) => {
      consoleErrors.push(String(e));
      trail.note(`page error: ${String(e)}`);
    });
    page.on("framenavigated", (frame) => {
      if (frame === page.mainFrame()) trail.navigated(frame.url());
    });
    page.on("requestfailed", (r) =>
      trail.note(
        `request failed: ${r.method()} ${r.url()} ${r.failure()?.errorText ?? ""}`,
      ),
    );
    page.on("crash", () => trail.note("the page crashed"));
  };
  context.pages().forEach(watch);
  context.on("page", watch);
  // A native alert or confirmation leaves no trace in the page (Playwright dismisses it when no
  // test listens): its text goes to the console too, and so into the trail a failure prints.
  await context.addInitScript(() => {
    for (const kind of ["alert", "confirm", "prompt"]) {
      const native = window[kind];
      window[kind] = (...args) => {
        console.warn(`[${kind}] ${String(args[0] ?? "")}`);
        return native.apply(window, args);
      };
    }
  });
  return {
    context,
    userDataDir: dir,
    consoleErrors,
    newPage: async () => context.pages()[0] ?? context.newPage(),
    async close({ keepProfile = false } = {}) {
      await context.close();
      if (!keepProfile && !userDataDir)
        fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

/**
 * Holds the page's requests of `methods` to the backend table `table` until `release()`, as a
 * backend that answers late. `url` matches the table's requests; `stop()` lets later ones through.
 */
export async function holdBackendRequests(page, table, methods) {
  let release;
  const held = new Promise((r) => (release = r));
  const url = new RegExp(`/rest/v1/${table}(\\?|$)`);
  const handler = async (route) => {
    if (methods.includes(route.request().method())) await held;
    await route.fallback();
  };
  await page.route(url, handler);
  return { url, release, stop: () => page.unroute(url, handler) };
}

/**
 * The page's device store refusing every write, as a full disk does: `fill()` until `free()`.
 */
export function fullDevice(page) {
  return {
    fill: () =>
      page.evaluate(() => {
        const store = IDBObjectStore.prototype;
        window.__storeWrites = { add: store.add, put: store.put };
        const full = () => {
          throw new DOMException("The device is full", "QuotaExceededError");
        };
        store.add = full;
        store.put = full;
      }),
    free: () =>
      page.evaluate(() => {
        if (window.__storeWrites)
          Object.assign(IDBObjectStore.prototype, window.__storeWrites);
      }),
  };
}

/**
 * `page.evaluate`, again once the page has loaded when a full page load replaced the page under
 * it: a load that a press or a timer starts can begin after the caller saw the old page at rest.
 * `onRetry` hears the error each time.
 */
export async function evaluateSettled(page, fn, arg, onRetry = () => {}) {
  for (let attempt = 0; ; attempt++) {
    try {
      return await page.evaluate(fn, arg);
    } catch (e) {
      if (attempt >= 2 || !/context was destroyed|navigat/i.test(e?.message))
        throw e;
      onRetry(e);
      await page.waitForLoadState("load");
    }
  }
}

/**
 * Records every text the page shows from now on (until it navigates), and resolves to a wait for
 * one of them. A notice that stays a few seconds can come and go between two looks of a locator
 * on a busy machine; recorded as it is added, it is never missed.
 */
export async function recordTextsShown(page) {
  await page.evaluate(() => {
    // One recorder per document: a second call on the same page keeps the first.
    if (window.__textsShown) return;
    const shown = (window.__textsShown = []);
    const note = (node) => {
      const text = node.textContent?.trim();
      if (text) shown.push(text);
    };
    new MutationObserver((changes) => {
      for (const change of changes) {
        if (change.type === "characterData") note(change.target);
        change.addedNodes.forEach(note);
      }
    }).observe(document.body, {
      subtree: true,
      childList: true,
      characterData: true,
    });
  });
  return (text, { timeout }) =>
    page
      .waitForFunction(
        (t) => window.__textsShown.some((s) => s.includes(t)),
        text,
        { timeout, polling: 100 },
      )
      .catch(async (e) => {
        // What was shown instead (another count, an error's notice) tells a slow page from a
        // wrong one.
        const shown = await page
          .evaluate(() => window.__textsShown?.slice(-30))
          .catch(() => null);
        e.message += `\nTexts shown meanwhile: ${JSON.stringify(shown)}`;
        throw e;
      });
}

/**
 * In the page: how wide it is against the window, and the outermost elements of its main area
 * that reach past the window's right edge (up to three, named by tag, classes and text).
 */
export function sidewaysOverflow() {
  const past = (e) => e.getBoundingClientRect().right > window.innerWidth + 1;
  return {
    page: document.documentElement.scrollWidth,
    window: window.innerWidth,
    culprits: [...document.querySelectorAll("main *")]
      .filter((e) => past(e) && !(e.parentElement && past(e.parentElement)))
      .slice(0, 3)
      .map(
        (e) =>
          `${e.tagName.toLowerCase()}.${[...e.classList].slice(0, 4).join(".")} "${e.textContent.trim().slice(0, 30)}"`,
      )
      .join("; "),
  };
}

/**
 * `page` of the site at `url` as the `ui` of the shared steps (../first-week-steps.mjs,
 * ../day-steps.mjs, ../venue-steps.mjs).
 */
export function browserUi(page, url) {
  const WAIT = limit(20_000);
  const scope = (within) => (within ? page.locator(within) : page);
  return {
    open: (route) => page.goto(`${url}${route}`),
    click: (text, within) =>
      scope(within)
        .getByRole("button", { name: text, exact: true })
        .click(WAIT),
    fill: (label, value) =>
      page.getByLabel(label, { exact: true }).fill(value, WAIT),
    setDate: (label, value) =>
      page.getByLabel(label, { exact: true }).fill(value, WAIT),
    check: (label) => page.getByRole("checkbox", { name: label }).check(WAIT),
    clickIn: (css, text, button) =>
      page
        .locator(css)
        .filter({ hasText: text })
        .getByRole("button", { name: button, exact: true })
        .click(WAIT),
    follow: (text) =>
      page.getByRole("link").filter({ hasText: text }).first().click(WAIT),
    typeIn: (name, value) =>
      page
        .getByLabel(name, { exact: true })
        .or(page.getByPlaceholder(name, { exact: true }))
        .first()
        .fill(value, WAIT),
    tab: (name) => page.getByRole("tab", { name, exact: true }).click(WAIT),
    confirm: (title, button) =>
      page
        .getByRole("alertdialog")
        .or(page.getByRole("dialog"))
        .filter({ hasText: title })
        .getByRole("button", { name: button, exact: true })
        .click(WAIT),
    see: (text, within) =>
      (within
        ? page.locator(within).filter({ hasText: text })
        : page.getByText(text, { exact: true })
      )
        .first()
        .waitFor(WAIT),
  };
}
