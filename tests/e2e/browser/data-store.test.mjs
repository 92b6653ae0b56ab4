// The IndexedDB adapter in Chromium: the same contract table as the SQLite adapter, and
// records that survive a reload of the page.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { launch, serve } from "./harness.mjs";

const PAGE_DIR = process.env.DATA_STORE_PAGE_DIR;

describe("IndexedDB adapter in Chromium", () => {
  let server;
  let browser;
  let page;

  before(async () => {
    assert.ok(
      PAGE_DIR,
      "DATA_STORE_PAGE_DIR must name the built test page (run.sh builds it)",
    );
    server = await serve(PAGE_DIR);
    browser = await launch();
    page = await browser.newPage();
    await page.goto(server.url + "/");
    await page.waitForFunction(
      () => document.getElementById("state")?.textContent === "ready",
    );
  });

  after(async () => {
    await browser?.close();
    await server?.close();
  });

  it("serves every operation of the storage contract", async () => {
    const outcomes = await page.evaluate(() =>
      window.__dataStore.runContract(),
    );
    assert.ok(outcomes.length >= 10);
    for (const o of outcomes) assert.deepEqual(o.actual, o.expected, o.name);
  });

  it("keeps records and queue order across a reload", async () => {
    await page.evaluate(async () => {
      const s = window.__dataStore;
      await s.clear("_sync_queue");
      await s.put("tours", {
        id: "kept",
        name: "Autumn",
        artist_id: "A",
        _pendingSync: true,
      });
      await s.enqueue("second", "2025-01-01T00:00:00.000Z");
      await s.enqueue("first", "2024-12-31T23:59:59.999Z");
      await s.enqueue("third", "2025-01-01T00:00:00.000Z");
    });
    await page.reload();
    await page.waitForFunction(
      () => document.getElementById("state")?.textContent === "ready",
    );
    const after = await page.evaluate(async () => ({
      tour: await window.__dataStore.get("tours", "kept"),
      pending: await window.__dataStore.pending(),
      version: await window.__dataStore.version(),
    }));
    assert.deepEqual(after.tour, {
      id: "kept",
      name: "Autumn",
      artist_id: "A",
      _pendingSync: true,
    });
    assert.deepEqual(after.pending, ["first", "second", "third"]);
    assert.equal(after.version, 22);
    assert.deepEqual(browser.consoleErrors, []);
  });
});
