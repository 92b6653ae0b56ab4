// The rough user, beside the click-only crawl: the dialogs and forms that write, driven in
// Chromium against the real local backend the way a hurried user drives them. Each write control
// has a row in WRITES, grouped by kind; each kind's rules are written once (RULES):
// - a double click (or Enter pressed twice) makes exactly one record and one notice;
// - a backend that answers an error: the words say what failed, what was typed is kept, nothing
//   half-made stays on the backend, and pressing again once it answers makes exactly one;
// - a write that goes through the local queue shows at once, and the page says it is not on the
//   backend yet until it is;
// - a file's notice follows a file that was really written, once.
// Then the sequences and the page's own obstacles found by hand: merchandise stock after a
// lowered start and a deleted sale, an empty toast area over the page, and the to-do panel's
// template choice with a long tour name.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import { launch, serve } from "./harness.mjs";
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

const WAIT = limit(20_000);
// Queued writes reach the backend when the queue drains; focus drains it at once.
const drainOn = (page) => () =>
  page.evaluate(() => window.dispatchEvent(new Event("focus")));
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

describe(
  "the rough user: every write once, failures said in words",
  { skip },
  () => {
    const stamp = `${Date.now()}-${process.pid}`;
    const admin = {
      email: `rough-${stamp}@example.test`,
      password: "Rough-Pass1",
    };
    const tourName = `Rough Tour ${stamp} on the long road through every town of the north and the coast`;
    let dist, site, browser, page, world, artistId, tourId, shows;
    let riderBands = 0;
    let riderArtist;
    const extraArtists = [];

    /** Every notice the page adds from now on (toasts and the kit's export box), by text. */
    const watchNotices = () =>
      page.evaluate(() => {
        window.__notices = [];
        if (window.__noticeWatch) return;
        window.__noticeWatch = new MutationObserver((changes) => {
          for (const c of changes)
            for (const n of c.addedNodes) {
              if (!(n instanceof Element)) continue;
              for (const el of [n, ...n.querySelectorAll("[role=status]")])
                // As read: the title and the description on lines of their own.
                if (el.getAttribute("role") === "status")
                  window.__notices.push(el.innerText.trim());
            }
        });
        window.__noticeWatch.observe(document.body, {
          childList: true,
          subtree: true,
        });
      });
    const notices = () => page.evaluate(() => window.__notices ?? []);
    const noticesWith = async (text) =>
      (await notices()).filter((n) => n.includes(text));
    /** Waits until a notice holding `text` was shown; resolves to every notice so far. */
    const noticeShown = (text) =>
      eventually(
        notices,
        (n) => n.some((t) => t.includes(text)),
        `"${text}"`,
        POLL,
      );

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

    /** The device's store refuses every write, as a full disk does, until freed. */
    const fillTheDevice = () =>
      page.evaluate(() => {
        const store = IDBObjectStore.prototype;
        window.__storeWrites = { add: store.add, put: store.put };
        const full = () => {
          throw new DOMException("The device is full", "QuotaExceededError");
        };
        store.add = full;
        store.put = full;
      });
    const freeTheDevice = () =>
      page.evaluate(() => {
        if (window.__storeWrites)
          Object.assign(IDBObjectStore.prototype, window.__storeWrites);
      });

    /** `failing` (a backend refusing or silent), and the device's store full beside it. */
    const withFullDevice = (failing) => async (answer) => {
      const r = await failing(answer);
      await fillTheDevice();
      return {
        heal: async () => {
          await freeTheDevice();
          await r.heal();
        },
      };
    };

    const drain = () => drainOn(page)();
    const POLL = { timeoutMs: 20_000, intervalMs: 250, nudge: drain };
    /** How many rows of `table` match `query` (read when counted: the world is made later). */
    const count = (table, query) => async () =>
      (await rows(table, query())).length;

    // ─── The table of write controls ─────────────────────────────────────────────────────────────
    // A row: where its control is (`open`), what a user types first (`fill`, and `kept`: the field
    // and value that must survive a failure), the control (`press`), what it writes on the backend
    // (`records`: a count, summed over every table a half-made write could leave a row in), the
    // notice a success shows, and how the backend is made to fail it (`fail`).

    const openAdvance = async () => {
      await page.goto(`${site.url}/advance?tourId=${tourId}`);
      await page.getByRole("button", { name: "New thread" }).waitFor(WAIT);
    };

    const WRITES = {
      create: [
        {
          name: "/rider-detail › page › Create Rider",
          queued: true,
          // Each time an artist of its own, without a rider yet.
          open: async () => {
            const made = await tourFixture({
              artist: { name: `Rider Band ${stamp}-${++riderBands}` },
              members: [{ userId: admin.id }],
            });
            riderArtist = made.artist;
            extraArtists.push(made.artistId);
            await page.goto(
              `${site.url}/rider-detail?artist_id=${made.artistId}&artistName=${encodeURIComponent(made.artist.name)}`,
            );
          },
          press: () => page.getByRole("button", { name: "Create Rider" }),
          shown: () => page.getByRole("tab", { name: "Overview" }),
          records: async () =>
            (
              await rows(
                "rider_packs",
                `artist_id=eq.${riderArtist.id}&is_artist_default=eq.true`,
              )
            ).length,
          fail: (answer) => answer(/\/rest\/v1\/rider_packs(\?|$)/, ["POST"]),
        },
        {
          name: "/quelvar-tour › Apply Day-Sheet Template › Apply to # shows",
          open: async () => {
            await page.goto(
              `${site.url}/quelvar-tour?id=${tourId}&date=${shows[0].date}`,
            );
            await page.getByTestId("dates-rail").waitFor(WAIT);
            await page.getByRole("button", { name: "Templates" }).click();
            await page
              .getByRole("menuitem", { name: "Apply Template" })
              .click();
            const apply = page.getByRole("dialog", {
              name: "Apply Day-Sheet Template",
            });
            await apply
              .getByRole("button", { name: /Load-in day/ })
              .click(WAIT);
            await apply.getByRole("radio", { name: /Show range/ }).check();
            await apply.getByLabel("To", { exact: true }).fill(shows[1].date);
          },
          press: () =>
            page
              .getByRole("dialog", { name: "Apply Day-Sheet Template" })
              .getByRole("button", { name: "Apply to 2 shows" }),
          // Pressed again once it answered, too: the same apply is not offered twice.
          pressAfter: true,
          answer: () =>
            page
              .getByRole("dialog", { name: "Apply Day-Sheet Template" })
              .getByText("Added 2 items across 2 shows."),
          records: count(
            "quelvar_schedule_items",
            () => `tour_id=eq.${tourId}&title=eq.Load%20in`,
          ),
          perPress: 2,
        },
        {
          name: "/tour-budget › Create Budget Scenario › Create Scenario",
          open: async () => {
            await page.goto(`${site.url}/tour-budget?tourId=${tourId}`);
            await page
              .getByRole("button", { name: "New Budget Scenario" })
              .click(WAIT);
          },
          fill: () =>
            page.getByRole("dialog").getByLabel("Scenario Name").fill("Duo"),
          press: () =>
            page
              .getByRole("dialog")
              .getByRole("button", { name: "Create Scenario" }),
          records: count("budgets", () => `tour_id=eq.${tourId}&name=eq.Duo`),
        },
        {
          name: "/tour-budget › Version history › Save version",
          open: async () => {
            await page.goto(`${site.url}/tour-budget?tourId=${tourId}`);
            await page.getByRole("button", { name: "History" }).click(WAIT);
            await page
              .getByRole("dialog", { name: "Version history" })
              .getByRole("button", { name: "Save current as version" })
              .click();
          },
          fill: () =>
            page
              .getByRole("dialog", { name: "Version history" })
              .getByPlaceholder("e.g. Final numbers pre-agent review")
              .fill("Rough checkpoint"),
          kept: [
            () =>
              page
                .getByRole("dialog", { name: "Version history" })
                .getByPlaceholder("e.g. Final numbers pre-agent review"),
            "Rough checkpoint",
          ],
          press: () =>
            page
              .getByRole("dialog", { name: "Version history" })
              .getByRole("button", { name: "Save version" }),
          notice: "Version saved",
          failure: "Save failed",
          records: count(
            "budget_snapshots",
            () => `tour_id=eq.${tourId}&change_note=eq.Rough%20checkpoint`,
          ),
          fail: (answer) =>
            answer(/\/rest\/v1\/rpc\/create_tour_budget_snapshot/, ["POST"]),
        },
        {
          name: "/merch-show › Venue concession › Add concession",
          open: async () => {
            await page.goto(`${site.url}/merch-show?tourDateId=${shows[1].id}`);
            await page.getByText("Tonight's net settlement").waitFor(WAIT);
            await page
              .getByRole("button", { name: "+ Add concession" })
              .click();
          },
          fill: async () => {
            const d = page.getByRole("dialog");
            await d.getByLabel("Percentage of gross").fill("15");
            await d.getByLabel("Notes (optional)").fill("Rough cut");
          },
          press: () =>
            page
              .getByRole("dialog")
              .getByRole("button", { name: "Add concession" }),
          notice: "Concession added",
          records: count(
            "merch_concessions",
            () => `tour_date_id=eq.${shows[1].id}&notes=eq.Rough%20cut`,
          ),
        },
        {
          name: "/merch-show › Add comp › Log comp",
          open: async () => {
            await page.goto(`${site.url}/merch-show?tourDateId=${shows[1].id}`);
            await page.getByText("Tonight's net settlement").waitFor(WAIT);
            await page.getByRole("button", { name: "+ Add comp" }).click();
          },
          fill: async () => {
            const d = page.getByRole("dialog");
            await d.getByLabel("Item").selectOption({ label: "Rough Cap" });
            await d
              .getByPlaceholder(
                "e.g. Nick (support band), venue manager, press",
              )
              .fill("Rough comp");
          },
          press: () =>
            page.getByRole("dialog").getByRole("button", { name: "Log comp" }),
          notice: "Comp logged",
          records: count(
            "merch_stock_movements",
            () => `tour_date_id=eq.${shows[1].id}&notes=eq.Rough%20comp`,
          ),
        },
      ],
      send: [
        {
          name: "/advance › New thread · <show> › Create & send",
          open: async () => {
            await openAdvance();
            await page.getByRole("button", { name: "New thread" }).click();
          },
          fill: async () => {
            const d = page.getByRole("dialog");
            await d.getByLabel("Thread name").fill("Catering");
            await d.getByLabel("To").fill(`food-${stamp}@venue.test`);
          },
          kept: [
            () => page.getByRole("dialog").getByLabel("Thread name"),
            "Catering",
          ],
          press: () =>
            page
              .getByRole("dialog")
              .getByRole("button", { name: "Create & send" }),
          notice: "Thread created",
          failure: "Could not create thread",
          records: async () =>
            (await count(
              "advance_email_threads",
              () => `tour_id=eq.${tourId}&title=eq.Catering`,
            )()) +
            (await count(
              "advance_requests",
              () => `tour_id=eq.${tourId}&category=eq.custom_catering`,
            )()),
          perPress: 2,
          // The first message's mail fails after the request and the thread were made.
          // Server functions have no request limit: only a refusal is theirs.
          unlimited: true,
          fail: (answer) =>
            answer(
              /\/functions\/v1\/send-(threaded-reply|advance-message-as-user)/,
              ["POST"],
            ),
        },
      ],
      edit: [
        {
          name: "/advance › Edit Advance Form Templates › Save Template",
          open: async () => {
            // Each run saves the same form anew: what an earlier run saved is gone.
            await backend(
              `/rest/v1/advance_form_templates?tour_id=eq.${tourId}&name=eq.production`,
              { method: "DELETE", key: serviceKey() },
            );
            await openAdvance();
            await page.getByRole("button", { name: "Edit Forms" }).click();
            const title = page.getByRole("dialog").getByLabel("Form Title");
            const before = await title.inputValue();
            await page
              .getByRole("dialog")
              .getByRole("tab", { name: "Production" })
              .click();
            // The tab's own form replaces the fields after the click renders: typing before
            // then would land in the form being replaced.
            await eventually(
              () => title.inputValue(),
              (value) => value !== before,
              "the Production form shown",
              { timeoutMs: 20_000, intervalMs: 100 },
            );
          },
          fill: () =>
            page.getByRole("dialog").getByLabel("Form Title").fill("Hot Food"),
          kept: [
            () => page.getByRole("dialog").getByLabel("Form Title"),
            "Hot Food",
          ],
          press: () =>
            page
              .getByRole("dialog")
              .getByRole("button", { name: "Save Template" }),
          failure: "Could not save template",
          records: count(
            "advance_form_templates",
            () => `tour_id=eq.${tourId}&name=eq.production&title=eq.Hot%20Food`,
          ),
          fail: (answer) =>
            answer(/\/rest\/v1\/advance_form_templates(\?|$)/, [
              "POST",
              "PATCH",
            ]),
        },
        {
          name: "/quelvar-tour › Accommodation › Add",
          form: true,
          open: async () => {
            await page.goto(
              `${site.url}/quelvar-tour?id=${tourId}&date=${shows[0].date}`,
            );
            await page
              .getByRole("tab", { name: "Hotels & Travel" })
              .click(WAIT);
            await page
              .getByRole("region", { name: "Hotels", exact: true })
              .getByRole("button", { name: "Add", exact: true })
              .click(WAIT);
          },
          fill: () =>
            page
              .getByRole("form", { name: "Accommodation" })
              .getByLabel("Property Name")
              .fill("Rough Inn"),
          kept: [
            () =>
              page
                .getByRole("form", { name: "Accommodation" })
                .getByLabel("Property Name"),
            "Rough Inn",
          ],
          press: () =>
            page
              .getByRole("form", { name: "Accommodation" })
              .getByRole("button", { name: "Add", exact: true }),
          failure: "Could not save the hotel",
          records: count(
            "accommodations",
            () => `tour_id=eq.${tourId}&property_name=eq.Rough%20Inn`,
          ),
          // Neither the backend nor the device can take it.
          fail: withFullDevice((answer) =>
            answer(/\/rest\/v1\/accommodations(\?|$)/, ["POST", "PATCH"]),
          ),
        },
        {
          name: "/quelvar-tour › Venue Detail › Add",
          form: true,
          open: async () => {
            await page.goto(
              `${site.url}/quelvar-tour?id=${tourId}&date=${shows[1].date}`,
            );
            await page
              .getByRole("tab", { name: "Venue", exact: true })
              .click(WAIT);
            const section = page.getByRole("region", {
              name: "Venue Details",
              exact: true,
            });
            await section
              .getByRole("button", { name: "Add", exact: true })
              .click(WAIT);
          },
          fill: () =>
            page
              .getByRole("form", { name: "Venue Detail" })
              .getByLabel("Address")
              .fill("1 Rough Street, Leeds"),
          kept: [
            () =>
              page
                .getByRole("form", { name: "Venue Detail" })
                .getByLabel("Address"),
            "1 Rough Street, Leeds",
          ],
          press: () =>
            page
              .getByRole("form", { name: "Venue Detail" })
              .getByRole("button", { name: "Add", exact: true }),
          failure: "Could not save the venue details",
          records: count(
            "quelvar_venue_details",
            () =>
              `tour_id=eq.${tourId}&address=eq.${encodeURIComponent("1 Rough Street, Leeds")}`,
          ),
          fail: withFullDevice((answer) =>
            answer(/\/rest\/v1\/quelvar_venue_details(\?|$)/, [
              "POST",
              "PATCH",
            ]),
          ),
        },
      ],
      export: [
        {
          name: "/merch-dashboard › Export inventory › CSV",
          open: async () => {
            await page.goto(`${site.url}/merch-dashboard?tourId=${tourId}`);
            await page.getByTestId("merch-item").first().waitFor(WAIT);
            await page.getByRole("button", { name: "Actions" }).click();
            await page
              .getByRole("menuitem", { name: "Inventory (CSV / PDF)" })
              .click();
          },
          press: () =>
            page
              .getByRole("dialog")
              .getByRole("button", { name: "CSV", exact: true }),
          notice: "Exported",
        },
        {
          name: "/merch-show › Cash receipt to customer › Issue receipt",
          open: async () => {
            await page.goto(`${site.url}/merch-show?tourDateId=${shows[0].id}`);
            await page.getByText("Tonight's net settlement").waitFor(WAIT);
            await page.getByRole("button", { name: "+ Customer" }).click();
            await page.getByRole("dialog").getByLabel("Amount").fill("12");
          },
          press: () =>
            page
              .getByRole("dialog")
              .getByRole("button", { name: "Issue receipt" }),
          notice: "Receipt issued",
          // The browser refuses the download: the receipt is kept, its file is not there.
          blockFile: "Receipt saved but PDF export failed",
        },
      ],
    };

    // ─── The rules, once per kind ─────────────────────────────────────────────────────────────────

    /** A double click makes one record (or one set) and one notice; a later press none more. */
    const once = async (row) => {
      await row.open();
      await row.fill?.();
      const before = row.records ? await row.records() : 0;
      await watchNotices();
      await row.press().dblclick();
      const per = row.perPress ?? 1;
      if (row.records)
        await eventually(
          row.records,
          (n) => n >= before + per,
          `${row.name}: made`,
          POLL,
        );
      if (row.notice) await noticeShown(row.notice);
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
          (await noticesWith(row.notice)).length,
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
        nudge: drain,
      });
      await page.waitForLoadState("networkidle");
      assert.equal(await row.records(), before + 1, `${row.name}: exactly one`);
    };

    /**
     * The backend refusing (`answer` = refuse) or silent past the request limit (hold): said in
     * words, typed text kept, nothing half-made; pressed again once it answers: exactly one.
     */
    const failedThenOnce = (answer) => async (row) => {
      await row.open();
      await row.fill?.();
      const before = await row.records();
      await watchNotices();
      const failing = await row.fail(answer);
      await row.press().click();
      const shown = await noticeShown(row.failure);
      const said = shown.filter((t) => t.includes(row.failure));
      for (const t of said)
        assert.doesNotMatch(t, RAW, `${row.name}: words, not codes`);
      if (row.kept) assert.equal(await row.kept[0]().inputValue(), row.kept[1]);
      await page.waitForLoadState("networkidle");
      assert.equal(
        await row.records(),
        before,
        `${row.name}: nothing half-made`,
      );
      await failing.heal();
      await row.press().click();
      const per = row.perPress ?? 1;
      await eventually(
        row.records,
        (n) => n >= before + per,
        `${row.name}: made`,
        POLL,
      );
      await page.waitForLoadState("networkidle");
      assert.equal(
        await row.records(),
        before + per,
        `${row.name}: exactly one`,
      );
    };

    /** Through the local queue: shown at once; the page says it waits until the backend has it. */
    const queuedTruthfully = (answer) => async (row) => {
      await row.open();
      const before = await row.records();
      const failing = await row.fail(answer);
      await row.press().click();
      await row.shown().waitFor(WAIT);
      await page.getByTitle("Click to see what's queued").waitFor(WAIT);
      assert.equal(
        await row.records(),
        before,
        `${row.name}: not on the backend yet`,
      );
      await failing.heal();
      await eventually(
        row.records,
        (n) => n === before + 1,
        `${row.name}: sent`,
        {
          ...POLL,
          nudge: drain,
        },
      );
      await page
        .getByTitle("Click to see what's queued")
        .waitFor({ state: "hidden", ...WAIT });
    };

    /** A file's notice only for a file written, and one notice for one file. */
    const fileTruth = async (row) => {
      await row.open();
      await watchNotices();
      if (row.blockFile) {
        await page.evaluate(() => {
          URL.createObjectURL = () => {
            throw new Error("Downloads are blocked on this computer");
          };
        });
        await row.press().click();
        await noticeShown(row.blockFile);
        // Whatever it says of the save it has said when its dialog has closed.
        await page.getByRole("dialog").waitFor({ state: "detached", ...WAIT });
        assert.deepEqual(
          await noticesWith(row.notice),
          [],
          `${row.name}: no success claimed`,
        );
        return;
      }
      const [download] = await Promise.all([
        page.waitForEvent("download", WAIT),
        row.press().click(),
      ]);
      await download.path();
      await noticeShown(row.notice);
      await page.waitForLoadState("networkidle");
      assert.equal(
        (await noticesWith(row.notice)).length,
        1,
        `${row.name}: one notice`,
      );
    };

    /** A failing backend's two ways, each beside its rule: refusing, and not answering in time. */
    const failing = (row, rule) => [
      [`refused`, rule(refuse)],
      ...(row.unlimited ? [] : [[`unanswered`, rule(hold)]]),
    ];

    const RULES = {
      create: (row) => [
        ["once", once],
        ...(!row.fail
          ? []
          : row.queued
            ? failing(row, queuedTruthfully).map(([n, c]) => [
                `queued, ${n}`,
                c,
              ])
            : failing(row, failedThenOnce)),
      ],
      send: (row) => [...failing(row, failedThenOnce), ["once", once]],
      edit: (row) => [
        ...failing(row, failedThenOnce),
        ...(row.form ? [["Enter twice", enterTwice]] : []),
      ],
      export: () => [["file", fileTruth]],
    };

    /** A failed check tells what the page showed: its last notices and a picture of it. */
    const explained = async (name, check) => {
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
      dist = await buildApp("rough-user-app");
      site = await serve(dist);
      Object.assign(admin, await signUp(admin.email, admin.password));
      world = await tourFixture({
        artist: {
          name: `Rough Band ${stamp}`,
          owner_email: admin.email,
          merch_module_enabled: true,
        },
        members: [{ userId: admin.id }],
        tour: { name: tourName },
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
      ({ artistId, tourId, dates: shows } = world);
      await insert("quelvar_day_sheet_templates", {
        tour_id: tourId,
        name: "Load-in day",
        template_data: {
          items: [
            { title: "Load in", start_time: "14:00", item_type: "general" },
          ],
        },
        created_by: admin.id,
      });
      await insert("budgets", {
        tour_id: tourId,
        name: "Default Budget",
        is_default: true,
      });
      // The comp row's item, there before any merch page reads the tour's stock.
      const [cap] = await insert("merch_items", {
        tour_id: tourId,
        artist_id: artistId,
        name: "Rough Cap",
        variants: [],
      });
      await insert("merch_prices", {
        item_id: cap.id,
        variant: "",
        currency: "GBP",
        amount: 12,
      });
      await insert("merch_stock", {
        tour_id: tourId,
        item_id: cap.id,
        variant: "",
        starting_quantity: 50,
        quantity_on_hand: 50,
      });
      browser = await launch();
      page = await browser.newPage({ viewport: { width: 1280, height: 1200 } });
      page.on("dialog", (d) => void d.accept().catch(() => {}));
      await signIn(page, site, admin.email, admin.password, WAIT);
    });

    after(async () => {
      await browser?.close();
      await site?.close();
      await dropTourAndArtist(tourId, artistId);
      if (dist) fs.rmSync(dist, { recursive: true, force: true });
    });

    it("the stock of an item is what its start and its log account for after a lowered start and a deleted sale", async () => {
      const [tee] = await insert("merch_items", {
        tour_id: tourId,
        artist_id: artistId,
        name: "Rough Tee",
        variants: [],
      });
      await insert("merch_prices", {
        item_id: tee.id,
        variant: "",
        currency: "GBP",
        amount: 20,
      });
      await insert("merch_stock", {
        tour_id: tourId,
        item_id: tee.id,
        variant: "",
        starting_quantity: 10,
        quantity_on_hand: 10,
      });
      const stock = async () => {
        const [s] = await rows("merch_stock", `item_id=eq.${tee.id}`);
        return [s.quantity_on_hand, s.starting_quantity];
      };
      // Sell 8.
      await page.goto(`${site.url}/merch-show?tourDateId=${shows[0].id}`);
      await page.getByText("Tonight's net settlement").waitFor(WAIT);
      await page.getByRole("button", { name: "Add sale" }).click();
      const dialog = page.getByRole("dialog");
      await dialog.getByLabel("Item").selectOption({ label: "Rough Tee" });
      await dialog.getByLabel("Quantity").fill("8");
      await dialog.getByRole("button", { name: "Add sale" }).click();
      await eventually(stock, (s) => s[0] === 2, "8 sold", {
        ...POLL,
        nudge: drain,
      });
      // Start lowered to 5 under the 8 sold: nothing is left.
      await page.goto(`${site.url}/merch-dashboard?tourId=${tourId}`);
      await page
        .getByTestId("merch-item")
        .filter({ hasText: "Rough Tee" })
        .click(WAIT);
      await dialog.getByLabel("Starting stock", { exact: true }).fill("5");
      await dialog.getByRole("button", { name: "Save changes" }).click();
      await eventually(
        stock,
        (s) => s[0] === 0 && s[1] === 5,
        "restarted at 5",
        {
          ...POLL,
          nudge: drain,
        },
      );
      // The sale was a mistake: deleted, the tee is back to its start.
      await page.goto(`${site.url}/merch-show?tourDateId=${shows[0].id}`);
      await page.getByRole("button", { name: "View 1 sale" }).click(WAIT);
      await page
        .getByTestId("sale-row")
        .getByRole("button", { name: "Delete sale (adds qty back to stock)" })
        .click();
      await page
        .getByRole("alertdialog")
        .getByRole("button", { name: "Delete" })
        .click();
      await eventually(
        () => rows("merch_sales", `tour_date_id=eq.${shows[0].id}`),
        (r) => r.length === 0,
        "the sale deleted",
        POLL,
      );
      assert.deepEqual(
        await eventually(stock, (s) => s[0] !== 0, "stock given back", POLL),
        [5, 5],
      );
      await page.goto(`${site.url}/merch-dashboard?tourId=${tourId}`);
      const shown = page
        .getByTestId("merch-item")
        .filter({ hasText: "Rough Tee" })
        .getByTestId("item-stock");
      await eventually(
        () => shown.innerText(),
        (t) => t.replace(/\s+/g, " ") === "5 of 5",
        "5 of 5 shown",
        POLL,
      );
    });

    for (const [kind, list] of Object.entries(WRITES))
      for (const row of list)
        for (const [rule, check] of RULES[kind](row))
          it(`${kind} · ${row.name} · ${rule}`, () =>
            explained(`${kind} ${row.name} ${rule}`, () => check(row)));

    // Every control of the table has its row here, under its kind; one without shows as a to-do.
    const driven = Object.entries(WRITES).flatMap(([kind, list]) =>
      list.map((row) => `${kind} · ${row.name}`),
    );
    const listed = Object.entries(WRITE_CONTROLS)
      .filter(([kind]) => kind !== "inForm")
      .flatMap(([kind, names]) => names.map((n) => `${kind} · ${n}`));
    it("has a row only for a control the table lists, under its kind", () =>
      assert.deepEqual(
        driven.filter((d) => !listed.includes(d)),
        [],
      ));
    for (const name of listed.filter((l) => !driven.includes(l)))
      it(name, { todo: "no row drives it yet" });

    it("an empty toast area takes no clicks: the on-the-road diagnostics open beneath it", async () => {
      await page.goto(`${site.url}/on-the-road`);
      const debug = page
        .locator("details")
        .filter({ hasText: "OnTheRoad Debug" });
      await debug.locator("summary").waitFor(WAIT);
      const box = await page.getByTestId("toast-viewport").boundingBox();
      assert.ok(box && box.height > 0, "the toast area is there, empty");
      await debug.locator("summary").click({ timeout: within(5_000) });
      assert.equal(await debug.evaluate((d) => d.open), true);
    });

    it("the to-do panel's template choice fits its panel with a long tour name, Apply in reach", async () => {
      const [template] = await insert("task_templates", {
        artist_id: artistId,
        name: "Show prep",
        is_active: true,
      });
      await insert("task_template_items", [
        { template_id: template.id, title: "Settle show", days_offset: 0 },
      ]);
      await page.goto(`${site.url}/tour-dashboard?id=${tourId}&stay=true`);
      await page.getByTestId("tour-dashboard").waitFor(WAIT);
      await page.keyboard.press("Control+j");
      const panel = page.getByTestId("tasks-panel");
      const choice = panel.getByLabel("Task template");
      await eventually(
        () => choice.locator("option").allInnerTexts(),
        (o) => o.includes("Show prep"),
        "the artist's template offered",
        {
          ...POLL,
          nudge: () =>
            page.evaluate(() =>
              window.dispatchEvent(new Event("syncComplete")),
            ),
        },
      );
      const apply = panel.getByRole("button", { name: "Apply" });
      const [p, s, a] = await Promise.all([
        panel.boundingBox(),
        choice.boundingBox(),
        apply.boundingBox(),
      ]);
      const viewport = page.viewportSize();
      assert.ok(
        s.x + s.width <= p.x + p.width + 0.5,
        `select ${s.width} px in a ${p.width} px panel`,
      );
      assert.ok(
        a.x + a.width <= Math.min(p.x + p.width, viewport.width) + 0.5,
        "Apply in the panel",
      );
      // Applied once however often it is pressed while it runs.
      await choice.selectOption({ label: "Show prep" });
      await apply.dblclick();
      const made = await eventually(
        count("tasks", () => `tour_id=eq.${tourId}&title=eq.Settle%20show`),
        (n) => n >= 2,
        "the template's tasks",
        { ...POLL, nudge: drain },
      );
      await page.waitForLoadState("networkidle");
      assert.equal(made, 2);
      assert.equal(
        await count(
          "tasks",
          () => `tour_id=eq.${tourId}&title=eq.Settle%20show`,
        )(),
        2,
      );
    });
  },
);
