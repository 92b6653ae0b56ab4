// Every host operation the front end uses, through the real bridge into the real
// services, with the results checked where they land: on disk, in SQLite, in the
// dialog log, in the system-opener log.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import webdriver from "selenium-webdriver";
import {
  hasNotificationServer,
  notificationsTaken,
  startDriver,
  waitFor,
  withApp,
} from "./harness.mjs";

let driver;
before(async () => {
  driver = await startDriver();
});
after(async () => {
  await driver.stop();
});

// The page-side helpers' wire form (web/data/host.ts): bytes as the body, path in a header.
const WRITE_FILE = `
  const bytes = new Uint8Array(args[1]);
  return await bridge.invokeHost("HostFiles.write_file", bytes,
    { headers: { path: encodeURIComponent(args[0]), options: JSON.stringify(args[2] || {}) } });`;

describe("HostDatabase", () => {
  it("loads, executes several statements, selects typed rows and closes", async () => {
    await withApp(driver, {}, async (app) => {
      const db = "sqlite:quelvarsuite.db";
      const steps = [
        ["HostDatabase.load", { url: db }, db],
        [
          "HostDatabase.execute",
          {
            db,
            query:
              "CREATE TABLE t(id INTEGER PRIMARY KEY, s TEXT, r REAL, b BLOB, n);" +
              "INSERT INTO t(s, r, b, n) VALUES ('x', 1.5, x'0102', NULL); INSERT INTO t(s) VALUES ('y')",
            values: [],
          },
          [2, 2],
        ],
        [
          "HostDatabase.execute",
          { db, query: "UPDATE t SET s = ? WHERE id = ?", values: ["z", 2] },
          [1, 2],
        ],
        [
          "HostDatabase.select",
          { db, query: "SELECT id, s, r, b, n FROM t ORDER BY id", values: [] },
          [
            { id: 1, s: "x", r: 1.5, b: [1, 2], n: null },
            { id: 2, s: "z", r: null, b: null, n: null },
          ],
        ],
        [
          "HostDatabase.select",
          {
            db,
            query: "SELECT json_extract(?, '$.a') AS a",
            values: ['{"a":7}'],
          },
          [{ a: 7 }],
        ],
      ];
      for (const [command, args, expected] of steps) {
        assert.deepEqual(
          await app.call(command, args),
          { ok: true, value: expected },
          command,
        );
      }
      const errors = [
        [
          { db, query: "SELECT * FROM nope", values: [] },
          "HostDatabase.select",
          /no such table: nope/,
        ],
        [
          { db, query: "INSERT INTO t(id) VALUES (1)", values: [] },
          "HostDatabase.execute",
          /UNIQUE constraint failed: t.id/,
        ],
        [
          { db: "sqlite:never-loaded.db", query: "SELECT 1", values: [] },
          "HostDatabase.select",
          /never-loaded/,
        ],
      ];
      for (const [args, command, expected] of errors) {
        const r = await app.call(command, args);
        assert.equal(r.ok, false, args.query);
        assert.match(r.error, expected);
      }
      assert.deepEqual(await app.call("HostDatabase.close", { db }), {
        ok: true,
        value: null,
      });
      // The file is where the data folder says, with what the page wrote.
      const sqlite = app.sqlite("quelvarsuite.db");
      assert.deepEqual(
        sqlite.prepare("SELECT id, s FROM t ORDER BY id").all(),
        [
          { id: 1, s: "x" },
          { id: 2, s: "z" },
        ],
      );
      sqlite.close();
    });
  });

  it("keeps the database across a restart of the program", async () => {
    let dirs;
    await withApp(driver, {}, async (app) => {
      dirs = app.dirs;
      await app.call("HostDatabase.load", { url: "sqlite:keep.db" });
      await app.call("HostDatabase.execute", {
        db: "sqlite:keep.db",
        query: "CREATE TABLE k(v); INSERT INTO k VALUES (42)",
        values: [],
      });
    });
    await withApp(driver, { dirs }, async (app) => {
      await app.call("HostDatabase.load", { url: "sqlite:keep.db" });
      const r = await app.call("HostDatabase.select", {
        db: "sqlite:keep.db",
        query: "SELECT v FROM k",
        values: [],
      });
      assert.deepEqual(r, { ok: true, value: [{ v: 42 }] });
    });
  });
});

