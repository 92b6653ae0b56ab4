// The rough user, beside the click-only crawl: the dialogs and forms that write, driven in
// Chromium against the real local backend the way a hurried user drives them. Each write control
// of tests/e2e/write-controls.mjs has a row in one of the rough-user-<kind> files; each kind's
// rules are written once here (RULES):
// - create: a double click makes exactly one record and one notice; a refused or unanswered
//   write says what failed in words, keeps what was typed, leaves nothing half-made, and pressing
//   again once the backend answers makes exactly one; a write through the local queue shows at
//   once and the page says it is not on the backend yet until it is;
// - edit: refused and unanswered as a create; a form sent by Enter pressed twice saves once;
// - delete: a double click on it and on its confirmation deletes once and says so once; a refused
//   or unanswered delete keeps the record on the backend and says so (in words, or as the local
//   queue's waiting change), and once the backend answers it is deleted once;
// - export: one press gives one file and one notice; a download the browser refuses is said and
//   claims no file (the save dialog's own cancel is the desktop program's, driven there);
// - send: as a create, where a half-sent message leaves nothing behind; a form sent by Enter
//   pressed twice sends once.
// The backend is made to fail by answering the page's request with a refusal (`refuse`), or by
// leaving it unanswered past the page's request limit (`hold`). Every row with a failure hook is
// driven refused; `unanswered` costs the request limit each time, so it is driven on a
// representative set: the rows marked `unanswered: true` (each file's header names them).
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import { fullDevice, launch, serve } from "./harness.mjs";
import {
  backend,
  buildApp,
  dropTourAndArtist,
  eventually,
  insertRows as insert,
  rows,
  serviceKey,
  signIn,
  signUp,
  skipWithoutBackend as skip,
} from "./backend-session.mjs";
import { tourFixture } from "./tour-fixture.mjs";
import { limit, within } from "../../timeScale.mjs";
import { WRITE_CONTROLS } from "../write-controls.mjs";

