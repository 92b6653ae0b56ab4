// The rich-text editor in Chromium: real typing, shortcuts, toolbar and link box, the value
// its owner receives, and Quill arriving in its own chunk only when an editor is shown.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import { launch, serve } from "./harness.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const web = path.resolve(here, "../../../web");

/** Builds the probe page (with code splitting, as the app is built) into a fresh folder. */
async function buildProbe() {
  const outDir = mkdtempSync(path.join(tmpdir(), "qvs-richtext-"));
  await build({
    configFile: false,
    root: web,
    logLevel: "error",
    publicDir: false,
    define: { "process.env.NODE_ENV": JSON.stringify("production") },
    esbuild: { jsx: "automatic" },
    build: {
      outDir,
      emptyOutDir: true,
      target: "es2022",
      rollupOptions: {
        input: {
          probe: path.join(web, "kit/richtext/testing/richTextProbe.tsx"),
        },
        output: { entryFileNames: "assets/[name].js" },
      },
    },
  });
  writeFileSync(
    path.join(outDir, "index.html"),
    '<!doctype html><html><head><meta charset="utf-8"></head><body><div id="root"></div>' +
      '<script type="module" src="/assets/probe.js"></script></body></html>',
  );
  return outDir;
}

let dist;
let server;
let browser;
let page;

before(async () => {
  dist = await buildProbe();
  server = await serve(dist);
  browser = await launch();
  page = await browser.newPage();
});

after(async () => {
  await browser?.close();
  await server?.close();
  if (dist) rmSync(dist, { recursive: true, force: true });
});

const probe = () =>
  page.evaluate(() => ({
    ...window.__richText,
    last: window.__richText.values.at(-1),
  }));

async function open(query = "") {
  const requested = [];
  const onRequest = (r) => requested.push(new URL(r.url()).pathname);
  page.on("request", onRequest);
  await page.goto(`${server.url}/${query}`);
  await page.waitForSelector(".ql-editor[role=textbox]");
  page.off("request", onRequest);
  return requested;
}

/** Selects the editor's text from `start` for `length` characters, as a user's drag would. */
const select = (start, length) =>
  page.evaluate(
    ([s, l]) => {
      const root = document.querySelector(".ql-editor");
      const text = document
        .createTreeWalker(root, NodeFilter.SHOW_TEXT)
        .nextNode();
      const range = document.createRange();
      range.setStart(text, s);
      range.setEnd(text, s + l);
      const sel = document.getSelection();
      sel.removeAllRanges();
      sel.addRange(range);
      document.dispatchEvent(new Event("selectionchange"));
    },
    [start, length],
  );

describe("rich-text editor in a browser", () => {
  it("loads Quill in its own chunk and styles, not in the page's script", async () => {
    const requested = await open();
    const chunk = readdirSync(path.join(dist, "assets")).find((f) =>
      /^QuillEditor-.*\.js$/.test(f),
    );
    assert.ok(chunk, "a separate editor chunk was built");
    assert.ok(
      requested.includes(`/assets/${chunk}`),
      "the chunk is fetched when the editor is shown",
    );
    const toolbarStyled = await page.evaluate(
      () =>
        getComputedStyle(document.querySelector(".ql-toolbar button")).cursor,
    );
    assert.equal(
      toolbarStyled,
      "pointer",
      "the snow theme's styles arrived with it",
    );
  });

  it("reports typing, shortcuts and toolbar formatting as HTML and keeps keys from the page", async () => {
    await open();
    await page.click(".ql-editor");
    await page.keyboard.type("Hello");
    await page.keyboard.press("Control+b");
    await page.keyboard.type(" world");
    await page.keyboard.press("Control+b");
    await page.keyboard.type("  end");
    let seen = await probe();
    assert.equal(seen.last, "<p>Hello<strong> world</strong> &nbsp;end</p>");
    assert.equal(seen.pageKeys, 0, "no key press reached the page");

    await select(0, 5);
    await page.click("button[title=Italic]");
    await page.click("button[title=Underline]");
    seen = await probe();
    assert.equal(
      seen.last,
      "<p><em><u>Hello</u></em><strong> world</strong> &nbsp;end</p>",
    );
    assert.equal(seen.blurs, 0, "a toolbar press is not a blur");
    await page.click("input[aria-label=elsewhere]");
    assert.equal((await probe()).blurs, 1);
  });

  it("applies the advanced tools and clears them again", async () => {
    await open("?advanced&light");
    await page.click(".ql-editor");
    await page.keyboard.type("Load in at 14:00");
    const cases = [
      ["Huge", '<p><span class="ql-size-huge">Load</span> in at 14:00</p>'],
      [
        "Align centre",
        '<p class="ql-align-center"><span class="ql-size-huge">Load</span> in at 14:00</p>',
      ],
      [
        "Bulleted list",
        '<ul><li class="ql-align-center"><span class="ql-size-huge">Load</span> in at 14:00</li></ul>',
      ],
      [
        "Background colour",
        '<ul><li class="ql-align-center"><span class="ql-size-huge" style="background-color: rgb(253, 230, 138);">Load</span> in at 14:00</li></ul>',
      ],
      ["Remove formatting", "<p>Load in at 14:00</p>"],
    ];
    for (const [tool, html] of cases) {
      await select(0, 4);
      await page.click(`button[title="${tool}"]`);
      assert.equal((await probe()).last, html, tool);
    }
  });

  it("makes links only to web and mail addresses from the link box", async () => {
    const cases = [
      [
        "venue.com/rider",
        '<p><a href="https://venue.com/rider" rel="noopener noreferrer" target="_blank">Rider</a></p>',
      ],
      [
        "tm@band.io",
        '<p><a href="mailto:tm@band.io" rel="noopener noreferrer" target="_blank">Rider</a></p>',
      ],
      [
        "javascript:alert(1)",
        '<p><a rel="noopener noreferrer" target="_blank">Rider</a></p>',
      ],
    ];
    for (const [address, html] of cases) {
      await open("?advanced&value=" + encodeURIComponent("<p>Rider</p>"));
      await select(0, 5);
      await page.click("button[title=Link]");
      const box = page.locator(".ql-tooltip[data-mode=link] input[type=text]");
      await box.fill(address);
      await box.press("Enter");
      assert.equal((await probe()).last, html, address);
      const live = await page.evaluate(() =>
        document.querySelector(".ql-editor a")?.getAttribute("href"),
      );
      assert.ok(
        !/^javascript:/i.test(live ?? ""),
        "the editor itself never holds a script address",
      );
    }
    assert.deepEqual(browser.consoleErrors, []);
  });

  it("follows the app's theme unless its page gives it one, also when the theme switches", async () => {
    /** The mode the editor draws in (the page under test has no app style sheet). */
    const drawn = () =>
      page.evaluate(() => {
        const frame = document.querySelector(".rich-text-editor");
        return frame.classList.contains("rich-text-editor--light")
          ? "light"
          : frame.classList.contains("rich-text-editor--dark")
            ? "dark"
            : "none";
      });
    const cases = [
      ["?app=light", "light"],
      ["?app=dark", "dark"],
      ["?app=light&dark", "dark"],
      ["?app=dark&light", "light"],
    ];
    for (const [query, mode] of cases) {
      await open(query);
      assert.equal(await drawn(), mode, query);
    }

    await open("?app=dark");
    assert.equal(await drawn(), "dark");
    // The header's switch turns the root light: the open editor turns with it.
    await page.evaluate(() =>
      document.documentElement.classList.add("light-mode"),
    );
    await page.waitForSelector(".rich-text-editor--light");
    assert.equal(await drawn(), "light");
  });
});
