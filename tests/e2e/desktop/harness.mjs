// Helpers for driving the real desktop program through WebKitWebDriver.
//
// One WebKitWebDriver per test file (node:test runs files in separate processes), one
// program session at a time, a fresh data folder per session.
import { spawn, spawnSync } from "node:child_process";
import { createServer } from "node:net";
import {
  mkdtempSync,
  readFileSync,
  readdirSync,
  writeFileSync,
  existsSync,
  mkdirSync,
} from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import webdriver from "selenium-webdriver";
import Database from "better-sqlite3";
import { within } from "../../timeScale.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
export const repo = path.resolve(here, "../../..");
export const hostBin =
  process.env.QUELVAR_HOST_BIN ||
  path.join(repo, "build/src/main/quelvarsuite");

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.unref();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function waitForStatus(url, deadlineMs) {
  const end = Date.now() + deadlineMs;
  for (;;) {
    try {
      const r = await fetch(url + "/status");
      if (r.ok) return;
    } catch {
      // not listening yet
    }
    if (Date.now() > end)
      throw new Error("WebKitWebDriver did not start at " + url);
    await new Promise((r) => setTimeout(r, 50));
  }
}

/**
 * Starts WebKitWebDriver; returns { url, openLog, stop() }. The program inherits the
 * driver's environment: system opener calls are recorded in `openLog` instead of
 * launching anything.
 */
/** Starts the driver beside other set-up work (bundling a probe) and answers both. When that
 * work fails the driver is stopped here, so a failed set-up cannot leave the file waiting on the
 * driver's process. */
export async function startDriverBeside(work) {
  const starting = startDriver();
  let done;
  try {
    done = await work;
  } catch (e) {
    await (await starting.catch(() => null))?.stop();
    throw e;
  }
  return [await starting, done];
}

export async function startDriver() {
  const port = await freePort();
  const openLog = path.join(
    mkdtempSync(path.join(tmpdir(), "qvs-driver-")),
    "opened.log",
  );
  const proc = spawn("WebKitWebDriver", [`--port=${port}`], {
    stdio: ["ignore", "ignore", "pipe"],
    env: { ...process.env, QUELVAR_TEST_OPEN_LOG: openLog },
  });
  let stderr = "";
  proc.stderr.on("data", (d) => (stderr += d));
  const url = `http://127.0.0.1:${port}`;
  await waitForStatus(url, within(10000));
  return {
    url,
    openLog,
    opened: () =>
      existsSync(openLog)
        ? readFileSync(openLog, "utf8").split("\n").filter(Boolean)
        : [],
    stderr: () => stderr,
    stop: () =>
      new Promise((resolve) => {
        if (proc.exitCode !== null) return resolve();
        proc.once("exit", () => resolve());
        proc.kill("SIGTERM");
      }),
  };
}

/** A fresh folder for one program session: data, downloads and test-hook files. */
export function freshDirs() {
  const root = mkdtempSync(path.join(tmpdir(), "qvs-e2e-"));
  const dirs = {
    root,
    data: path.join(root, "data"),
    downloads: path.join(root, "downloads"),
    answers: path.join(root, "dialog-answers.json"),
    relaunchLog: path.join(root, "relaunch.log"),
    keyDigest: path.join(root, "key-digest.json"),
  };
  mkdirSync(dirs.downloads, { recursive: true });
  return dirs;
}

/**
 * Starts the program under `driver` and waits for the start page. `dialogAnswers` is the
 * queue of scripted answers (save: path or null; confirm: true/false), or a function of
 * the session's folders that returns it. Pass an earlier session's `dirs` to restart the
 * program on the same data.
 */
