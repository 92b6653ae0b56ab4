// The application shell in Chromium: the shipped front end served as a web host would,
// with path routing. Routes, redirects, the error page, theme, the tasks toggle, window
// guards, confirmations, saved files and rich text.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import JSZip from "jszip";
import { launch, serve } from "./harness.mjs";
import { buildFrontEnd, bundleShellProbe } from "./shell-build.mjs";
import { within } from "../../timeScale.mjs";

let dist;
let server;
let browser;
let page;
let probe;

// Records whether the database start screen was ever shown (it must not be in a browser).
const WATCH_START_SCREEN = () => {
  window.__sawStartScreen = false;
  new MutationObserver(() => {
    if (document.body?.textContent?.includes("Initializing database..."))
      window.__sawStartScreen = true;
  }).observe(document, { childList: true, subtree: true, characterData: true });
};

before(async () => {
  [dist, probe] = await Promise.all([buildFrontEnd(), bundleShellProbe()]);
  server = await serve(dist);
  browser = await launch();
  page = await browser.newPage();
  await page.addInitScript(WATCH_START_SCREEN);
});

after(async () => {
  await browser?.close();
  await server?.close();
});

async function open(route) {
  await page.goto(server.url + route);
  await page.waitForFunction(
    () =>
      document.querySelector(
        "[data-testid=page-placeholder], h1, [data-testid=oauth-status]",
      ) !== null || document.body.textContent?.includes("Reset Your Password"),
  );
}

const shown = () =>
  page.evaluate(() => ({
    // Placeholders name their page; built pages are told apart by what they show.
    page:
      document
        .querySelector("[data-testid=page-placeholder]")
        ?.getAttribute("data-page") ??
      document.querySelector("h1")?.textContent ??
      (document.querySelector("[data-testid=oauth-status]")
        ? "OAuthCallback"
        : null) ??
      (document.body.textContent?.includes("Reset Your Password")
        ? "ResetPassword"
        : null),
    inLayout: document.querySelector("[data-testid=layout]") !== null,
    path: location.pathname + location.search,
    sawStartScreen: window.__sawStartScreen,
  }));

