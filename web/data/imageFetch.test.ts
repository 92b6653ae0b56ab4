import "fake-indexeddb/auto";
import http from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import {
  fetchImageWithCache,
  getCachedImage,
  isImageCached,
  precacheImages,
} from "./imageCache";
import { captureLog } from "./testing/captureLog";

// A small image server on a loopback port: 600-byte PNG-typed bodies, 404 elsewhere.
let server: http.Server;
let base: string;
const hits = new Map<string, number>();
const logs = captureLog();

beforeAll(async () => {
  server = http.createServer((req, res) => {
    hits.set(req.url!, (hits.get(req.url!) ?? 0) + 1);
    if (!req.url!.startsWith("/img/")) return void res.writeHead(404).end();
    res
      .writeHead(200, {
        "Content-Type": "image/png",
        "Access-Control-Allow-Origin": "*",
      })
      .end(Buffer.alloc(600, 9));
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
});

afterAll(() => {
  logs.restore();
  server.close();
});

describe("fetching images through the cache (browser-side store)", () => {
  it("fetches once, caches in the background, then serves from the cache", async () => {
    const url = `${base}/img/a.png`;
    expect(await fetchImageWithCache(url)).toMatch(/^blob:/);
    await expect.poll(() => isImageCached(url)).toBe(true);
    expect(await fetchImageWithCache(url)).toMatch(/^blob:/);
    expect(hits.get("/img/a.png")).toBe(1);
    expect(logs.find("info", `[ImageCache] Hit: ${url}`)).toHaveLength(1);
    expect((await getCachedImage(url))?.type).toBe("image/png");
  });

  it("gives null for a failed fetch and, offline, for an image it does not hold", async () => {
    expect(await fetchImageWithCache(`${base}/missing.png`)).toBeNull();
    expect(
      logs.find(
        "warn",
        `[ImageCache] Fetch failed for ${base}/missing.png:`,
      )[0],
    ).toContain("404");
    vi.stubGlobal("navigator", { onLine: false });
    try {
      expect(await fetchImageWithCache(`${base}/img/never.png`)).toBeNull();
      expect(hits.get("/img/never.png")).toBeUndefined();
      expect(await fetchImageWithCache(`${base}/img/a.png`)).toMatch(/^blob:/);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it("pre-caches what it does not hold and skips data, local and empty addresses", async () => {
    const urls = [
      `${base}/img/b.png`,
      `${base}/img/a.png`,
      "data:image/png;base64,AA",
      "/icon.png",
      "",
      `${base}/gone`,
    ];
    await precacheImages(urls);
    expect(await isImageCached(`${base}/img/b.png`)).toBe(true);
    expect(hits.get("/img/a.png")).toBe(1);
    expect(
      logs.find("info", `[ImageCache] Pre-cached 6/6 images`),
    ).toHaveLength(1);
  });
});
