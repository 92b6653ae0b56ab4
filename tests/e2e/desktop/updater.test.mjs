// The updater end to end: the real program (a copy in a temp folder) asks a loopback
// HTTPS manifest server, the real UpdatePrompt offers the update, the host downloads,
// verifies with minisign and installs, and the program relaunches as the new version.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import {
  copyFileSync,
  existsSync,
  mkdtempSync,
  readFileSync,
  writeFileSync,
  chmodSync,
} from "node:fs";
import { createServer } from "node:https";
import { tmpdir } from "node:os";
import path from "node:path";
import { freshDirs, hostBin, startDriver, webdriver } from "./harness.mjs";
import { within } from "../../timeScale.mjs";

const { By, until } = webdriver;
const work = mkdtempSync(path.join(tmpdir(), "qvs-updater-"));
const file = (name) => path.join(work, name);
const sha = (bytes) => createHash("sha256").update(bytes).digest("hex");
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// --- the maker's side: CA, server certificate, signing key, manifest and package -----
function makeCertificates() {
  const ssl = (...args) =>
    execFileSync("openssl", args, { cwd: work, stdio: "ignore" });
  ssl(
    "req",
    "-x509",
    "-newkey",
    "rsa:2048",
    "-nodes",
    "-keyout",
    "ca.key",
    "-out",
    "ca.pem",
    "-days",
    "2",
    "-subj",
    "/CN=Updater Test CA",
  );
  ssl(
    "req",
    "-newkey",
    "rsa:2048",
    "-nodes",
    "-keyout",
    "server.key",
    "-out",
    "server.csr",
    "-subj",
    "/CN=127.0.0.1",
  );
  writeFileSync(file("san.ext"), "subjectAltName=IP:127.0.0.1\n");
  ssl(
    "x509",
    "-req",
    "-in",
    "server.csr",
    "-CA",
    "ca.pem",
    "-CAkey",
    "ca.key",
    "-CAcreateserial",
    "-out",
    "server.pem",
    "-days",
    "2",
    "-extfile",
    "san.ext",
  );
}

// The trusted comment names the version the package is (minisign's fields are kept).
function sign(name, version) {
  execFileSync(
    "minisign",
    [
      "-S",
      "-s",
      file("update.key"),
      "-m",
      file(name),
      "-x",
      file(name + ".minisig"),
      "-t",
      `timestamp:${Math.floor(Date.now() / 1000)}\tfile:${name}\tversion:${version}`,
    ],
    { stdio: "ignore", input: "" },
  );
  return readFileSync(file(name + ".minisig")).toString("base64");
}

/** A tiny program of exactly 1,000 bytes: records that it was started, and how. */
function newProgram(version = "1.2.1") {
  const head = `#!/bin/sh\necho "quelvarsuite ${version} $*" > '${file("relaunched.txt")}'\n#`;
  return Buffer.from(head.padEnd(999, "-") + "\n");
}

const server = { manifest: null, packages: new Map(), requests: [] };

function serve() {
  const https = createServer(
    {
      key: readFileSync(file("server.key")),
      cert: readFileSync(file("server.pem")),
    },
    async (req, res) => {
      server.requests.push(req.url);
      if (req.url === "/latest.json" && server.manifest) {
        res.writeHead(200, { "Content-Type": "application/json" });
        return res.end(JSON.stringify(server.manifest));
      }
      const body = server.packages.get(req.url);
      if (!body) {
        res.writeHead(404);
        return res.end();
      }
      // 250-byte chunks with a pause between, so each arrives as its own chunk (the pause
      // grows with the machine's load: a busy program could otherwise read two at once).
      res.writeHead(200, {
        "Content-Type": "application/octet-stream",
        "Content-Length": body.length,
      });
      for (let at = 0; at < body.length; at += 250) {
        res.write(body.subarray(at, at + 250));
        await sleep(within(150));
      }
      res.end();
    },
  );
  return new Promise((resolve) =>
    https.listen(0, "127.0.0.1", () => resolve(https)),
  );
}

function offer(version, url) {
  server.manifest = {
    version,
    notes: "Faster advancing",
    pub_date: "2026-12-01T10:00:00Z",
    platforms: {
      "linux-x86_64": {
        url: `${origin}${url}`,
        signature: signatures.get(url),
      },
    },
  };
}

// --- the page's side: the layout mounts the real UpdatePrompt at start; the test only
// watches it (progress texts shown, the updater's log lines). Mount time is bounded below by
// the page's own start, so "shown after 5 s" measured from 0 can only be too generous by the
// start-up time, never too strict.
async function promptBundle() {
  return `
    window.__seen = { progress: [], log: [] };
    window.__mountedAt = 0;
    const logError = console.error.bind(console);
    console.error = (...a) => { window.__seen.log.push(a.map(String).join(" ")); logError(...a); };
    new MutationObserver(() => {
      const p = document.querySelector("[data-testid=update-progress]");
      const seen = window.__seen.progress;
      if (p && seen[seen.length - 1] !== p.textContent) seen.push(p.textContent);
    }).observe(document.body, { subtree: true, childList: true, characterData: true });`;
}