export const WAIT = limit(20_000);
/** What a refusing backend answers: a reason in words, as the gateway gives one. */
const REFUSAL = {
  status: 500,
  contentType: "application/json",
  body: JSON.stringify({
    code: "XX000",
    message: "The server could not store this",
  }),
};
/** A raw code, an error's class or a function's name where words belong. */
const RAW =
  /\b(XX000|PGRST\d+|TypeError|AbortError|FetchError|Failed to fetch|undefined|\[object Object\]|[a-z]+_[a-z_]+\()/;

/** A stand-in for a value set once the suite has started (the page, the site). */
const later = (get) =>
  new Proxy(
    {},
    {
      get(_, key) {
        const target = get();
        const value = target[key];
        return typeof value === "function" ? value.bind(target) : value;
      },
    },
  );

/** How many records a delete row takes away: one, or ("all") every one counted before. */
const removed = (row, before) =>
  row.removes === "all" ? before : (row.removes ?? 1);

/** A value of a row, or what its function gives when read. */
const valueOf = (v) => (typeof v === "function" ? v() : v);

/**
 * One file of the rough user: `kinds` the table's kinds whose rows it drives, `writes(t)` its
 * rows by kind, `seed(t)` what its rows need beyond the shared tour, `more(t, { it })` tests of
 * its own, `area(name)` which of the table's controls of its kinds it covers (all unless given:
 * a kind's rows may be split by area over files), `app(t)` services of its own the page uses
 * ({ settings, stop }: the build settings pointing the page at them, and their stop). `t` holds the page (usable before it exists:
 * read when called), the site, the seeded world and the helpers rows share.
 */
export function roughUser(
  title,
  { kinds, writes, seed, more, area = () => true, app },
) {
  describe(title, { skip }, () => {
    const stamp = `${Date.now()}-${process.pid}`;
    let page, site, browser, dist, services;
    const t = {
      stamp,
      admin: {
        email: `rough-${stamp}@example.test`,
        password: "Rough-Pass1",
      },
      tourName: `Rough Tour ${stamp} on the long road through every town of the north and the coast`,
      page: later(() => page),
      site: later(() => site),
      /** Artists made by rows, dropped at the end. */
      extraArtists: [],
      WAIT,
    };

    /** The page's alerts, answered as they come: notices too. */
    const alerts = [];
    /** Every notice the page adds from now on (toasts, the kit's export box, alerts), by text. */
    t.watchNotices = () => {
      alerts.length = 0;
      return page.evaluate(() => {
        window.__notices = [];
        if (window.__noticeWatch) return;
        window.__noticeWatch = new MutationObserver((changes) => {
          for (const c of changes)
            for (const n of c.addedNodes) {
              if (!(n instanceof Element)) continue;
              // The quick toasts (a list item each, with no role of their own) count too.
              const notice = "[role=status],[role=alert],[data-sonner-toast]";
              for (const el of [n, ...n.querySelectorAll(notice)])
                // As read: the title and the description on lines of their own.
                if (el.matches(notice))
                  window.__notices.push(el.innerText.trim());
            }
        });
        window.__noticeWatch.observe(document.body, {
          childList: true,
          subtree: true,
        });
      });
    };
    const notices = async () => [
      ...(await page.evaluate(() => window.__notices ?? [])),
      ...alerts,
    ];
    t.noticesWith = async (text) =>
      (await notices()).filter((n) => n.includes(text));
    // Queued writes reach the backend when the queue drains; focus drains it at once.
    t.drain = () =>
      page.evaluate(() => window.dispatchEvent(new Event("focus")));
    t.POLL = { timeoutMs: 20_000, intervalMs: 250, nudge: t.drain };
    const { POLL } = t;
    /** Waits until a notice holding `text` was shown; resolves to every notice so far. */
    t.noticeShown = (text) =>
      eventually(
        notices,
        (n) => n.some((s) => s.includes(text)),
        `"${text}"`,
        POLL,
      );
    /** How many rows of `table` match `query` (read when counted: the world is made later). */
    t.count = (table, query) => async () => (await rows(table, query())).length;

    /** The page's requests to `url` of `methods` answered with REFUSAL until `heal()`. */
    const refuse = async (url, methods) => {
      const handler = (route) =>
        methods.includes(route.request().method())
          ? route.fulfill(REFUSAL)
          : route.fallback();
      await page.route(url, handler);
      return { heal: () => page.unroute(url, handler) };
    };

    /**
     * The page's requests to `url` of `methods` left unanswered until `heal()`: the page gives
     * up on them at its request limit, and they never reach the backend.
     */
    const hold = async (url, methods) => {
      const held = [];
      const handler = (route) =>
        methods.includes(route.request().method())
          ? void held.push(route)
          : route.fallback();
      await page.route(url, handler);
      return {
        heal: async () => {
          await page.unroute(url, handler);
          for (const r of held) await r.abort().catch(() => {});
        },
      };
    };

    t.refuse = refuse;

    /** `failing` (a backend refusing or silent), and the device's store full beside it. */
    t.withFullDevice = (failing) => async (answer) => {
      const r = await failing(answer);
      await fullDevice(page).fill();
      return {
        heal: async () => {
          await fullDevice(page).free();
          await r.heal();
        },
      };
    };

    /** Waits until `locator` shows, nudging the page to pull what was seeded meanwhile. */
    t.shownAfterSync = (locator) =>
      eventually(
        () => locator.count(),
        (n) => n > 0,
        "shown once pulled",
        {
          ...POLL,
          nudge: () =>
            page.evaluate(() => {
              window.dispatchEvent(new Event("focus"));
              window.dispatchEvent(new Event("syncComplete"));
            }),
        },
      );

    /** An artist of the user's own, made for one case and dropped at the end. */
    t.ownArtist = async (name) => {
      const made = await tourFixture({
        artist: { name, owner_email: t.admin.email },
        members: [{ userId: t.admin.id }],
      });
      t.extraArtists.push(made.artistId);
      return made.artist;
    };
    /** The artist-management page with the artist called `name` on it. */
    t.artistTile = async (name) => {
      await page.goto(`${site.url}/artist-management`);
      const tile = page.getByTestId("artist-tile").filter({ hasText: name });
      await t.shownAfterSync(tile);
      return tile;
    };

    /** The rest path of a table, for a row's `fail`. */
    t.rest = (table) => new RegExp(`/rest/v1/${table}(\\?|$)`);

    // ─── The rules, once per kind ─────────────────────────────────────────────────────────────────
    // A row: where its control is (`open`), what a user types first (`fill`, and `kept`: the field
    // and value that must survive a failure), the control (`press`, and `confirm`: the button of
    // a confirmation it asks for), what it writes on the backend (`records`: a count, summed over
    // every table a half-made write could leave a row in), the notice a success shows, the words
    // of a failure (`failure`), and how the backend is made to fail it (`fail`).

    /** Presses the row's control with a double click, and its confirmation the same way. */
    const pressTwice = async (row) => {
      await row.press().dblclick();
      if (row.confirm) await row.confirm().dblclick(WAIT);
    };
    const pressOnce = async (row) => {
      await row.press().click(WAIT);
      if (row.confirm) await row.confirm().click(WAIT);
    };

    /** A double click makes one record (or one set) and one notice; a later press none more. */
    const once = async (row) => {
      await row.open();
      await row.fill?.();
      const before = row.records ? await row.records() : 0;
      await t.watchNotices();
      await pressTwice(row);
      const per = row.perPress ?? 1;
      if (row.records)
        await eventually(
          row.records,
          (n) => n >= before + per,
          `${row.name}: made`,
          POLL,
        );
      if (row.notice) await t.noticeShown(row.notice);
      if (row.pressAfter) {
        await row.answer().waitFor(WAIT);
        const button = row.press();
        if (await button.isEnabled()) await button.click();
      }
      // Whatever a second press set off has landed by the time the page is at rest again.
      await page.waitForLoadState("networkidle");
      if (row.records)
        assert.equal(
          await row.records(),
          before + per,
          `${row.name}: exactly one`,
        );
      if (row.notice)
        assert.equal(
          (await t.noticesWith(row.notice)).length,
          1,
          `${row.name}: one notice`,
        );
    };

    /** A double click (on the delete and on its confirmation) deletes once and says so once. */
    const deletedOnce = async (row) => {
      await row.open();
      const before = await row.records();
      const removes = removed(row, before);
      assert.ok(before >= removes, `${row.name}: the record is there`);
      await t.watchNotices();
      await pressTwice(row);
      await eventually(
        row.records,
        (n) => n <= before - removes,
        `${row.name}: deleted`,
        POLL,
      );
      if (row.notice) await t.noticeShown(row.notice);
      await page.waitForLoadState("networkidle");
      assert.equal(
        await row.records(),
        before - removes,
        `${row.name}: deleted once`,
      );
      if (row.notice)
        assert.equal(
          (await t.noticesWith(row.notice)).length,
          1,
          `${row.name}: one notice`,
        );
    };

    /** Enter pressed twice in a form's field saves once. */
    const enterTwice = async (row) => {
      await row.open();
      await row.fill();
      const before = await row.records();
      const field = row.kept[0]();
      await field.press("Enter");
      // The form may be gone by the second press: then that press found nothing to send.
      await field.press("Enter", { timeout: within(1_000) }).catch(() => {});
      await eventually(row.records, (n) => n > before, `${row.name}: made`, {
        ...POLL,
        nudge: t.drain,
      });
      await page.waitForLoadState("networkidle");
      assert.equal(
        await row.records(),
        before + (row.perPress ?? 1),
        `${row.name}: exactly one`,
      );
    };

    /** The failure said, in words. */
    const saidInWords = async (row) => {
      const shown = await t.noticeShown(row.failure);
      for (const s of shown.filter((n) => n.includes(row.failure)))
        assert.doesNotMatch(s, RAW, `${row.name}: words, not codes`);
    };

    /** Runs `check` with the row's backend failing, and heals it after, whatever happened. */
    const failingWhile = async (row, answer, check) => {
      const failing = await row.fail(answer);
      try {
        await check();
      } finally {
        await failing.heal();
      }
    };

    /**
     * The backend refusing (`answer` = refuse) or silent past the request limit (hold): said in
     * words, typed text kept, nothing half-made; pressed again once it answers: exactly one.
     */
    const failedThenOnce = (answer) => async (row) => {
      await row.open();
      await row.fill?.();
      const before = await row.records();
      // A delete takes its records away; anything else makes its own.
      const per = row.deletes ? -removed(row, before) : (row.perPress ?? 1);
      await t.watchNotices();
      await failingWhile(row, answer, async () => {
        await pressOnce(row);
        await saidInWords(row);
        if (row.kept)
          assert.equal(
            await row.kept[0]().inputValue(),
            valueOf(row.kept[1]),
            `${row.name}: what was typed is kept`,
          );
        await page.waitForLoadState("networkidle");
        assert.equal(
          await row.records(),
          before,
          `${row.name}: nothing half-made`,
        );
      });
      // A delete is pressed again on the page as the backend shows it now.
      if (row.deletes) await page.reload();
      await pressOnce(row);
      await eventually(
        row.records,
        (n) => (per > 0 ? n >= before + per : n <= before + per),
        `${row.name}: done once it answers`,
        POLL,
      );
      await page.waitForLoadState("networkidle");
      assert.equal(
        await row.records(),
        before + per,
        `${row.name}: exactly one`,
      );
    };

    /**
     * Through the local queue: the change shows at once, the page says it waits while the
     * backend does not have it, and it lands once the backend answers.
     */
    const queuedTruthfully = (answer) => async (row) => {
      await row.open();
      const before = await row.records();
      const change = row.deletes ? -removed(row, before) : 1;
      await failingWhile(row, answer, async () => {
        await pressOnce(row);
        if (row.shown) await row.shown().waitFor(WAIT);
        await page.getByTitle("Click to see what's queued").waitFor(WAIT);
        assert.equal(
          await row.records(),
          before,
          `${row.name}: not on the backend yet`,
        );
      });
      await eventually(
        row.records,
        (n) => n === before + change,
        `${row.name}: sent`,
        POLL,
      );
      await page
        .getByTitle("Click to see what's queued")
        .waitFor({ state: "hidden", ...WAIT });
    };

    /** What claims a saved file: the row's own notice, and the kit's "Exported". */
    const claimsOf = (row) => [row.notice, "Exported"].filter(Boolean);

    /** One press, one file, one notice: the row's, and no second one claiming the file. */
    const oneFile = async (row) => {
      await row.open();
      await t.watchNotices();
      const [download] = await Promise.all([
        page.waitForEvent("download", WAIT),
        row.press().click(),
      ]);
      const path = await download.path();
      assert.ok(fs.statSync(path).size > 0, `${row.name}: a file with bytes`);
      if (row.notice) await t.noticeShown(row.notice);
      await page.waitForLoadState("networkidle");
      if (row.notice)
        assert.equal(
          (await notices()).filter((n) =>
            claimsOf(row).some((c) => n.includes(c)),
          ).length,
          1,
          `${row.name}: one notice`,
        );
    };

    /** The browser refuses the download: the page says so, and claims no file. */
    const noFileNoClaim = async (row) => {
      await row.open();
      await t.watchNotices();
      await page.evaluate(() => {
        window.__createObjectURL ??= URL.createObjectURL;
        URL.createObjectURL = () => {
          throw new Error("Downloads are blocked on this computer");
        };
      });
      try {
        await row.press().click();
        await t.noticeShown(row.blocked);
        await page.waitForLoadState("networkidle");
        // Whatever it says of the save it has said when its dialog has closed.
        if (row.inDialog)
          await page
            .getByRole("dialog")
            .waitFor({ state: "detached", ...WAIT });
        for (const claim of claimsOf(row))
          assert.deepEqual(
            await t.noticesWith(claim),
            [],
            `${row.name}: no file claimed`,
          );
      } finally {
        await page.evaluate(() => {
          URL.createObjectURL = window.__createObjectURL;
        });
      }
    };

    /** A failing backend's two ways, each beside its rule: refusing, and not answering in time. */
    const failing = (row, rule) => [
      [`refused`, rule(refuse)],
      ...(row.unanswered ? [[`unanswered`, rule(hold)]] : []),
    ];
    /** The failing cases of a row: through the queue or said on the page. */
    const failures = (row) =>
      !row.fail
        ? []
        : row.queued
          ? failing(row, queuedTruthfully).map(([n, c]) => [`queued, ${n}`, c])
          : failing(row, failedThenOnce);
    const byEnter = (row) => (row.form ? [["Enter twice", enterTwice]] : []);

    const RULES = {
      create: (row) => [["once", once], ...failures(row), ...byEnter(row)],
      send: (row) => [...failures(row), ["once", once], ...byEnter(row)],
      edit: (row) => [
        ...failures(row),
        ...(row.records && !row.fail ? [["once", once]] : []),
        ...byEnter(row),
      ],
      delete: (row) => {
        const d = { ...row, deletes: true };
        return [
          ["once", deletedOnce],
          ...failures(d).map(([n, c]) => [n, () => c(d)]),
        ];
      },
      export: (row) => [
        ["file", oneFile],
        ...(row.blocked ? [["blocked", noFileNoClaim]] : []),
      ],
    };

    /** A failed check tells what the page showed: its last notices and a picture of it. */
    t.explained = async (name, check) => {
      try {
        await check();
      } catch (e) {
        const shot = `${os.tmpdir()}/rough-user-${name.replace(/[^a-z0-9]+/gi, "_")}.png`;
        await page.screenshot({ path: shot, fullPage: true }).catch(() => {});
        const shown = await notices().catch(() => []);
        e.message += `\nnotices: ${JSON.stringify(shown)}\npicture: ${shot}`;
        throw e;
      }
    };

    before(async () => {
      // Services of a file's own the page is pointed at (`settings`), stopped at the end.
      services = await app?.(t);
      dist = await buildApp("rough-user-app", {
        settings: services?.settings,
      });
      site = await serve(dist);
      Object.assign(t.admin, await signUp(t.admin.email, t.admin.password));
      t.world = await tourFixture({
        artist: {
          name: `Rough Band ${stamp}`,
          owner_email: t.admin.email,
          merch_module_enabled: true,
        },
        members: [{ userId: t.admin.id }],
        tour: { name: t.tourName },
        dates: [
          {
            date: "2031-09-01",
            name: "Roundhouse",
            city: "London",
            country: "GB",
            day_type: "show_day",
          },
          {
            date: "2031-09-02",
            name: "Brudenell",
            city: "Leeds",
            country: "GB",
            day_type: "show_day",
          },
        ],
      });
      Object.assign(t, {
        artistId: t.world.artistId,
        tourId: t.world.tourId,
        shows: t.world.dates,
      });
      await seed?.(t);
      browser = await launch();
      page = await browser.newPage({ viewport: { width: 1280, height: 1200 } });
      page.on("dialog", (d) => {
        if (d.type() === "alert") alerts.push(d.message());
        void d.accept().catch(() => {});
      });
      await signIn(page, site, t.admin.email, t.admin.password, WAIT);
    });

    after(async () => {
      await browser?.close();
      await site?.close();
      await services?.stop();
      await dropTourAndArtist(t.tourId, t.artistId);
      for (const a of t.extraArtists) await dropTourAndArtist(null, a);
      for (const name of t.madeArtists ?? [])
        await backend(`/rest/v1/artists?name=eq.${encodeURIComponent(name)}`, {
          method: "DELETE",
          key: serviceKey(),
        });
      if (dist) fs.rmSync(dist, { recursive: true, force: true });
    });

    more?.(t, { it });

    const WRITES = writes(t);
    for (const [kind, list] of Object.entries(WRITES))
      for (const row of list)
        for (const [rule, check] of RULES[kind](row))
          it(`${kind} · ${row.name} · ${rule}`, () =>
            t.explained(`${kind} ${row.name} ${rule}`, () => check(row)));

    // Every control of the table has its row, under its kind, and every row a listed control.
    const driven = Object.entries(WRITES).flatMap(([kind, list]) =>
      list.map((row) => `${kind} · ${row.name}`),
    );
    const listed = kinds.flatMap((kind) =>
      WRITE_CONTROLS[kind].filter(area).map((n) => `${kind} · ${n}`),
    );
    it(`has a row only for a control the table lists under ${kinds.join(", ")}`, () =>
      assert.deepEqual(
        driven.filter((d) => !listed.includes(d)),
        [],
      ));
    it(`has a row for every control the table lists under ${kinds.join(", ")} here`, () =>
      assert.deepEqual(
        listed.filter((l) => !driven.includes(l)),
        [],
        "a listed write control that no row drives",
      ));
  });
}

/** The artist's rider (`t.riderPack`), for the rider page's rows. */
export async function seedRider(t) {
  [t.riderPack] = await insert("rider_packs", {
    artist_id: t.artistId,
    artist_name: t.world.artist.name,
    is_artist_default: true,
    title: "Rough rider",
  });
  return t.riderPack;
}

/** A merchandise item of the tour with its price and stock, as the merch pages read them. */
export async function seedMerchItem(t, name, quantity = 50) {
  const [item] = await insert("merch_items", {
    tour_id: t.tourId,
    artist_id: t.artistId,
    name,
    variants: [],
  });
  await insert("merch_prices", {
    item_id: item.id,
    variant: "",
    currency: "GBP",
    amount: 12,
  });
  await insert("merch_stock", {
    tour_id: t.tourId,
    item_id: item.id,
    variant: "",
    starting_quantity: quantity,
    quantity_on_hand: quantity,
  });
  return item;
}

/** The artist's own rider, as the rider page opens it. */
export async function seedRiderPack(artist) {
  const [pack] = await insert("rider_packs", {
    artist_id: artist.id,
    artist_name: artist.name,
    title: "Rough Rider",
    is_artist_default: true,
    is_current: true,
  });
  return pack;
}

/** Makes the file's user an application administrator (before its first sign-in). */
export const asAdministrator = (t) =>
  backend(`/rest/v1/profiles?id=eq.${t.admin.id}`, {
    method: "PATCH",
    key: serviceKey(),
    body: { role: "admin" },
  });

/** The tour bin's row of `tour` (an administrator's page), once the bin is open. */
export const binRow = (t, tour) =>
  t.page.getByTestId("bin-tour").filter({ hasText: tour.name });

/** Opens the tour bin with `tour` listed on it. */
export async function openBin(t, tour) {
  await t.page.goto(`${t.site.url}/tour-bin`);
  await t.shownAfterSync(binRow(t, tour));
}

/** Opens the tour page's "Venues & Route" tab with its venue form; gives the form. */
export async function openVenueForm(t) {
  const { page } = t;
  await page.goto(`${t.site.url}/tour-detail?id=${t.tourId}`);
  await page.getByRole("tab", { name: "Venues & Route" }).click(WAIT);
  await page
    .getByTestId("venue-editor")
    .getByRole("button", { name: "Add Venue" })
    .click(WAIT);
  return page.getByTestId("venue-form");
}

/** An `area`: the controls whose names start with one of `starts`. */
export const startingWith = (starts) => (name) =>
  starts.some((start) => name.startsWith(start));

/** The edits rough-user-edit-more answers for (an administrator's, the rider's plot, mailboxes). */
export const MORE_EDITS = startingWith([
  "/tour-bin ",
  "/tours › Use",
  "/quelvar-tour › Use",
  "/advance › page › Sync",
  "/rider-detail › page › Sync",
  "/rider-detail › page › Save Stage Plot",
  "/profile › page › Connect",
]);

/** The deletes rough-user-delete-more answers for (an administrator's, and the account's). */
export const MORE_DELETES = startingWith([
  "/tour-bin ",
  "/quelvar-tour › page › Delete Tour",
  "/profile ",
]);

/**
 * The creates of rough-user-create-tours.test.mjs, whose user is an application administrator:
 * the module lists' "Create Tour" dialogs, the road list's diagnostics copy and the tour page's
 * expense form.
 */
export const tourCreates = (name) =>
  [
    /^\/(tours|quelvar|on-the-road) › Create New Tour › /,
    /^\/on-the-road › page › Copy$/,
    /^\/tour-detail › form › /,
  ].some((area) => area.test(name));

export { insert, rows, eventually, tourFixture, within };

/** The creates whose rows are in rough-user-create-uploads: the road dashboard's, and from a file. */
export const createsFromFiles = (name) =>
  name.startsWith("/on-the-road-dashboard ") ||
  [
    "/merch-dashboard › Actions › Import",
    "/merch-show › page › Upload card summary",
    "/rider-detail › page › Upload Image",
    "/rider-detail › page › Upload Stage Plot Image",
  ].includes(name);

/**
 * The manual expense dialog's row, on each page that offers it: `open` shows the dialog; each
 * case saves an expense of its own vendor ("`vendors` n"), refused by the backend and the device.
 */
export function manualExpenseRow(t, { name, open, vendors }) {
  const dialog = () => t.page.getByRole("dialog");
  const vendorField = () => dialog().getByLabel("Name (Merchant)");
  let made = 0;
  let vendor = "";
  return {
    name,
    form: true,
    open,
    fill: async () => {
      const d = dialog();
      vendor = `${vendors} ${++made}`;
      await d.getByLabel("Date").fill("2031-09-01");
      await d.getByLabel("Category").selectOption("misc_expenses");
      await d.getByLabel("Description").fill("Rough tape");
      await d.getByLabel("Amount (Net)").fill("12.50");
      await d.getByLabel("Payment Method").selectOption("cash");
      await vendorField().fill(vendor);
    },
    kept: [vendorField, () => vendor],
    press: () => dialog().getByRole("button", { name: "Save Expense" }),
    failure: "Failed to save expense",
    records: t.count(
      "expenses",
      () => `tour_id=eq.${t.tourId}&vendor=eq.${encodeURIComponent(vendor)}`,
    ),
    // Neither the backend nor the device can take it.
    fail: t.withFullDevice((answer) => answer(t.rest("expenses"), ["POST"])),
  };
}
