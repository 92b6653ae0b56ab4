// Every page is reached by clicking, and every page is readable in both themes. In Chromium
// against the real local backend, an administrator with a seeded artist, tour, dates and modules
// starts at Home and follows only what a user can click (links, buttons, tiles, tabs and menu
// items); every route it reaches is recorded with the click that led there. A route of the route
// table that is neither reached nor in the short table of routes opened from outside the app
// fails the test, as does a page that never stops loading. Each reached page, and each dialog
// its buttons open, is audited by axe-core (WCAG 2.1 AA colour contrast, and names for buttons
// and links) in the dark and the light theme; screenshots of every page in both themes are kept
// in the folder the test prints.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";
import { budget, limit, within } from "../../timeScale.mjs";
import {
  evaluateSettled,
  launch,
  serve,
  sidewaysOverflow,
} from "./harness.mjs";
import {
  buildApp,
  dropTourAndArtist,
  serviceKey,
  signIn,
  skipWithoutBackend,
} from "./backend-session.mjs";
import {
  CLICKS_PER_PAGE,
  FROM_OUTSIDE,
  LINKS_ONLY,
  UNSAFE,
  closesFold,
  openOverlay,
  routeOf,
  routeTable,
  scanControls,
  scanWrites,
  seedCrawl,
  settledCheck,
} from "../reach-rules.mjs";
import { WRITE_CONTROLS } from "../write-controls.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const web = path.resolve(here, "../../../web");
const AXE_SOURCE = fs.readFileSync(
  path.join(
    path.dirname(
      createRequire(path.join(web, "package.json")).resolve("axe-core"),
    ),
    "axe.min.js",
  ),
  "utf8",
);

const SERVICE = serviceKey();
const skip =
  skipWithoutBackend || (!SERVICE ? "no service key in QUELVAR_VAR" : false);

// On an idle 8-core machine; a busy one is given more (`budget`).
const CRAWL_BUDGET_MS = 5 * 60_000;
const SETTLE = limit(30_000);

