// @vitest-environment jsdom
import "fake-indexeddb/auto";
import fs from "node:fs";
import path from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { loadFreshPage, type FreshPage } from "./testing/freshPage";
import { within } from "../../tests/timeScale.mjs";

let page: FreshPage;
afterEach(() => page?.close());

const MB = 1024 * 1024;
const hoursAgo = (h: number) =>
  new Date(Date.now() - h * 3600_000).toISOString();
const blobOf = (size: number, type = "image/png") =>
  new Blob([new Uint8Array(size).fill(7)], { type });

async function open(desktop: boolean) {
  page = await loadFreshPage({ desktop });
  if (desktop)
    expect(await page.offlineDb.initializeSQLiteIfNeeded()).toBe(true);
  const cache = await import("./imageCache");
  const table = page.offlineDb.db._image_cache!;
  return { cache, table };
}

/** Image-cache bytes on disk in the desktop store. */
function cacheFiles(): string[] {
  const dir = path.join(page.host!.dataDir, "local-store", "image-cache");
  return fs.existsSync(dir) ? fs.readdirSync(dir) : [];
}

describe.each([
  ["desktop (SQLite with files beside it)", true],
  ["browser (IndexedDB)", false],
])("image cache, %s", (_name, desktop) => {
  it("keeps bytes and type, drops tiny and expired entries on read, and reports its size", async () => {
    const { cache, table } = await open(desktop);
    const cases: Array<[string, number, number, boolean]> = [
      // url, bytes, hours since cached, expected to be served
      ["https://img/ok-100", 100, 0, true],
      ["https://img/tiny-99", 99, 0, false],
      ["https://img/fresh-719h", 500, 719, true],
      ["https://img/old-721h", 500, 721, false],
    ];
    for (const [url, size, age] of cases) {
      await table.put({
        url,
        data: new Uint8Array(size).fill(1),
        mimeType: "image/jpeg",
        size,
        cachedAt: hoursAgo(age),
      });
    }
    for (const [url, size, , served] of cases) {
      const blob = await cache.getCachedImage(url);
      expect(blob === null, url).toBe(!served);
      if (blob) {
        expect(blob.size).toBe(size);
        expect(blob.type).toBe("image/jpeg");
      }
      expect((await table.get(url)) ?? null, url).toEqual(
        served ? expect.anything() : null,
      );
    }
    expect(
      page.find(
        "warn",
        "Evicting suspiciously small cached blob (99B): https://img/tiny-99",
      ),
    ).toHaveLength(1);
    expect(await cache.getImageCacheStats()).toEqual({
      count: 2,
      size: 600,
      sizeFormatted: "0.6 KB",
    });
    if (desktop) expect(cacheFiles()).toHaveLength(2);
    expect(await cache.fetchImageWithCache("data:image/png;base64,AAAA")).toBe(
      "data:image/png;base64,AAAA",
    );
    await cache.clearImageCache();
    expect(await cache.getImageCacheStats()).toEqual({
      count: 0,
      size: 0,
      sizeFormatted: "0.0 KB",
    });
    if (desktop) expect(cacheFiles()).toEqual([]);
  });

  it(
    "makes room by removing the oldest entries until the new image fits",
    { timeout: within(20_000) },
    async () => {
      const { cache, table } = await open(desktop);
      for (const [url, age] of [
        ["https://img/a", 3],
        ["https://img/b", 2],
        ["https://img/c", 1],
      ] as const) {
        await table.put({
          url,
          data: new Uint8Array(15 * MB),
          mimeType: "image/png",
          size: 15 * MB,
          cachedAt: hoursAgo(age),
        });
      }
      expect(await cache.cacheImage("https://img/new", blobOf(10 * MB))).toBe(
        true,
      );
      expect(
        page.find("info", "[ImageCache] Cache full, clearing oldest images..."),
      ).toHaveLength(1);
      const urls = (await table.toArray()).map((e) => e.url).sort();
      expect(urls).toEqual([
        "https://img/b",
        "https://img/c",
        "https://img/new",
      ]);
      expect(await cache.isImageCached("https://img/new")).toBe(true);
      expect((await cache.getImageCacheStats()).sizeFormatted).toBe("40.0 MB");
      if (desktop) expect(cacheFiles()).toHaveLength(3);
    },
  );
});

describe("image cache in the desktop host", () => {
  it("keeps cached bytes across a restart of the program", async () => {
    const { cache } = await open(true);
    expect(
      await cache.cacheImage("https://img/logo", blobOf(2048, "image/webp")),
    ).toBe(true);
    const host = page.host!;
    // Same data folder, new page and connection: the program restarted.
    host.closeAll();
    const { loadFreshPage: again } = await import("./testing/freshPage");
    const dataDir = host.dataDir;
    await page.close();
    page = await again({
      desktop: true,
      prepare: (h) => Object.assign(h, { dataDir }),
    });
    expect(await page.offlineDb.initializeSQLiteIfNeeded()).toBe(true);
    const blob = await (
      await import("./imageCache")
    ).getCachedImage("https://img/logo");
    expect(blob?.size).toBe(2048);
    expect(blob?.type).toBe("image/webp");
  });
});

describe("bootstrap backup in the desktop host", () => {
  it("does nothing without the mobile shell's preferences and reports no backup", async () => {
    page = await loadFreshPage({ desktop: true });
    await page.offlineDb.initializeSQLiteIfNeeded();
    const backup = await import("./bootstrapBackup");
    await page.offlineDb.db.tours!.put({ id: "t1", name: "x" });
    await backup.backupBootstrap();
    expect(await backup.loadBootstrapBackup()).toBeNull();
    const outcome = await backup.restoreBootstrapIfMissing();
    expect(outcome).toEqual({
      restored: false,
      reason: "no_backup",
      counts: {
        profiles: 0,
        artists: 0,
        artist_members: 0,
        artist_permissions: 0,
        tours: 1,
        tour_dates: 0,
      },
    });
    expect(await backup.logCacheDiagnostic()).toEqual({
      profiles: 0,
      artists: 0,
      artist_members: 0,
      artist_permissions: 0,
      tours: 1,
      tour_dates: 0,
    });
  });
});