export async function startApp(
  driver,
  { dialogAnswers = [], dirs = freshDirs() } = {},
) {
  const answers =
    typeof dialogAnswers === "function" ? dialogAnswers(dirs) : dialogAnswers;
  writeFileSync(dirs.answers, JSON.stringify(answers));
  const args = [
    "--automation",
    "--data-dir",
    dirs.data,
    "--download-dir",
    dirs.downloads,
    "--test-dialog-answers",
    dirs.answers,
    "--test-relaunch-log",
    dirs.relaunchLog,
    "--test-key-digest",
    dirs.keyDigest,
  ];
  const caps = new webdriver.Capabilities();
  // Must equal the application name the program reports to the automation session.
  caps.setBrowserName("Quelvar Suite");
  caps.set("webkitgtk:browserOptions", { binary: hostBin, args });
  const session = await new webdriver.Builder()
    .usingServer(driver.url)
    .withCapabilities(caps)
    .build();
  await session
    .manage()
    .setTimeouts({ script: within(15000), pageLoad: within(15000) });
  findAgainWhenReplaced(session);
  const app = {
    session,
    dirs,
    /** Runs `body` (an async function's source, with `bridge` in scope) in the page. */
    async page(body, ...args) {
      const result = await session.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         const bridge = window.__hostBridge;
         const args = Array.prototype.slice.call(arguments, 0, arguments.length - 1);
         (async (...args) => { ${body} })(...args).then(
           (value) => done({ ok: true, value }),
           (error) => done({ ok: false, error: error instanceof Error ? error.message : error }));`,
        ...args,
      );
      return result;
    },
    /** One host call through the real bridge: { ok, value } or { ok: false, error }. */
    call(command, args) {
      return app.page(
        "return await bridge.invokeHost(args[0], args[1]);",
        command,
        args,
      );
    },
    /**
     * What the window shows, for a failure's message: the page's address, the open dialogs'
     * text, the end of the page's text and the last native dialogs the page asked for (an
     * alert among them).
     */
    async shows() {
      const page = await session
        .executeScript(
          `const text = (el) => el.innerText.replace(/\\s+/g, " ").trim();
           return { at: location.href,
             dialogs: [...document.querySelectorAll("[role=dialog], [role=alertdialog]")].map(text),
             page: text(document.body).slice(-600) };`,
        )
        .catch((e) => ({ error: String(e) }));
      return JSON.stringify({ ...page, native: app.dialogsShown().slice(-3) });
    },
    dialogsShown() {
      const file = dirs.answers + ".shown";
      if (!existsSync(file)) return [];
      return readFileSync(file, "utf8")
        .trim()
        .split("\n")
        .filter(Boolean)
        .map((l) => JSON.parse(l));
    },
    sqlite(file) {
      return new Database(path.join(dirs.data, file), {
        readonly: true,
        fileMustExist: true,
      });
    },
    async screenshot(file) {
      const png = await session.takeScreenshot();
      writeFileSync(file, Buffer.from(png, "base64"));
    },
    async stop() {
      const processes = programProcesses(dirs.data);
      await session.quit();
      // The engine's storage process outlives the window by a moment while it writes local
      // storage and IndexedDB; a restart on the same data must not meet it still writing.
      await waitFor(() => processes.every((pid) => !isRunning(pid)), 10000);
    },
  };
  // The first start creates the local stores, and Home passes a visitor who is not signed in
  // on to the landing page: a test begins once the first page has come to rest, so neither is
  // cut short by what the test does next. Not failing here leaves that to the test itself.
  await waitFor(
    async () =>
      (await app.page(FIRST_PAGE_AT_REST).catch(() => ({ value: false })))
        .value,
    15000,
  );
  return app;
}

const FIRST_PAGE_AT_REST = `return document.querySelector(
  "[data-testid=landing-form], [data-testid=home-main], [data-testid=home-no-user]") !== null;`;

/**
 * WebKitWebDriver fails a search with StaleElementReferenceError when the page replaces a node
 * while the search gathers its matches (a section re-rendered as its data arrived). The search
 * is a fresh question each time, so it is asked again, not failed: a test then meets the page
 * as it is now.
 */
function findAgainWhenReplaced(session) {
  const find = session.findElements.bind(session);
  session.findElements = async (...args) => {
    for (let attempt = 1; ; attempt++) {
      try {
        return await find(...args);
      } catch (e) {
        if (e?.name !== "StaleElementReferenceError" || attempt === 5) throw e;
      }
    }
  };
}

/** State letter and parent pid of a process, or null once it has gone. */
function processStat(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    const [state, ppid] = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return { state, ppid };
  } catch {
    return null;
  }
}

/** The program started on `dataDir` and the engine processes it started. */
function programProcesses(dataDir) {
  const pids = readdirSync("/proc").filter((name) => /^\d+$/.test(name));
  const hosts = pids.filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/cmdline`, "utf8")
        .split("\0")
        .includes(dataDir);
    } catch {
      return false;
    }
  });
  return [
    ...hosts,
    ...pids.filter((pid) => hosts.includes(processStat(pid)?.ppid)),
  ];
}

