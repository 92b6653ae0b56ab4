// Every page is reached by clicking inside the desktop program, whose window has no address bar.
// An administrator with a seeded artist (merchandise on), tour, three show dates and module
// links signs in against the real local backend, starts at Home and follows only what a user can
// click (links, buttons, tiles, tabs and menu items) with WebDriver's element clicks. The way
// back to a page is the app's own history (what the window's back gesture does) or clicks from
// Home, never a typed address. Every route reached is recorded with the click that led there; a
// route of the route table that is neither reached nor in the short table of routes opened from
// outside the app fails the test, as does a page that never stops loading. The ways earlier crawls
// found are taken first; the search is left the routes they no longer reach. Then the header's
// theme switch is pressed and every route reached is reached again by the same clicks in the
// light theme.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { budget, within } from "../../timeScale.mjs";
import { startApp, startDriver, waitFor, webdriver } from "./harness.mjs";
import { skipWithoutBackend } from "./probe.mjs";
import { assertProgramBackend, LOAD_MS, signIn } from "./budget-app.mjs";
import {
  backend,
  dropTourAndArtist,
  insertRows,
  serviceKey,
} from "../browser/backend-session.mjs";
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
  seedCrawl,
  settledCheck,
} from "../reach-rules.mjs";

const { By, Key } = webdriver;

const SERVICE = serviceKey();
const skip =
  skipWithoutBackend("the desktop page crawler") ||
  (!SERVICE ? "no service key in QUELVAR_VAR" : false);

// On an idle 8-core machine; a busy one is given more (`budget`). The crawl ends as soon as every
// route is reached, which has taken up to 5 minutes of this budget in a loaded run: the rest is
// room, not a wait.
const CRAWL_BUDGET_MS = 8 * 60_000;
// A page's first opening may wait for its first sync of the tour.
const SETTLE_MS = 30_000;
// The app's history answers at once; longer means the press left no entry to go back to.
const BACK_MS = 5_000;
/** Buttons, tabs and menus pressed on one page in one round. */
const ROUND_CLICKS = 5;

// Errors of a click that a re-render, or an overlay still opening or closing, can cause.
const CLICK_MISSED = [
  "StaleElementReferenceError",
  "ElementClickInterceptedError",
  "ElementNotInteractableError",
  "NoSuchElementError",
];

/** In the page: the names of the switches that are on (aria-pressed). */
function pressedSwitches() {
  return [...document.querySelectorAll("[aria-pressed=true]")].map((el) =>
    (el.getAttribute("aria-label") || el.textContent || "")
      .trim()
      .replace(/\s+/g, " ")
      .slice(0, 80),
  );
}

/**
 * The ways to the routes that earlier crawls found, by the controls pressed from Home: a label, a
 * link, a menu's item (`menu`), or this file's own row (`row`: a control whose name holds every
 * part, a link only with `linkOnly`, and left out when already open or not shown, with
 * `optional`). They are tried before the search, which is then left only the routes they no
 * longer reach: a blind search presses every page's buttons in turn, and on a busy machine took
 * up to 15 minutes to find the last of them.
 */