describe("every page by clicking, readable in both themes", { skip }, () => {
  const stamp = `${Date.now()}-${process.pid}`;
  let admin;
  const shots = fs.mkdtempSync(path.join(os.tmpdir(), "quelvar-reach-"));
  const routes = routeTable();
  let dist, site, browser, page, artistId, tourId;
  /** route → { url, from, via } */
  const reached = new Map();
  /** url → names of the buttons that open a dialog there */
  const dialogs = new Map();
  const violations = [];
  /** The header's and footer's controls (and the diagnostics button) are on every page: pressed once. */
  const pressedChrome = new Set();
  const unsettled = [];
  /** The write controls the crawl has seen: name → where it first saw it. */
  const writes = new Map();
  /** Records the write controls shown now on the page at `url` (or in its open dialog). */
  const census = async (url, inOverlay = false) => {
    // Named after the page drawn, which lags the address while the next page's code loads.
    const drawn = await page
      .locator("main[data-path]")
      .getAttribute("data-path", { timeout: 1000 })
      .catch(() => null);
    const route = routeOf(routes, drawn ?? new URL(url, site.url).pathname);
    const shown = await inPage(scanWrites, { inOverlay, held: UNSAFE.source });
    for (const w of shown ?? []) {
      const name = `${route} › ${w}`;
      if (!writes.has(name)) writes.set(name, url);
    }
  };

  before(async () => {
    ({ admin, artistId, tourId } = await seedCrawl({
      email: `crawler-${stamp}@example.test`,
      person: "Cora Crawler",
      prefix: "Crawl",
      stamp,
    }));
    dist = await buildApp("reach-app", {
      settings: { VITE_SUPER_ADMIN_EMAILS: admin.email },
    });
    site = await serve(dist);
    browser = await launch();
    // A new window (an outside link) is closed at once; native alerts and confirms are refused.
    browser.context.on("page", (p) => {
      if (p !== page) void p.close().catch(() => {});
    });
    page = await browser.newPage();
    page.on("dialog", (d) => void d.dismiss().catch(() => {}));
    // The page's own complaints go to the crawl's log, beside the presses that caused them.
    page.on("console", (m) => {
      if (m.type() === "error" || m.type() === "warning")
        log(`  console ${m.type()}: ${m.text().slice(0, 300)}`);
    });
    await page.setViewportSize({ width: 1280, height: 900 });
    await signIn(page, site, admin.email, admin.password, SETTLE);
    console.log(`[reach] screenshots in ${shots}`);
  });

  after(async () => {
    await browser?.close();
    await site?.close();
    if (dist) fs.rmSync(dist, { recursive: true, force: true });
    await dropTourAndArtist(tourId, artistId);
  });

  const local = (url) => {
    const u = new URL(url, site.url);
    return u.origin === site.url ? `${u.pathname}${u.search}` : null;
  };

  /** Records a route reached from `from` through the control named `via`. */
  const note = (url, from, via, queue) => {
    const target = local(url);
    if (!target) return;
    const route = routeOf(routes, new URL(target, site.url).pathname);
    if (!route || reached.has(route)) return;
    reached.set(route, { url: target, from, via });
    queue.push(target);
  };

  /** Waits until the page at `url` has rendered its route and stopped loading. */
  const settled = (url) => {
    const route = routeOf(routes, new URL(url, site.url).pathname);
    return page.waitForFunction(settledCheck, !(route in FROM_OUTSIDE), SETTLE);
  };

  const inPage = (fn, arg) =>
    evaluateSettled(page, fn, arg, (e) =>
      log(`  the page moved on under the crawler: ${e.message.split("\n")[0]}`),
    );

  let lightNow = false;
  /** Stores the theme on the device and tells the open page, as the header's switch does. */
  const storeTheme = (light) =>
    inPage((l) => {
      localStorage.setItem("light_mode", String(l));
      window.dispatchEvent(
        new CustomEvent("themeChange", { detail: { lightMode: l } }),
      );
    }, light);

  /**
   * Opens `url` in the theme asked for. Another route than the one shown is opened inside the
   * running app, as its links do; the same route again, or `fresh`, loads the page anew (the
   * way back after a press went elsewhere, so that no work the press started is still running).
   */
  const open = async (url, light, { fresh = false } = {}) => {
    // A press may have started a full page load that is still under way.
    await page.waitForLoadState("load");
    if (light !== lightNow || fresh) await storeTheme(light);
    lightNow = light;
    const here = local(page.url());
    const sameRoute =
      here !== null &&
      routeOf(routes, new URL(here, site.url).pathname) ===
        routeOf(routes, new URL(url, site.url).pathname);
    if (fresh || sameRoute || here === null)
      await page.goto(`${site.url}${url}`);
    else
      await inPage((u) => {
        // The shown page's nodes are marked: the new route has rendered once they are gone.
        for (const el of document.querySelectorAll("main > *"))
          el.setAttribute("data-crawl-stale", "");
        history.pushState(null, "", u);
        window.dispatchEvent(new PopStateEvent("popstate", { state: null }));
      }, url);
    await settled(url).catch(() => {
      unsettled.push(`${url} (${light ? "light" : "dark"})`);
      log(`${url}: still loading after ${SETTLE.timeout} ms`);
    });
  };
  /** Starts the page at `url` afresh: whatever a press left open is gone. */
  const reopen = (url) => open(url, lightNow, { fresh: true });

  const log = (line) =>
    fs.appendFileSync(path.join(shots, "crawl.log"), `${line}\n`);

  /**
   * Runs axe on the page (or only inside the open overlay) and records what it finds. A page
   * that moves on while it is audited (a redirect) is audited again where it arrived.
   */
  const audit = async (where, theme, overlay = false) => {
    for (let attempt = 0; ; attempt++) {
      try {
        return await auditOnce(where, theme, overlay);
      } catch (e) {
        if (attempt >= 2) throw e;
        await page.waitForLoadState("load");
        await settled(page.url()).catch(() => {});
      }
    }
  };

  const auditOnce = async (where, theme, overlay) => {
    if (!(await inPage(() => "axe" in window)))
      await page.addScriptTag({ content: AXE_SOURCE });
    const found = await inPage(async (inOverlay) => {
      const ctx = inOverlay
        ? (document.querySelector(
            "[role=dialog][data-state=open],[role=alertdialog][data-state=open]",
          ) ?? document)
        : document;
      const r = await window.axe.run(ctx, {
        runOnly: {
          type: "rule",
          values: ["color-contrast", "button-name", "link-name"],
        },
        resultTypes: ["violations"],
      });
      return r.violations.flatMap((v) =>
        v.nodes.map((n) => ({
          rule: v.id,
          target: n.target.join(" "),
          html: n.html.slice(0, 160),
          summary: n.failureSummary
            ?.split("\n")
            .slice(1)
            .join(" ")
            .slice(0, 200),
        })),
      );
    }, overlay);
    for (const v of found) violations.push({ where, theme, ...v });
  };

  const shot = async (name) => {
    const file = path.join(
      shots,
      `${name.replace(/[^a-z0-9]+/gi, "_").replace(/^_|_$/g, "") || "home"}.png`,
    );
    await page.screenshot({ path: file, fullPage: true }).catch(() => {});
  };

  /** Clicks the control tagged `id`; true when the click happened. */
  const press = async (id) => {
    try {
      await page
        .locator(`[data-crawl="${id}"]`)
        .click({ timeout: within(5_000) });
      // Two frames: whatever the click navigates to or opens has been rendered.
      await inPage(
        () =>
          new Promise((r) =>
            requestAnimationFrame(() => requestAnimationFrame(r)),
          ),
      );
      return true;
    } catch {
      return false;
    }
  };

  /** Closes an open overlay; reopens the page when Escape does not. */
  const dismiss = async (url) => {
    await page.keyboard.press("Escape");
    try {
      await page.waitForFunction(`!(${openOverlay.toString()})()`, null, {
        timeout: within(5_000),
      });
    } catch {
      /* waited below by reopening */
    }
    if (await inPage(`(${openOverlay.toString()})()`)) await reopen(url);
  };

  /** Explores one page: its links, then its buttons, tabs and menus (menus one level deep). */
  const explore = async (url, queue, crawl) => {
    const route = routeOf(routes, new URL(url, site.url).pathname);
    await open(url, false);
    const landed = local(page.url());
    if (landed !== url) note(page.url(), url, "(opened at once)", queue);
    await audit(url, "dark");
    await shot(`dark ${url}`);
    const pressed = new Set();
    const seen = (c) => (c.chrome ? pressedChrome : pressed).has(c.key);
    const onThisPage = () => local(page.url()) === landed;
    for (let clicks = 0; clicks < CLICKS_PER_PAGE && crawl.left();) {
      const controls = await inPage(scanControls);
      for (const c of controls)
        if (c.href && !c.external) note(c.href, url, c.name, queue);
      await census(url);
      if (LINKS_ONLY.has(route)) break;
      const candidates = controls.filter(
        (c) =>
          !c.href &&
          !c.overlay &&
          !seen(c) &&
          !closesFold(c) &&
          c.name &&
          !UNSAFE.test(c.name),
      );
      // The shown tab's own controls first: another tab hides them.
      const next = candidates.find((c) => !c.tab) ?? candidates[0];
      if (!next) break;
      (next.chrome ? pressedChrome : pressed).add(next.key);
      if (!next.chrome) clicks++;
      log(`${url}: press "${next.name}"`);
      if (!(await press(next.id))) {
        // Something the last press left open covers the control: start the page afresh.
        await reopen(landed);
        const again = (await inPage(scanControls)).find(
          (c) => c.key === next.key,
        );
        if (!again || !(await press(again.id))) continue;
      }
      if (!onThisPage()) {
        note(page.url(), url, next.name, queue);
        await reopen(landed);
        continue;
      }
      const overlay = await inPage(`(${openOverlay.toString()})()`);
      if (overlay) await census(url, true);
      if (!overlay) {
        // A panel of the header (the to-do list) stays open over the page: close it.
        if (next.chrome) await reopen(landed);
        continue;
      }
      const inside = (await inPage(scanControls)).filter((c) => c.overlay);
      for (const c of inside)
        if (c.href && !c.external)
          note(c.href, url, `${next.name} › ${c.name}`, queue);
      if (overlay !== "menu") {
        if (!dialogs.has(landed)) dialogs.set(landed, []);
        dialogs.get(landed).push(next.name);
        await audit(`${url} › ${next.name}`, "dark", true);
        await dismiss(landed);
        continue;
      }
      // A menu: each of its items in turn, reopening the menu for the next one.
      for (const item of inside.filter(
        (c) => !c.href && c.name && !UNSAFE.test(c.name),
      )) {
        if (!(await inPage(`(${openOverlay.toString()})()`))) {
          const again = (await inPage(scanControls)).find(
            (c) => c.key === next.key,
          );
          if (!again || !(await press(again.id))) break;
        }
        const now = (await inPage(scanControls)).find(
          (c) => c.key === item.key && c.overlay,
        );
        if (!now || !(await press(now.id))) continue;
        if (!onThisPage()) {
          note(page.url(), url, `${next.name} › ${item.name}`, queue);
          await reopen(landed);
        } else if (await inPage(`(${openOverlay.toString()})()`)) {
          await dismiss(landed);
        }
      }
      if (await inPage(`(${openOverlay.toString()})()`)) await dismiss(landed);
    }
  };

  it(
    "reaches every route of the route table by clicking from Home",
    { timeout: within(12 * 60_000) },
    async () => {
      const crawl = budget(CRAWL_BUDGET_MS);
      const queue = ["/"];
      reached.set("/", { url: "/", from: "(start)", via: "signing in" });
      while (queue.length && crawl.left())
        await explore(queue.shift(), queue, crawl);

      const table = [...reached].map(
        ([route, r]) => `${route.padEnd(24)} ${r.from} → "${r.via}"`,
      );
      console.log(`[reach] routes reached by clicking:\n${table.join("\n")}`);
      const missing = routes.filter(
        (r) => !reached.has(r) && !(r in FROM_OUTSIDE),
      );
      assert.deepEqual(missing, [], "routes no click reaches");
      assert.deepEqual(unsettled, [], "pages that never stopped loading");
    },
  );

  it("lists every write control it reached in the rough user's table", () => {
    assert.ok(reached.size > 1, "the crawl ran first");
    const listed = new Set(Object.values(WRITE_CONTROLS).flat());
    const census = [...writes].map(([name, url]) => `${name}   (${url})`);
    console.log(`[reach] write controls reached:\n${census.join("\n")}`);
    const unlisted = [...writes.keys()].filter((n) => !listed.has(n)).sort();
    assert.deepEqual(
      unlisted,
      [],
      "write controls without a row in tests/e2e/write-controls.mjs",
    );
  });

  it(
    "audits every reached page and its dialogs in both themes",
    { timeout: within(5 * 60_000) },
    async () => {
      assert.ok(reached.size > 1, "the crawl ran first");
      for (const { url } of reached.values()) {
        await open(url, true);
        await audit(url, "light");
        await shot(`light ${url}`);
        for (const name of dialogs.get(url) ?? []) {
          const c = (await inPage(scanControls)).find(
            (x) => x.name === name && !x.overlay,
          );
          if (!c || !(await press(c.id))) continue;
          if (await inPage(`(${openOverlay.toString()})()`)) {
            await audit(`${url} › ${name}`, "light", true);
            await dismiss(url);
          }
        }
      }
      const lines = violations.map(
        (v) =>
          `${v.theme} ${v.where} [${v.rule}] ${v.target} — ${v.summary ?? ""} ${v.html}`,
      );
      if (lines.length) console.log(`[reach] violations:\n${lines.join("\n")}`);
      assert.equal(
        lines.length,
        0,
        `${lines.length} accessibility violations (listed above)`,
      );
    },
  );

  it("fits a phone-sized window: tab strips scroll inside themselves, the budget's tabs take their short labels", async () => {
    const cases = [
      ["/tour-budget", 400, ["Accom", "Other"]],
      ["/quelvar-tour", 390, []],
      ["/tour-detail", 400, []],
      ["/on-the-road-dashboard", 400, []],
    ];
    const problems = [];
    await page.setViewportSize({ width: 400, height: 800 });
    try {
      for (const [route, width, labels] of cases) {
        const r = reached.get(route);
        if (!r) {
          problems.push(`${route} was not reached`);
          continue;
        }
        await page.setViewportSize({ width, height: 800 });
        await open(r.url, false);
        await page.getByRole("tablist").first().waitFor(SETTLE);
        const m = await inPage(sidewaysOverflow);
        const tabs = await inPage(() =>
          [...document.querySelectorAll("[role=tab]")].map((t) =>
            t.innerText.trim(),
          ),
        );
        if (m.page > m.window)
          problems.push(
            `${route}: the page is ${m.page} px wide in ${m.window} px (${m.culprits})`,
          );
        for (const l of labels)
          if (!tabs.includes(l))
            problems.push(`${route}: no tab "${l}" in ${JSON.stringify(tabs)}`);
      }
    } finally {
      await page.setViewportSize({ width: 1280, height: 900 });
    }
    assert.deepEqual(problems, []);
  });

  it("says so for a tour that does not exist instead of loading for ever", async () => {
    const unknown = "00000000-0000-4000-8000-000000000000";
    const cases = [
      [`/tour-dashboard?id=${unknown}`, "Tour Not Found"],
      [`/tour-detail?id=${unknown}`, "Tour not found"],
      [`/tour-budget?tourId=${unknown}`, "Tour Not Found"],
      [`/on-the-road-dashboard?tourId=${unknown}`, "Tour Not Found"],
      [`/quelvar-tour?id=${unknown}`, "Tour Not Found"],
      [`/advance?tourId=${unknown}`, "Tour Not Found"],
      [`/merch-show?tourDateId=${unknown}`, "Show not found"],
    ];
    const problems = [];
    for (const [url, heading] of cases) {
      await page.goto(`${site.url}${url}`);
      try {
        await page
          .getByRole("heading", { name: heading, exact: true })
          .waitFor(SETTLE);
      } catch {
        problems.push(`${url}: no "${heading}"`);
      }
    }
    assert.deepEqual(problems, []);
  });
});