function isRunning(pid) {
  const stat = processStat(pid);
  return stat !== null && stat.state !== "Z";
}

/**
 * Clicks `el` and says whether the press reached it. On a busy machine a section arriving late
 * can move the page between WebDriver finding the element's centre and the press, which then
 * lands on whatever moved there: the caller looks again rather than counting a press the page
 * never got. The press is read where it starts (the pointer going down), since the page may act
 * on it before the click ends; one whose arrival cannot be read (the page reloaded) counts. A
 * menu's trigger whose open state changed counts too: pressing it again would close the menu.
 */
export async function landedClick(app, el) {
  const token = `${Date.now()}-${Math.random()}`;
  await app.session.executeScript(
    `const [el, token] = arguments;
     const seen = (window.__clicksReached ??= new Map());
     const expanded = () => el.getAttribute("aria-expanded");
     const before = expanded();
     seen.set(token, () => expanded() !== before);
     const on = (e) => {
       if (!el.contains(e.target)) return;
       seen.set(token, () => true);
       window.removeEventListener("pointerdown", on, true);
     };
     window.addEventListener("pointerdown", on, true);`,
    el,
    token,
  );
  await el.click();
  return waitFor(
    async () =>
      (await app.session
        .executeScript(
          `const reached = window.__clicksReached?.get(arguments[0]);
           return reached ? reached() : null;`,
          token,
        )
        .catch(() => null)) !== false,
    1000,
  );
}

/** Runs `fn(app)` with a fresh program session, always ending the session. */
export async function withApp(driver, options, fn) {
  const app = await startApp(driver, options);
  try {
    return await fn(app);
  } finally {
    await app.stop();
  }
}

/** The WebDriver client, for scripts outside this folder. */
export { webdriver };

/**
 * Polls `probe` until it returns a truthy value or `ms` (an idle machine's limit, scaled to this
 * one) pass; returns its last value.
 */
export async function waitFor(probe, ms = 5000) {
  const end = Date.now() + within(ms);
  for (;;) {
    const value = await probe();
    if (value || Date.now() > end) return value;
    await new Promise((r) => setTimeout(r, 50));
  }
}

/** Whether the session bus has a notification server that `notificationsTaken` can ask. */
export const hasNotificationServer = () =>
  spawnSync("dunstctl", ["is-paused"]).status === 0;

/**
 * How many notifications titled one of `titles` the session's notification server has taken.
 * Test files run two at a time on one server, so a bare count would include the other file's;
 * shown ones are closed into the history first, so each is counted once, by its title.
 */
export function notificationsTaken(titles) {
  spawnSync("dunstctl", ["close-all"]);
  const out = spawnSync("dunstctl", ["history"], { encoding: "utf8" }).stdout;
  const entries = JSON.parse(out || "{}").data?.flat() ?? [];
  return entries.filter((n) => titles.includes(n.summary?.data)).length;
}