function knownWays({ band, tour, hall }) {
  const label = (...names) => ({ is: (c) => names.includes(c.name) });
  // Home's view switch is named "Artists" too.
  const link = (...names) => ({
    is: (c) => !!c.href && names.includes(c.name),
  });
  const menu = (name) => ({ ...label(name), overlay: true });
  const row = (parts, { linkOnly = false, optional = false } = {}) => ({
    is: (c) =>
      (!linkOnly || !!c.href) &&
      c.expanded !== "true" &&
      parts.every((p) => c.name.includes(p)) &&
      // A group's heading holds its tours' names too: it starts with the artist's.
      (optional ? c.name.startsWith(band) : !c.name.startsWith(band)),
    optional,
  });
  const modules = (item) => [label("Modules"), menu(item)];
  const userMenu = (item) => [label("User menu"), menu(item)];
  const group = row([band], { optional: true });
  const dashboard = [
    row([band, "View tours"], { linkOnly: true }),
    row([tour]),
  ];
  const onTheRoad = [...modules("On The Road"), group, row([tour])];
  const quelvarTour = [...modules("Quelvar"), group, row([tour])];
  const starts = (text) => ({ is: (c) => c.name.startsWith(text) });
  return {
    "/artist-management": [link("Artists")],
    "/user-management": [link("Users")],
    // Home's tile is named after what waits there.
    "/admin-messages": [link("Unread Messages", "Support")],
    "/admin-venues": [link("Venues DB")],
    "/privacy": [link("Privacy Policy")],
    "/terms": [link("Terms of Service")],
    "/tours": modules("Budgeting"),
    "/on-the-road": modules("On The Road"),
    "/quelvar": modules("Quelvar"),
    "/riders": modules("Riders"),
    "/budget-data-recovery": modules("Budget Data Recovery"),
    "/profile": userMenu("Profile"),
    "/messages": userMenu("Messages"),
    "/invites": userMenu("Team Invites"),
    "/my-access-requests": userMenu("My Access Requests"),
    "/contact-admin": userMenu("Contact Admin"),
    "/rapid-budget": [...modules("Budgeting"), label("Rapid Budget")],
    "/tour-bin": [...modules("Budgeting"), label("Bin")],
    "/tour-detail": [
      ...modules("Budgeting"),
      group,
      row([tour], { linkOnly: true }),
    ],
    "/rider-detail": [...modules("Riders"), row([band, "Technical Rider"])],
    "/artist-tours": dashboard.slice(0, 1),
    "/tour-dashboard": dashboard,
    "/tour-users": [...dashboard, label("Members")],
    "/tour-budget": [...dashboard, starts("Budgeting")],
    "/advance": [...dashboard, starts("Advance")],
    "/merch-dashboard": [...dashboard, starts("Merch")],
    "/merch-show": [...dashboard, starts("Merch"), row([hall])],
    "/on-the-road-dashboard": onTheRoad,
    "/shared-receipts": [...onTheRoad, label("Gallery")],
    "/quelvar-tour": quelvarTour,
    "/tour-map": [...quelvarTour, label("Map")],
    "/quelvar-today": [...quelvarTour, label("Today View")],
  };
}

/** No click leads back to the page being explored. */
class Lost extends Error {}

