// What the page crawlers share, in a browser and in the desktop program: the route table, the
// routes a user opens from outside the app (with the reason), the controls a crawler never
// presses, the pages whose controls it leaves alone, and the functions it runs inside the page
// to find controls, open overlays and a page that has come to rest; and the data they crawl.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import {
  backend,
  insertRows,
  serviceKey,
  signUp,
} from "./browser/backend-session.mjs";
import { tourFixture } from "./browser/tour-fixture.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const ROUTES_FILE = path.resolve(here, "../../web/app/routing/routes.tsx");

/** Routes a user opens from outside the app, never by a click inside it, and why. */
export const FROM_OUTSIDE = {
  "/landing": "where a signed-out user starts; signing out leads there",
  "/oauth-callback": "the mailbox provider's redirect after the user's consent",
  "/reset-password": "the link of the password-reset e-mail",
  "/advance-form": "the advance link a venue receives by e-mail",
  "/venues": "the public venue directory, opened in a browser",
  "/venues/submit": "the public venue directory's submission form",
  "/venues/verify": "the link of the venue submission's confirmation e-mail",
  "/venues/:id": "a venue of the public directory",
  "/venues/:id/suggest-edit": "a venue of the public directory's edit form",
  "/budget-share": "a budget share link",
  "/daysheet-share": "a day-sheet share link",
  "/join-team": "the link of a team invitation e-mail",
};

/** Names of controls the crawler never presses: they change or send data, or end the session. */
export const UNSAFE =
  /sign ?out|log ?out|delete|remove|leave|revoke|archive|repair|backup|download|export|print|pdf|excel|xlsx|csv|zip|send|broadcast|save|submit|import|upload|copy|sync|retry|reload|approve|reject|deny|decline|accept|restore|empty|purge|clear|reset|generate|share|subscribe|e-?mail|mark|apply|invite|duplicate|switch to|dark mode|light mode|refresh|scan|push|settle|rename|continue offline|sign in|go home|connect|disable|move|toggle|collapse|expand|close|cancel/i;

/** Pages whose controls act on other users' data: only their links are followed. */
export const LINKS_ONLY = new Set([
  "/user-management",
  "/admin-venues",
  "/admin-messages",
  "/tour-users",
  "/profile",
  "/budget-data-recovery",
  "/invites",
  "/contact-admin",
  "/messages",
]);

/** Buttons, tabs and menus pressed on one page (links do not count). */
export const CLICKS_PER_PAGE = 10;

/** The route table's paths, read from its source ("index" is "/"). */
export function routeTable() {
  const src = fs.readFileSync(ROUTES_FILE, "utf8");
  const paths = [
    ...src.matchAll(/\[\s*"([^"]+)",\s*(?:lazy|page|\(\)|[A-Z])/g),
  ].map((m) => m[1]);
  return paths.map((p) =>
    p === "index" ? "/" : p.startsWith("/") ? p : `/${p}`,
  );
}

/** The route of the table that `pathname` shows, or undefined. */
export function routeOf(routes, pathname) {
  const clean = pathname.replace(/\/+$/, "") || "/";
  if (clean === "/index") return "/";
  return routes.find((r) =>
    new RegExp(`^${r.replace(/:[^/]+/g, "[^/]+")}$`).test(clean),
  );
}