describe("routes", () => {
  it("renders every public route without the layout and layout routes inside it", async () => {
    const cases = [
      ["/landing", "QUELVAR SUITE", false],
      ["/oauth-callback", "OAuthCallback", false],
      ["/reset-password", "ResetPassword", false],
      ["/advance-form?token=x", "Invalid or Expired Link", false],
      ["/venues", "Venue Directory", false],
      ["/venues/submit", "Add a venue", false],
      ["/venues/verify", "Couldn't confirm", false],
      ["/venues/42", "Venue not found.", false],
      ["/venues/42/suggest-edit", "Suggest an edit", false],
      // Home sends a visitor who is not signed in on to the landing page, as do the pages that
      // need a user.
      ["/", "QUELVAR SUITE", false, "/landing"],
      ["/index", "QUELVAR SUITE", false, "/landing"],
      ["/quelvar-tour?tourId=1", "QUELVAR SUITE", false, "/landing"],
      ["/merch-dashboard?tour_id=7", "QUELVAR SUITE", false, "/landing"],
      ["/on-the-road-dashboard", "No Tour ID in URL", true],
      ["/tour-map", "No tour selected.", true],
      ["/rider-detail", "Select an artist to manage riders", true],
      ["/privacy", "Privacy Policy", true],
      ["/terms", "Terms of Service", true],
    ];
    // Every route is visited before comparing, so one run shows every difference.
    const seen = [];
    const expected = [];
    for (const [route, name, inLayout, landed = route] of cases) {
      await page.goto(server.url + route);
      if (landed !== route)
        await page.waitForFunction((p) => location.pathname === p, landed);
      // A built page is known by a heading or message it shows; one that never shows the
      // expected name is recorded with what it shows instead.
      const known = await page
        .waitForFunction(
          (n) =>
            [
              document
                .querySelector("[data-testid=page-placeholder]")
                ?.getAttribute("data-page"),
              document.querySelector("[data-testid=oauth-status]")
                ? "OAuthCallback"
                : null,
              document.body.textContent?.includes("Reset Your Password")
                ? "ResetPassword"
                : null,
              ...[...document.querySelectorAll("h1, h2, p")].map(
                (e) => e.textContent,
              ),
            ].includes(n),
          name,
          { timeout: within(10000) },
        )
        .then(
          () => name,
          async () => (await shown()).page,
        );
      seen.push({ route, ...(await shown()), page: known });
      expected.push({
        route,
        page: name,
        inLayout,
        path: landed,
        sawStartScreen: false,
      });
    }
    assert.deepEqual(seen, expected);
  });

  it("redirects unknown paths home and /organisations to artist management, replacing history", async () => {
    await open("/privacy");
    await page.goto(server.url + "/organisations");
    await page.waitForFunction(
      () => location.pathname === "/artist-management",
    );
    await page.waitForSelector('h1:has-text("Artist & Crew Management")');
    await page.goBack();
    await page.waitForFunction(() => location.pathname === "/privacy");

    // Home passes a signed-out visitor straight on to the landing page, so the redirect to "/"
    // is seen through the history calls it makes, kept across that page load.
    const recorder = await page.context().newPage();
    await recorder.addInitScript(() => {
      for (const name of ["pushState", "replaceState"]) {
        const original = history[name].bind(history);
        history[name] = (state, title, url) => {
          const seen = JSON.parse(
            sessionStorage.getItem("__historyCalls") ?? "[]",
          );
          sessionStorage.setItem(
            "__historyCalls",
            JSON.stringify([...seen, [name, String(url ?? "")]]),
          );
          return original(state, title, url);
        };
      }
    });
    try {
      await recorder.goto(server.url + "/no/such/page?x=1");
      await recorder.waitForFunction(() => location.pathname === "/landing");
      const calls = await recorder.evaluate(() =>
        JSON.parse(sessionStorage.getItem("__historyCalls") ?? "[]"),
      );
      const toHome = calls.filter(
        ([, url]) => url !== "" && new URL(url, server.url).pathname === "/",
      );
      assert.deepEqual(
        toHome.map(([name]) => name),
        ["replaceState"],
        JSON.stringify(calls),
      );
    } finally {
      await recorder.close();
    }
  });

  it("shows the legal headings in order and leads back to the landing page", async () => {
    await open("/terms");
    const headings = await page.$$eval("h2", (hs) =>
      hs.map((h) => h.textContent),
    );
    assert.equal(headings.length, 15);
    assert.equal(headings[0], "1. Description of Service");
    assert.equal(headings[14], "15. Contact Information");
    assert.ok(
      await page.getByText("Last updated: December 30, 2024").isVisible(),
    );
    await page.getByText("Back to Home").click();
    await page.waitForSelector('h1:has-text("QUELVAR SUITE")');
  });

  it("catches a page whose code cannot be fetched with the error page", async () => {
    await page.route(/\/assets\/ToursEntry-[^/]+\.js$/, (r) => r.abort());
    try {
      await page.goto(server.url + "/tours");
      await page.getByText("Something went wrong").waitFor();
      assert.ok(
        await page.getByText("the app hit an unexpected problem.").isVisible(),
      );
      await page.getByRole("button", { name: "Show details" }).click();
      const details = await page.getByTestId("error-details").textContent();
      assert.match(details, /Tours|dynamically imported|Failed to fetch/i);
      await page.getByRole("button", { name: "Hide details" }).click();
      assert.equal(await page.getByTestId("error-details").count(), 0);
    } finally {
      await page.unroute(/\/assets\/ToursEntry-[^/]+\.js$/);
    }
  });
});

describe("layout", () => {
  const SIGNED_IN = (profileLight) => {
    const user = {
      id: "u1",
      email: "crew@example.org",
      full_name: "Crew Member",
      role: "user",
      light_mode: profileLight,
    };
    sessionStorage.setItem(
      "user_cache",
      JSON.stringify({
        data: { user, isAdmin: false, isTeamOwner: false },
        timestamp: Date.now(),
      }),
    );
    sessionStorage.setItem("last_message_check", String(Date.now()));
    sessionStorage.setItem("unread_count", "0");
  };
  const theme = () =>
    page.evaluate(() => ({
      light: document.documentElement.classList.contains("light-mode"),
      stored: localStorage.getItem("light_mode"),
    }));

  it("starts from the profile's mode, then the stored choice wins; switching twice restores it", async () => {
    await open("/landing");
    await page.evaluate(SIGNED_IN, true);
    await page.evaluate(() => localStorage.removeItem("light_mode"));
    await open("/privacy");
    await page.waitForFunction(() =>
      document.documentElement.classList.contains("light-mode"),
    );
    assert.deepEqual(await theme(), { light: true, stored: null });
    assert.equal(
      await page
        .locator('a[title="Support"], a[title="Unread Messages"]')
        .count(),
      0,
      "no unread badge at 0",
    );
    const events = page.evaluate(
      () =>
        new Promise((resolve) => {
          const seen = [];
          window.addEventListener(
            "themeChange",
            (e) => seen.push(e.detail.lightMode) === 2 && resolve(seen),
          );
        }),
    );
    await page.getByTitle("Switch to Dark Mode").click();
    assert.deepEqual(await theme(), { light: false, stored: "false" });
    await page.getByTitle("Switch to Light Mode").click();
    assert.deepEqual(await theme(), { light: true, stored: "true" });
    assert.deepEqual(await events, [false, true]);
    await page.getByTitle("Switch to Dark Mode").click();
    await page.reload();
    await page.waitForSelector("[data-testid=app-header]");
    await page.waitForTimeout(200);
    assert.deepEqual(
      await theme(),
      { light: false, stored: "false" },
      "stored choice beats the profile",
    );
  });

  it("toggles the tasks panel with Ctrl+J and shows the user menu", async () => {
    await open("/terms");
    await page.waitForSelector("[data-testid=app-header]");
    for (const expected of [1, 0, 1]) {
      await page.keyboard.press("Control+j");
      assert.equal(await page.getByTestId("tasks-panel").count(), expected);
    }
    await page.keyboard.press("Control+j");
    await page.getByLabel("User menu").click();
    assert.ok(await page.getByText("Role: user").isVisible());
    await page.getByRole("menuitem", { name: "Privacy Policy" }).click();
    await page.waitForFunction(() => location.pathname === "/privacy");
  });

  it("keeps the browser's context menu and stops dropped files from navigating", async () => {
    await open("/");
    const prevented = await page.evaluate(() =>
      ["contextmenu", "dragover", "drop"].map((type) => {
        const e = new Event(type, { cancelable: true, bubbles: true });
        document.body.dispatchEvent(e);
        return [type, e.defaultPrevented];
      }),
    );
    assert.deepEqual(prevented, [
      ["contextmenu", false],
      ["dragover", true],
      ["drop", true],
    ]);
  });
});