describe("HostFiles and HostPaths", () => {
  it("writes, reads and makes folders in the local data folder and refuses escapes", async () => {
    await withApp(driver, {}, async (app) => {
      const data = app.dirs.data;
      const inside = path.join(data, "attachments", "a b.bin");
      const cases = [
        // [what, page code, args, expected result or error pattern]
        [
          "mkdir",
          `return await bridge.invokeHost("HostFiles.mkdir", { path: args[0], options: { recursive: true } });`,
          [path.join(data, "attachments")],
          null,
        ],
        ["write_file", WRITE_FILE, [inside, [0, 1, 254, 255]], null],
        [
          "read_file",
          `return Array.from(new Uint8Array(await bridge.invokeHost("HostFiles.read_file", { path: args[0] })));`,
          [inside],
          [0, 1, 254, 255],
        ],
        [
          "../ escape",
          WRITE_FILE,
          [path.join(data, "..", "escaped.bin"), [1]],
          /escaped\.bin/,
        ],
        [
          "outside the scope",
          WRITE_FILE,
          [path.join(app.dirs.root, "outside.bin"), [1]],
          /outside\.bin/,
        ],
        [
          "read outside",
          `return await bridge.invokeHost("HostFiles.read_file", { path: args[0] });`,
          ["/etc/passwd"],
          /\/etc\/passwd/,
        ],
      ];
      for (const [what, code, args, expected] of cases) {
        const r = await app.page(code, ...args);
        if (expected instanceof RegExp) {
          assert.equal(r.ok, false, what);
          assert.match(r.error, expected, what);
        } else {
          assert.deepEqual(r, { ok: true, value: expected }, what);
        }
      }
      assert.deepEqual([...readFileSync(inside)], [0, 1, 254, 255]);
      assert.equal(existsSync(path.join(app.dirs.root, "escaped.bin")), false);
      assert.equal(existsSync(path.join(app.dirs.root, "outside.bin")), false);

      const paths = [
        [
          "HostPaths.resolve_directory",
          { directory: "Download" },
          app.dirs.downloads,
        ],
        ["HostPaths.resolve_directory", { directory: "AppLocalData" }, data],
        [
          "HostPaths.join",
          { paths: [data, "attachments", "x.pdf"] },
          path.join(data, "attachments", "x.pdf"),
        ],
      ];
      for (const [command, args, expected] of paths) {
        assert.deepEqual(
          await app.call(command, args),
          { ok: true, value: expected },
          command,
        );
      }
    });
  });
});

describe("HostDialog", () => {
  it("answers save, confirm and message and lets the page write the saved path", async () => {
    const dialogAnswers = (dirs) => [
      path.join(dirs.downloads, "report.pdf"),
      null,
      true,
      false,
    ];
    await withApp(driver, { dialogAnswers }, async (app) => {
      const saved = path.join(app.dirs.downloads, "report.pdf");
      const filters = [{ name: "PDF", extensions: ["pdf"] }];
      assert.deepEqual(
        await app.call("HostDialog.save", { defaultPath: saved, filters }),
        { ok: true, value: saved },
      );
      // The picked path is writable for this run, although it is outside the data folder.
      assert.deepEqual(await app.page(WRITE_FILE, saved, [37, 80, 68, 70]), {
        ok: true,
        value: null,
      });
      assert.equal(readFileSync(saved, "utf8"), "%PDF");
      // Cancelled: null, and nothing new becomes writable.
      assert.deepEqual(
        await app.call("HostDialog.save", { defaultPath: saved }),
        { ok: true, value: null },
      );
      const confirm = {
        title: "Tour",
        message: "Delete?",
        okLabel: "Delete",
        cancelLabel: "Keep",
        kind: "warning",
      };
      assert.deepEqual(await app.call("HostDialog.confirm", confirm), {
        ok: true,
        value: true,
      });
      // window.confirm is the same dialog and answers a promise.
      const r = await app.page(
        `const p = window.confirm("Really?"); return [p instanceof Promise, await p];`,
      );
      assert.deepEqual(r, { ok: true, value: [true, false] });
      // alert returns at once, before anyone could close the box.
      const a = await app.page(`return window.alert("Saved") === undefined;`);
      assert.deepEqual(a, { ok: true, value: true });
      const shown = await waitFor(
        () => app.dialogsShown().length >= 5 && app.dialogsShown(),
      );
      assert.deepEqual(
        shown.map((d) => [d.dialog, d.message ?? d.defaultPath]),
        [
          ["save", saved],
          ["save", saved],
          ["confirm", "Delete?"],
          ["confirm", "Really?"],
          ["message", "Saved"],
        ],
      );
      assert.deepEqual(shown[0].filters, filters);
      assert.deepEqual(shown[2], { dialog: "confirm", ...confirm });
    });
  });
});