/** In the page: every visible, enabled control, tagged so that it can be clicked by its tag. */
export function scanControls() {
  const sel =
    "button, [role=button], [role=tab], [role=menuitem], [role=link], a[href]";
  const out = [];
  let n = 0;
  for (const el of document.querySelectorAll(sel)) {
    const box = el.getBoundingClientRect();
    if (!box.width || !box.height) continue;
    if (el.disabled || el.getAttribute("aria-disabled") === "true") continue;
    const role = el.getAttribute("role") ?? "";
    if (["combobox", "switch", "checkbox", "radio", "option"].includes(role))
      continue;
    const name = (
      el.getAttribute("aria-label") ||
      el.textContent ||
      el.getAttribute("title") ||
      ""
    )
      .trim()
      .replace(/\s+/g, " ")
      .slice(0, 80);
    const id = `c${n++}`;
    el.setAttribute("data-crawl", id);
    out.push({
      id,
      key: `${el.tagName}|${role}|${name}`,
      name,
      href: el.tagName === "A" ? el.href : null,
      external: el.tagName === "A" && el.target === "_blank",
      overlay: !!el.closest("[role=dialog],[role=alertdialog],[role=menu]"),
      chrome:
        !!el.closest("[data-testid=app-header], footer") ||
        /Diagnostics/.test(el.textContent ?? ""),
      // Formatting buttons of a text editor change text, not the page.
      toolbar: !!el.closest("[role=toolbar], .ql-toolbar"),
      popup: el.getAttribute("aria-haspopup"),
      pressed: el.getAttribute("aria-pressed"),
      // A section that folds: "true" while open (what opens a menu or a dialog is no fold).
      expanded: el.hasAttribute("aria-haspopup")
        ? null
        : el.getAttribute("aria-expanded"),
      tab: role === "tab",
    });
  }
  return out;
}

/**
 * Whether pressing control `c` (of `scanControls`) would fold a section shown open: it reveals
 * nothing, and a page that keeps its folds on the device (the merchandise dashboard's shows)
 * would hide what every later way through it clicks.
 */
export const closesFold = (c) => c.expanded === "true";

/** In the page: the open overlay (dialog, alert dialog or menu), if any. */
export function openOverlay() {
  const el = document.querySelector(
    "[role=dialog][data-state=open],[role=alertdialog][data-state=open],[role=menu][data-state=open]",
  );
  return el ? (el.getAttribute("role") ?? "dialog") : null;
}

/**
 * In the page: the route's page has content and stopped loading; inside the layout, once the
 * layout has its user (before that the start screen stands in the layout's place). Nodes the
 * crawler marked stale before leaving a page must be gone: until then the old page is shown.
 */
export function settledCheck(inLayout) {
  if (document.querySelector("main > [data-crawl-stale]")) return false;
  const root = inLayout ? document.querySelector("main") : document.body;
  if (!root || !root.textContent.trim()) return false;
  for (const el of root.querySelectorAll(".animate-spin")) {
    const box = el.getBoundingClientRect();
    if (box.width && box.height) return false;
  }
  return !inLayout || !!document.querySelector("[aria-label='User menu']");
}

/**
 * The crawlers' data: an administrator (`email`, full name `person`), an artist "<prefix> Band
 * <stamp>" with merchandise on, a tour "<prefix> Tour <stamp>" from today with every module
 * linked, and three show dates "<prefix> Hall n" from today.
 */
export async function seedCrawl({ email, person, prefix, stamp }) {
  const admin = { email, password: "crawl-Pass1" };
  const user = await signUp(admin.email, admin.password);
  admin.id = user.id;
  const prof = await backend(`/rest/v1/profiles?id=eq.${admin.id}`, {
    method: "PATCH",
    key: serviceKey(),
    body: { role: "admin", full_name: person },
  });
  assert.ok(prof.status < 300, JSON.stringify(prof.json));
  const today = new Date();
  const day = (n) =>
    new Date(today.getTime() + n * 86_400_000).toISOString().slice(0, 10);
  const artistName = `${prefix} Band ${stamp}`;
  const tourName = `${prefix} Tour ${stamp}`;
  const { artistId, tourId, dates } = await tourFixture({
    artist: {
      name: artistName,
      owner_email: admin.email,
      merch_module_enabled: true,
    },
    members: [{ userId: admin.id }],
    tour: {
      name: tourName,
      start_date: day(0),
      end_date: day(3),
    },
    dates: [0, 1, 2].map((n) => ({
      date: day(n),
      name: `${prefix} Hall ${n + 1}`,
      city: "London",
      country: "GB",
      day_type: "show_day",
    })),
  });
  await insertRows(
    "tour_module_links",
    ["budgeting", "on_the_road", "quelvar", "advance", "riders", "merch"].map(
      (m) => ({ tour_id: tourId, module_name: m }),
    ),
  );
  return { admin, artistName, tourName, artistId, tourId, dates };
}