describe("shell helpers in the page", () => {
  before(async () => {
    await open("/");
    await page.addScriptTag({ content: probe });
    await page.waitForFunction(() => window.__shellProbe);
  });

  it("settles an in-page confirmation on Escape and a replaced one with false", async () => {
    const first = await page.evaluate(() =>
      window.__shellProbe.startConfirm("Remove the hotel?"),
    );
    await page.getByTestId("confirm-dialog").waitFor();
    const second = await page.evaluate(() =>
      window.__shellProbe.startConfirm({ message: "Really?" }),
    );
    await page.getByText("Really?").waitFor();
    await page.keyboard.press("Escape");
    await page.waitForFunction(
      (id) => window.__shellProbe.confirmState(id).settled,
      second,
    );
    const states = await page.evaluate(
      ([a, b]) => [
        window.__shellProbe.confirmState(a),
        window.__shellProbe.confirmState(b),
      ],
      [first, second],
    );
    assert.deepEqual(states, [
      { settled: true, value: false },
      { settled: true, value: false },
    ]);
  });

  it("downloads what each save helper was given under the cleaned name", async () => {
    const pdfBytes = [...Buffer.from("%PDF-1.4 test")];
    const cases = [
      [
        "saveCsv",
        ["name,fee\nÉté,1\n", "Fees: 2025/26.csv"],
        "Fees: 2025/26.csv",
        Buffer.from("name,fee\nÉté,1\n"),
      ],
      [
        "saveExcel",
        [[80, 75, 3, 4], "Budget.xlsx"],
        "Budget.xlsx",
        Buffer.from([80, 75, 3, 4]),
      ],
      [
        "savePdf",
        [pdfBytes, "Day sheet.pdf"],
        "Day sheet.pdf",
        Buffer.from(pdfBytes),
      ],
      [
        "saveBlobToFile",
        [[1, 2, 3], 'a/b:c*"d.bin'],
        "a-b-c--d.bin",
        Buffer.from([1, 2, 3]),
      ],
      [
        "downloadFile",
        ["/favicon.svg"],
        "favicon.svg",
        readFileSync(path.join(dist, "favicon.svg")),
      ],
    ];
    for (const [fn, args, name, bytes] of cases) {
      const [download, result] = await Promise.all([
        page.waitForEvent("download"),
        page.evaluate(([f, a]) => window.__shellProbe[f](...a), [fn, args]),
      ]);
      // The browser itself turns "/" and ":" into "_" in the suggested name; compare ours
      // where the browser keeps it.
      assert.equal(
        download.suggestedFilename().replace(/[_]/g, "-"),
        name.replace(/[/:]/g, "-"),
        fn,
      );
      assert.deepEqual(readFileSync(await download.path()), bytes, fn);
      // Handed to the browser: saved under the name given (the browser picks the folder).
      assert.equal(result.status, "saved", fn);
    }
    assert.deepEqual(
      await page.evaluate(() => window.__shellProbe.downloadFile("")),
      { status: "failed", reason: "The file has no address" },
    );
    assert.equal(
      (
        await page.evaluate(() =>
          window.__shellProbe.downloadFile("http://127.0.0.1:1/x.bin"),
        )
      ).status,
      "failed",
    );
  });

  it("zips fetched files under unique names and skips the ones that fail", async () => {
    const items = [
      { url: "/logo.png", name: "receipt.pdf" },
      { url: "/favicon.svg", name: "receipt.pdf" },
      { url: "http://127.0.0.1:1/unreachable", name: "gone.pdf" },
      { url: "/pwa-192x192.png", name: "../../x.png" },
    ];
    const [download, ok] = await Promise.all([
      page.waitForEvent("download"),
      page.evaluate(
        (i) => window.__shellProbe.downloadFilesAsZip(i, "Receipts.zip"),
        items,
      ),
    ]);
    assert.deepEqual(ok, { status: "saved", path: "Receipts.zip" });
    assert.equal(download.suggestedFilename(), "Receipts.zip");
    const zip = await JSZip.loadAsync(readFileSync(await download.path()));
    assert.deepEqual(Object.keys(zip.files).sort(), [
      "..-..-x.png",
      "receipt (2).pdf",
      "receipt.pdf",
    ]);
    assert.deepEqual(
      await zip.file("receipt (2).pdf").async("nodebuffer"),
      readFileSync(path.join(dist, "favicon.svg")),
    );
    assert.deepEqual(
      await page.evaluate(() => window.__shellProbe.downloadFilesAsZip([])),
      { status: "failed", reason: "There are no files to save" },
    );
  });

  it("previews every page of a PDF and downloads it from the preview", async () => {
    await page.evaluate(() =>
      window.__shellProbe.openPdfPreview(3, "Day sheet.pdf"),
    );
    await page.getByText("Preview & export").waitFor();
    await page.waitForFunction(
      () =>
        document.querySelectorAll("[data-testid=pdf-pages] canvas").length ===
        3,
      null,
      { timeout: within(15000) },
    );
    await page.waitForFunction(
      () => !document.body.textContent.includes("Rendering…"),
    );
    const sizes = await page.$$eval("[data-testid=pdf-pages] canvas", (cs) =>
      cs.map((c) => [c.width > 0, c.height > c.width]),
    );
    assert.deepEqual(sizes, [
      [true, true],
      [true, true],
      [true, true],
    ]);
    const [download] = await Promise.all([
      page.waitForEvent("download"),
      page.getByRole("button", { name: "Download" }).click(),
    ]);
    assert.equal(download.suggestedFilename(), "Day sheet.pdf");
    assert.match(
      readFileSync(await download.path())
        .subarray(0, 5)
        .toString(),
      /^%PDF-/,
    );
    await page.getByText("Preview & export").waitFor({ state: "detached" });
  });

  it("draws a long preview's pages as they come into view, not all at once", async () => {
    await page.evaluate(() =>
      window.__shellProbe.openPdfPreview(40, "Long.pdf"),
    );
    const canvases = "[role=dialog] [data-testid=pdf-pages] canvas";
    await page.waitForFunction(
      (sel) => document.querySelectorAll(sel).length === 40,
      canvases,
      { timeout: within(15000) },
    );
    // A page is drawn once its canvas holds pixels (an undrawn canvas is transparent).
    const drawn = (n) =>
      page.$eval(
        `${canvases}[data-page="${n}"]`,
        (c) => c.getContext("2d").getImageData(0, 0, 1, 1).data[3] > 0,
      );
    await page.waitForFunction(
      () => !document.body.textContent.includes("Rendering…"),
    );
    assert.equal(await drawn(1), true, "the first page is drawn");
    assert.equal(await drawn(40), false, "the last page waits to be seen");
    await page.$eval(`${canvases}[data-page="40"]`, (c) => c.scrollIntoView());
    await page.waitForFunction(
      (sel) =>
        document.querySelector(sel).getContext("2d").getImageData(0, 0, 1, 1)
          .data[3] > 0,
      `${canvases}[data-page="40"]`,
      { timeout: within(15000) },
    );
    await page.getByRole("button", { name: "Cancel" }).click();
    await page.getByText("Preview & export").waitFor({ state: "detached" });
  });

  it("shows rich text without ever running its script", async () => {
    const html = await page.evaluate(() =>
      window.__shellProbe.renderRichText(
        '<p>Load-in www.venue.com</p><img src=x onerror="window.__ran=1"><script>window.__ran=2</script>' +
          '<a href="javascript:window.__ran=3">x</a><svg><script>window.__ran=4</script></svg>',
      ),
    );
    await page.waitForTimeout(100);
    assert.equal(await page.evaluate(() => window.__ran), undefined);
    assert.doesNotMatch(html, /script|onerror|javascript:|<img|<svg/i);
    assert.match(
      html,
      /<a href="https:\/\/www\.venue\.com" target="_blank" rel="noopener noreferrer">www\.venue\.com<\/a>/,
    );
  });
});