describe("system handlers, process, events, resources, notifications", () => {
  it("hands only allowed addresses to the system, from calls and from link clicks", async () => {
    await withApp(driver, {}, async (app) => {
      const calls = [
        ["HostShell.open", { path: "https://example.org/a" }, true],
        ["HostShell.open", { path: "javascript:alert(1)" }, false],
        ["HostShell.open", { path: "file:///etc/passwd" }, false],
        ["HostOpener.open_url", { url: "mailto:crew@example.org" }, true],
        ["HostOpener.open_url", { url: "ftp://example.org/x" }, false],
        ["HostOpener.open_path", { path: "/etc/hostname" }, false],
      ];
      for (const [command, args, allowed] of calls) {
        const r = await app.call(command, args);
        assert.equal(
          r.ok,
          allowed,
          `${command} ${JSON.stringify(args)}: ${r.error}`,
        );
      }
      // Links: target _blank (shell script), Ctrl-click (opener script), and a script
      // address that must never reach the system.
      const startUrl = await app.session.getCurrentUrl();
      await app.page(`
        // Above whatever the application shows, so the pointer lands on the links.
        document.body.insertAdjacentHTML("beforeend",
          '<div style="position:fixed;top:0;left:0;z-index:2147483647;background:#fff;font-size:24px">' +
          '<a id="blank" href="https://example.org/blank" target="_blank">blank</a> ' +
          '<a id="ctrl" href="https://example.org/ctrl">ctrl</a> ' +
          '<a id="js" href="javascript:void(0)" target="_blank">js</a></div>');`);
      const { Key } = webdriver;
      await app.session.findElement({ id: "blank" }).click();
      await app.session.findElement({ id: "js" }).click();
      const ctrl = await app.session.findElement({ id: "ctrl" });
      await app.session
        .actions()
        .keyDown(Key.CONTROL)
        .click(ctrl)
        .keyUp(Key.CONTROL)
        .perform();
      await waitFor(() => driver.opened().length >= 4);
      await app.page(`await new Promise((r) => setTimeout(r, 200));`); // a stray fifth would show
      assert.equal(
        await app.session.getCurrentUrl(),
        startUrl,
        "the page itself went nowhere",
      );
      assert.deepEqual(driver.opened().sort(), [
        "https://example.org/a",
        "https://example.org/blank",
        "https://example.org/ctrl",
        "mailto:crew@example.org",
      ]);
    });
  });

  it("allows restart and refuses exit", async () => {
    await withApp(driver, {}, async (app) => {
      // The host answers before it relaunches, so the answer says the call was taken. On a busy
      // machine the first page may still be on its way (no bridge yet): ask again until it is.
      const restart = await waitFor(() =>
        app.call("HostProcess.restart", {}).then(
          (r) => (r.ok ? r : null),
          () => null,
        ),
      );
      assert.ok(restart, "the restart was never taken");
      const exit = await app.call("HostProcess.exit", {});
      assert.equal(exit.ok, false);
      assert.match(String(exit.error), /HostProcess\.exit/);
      await waitFor(() => existsSync(app.dirs.relaunchLog));
      assert.equal(readFileSync(app.dirs.relaunchLog, "utf8"), "relaunch\n");
    });
  });

  it("delivers events to listeners until they unlisten, and closes resources", async () => {
    await withApp(driver, {}, async (app) => {
      const r = await app.page(`
        const got = [];
        const handler = bridge.registerHostCallback((e) => got.push(e.payload), false);
        const eventId = await bridge.invokeHost("HostEvents.listen", { event: "tour:saved", handler });
        await bridge.invokeHost("HostEvents.emit", { event: "tour:saved", payload: 1 });
        for (let t = 0; got.length === 0 && t < 250; t++) await new Promise((r) => setTimeout(r, 20));
        await bridge.invokeHost("HostEvents.unlisten", { event: "tour:saved", eventId });
        await bridge.invokeHost("HostEvents.emit", { event: "tour:saved", payload: 2 });
        await new Promise((r) => setTimeout(r, 200));
        let closeError = null;
        try { await new bridge.HostResource(987654).close(); } catch (e) { closeError = String(e); }
        return { got, closeError };`);
      assert.ok(r.ok, r.error);
      assert.deepEqual(r.value.got, [1]);
      assert.match(r.value.closeError, /987654/);
    });
  });

  it("shows notifications through the page's Notification object", async (t) => {
    if (!hasNotificationServer()) {
      t.skip("no notification server on this session bus");
      return;
    }
    await withApp(driver, {}, async (app) => {
      const r = await app.page(`
        const before = Notification.permission;
        Notification.permission = "granted";  // page scripts cannot set it
        const afterSet = Notification.permission;
        const asked = await Notification.requestPermission();
        new Notification("Doors at 19:00", { body: "Venue A" });
        await new Promise((r) => setTimeout(r, 300));
        const granted = await bridge.invokeHost("HostNotifications.is_permission_granted", {});
        const sent = await bridge.invokeHost("HostNotifications.notify", { options: { title: "Load-in", body: "Dock 2" } });
        return { before, afterSet, asked, now: Notification.permission, granted, sent };`);
      assert.deepEqual(r, {
        ok: true,
        value: {
          before: "denied",
          afterSet: "denied",
          asked: "granted",
          now: "granted",
          granted: true,
          sent: null,
        },
      });
      // The server took both (shown now, or already expired into its history).
      const taken = () => notificationsTaken(["Doors at 19:00", "Load-in"]);
      assert.equal(await waitFor(() => taken() >= 2 && taken()), 2);
    });
  });
});