/**
 * In the page: the write controls shown (`inOverlay`: only those of the open dialog or menu),
 * each by a stable name "<dialog, menu or form> › <button>" ("page" for the page itself). On the
 * page, a write control is a button the crawler holds back from (`held`, the source of UNSAFE)
 * because it stores, sends, deletes or exports; in a dialog, a form or a menu, also a button
 * named for making or recording something, and a form's submit button. Text a user or a test
 * chose (quoted names, seeded names) and numbers are blanked, so a name is the same in every run
 * ("Delete #", "Apply to # shows").
 */
export function scanWrites({ inOverlay, held }) {
  const WRITE =
    /^(save|create|add|send|submit|update|apply|issue|record|delete|remove|export|import|upload|download|generate|invite|approve|reject|settle|duplicate|restore|archive|mark|publish|share|copy|print|log|book|assign|reset|revoke|accept|decline|push|sync|connect|disconnect|rename|move|merge|empty|purge)\b|\b(csv|pdf|excel|xlsx|zip)\b/i;
  const HELD = new RegExp(held, "i");
  const NOT_WRITES =
    /^(cancel|close|back|sign ?(out|in)|log ?(out|in)|dismiss|ok|done|next|previous|show|hide|view|open|edit|more|expand|collapse|clear|go home|continue offline|switch to|dark mode|light mode|toggle|refresh|reload|retry|scan)\b/i;
  const blank = (t) =>
    t
      .replace(/"[^"]*("|$)|“[^”]*(”|$)/g, "<name>")
      .replace(/\b(Crawl|Rough) [A-Z][a-z]+ [\d-]+/g, "<seeded>")
      .replace(/\d+([.,:]\d+)*/g, "#")
      .replace(/\s+/g, " ")
      .trim()
      .slice(0, 60);
  const nameOf = (el) =>
    (
      el.getAttribute("aria-label") ||
      el.textContent ||
      el.getAttribute("title") ||
      ""
    )
      .trim()
      .replace(/\s+/g, " ");
  const titleOf = (box) => {
    const by = box.getAttribute("aria-labelledby");
    const label =
      box.getAttribute("aria-label") ||
      (by && document.getElementById(by)?.textContent) ||
      box.querySelector("h1,h2,h3,legend")?.textContent ||
      "";
    return (
      blank(label) || box.getAttribute("role") || box.tagName.toLowerCase()
    );
  };
  const root = inOverlay
    ? document.querySelector(
        "[role=dialog][data-state=open],[role=alertdialog][data-state=open],[role=menu][data-state=open]",
      )
    : document.querySelector("main");
  if (!root) return [];
  const out = new Set();
  for (const el of root.querySelectorAll(
    "button, [role=button], [role=menuitem]",
  )) {
    const box = el.getBoundingClientRect();
    if (!box.width || !box.height) continue;
    if (el.disabled || el.getAttribute("aria-disabled") === "true") continue;
    if (
      !inOverlay &&
      el.closest("[role=dialog],[role=alertdialog],[role=menu]")
    )
      continue;
    // A text editor's formatting buttons change the text being typed, not stored data.
    if (el.closest("[role=toolbar], .ql-toolbar")) continue;
    const role = el.getAttribute("role") ?? "";
    if (role && role !== "button" && role !== "menuitem") continue;
    // What opens a dialog is not the write: the dialog's own button is.
    if (el.getAttribute("aria-haspopup")) continue;
    // A control holding a heading or lines of text is a record's card or row, named by what it
    // shows (another test's artist called "Invite…", a message from "sync-…"), not an action.
    if (el.querySelector("h1,h2,h3,h4,h5,h6,p,li")) continue;
    const name = nameOf(el);
    if (!name || NOT_WRITES.test(name)) continue;
    const form = el.closest("form");
    const submit = !!form && el.getAttribute("type") === "submit";
    const named = inOverlay || form ? WRITE.test(name) : false;
    if (!submit && !named && !(HELD.test(name) && WRITE.test(name))) continue;
    const where = inOverlay ? titleOf(root) : form ? titleOf(form) : "page";
    out.add(`${where} › ${blank(name)}`);
  }
  return [...out];
}