// Not signed in, the program ends its first start on the landing page.
const FIRST_PAGE_SHOWN = `return document.querySelector("[data-testid=landing-form]") !== null;`;
const STAYS_ON_PRIVACY = `return location.hash === "#/privacy" && document.querySelector("[data-testid=layout]") !== null;`;

// --- one program session on a copy of the program --------------------------------------
async function startProgram({ relaunchForReal = false } = {}) {
  const dirs = freshDirs();
  const program = path.join(dirs.root, "quelvarsuite");
  copyFileSync(hostBin, program);
  chmodSync(program, 0o755);
  const args = [
    "--automation",
    "--data-dir",
    dirs.data,
    "--download-dir",
    dirs.downloads,
  ];
  if (!relaunchForReal) args.push("--test-relaunch-log", dirs.relaunchLog);
  const caps = new webdriver.Capabilities();
  caps.setBrowserName("Quelvar Suite");
  caps.set("webkitgtk:browserOptions", { binary: program, args });
  const session = await new webdriver.Builder()
    .usingServer(driver.url)
    .withCapabilities(caps)
    .build();
  await session
    .manage()
    .setTimeouts({ script: within(20000), pageLoad: within(15000) });
  // The prompt lives in the layout. Home passes a visitor who is not signed in on to the landing
  // page, which has none, so the prompt is watched on a layout page that stays put. (The update
  // check starts 5 s after the layout mounts, so the first page's timer dies with it.)
  // The first page is let finish creating the local stores (and Home its hand-over) first.
  try {
    await session.wait(
      () => session.executeScript(FIRST_PAGE_SHOWN),
      within(15000),
    );
  } catch (e) {
    // A session left open would refuse the next test one of its own.
    await session.quit().catch(() => undefined);
    throw e;
  }
  for (let attempt = 0; attempt < 3; attempt++) {
    // A new query makes this a full page load, not a move within the landing page's document.
    await session.executeScript(
      `location.href = "/index.html?watch=" + Date.now() + "#/privacy";`,
    );
    const settled = await session
      .wait(() => session.executeScript(STAYS_ON_PRIVACY), within(5000))
      .catch(() => false);
    if (settled) break;
  }
  await session.executeScript(bundle);
  return {
    session,
    dirs,
    program,
    seen: () => session.executeScript("return window.__seen"),
    prompt: () => session.findElements(By.css("[data-testid=update-prompt]")),
    button: (text) =>
      session.wait(
        until.elementLocated(By.xpath(`//button[normalize-space()='${text}']`)),
        within(20000),
      ),
    async stop() {
      // After a real relaunch the program is gone; the driver's answer does not matter.
      await Promise.race([session.quit().catch(() => undefined), sleep(5000)]);
    },
  };
}

// Other errors a busy page may log (a slow request, say) are not the updater's.
const updaterLogged = (app) => async () =>
  (await app.seen()).log.some((line) => line.startsWith("[Updater]"));

let driver;
let bundle;
let origin;
let https;
const signatures = new Map();

before(async () => {
  makeCertificates();
  execFileSync(
    "minisign",
    ["-G", "-W", "-p", file("update.pub"), "-s", file("update.key")],
    { stdio: "ignore" },
  );
  execFileSync(
    "minisign",
    ["-G", "-W", "-p", file("other.pub"), "-s", file("other.key")],
    { stdio: "ignore" },
  );
  const program = newProgram();
  writeFileSync(file("new-program"), program);
  signatures.set("/new-program", sign("new-program", "1.2.1"));
  server.packages.set("/new-program", program);
  // An old release, validly signed for what it is.
  const old = newProgram("0.0.1");
  writeFileSync(file("old-program"), old);
  signatures.set("/old-program", sign("old-program", "0.0.1"));
  server.packages.set("/old-program", old);
  // The same signature over a package with one byte changed.
  const tampered = Buffer.from(program);
  tampered[600] ^= 1;
  server.packages.set("/tampered", tampered);
  signatures.set("/tampered", signatures.get("/new-program"));

  https = await serve();
  origin = `https://127.0.0.1:${https.address().port}`;
  // Honoured by the program only under --automation and only for loopback addresses.
  process.env.QUELVAR_TEST_UPDATE_ENDPOINT = `${origin}/latest.json`;
  process.env.QUELVAR_TEST_UPDATE_PUBKEY = readFileSync(
    file("update.pub"),
  ).toString("base64");
  process.env.QUELVAR_TEST_UPDATE_CA = file("ca.pem");
  bundle = await promptBundle();
  driver = await startDriver();
});