/** The app's own location ("/route?query") of an address of the program, or null. */
function local(href) {
  let u;
  try {
    u = new URL(href);
  } catch {
    return null;
  }
  if (u.protocol !== "app:" || u.host !== "localhost") return null;
  return u.hash.replace(/^#/, "") || "/";
}

describe("every page by clicking in the desktop program", { skip }, () => {
  const stamp = `${Date.now()}-${process.pid}`;
  let admin;
  const log = fs.mkdtempSync(path.join(os.tmpdir(), "quelvar-desk-reach-"));
  const routes = routeTable();
  let driver, app, artistId, tourId, ways;
  /** Ids and names of this file's own rows, as they appear in the app's addresses. */
  let own = [];
  /** route → { url, from, via, steps }: `steps` are the clicks from Home that lead there. */
  const reached = new Map();
  /** The header's and footer's controls are on every page: pressed once. */
  const pressedChrome = new Set();
  /** Per route, the controls already pressed there. */
  const pressedOn = new Map();
  const unsettled = [];

  const started = Date.now();
  const note = (line) =>
    fs.appendFileSync(
      path.join(log, "crawl.log"),
      `${((Date.now() - started) / 1000).toFixed(1).padStart(6)} ${line}\n`,
    );
  const routeAt = (url) => routeOf(routes, url.split("?")[0]);
  /**
   * Whether `url` shows `entry`'s page. Only this file's own rows are followed, so the route
   * names the page; a page may rewrite its own query (an artist's name to its id).
   */
  const on = (url, entry) => !!url && routeAt(url) === routeAt(entry.url);
  const missing = () =>
    routes.filter((r) => !reached.has(r) && !(r in FROM_OUTSIDE));

  before(async () => {
    driver = await startDriver();
    let dates, artistName, tourName;
    ({ admin, artistName, tourName, artistId, tourId, dates } = await seedCrawl(
      {
        email: `desk-crawler-${stamp}@example.test`,
        person: "Dora Desk",
        prefix: "Desk",
        stamp,
      },
    ));
    // The owner's full access, given to this user alone (the program's build names no owner).
    await insertRows("user_roles", { email: admin.email, role: "super_admin" });
    own = [
      artistId,
      tourId,
      ...dates.map((d) => d.id),
      encodeURIComponent(artistName),
    ];
    ways = knownWays({
      band: artistName,
      tour: tourName,
      hall: dates[0].name,
    });
    app = await startApp(driver, { prompts: "dismiss" });
    await app.session
      .manage()
      .window()
      .setRect({ width: 1280, height: 900 })
      .catch(() => {});
    await assertProgramBackend(app);
    await signIn(app, admin.email, admin.password);
    console.log(`[desk-reach] crawl log in ${log}`);
  });

  after(async () => {
    await app?.stop();
    await driver?.stop();
    await dropTourAndArtist(tourId, artistId);
    if (SERVICE && admin)
      await backend(
        `/rest/v1/user_roles?email=eq.${encodeURIComponent(admin.email)}`,
        { method: "DELETE", key: SERVICE },
      );
  });

  /** `body` run in the page; null while a full page load replaces it. */
  const inPage = async (body, ...args) => {
    try {
      const r = await app.page(body, ...args);
      return r.ok ? r.value : null;
    } catch {
      return null;
    }
  };
  const call = (fn, ...args) =>
    inPage(`return (${fn.toString()})(...args);`, ...args);
  const location = () =>
    inPage(`return location.hash.replace(/^#/, "") || "/";`);

  /** Waits until the page shown at `url` has rendered its route and stopped loading. */
  const settle = async (url) => {
    const t0 = Date.now();
    const ok = await waitFor(
      () => call(settledCheck, !(routeAt(url) in FROM_OUTSIDE)),
      SETTLE_MS,
    );
    if (!ok) {
      unsettled.push(url);
      note(`${url}: still loading after ${within(SETTLE_MS)} ms`);
    }
    if (Date.now() - t0 > 1500)
      note(`  (settle ${url} took ${Date.now() - t0} ms)`);
    return ok;
  };

  /**
   * Clicks the control tagged `id` as a user would; answers where the app then is. Before the
   * click the shown page's nodes are marked: a new route has rendered once they are gone.
   */
  const press = async (id) => {
    const before = await inPage(
      `for (const el of document.querySelectorAll("main > *"))
         el.setAttribute("data-crawl-stale", "");
       document
         .querySelector('[data-crawl="' + args[0] + '"]')
         ?.scrollIntoView({ block: "center" });
       return location.hash.replace(/^#/, "") || "/";`,
      id,
    );
    let clicked = false;
    try {
      await app.session.findElement(By.css(`[data-crawl="${id}"]`)).click();
      clicked = true;
    } catch (e) {
      if (!CLICK_MISSED.includes(e?.name)) note(`  click failed: ${e?.name}`);
    }
    // Two frames: whatever the click navigates to or opens has been rendered.
    const now = await waitFor(
      () =>
        inPage(
          `await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
           return location.hash.replace(/^#/, "") || "/";`,
        ),
      LOAD_MS,
    );
    if (now && now !== before && routeAt(now) !== routeAt(before)) {
      await settle(now);
      return { clicked, now };
    }
    await inPage(
      `for (const el of document.querySelectorAll("[data-crawl-stale]"))
         el.removeAttribute("data-crawl-stale");`,
    );
    // A press may move on only once what it started has finished (a save, a lookup): the page
    // is let come to rest before the address is read again.
    await settle(now ?? before);
    const later = (await location()) ?? now;
    if (later && later !== now && routeAt(later) !== routeAt(now ?? before))
      await settle(later);
    return { clicked, now: later };
  };

  /** Loads the page shown anew: whatever a press left open over it is gone. */
  const reloadHere = async () => {
    const url = await location();
    note(`${url}: reloaded to close what a press left open`);
    await inPage("location.reload(); return null;");
    await waitFor(
      async () => (await inPage("return document.readyState")) === "complete",
      LOAD_MS,
    );
    if (url) await settle(url);
  };

  /** Closes an open overlay by Escape; reloads the page shown when Escape does not. */
  const dismiss = async () => {
    if (!(await call(openOverlay))) return;
    await app.session.actions().sendKeys(Key.ESCAPE).perform();
    if (!(await waitFor(async () => !(await call(openOverlay)), 5_000)))
      await reloadHere();
  };

  /** The control of the page that `step` names (by its link, else by its name), or null. */
  const find = async (step) => {
    // A recorded step holds the app's address; a control just scanned, its full address.
    const href = step.href && (local(step.href) ?? step.href);
    const scan = async () =>
      ((await call(scanControls)) ?? []).find(
        (c) =>
          c.overlay === step.overlay &&
          (href ? local(c.href) === href : c.key === step.key),
      ) ?? null;
    // A menu's items appear once it has opened, a page's rows once they have loaded.
    return waitFor(scan, step.overlay ? 5_000 : 10_000);
  };

  /**
   * Per route, the switches that were on when its page was first seen with any: the view every
   * recorded way through the page expects (Home's artists, not its calendar). A page may show
   * its switches only once its rows have loaded, so they are noted before each press.
   */
  const switchesOf = new Map();
  const noteSwitches = async (route) => {
    if (switchesOf.has(route)) return;
    const names = (await call(pressedSwitches)) ?? [];
    if (names.length) switchesOf.set(route, names);
  };
  /** Switches back on what a press on `route`'s page switched off, once they are shown. */
  const restoreSwitches = async (route) => {
    const names = switchesOf.get(route);
    if (!names) return;
    const shown = await waitFor(async () => {
      const all = ((await call(scanControls)) ?? []).filter((c) =>
        names.includes(c.name),
      );
      return all.length ? all : null;
    }, 10_000);
    for (const c of (shown ?? []).filter((x) => x.pressed === "false")) {
      note(`${route}: "${c.name}" switched back on`);
      await press(c.id);
    }
  };

  /**
   * Brings the app to `entry` by clicks: nothing to do when it is shown; otherwise the header's
   * link home, then the recorded clicks from Home.
   */
  const reach = async (entry) => {
    await dismiss();
    if (on(await location(), entry)) return true;
    for (let attempt = 0; (await location()) !== "/"; attempt++) {
      if (attempt === 2) {
        note(`${entry.url}: no way home from ${await location()}`);
        return false;
      }
      // Something a press left open may cover the header: the page shown is loaded anew.
      if (attempt === 1) await reloadHere();
      const home = ((await call(scanControls)) ?? []).find(
        (c) => c.chrome && c.href && local(c.href) === "/",
      );
      if (home) await press(home.id);
    }
    if (entry.steps.length) await restoreSwitches("/");
    for (const [i, s] of entry.steps.entries()) {
      const c = await find(s);
      if (!c) {
        note(`${entry.url}: "${s.key}" not found on ${await location()}`);
        // A press that only changed the view may not be needed again; a link is.
        if (s.href || i === entry.steps.length - 1) return false;
        continue;
      }
      await press(c.id);
    }
    return on(await location(), entry);
  };

  let backs = 0;
  /** Back to `entry` after a press went elsewhere: the app's history, else clicks from Home. */
  const back = async (entry) => {
    await dismiss();
    const from = await location();
    if (on(from, entry)) return true;
    // The shown page's nodes are marked, as before a press: the route gone back to has rendered
    // once they are gone.
    const doc = String(++backs);
    await inPage(
      `window.crawlDocument = args[0];
       for (const el of document.querySelectorAll("main > *"))
         el.setAttribute("data-crawl-stale", "");
       history.back();
       return null;`,
      doc,
    );
    const now = await waitFor(async () => {
      const l = await location();
      return l && l !== from ? l : null;
    }, BACK_MS);
    // A page left by a full load (a press that set the address) comes back from the
    // back-forward cache as it was left, with the marks of the press that left it.
    await inPage(
      `if (window.crawlDocument !== args[0])
         for (const el of document.querySelectorAll("[data-crawl-stale]"))
           el.removeAttribute("data-crawl-stale");
       return null;`,
      doc,
    );
    if (on(now, entry) && (await settle(now))) return true;
    note(`  history.back from ${from} led to ${now}, not ${entry.url}`);
    if (await reach(entry)) return true;
    // A press that did not take on a busy machine: the clicks from Home once more.
    note(`  ${entry.url} again from Home`);
    return reach(entry);
  };

  /** Records where a press from `entry` led; true when it was a new route. */
  const record = (entry, now, via, steps) => {
    const route = now ? routeAt(now) : undefined;
    if (!route || reached.has(route)) return false;
    reached.set(route, { url: now, from: entry.url, via, steps });
    note(`  reached ${route} (${now})`);
    return true;
  };

  /**
   * Presses `c` on `entry`'s page (after `before`, the clicks that opened it: a menu's trigger)
   * and goes back when the press led elsewhere; answers whether it did.
   */
  const follow = async (entry, c, before, queue) => {
    const via = [...before.map((b) => b.name), c.name].join(" › ");
    lastPress = {
      via,
      steps: [...entry.steps, ...pageSteps, ...before.map(step), step(c)],
    };
    const { now, clicked } = await press(c.id);
    lastClicked = clicked;
    if (!now || on(now, entry)) return false;
    await arrived(entry, now, queue);
    return true;
  };

  /** The last press, for a page that moves on only a while after it. */
  let lastPress = null;
  /** Whether the last press's click reached its control (nothing covered it). */
  let lastClicked = true;
  /**
   * The presses on the page being explored that changed what it shows without leaving it (an
   * artist chosen shows its tours): the way to a page linked only from that view passes them.
   */
  let pageSteps = [];
  // A link by the app's own address: a full load (a press that set the address) changes the
  // document's own path, which the links' full addresses carry.
  const step = (x) => ({
    key: x.key,
    href: x.href && local(x.href),
    overlay: x.overlay,
  });

  /**
   * Follows `way` (of `knownWays`) from Home, recording each new route it passes; answers whether
   * it ended on `route`.
   */
  const takeWay = async (start, route, way) => {
    if (!(await reach(start))) return false;
    const matches = (m, c) => !!m && m.is(c) && c.overlay === !!m.overlay;
    const names = [];
    const steps = [];
    for (const [i, m] of way.entries()) {
      // A fold already open, or rows not grouped, show the next control at once.
      const c = await waitFor(
        async () => {
          const all = await call(scanControls);
          const hit = all?.find((x) => matches(m, x));
          if (hit || !m.optional) return hit ?? null;
          return all?.some((x) => matches(way[i + 1], x)) ? "skip" : null;
        },
        m.overlay ? 5_000 : 10_000,
      );
      if (c === "skip") continue;
      if (!c) {
        note(`  step ${i + 1} not found on ${await location()}`);
        return false;
      }
      names.push(c.name);
      steps.push(step(c));
      const { now } = await press(c.id);
      record(start, now, names.join(" › "), [...steps]);
    }
    return routeAt((await location()) ?? "") === route;
  };

  /** Records where the last press led from `entry` and goes back to `entry`. */
  const arrived = async (entry, now, queue) => {
    if (lastPress && record(entry, now, lastPress.via, lastPress.steps))
      queue.links.push(reached.get(routeAt(now)));
    if (!(await back(entry))) throw new Lost(entry.url);
  };

  const seenKeys = (route) => {
    if (!pressedOn.has(route)) pressedOn.set(route, new Set());
    return pressedOn.get(route);
  };

  /**
   * Whether a link leads to a route of the app not reached yet. An administrator sees every
   * test's rows: a link to one row's page is followed only when the row is this file's own.
   */
  const leadsOn = (c) => {
    if (!c.href || c.external) return false;
    const to = local(c.href);
    const route = to === null ? undefined : routeAt(to);
    if (!route || reached.has(route) || route in FROM_OUTSIDE) return false;
    return !to.includes("?") || own.some((x) => to.includes(x));
  };

  /** A control named after another test's rows (their names end in a time and a process id). */
  const foreign = (c) => /\d{13}-\d+/.test(c.name) && !c.name.includes(stamp);

  /** Per route, the buttons, tabs and menus pressed there so far. */
  const clicksOn = new Map();

  /**
   * Explores one page: its links to routes not reached yet and its menus, one level deep; then,
   * once no page is left whose links were not followed, its buttons and tabs, `ROUND_CLICKS` a
   * visit. Either ends when every route is reached or the page has had its presses. Answers
   * whether the page has presses left for another visit.
   */
  const explore = async (entry, queue, crawl, buttons) => {
    let more = false;
    try {
      if (await reach(entry))
        more = await exploreHere(entry, queue, crawl, buttons);
    } catch (e) {
      if (!(e instanceof Lost)) throw e;
      note(`${entry.url}: no way back, left`);
    }
    if (!buttons && !queue.buttons.includes(entry)) queue.buttons.push(entry);
    return buttons && more;
  };

  const exploreHere = async (entry, queue, crawl, buttons) => {
    const route = routeAt(entry.url);
    const pressed = seenKeys(route);
    const done = () => !crawl.left() || missing().length === 0;
    const total = () => clicksOn.get(route) ?? 0;
    const limit = buttons
      ? Math.min(CLICKS_PER_PAGE, total() + ROUND_CLICKS)
      : CLICKS_PER_PAGE;
    lastPress = null;
    pageSteps = [];
    /** Controls something covered on this visit twice: pressed again on a later one. */
    const covered = new Set();
    const coveredOnce = new Set();
    while (total() < limit) {
      if (done()) return false;
      const now = await location();
      if (now && !on(now, entry)) await arrived(entry, now, queue);
      await noteSwitches(route);
      const controls = (await call(scanControls)) ?? [];
      const link = controls.find(
        (c) => !c.overlay && leadsOn(c) && !pressed.has(local(c.href)),
      );
      if (link) {
        pressed.add(local(link.href));
        note(`${entry.url}: follow "${link.name}"`);
        await follow(entry, link, [], queue);
        continue;
      }
      if (LINKS_ONLY.has(route)) return false;
      const seen = (c) => (c.chrome ? pressedChrome : pressed).has(c.key);
      const candidates = controls.filter(
        (c) =>
          !c.href &&
          !c.overlay &&
          !c.toolbar &&
          !seen(c) &&
          !covered.has(c.key) &&
          !foreign(c) &&
          !closesFold(c) &&
          (buttons || c.popup === "menu") &&
          c.name &&
          !UNSAFE.test(c.name),
      );
      // This file's own rows first (an artist's group opens to its tours' links), then the shown
      // tab's own controls: another tab hides them.
      const next =
        candidates.find((c) => c.name.includes(stamp)) ??
        candidates.find((c) => !c.tab) ??
        candidates[0];
      if (!next) return false;
      (next.chrome ? pressedChrome : pressed).add(next.key);
      if (!next.chrome) clicksOn.set(route, total() + 1);
      note(`${entry.url}: press "${next.name}"`);
      if (await follow(entry, next, [], queue)) continue;
      if (!lastClicked) {
        // Something covered it (often an overlay still closing): it is pressed once more when
        // the page is clear, then left for a later visit.
        (next.chrome ? pressedChrome : pressed).delete(next.key);
        if (!next.chrome) clicksOn.set(route, total() - 1);
        if (coveredOnce.has(next.key)) covered.add(next.key);
        coveredOnce.add(next.key);
        note(`  "${next.name}" was covered`);
        await dismiss();
        continue;
      }
      const overlay = await call(openOverlay);
      if (!overlay) {
        // A panel of the header (the to-do list) stays open over the page: close it.
        if (next.chrome) await reloadHere();
        else pageSteps.push(step(next));
        continue;
      }
      // Inside a dialog only links are followed; a menu's items are each pressed in turn,
      // reopening the menu for the next one.
      const inside = ((await call(scanControls)) ?? []).filter(
        (c) =>
          c.overlay &&
          (leadsOn(c) ||
            (overlay === "menu" &&
              !c.href &&
              c.name &&
              !foreign(c) &&
              !UNSAFE.test(c.name))),
      );
      for (const item of inside) {
        if (done()) break;
        if (!(await call(openOverlay))) {
          const again = await find(next);
          if (!again) break;
          await press(again.id);
        }
        const now = await find(item);
        if (!now) continue;
        note(`${entry.url}: press "${next.name} › ${item.name}"`);
        if (!(await follow(entry, now, [next], queue))) await dismiss();
      }
      await dismiss();
    }
    // The round's last press may have moved the page on after its press was looked at.
    const now = await location();
    if (now && !on(now, entry)) await arrived(entry, now, queue);
    await dismiss();
    // A view chosen here would hide what every later way through this page clicks.
    await restoreSwitches(route);
    return total() < CLICKS_PER_PAGE;
  };

  it(
    "reaches every route of the route table by clicking from Home",
    // No limit of its own: the budget, paced by the load as the crawl goes, ends it, and the
    // file's limit is the last resort.
    async () => {
      const crawl = budget(CRAWL_BUDGET_MS);
      const start = { url: "/", from: "(start)", via: "signing in", steps: [] };
      reached.set("/", start);
      await settle("/");
      for (const [route, way] of Object.entries(ways)) {
        if (reached.has(route) || !crawl.left()) continue;
        note(`known way to ${route}`);
        if (await takeWay(start, route, way)) continue;
        // Once more: on a busy machine a press was seen to go unanswered, and a user would
        // press again.
        note(`  ${route} again`);
        if (!(await takeWay(start, route, way)))
          note(`  the known way no longer leads to ${route}`);
      }
      // What the known ways missed is searched for from every page they reached.
      const queue = { links: [...reached.values()], buttons: [], later: [] };
      // Home's links once more when every page's links have been followed: rows still syncing
      // at the first look (an artist's tile) have come since.
      let homeAgain = true;
      while (crawl.left() && missing().length) {
        if (!queue.links.length && homeAgain) {
          homeAgain = false;
          queue.links.push(start);
        }
        // The next round of buttons, in the same order.
        if (!queue.links.length && !queue.buttons.length)
          queue.buttons = queue.later.splice(0);
        const links = queue.links.length > 0;
        // Buttons page by page in the order the pages were reached, Home last: a view its
        // buttons leave chosen (the calendar's) would change the page every way starts from.
        // Each page has a few presses a round, so that no page's many buttons hold back the
        // pages after it.
        const first = queue.buttons.findIndex((e) => e.url !== "/");
        const entry = links
          ? queue.links.shift()
          : queue.buttons.splice(Math.max(first, 0), 1)[0];
        if (!entry) break;
        if (await explore(entry, queue, crawl, !links)) queue.later.push(entry);
      }

      const table = [...reached].map(
        ([route, r]) => `${route.padEnd(24)} ${r.from} → "${r.via}"`,
      );
      console.log(
        `[desk-reach] routes reached by clicking:\n${table.join("\n")}`,
      );
      assert.deepEqual(missing(), [], "routes no click reaches");
      assert.deepEqual(unsettled, [], "pages that never stopped loading");
    },
  );
  it(
    "reaches every one of those routes again by its clicks in the light theme",
    { timeout: within(5 * 60_000) },
    async () => {
      assert.ok(reached.size > 1, "the crawl ran first");
      await dismiss();
      // The header's theme switch, pressed as a user would.
      const theme = () =>
        inPage(
          `return document.querySelector("[data-testid=theme-toggle]")?.getAttribute("aria-label") ?? null;`,
        );
      if ((await theme()) === "Switch to Light Mode")
        await app.session
          .findElement(By.css("[data-testid=theme-toggle]"))
          .click();
      assert.ok(
        await waitFor(async () => (await theme()) === "Switch to Dark Mode"),
        "the light theme is on",
      );
      const lost = [];
      const stillLoading = unsettled.length;
      // Shortest ways first: each starts from Home.
      const entries = [...reached.values()].sort(
        (a, b) => a.steps.length - b.steps.length,
      );
      for (const entry of entries) {
        note(`light: ${entry.url}`);
        if (await reach(entry)) continue;
        // Once more from Home: on a machine loaded past its cores a menu's press was seen to go
        // unanswered once (its item never showed), and a user would press again.
        note(`light: ${entry.url} again`);
        if (!(await reach(entry))) lost.push(entry.url);
      }
      assert.equal(await theme(), "Switch to Dark Mode", "still light");
      assert.deepEqual(lost, [], "routes the same clicks no longer reach");
      assert.deepEqual(
        unsettled.slice(stillLoading),
        [],
        "pages that never stopped loading",
      );
    },
  );
});