after(async () => {
  await driver?.stop();
  https?.close();
});

describe("UpdatePrompt in the desktop program", () => {
  it("offers nothing when the manifest has the running version", async () => {
    offer("1.2.0", "/new-program");
    const before = server.requests.length;
    const app = await startProgram();
    try {
      await sleep(7000);
      // One check per page that lived 5 s: on a busy machine the start's first pages may too.
      const asked = server.requests.slice(before);
      assert.ok(
        asked.length >= 1 && asked.every((r) => r === "/latest.json"),
        JSON.stringify(asked),
      );
      assert.equal((await app.prompt()).length, 0);
    } finally {
      await app.stop();
    }
  });

  it("offers a newer version after 5 s, refuses a tampered package and keeps the program", async () => {
    offer("1.2.1", "/tampered");
    const app = await startProgram();
    try {
      const original = sha(readFileSync(app.program));
      // Looked at in the page, at a moment measured from its mount: a busy machine may take
      // longer than 5 s to hand the page to the test at all.
      const early = await app.session.executeScript(
        `return { at: performance.now() - window.__mountedAt,
                  shown: document.querySelector("[data-testid=update-prompt]") !== null };`,
      );
      if (early.at < 5000)
        assert.equal(early.shown, false, `prompt at ${early.at} ms`);
      await app.button("Update Now");
      const shownAfter = await app.session.executeScript(
        "return performance.now() - window.__mountedAt",
      );
      assert.ok(shownAfter >= 5000, `shown after ${shownAfter} ms`);
      const text = await (await app.prompt())[0].getText();
      assert.match(text, /Update Available/);
      assert.match(text, /Version 1\.2\.1 is ready to install/);
      assert.ok(await app.button("Later"));

      await (await app.button("Update Now")).click();
      // Refused: back to the two buttons, nothing installed, the failure logged.
      await app.session.wait(updaterLogged(app), within(20000));
      await app.button("Update Now");
      const seen = await app.seen();
      assert.match(
        seen.log.find((line) => line.startsWith("[Updater]")),
        /^\[Updater\] Update failed: the signature does not verify/,
      );
      assert.deepEqual(seen.progress, [
        "Downloading... 0%",
        "Downloading... 25%",
        "Downloading... 50%",
        "Downloading... 75%",
        "Downloading... 100%",
      ]);
      assert.equal(sha(readFileSync(app.program)), original);
      assert.equal(existsSync(app.dirs.relaunchLog), false);

      // "Later" hides the prompt for the rest of the page's life.
      await (await app.button("Later")).click();
      await sleep(300);
      assert.equal((await app.prompt()).length, 0);
    } finally {
      await app.stop();
    }
  });

  it("refuses an old release validly signed for 0.0.1 and offered as 99.0.0", async () => {
    offer("99.0.0", "/old-program");
    const app = await startProgram();
    try {
      const original = sha(readFileSync(app.program));
      await app.button("Update Now");
      assert.match(
        await (await app.prompt())[0].getText(),
        /Version 99\.0\.0 is ready to install/,
      );
      await (await app.button("Update Now")).click();
      await app.session.wait(updaterLogged(app), within(20000));
      // Downloaded and verified, then refused for the version it is signed for.
      assert.match(
        (await app.seen()).log.find((line) => line.startsWith("[Updater]")),
        /^\[Updater\] Update failed: the package is signed for version 0\.0\.1, not the offered version 99\.0\.0/,
      );
      await app.button("Update Now");
      assert.equal(sha(readFileSync(app.program)), original);
      assert.equal(existsSync(app.dirs.relaunchLog), false);
      assert.equal(existsSync(file("relaunched.txt")), false);
    } finally {
      await app.stop();
    }
  });

  it("installs a verified package over the program and relaunches it as the new version", async () => {
    offer("1.2.1", "/new-program");
    const app = await startProgram({ relaunchForReal: true });
    try {
      await (await app.button("Update Now")).click();
      const marker = file("relaunched.txt");
      for (let i = 0; i < 200 && !existsSync(marker); i++) await sleep(100);
      assert.match(
        readFileSync(marker, "utf8"),
        /^quelvarsuite 1\.2\.1 --automation --data-dir /,
      );
      // Exactly the verified bytes, in place of the program, executable.
      assert.deepEqual(
        readFileSync(app.program),
        server.packages.get("/new-program"),
      );
      assert.equal(
        sha(readFileSync(app.program)),
        sha(readFileSync(file("new-program"))),
      );
    } finally {
      await app.stop();
    }
  });
});
