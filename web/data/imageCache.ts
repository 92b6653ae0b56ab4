import { log, messageOf } from "./logger";
import { db, ensureDbReady } from "./offlineDb";
import type { StoredRecord } from "./types";

/**
 * Offline cache of images, kept in `_image_cache` (bytes, type, size, time cached).
 * Its operations never fail their callers: each gives false, null or zeros after logging.
 */

/** Total bytes the cache may hold (50 MiB). */
export const IMAGE_CACHE_MAX_BYTES = 52_428_800;
/** Age after which an entry is dropped (720 hours), in ms. */
export const IMAGE_CACHE_MAX_AGE_MS = 2_592_000_000;
/** Entries with fewer bytes than this are treated as broken downloads. */
const MIN_IMAGE_BYTES = 100;

interface CacheTable {
  get(url: string): Promise<StoredRecord | null | undefined>;
  put(entry: StoredRecord): Promise<unknown>;
  delete(url: string): Promise<unknown>;
  toArray(): Promise<StoredRecord[]>;
  clear(): Promise<unknown>;
}

async function cacheTable(): Promise<CacheTable | null> {
  await ensureDbReady();
  if (!("_image_cache" in db)) return null;
  return (db as unknown as Record<string, CacheTable>)._image_cache!;
}

const kb = (bytes: number) => (bytes / 1024).toFixed(1);
const isExpired = (cachedAt: unknown, now = Date.now()) =>
  typeof cachedAt !== "string" ||
  now - Date.parse(cachedAt) > IMAGE_CACHE_MAX_AGE_MS ||
  Number.isNaN(Date.parse(cachedAt));

async function bytesOf(data: unknown): Promise<Uint8Array | null> {
  if (ArrayBuffer.isView(data))
    return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
  if (
    data instanceof ArrayBuffer ||
    Object.prototype.toString.call(data) === "[object ArrayBuffer]"
  ) {
    return new Uint8Array(data as ArrayBuffer);
  }
  if (Array.isArray(data)) return Uint8Array.from(data as number[]);
  if (data && typeof (data as Blob).arrayBuffer === "function")
    return new Uint8Array(await (data as Blob).arrayBuffer());
  return null;
}

async function removeExpired(table: CacheTable): Promise<void> {
  try {
    const cutoff = new Date(Date.now() - IMAGE_CACHE_MAX_AGE_MS).toISOString();
    const expired = (await table.toArray()).filter(
      (e) => String(e.cachedAt ?? "") < cutoff,
    );
    for (const entry of expired) await table.delete(String(entry.url));
    if (expired.length > 0)
      log.info(`[ImageCache] Cleaned up ${expired.length} expired images`);
  } catch (error) {
    log.warn("[ImageCache] Cleanup failed:", messageOf(error));
  }
}

async function freeSpace(table: CacheTable, needed: number): Promise<void> {
  try {
    const entries = (await table.toArray()).sort((a, b) =>
      String(a.cachedAt ?? "").localeCompare(String(b.cachedAt ?? "")),
    );
    let freed = 0;
    for (const entry of entries) {
      if (freed >= needed) break;
      await table.delete(String(entry.url));
      freed += Number(entry.size ?? 0);
    }
    log.info(`[ImageCache] Cleared ${kb(freed)}KB to make room`);
  } catch (error) {
    log.warn("[ImageCache] Failed to clear old images:", messageOf(error));
  }
}

export async function cacheImage(url: string, blob: Blob): Promise<boolean> {
  if (!url || !blob) return false;
  try {
    const table = await cacheTable();
    if (!table) {
      log.warn("[ImageCache] _image_cache table not available");
      return false;
    }
    await removeExpired(table);
    const used = (await table.toArray()).reduce(
      (sum, e) => sum + Number(e.size ?? 0),
      0,
    );
    if (used + blob.size > IMAGE_CACHE_MAX_BYTES) {
      log.info("[ImageCache] Cache full, clearing oldest images...");
      await freeSpace(table, blob.size);
    }
    const data = new Uint8Array(await blob.arrayBuffer());
    await table.put({
      url,
      data,
      mimeType: blob.type,
      size: blob.size,
      cachedAt: new Date().toISOString(),
    });
    log.info(`[ImageCache] Cached: ${url} (${kb(blob.size)}KB)`);
    return true;
  } catch (error) {
    log.warn("[ImageCache] Failed to cache image:", messageOf(error));
    return false;
  }
}

export async function getCachedImage(url: string): Promise<Blob | null> {
  if (!url) return null;
  try {
    const table = await cacheTable();
    if (!table) return null;
    const entry = await table.get(url);
    if (!entry) return null;
    if (isExpired(entry.cachedAt)) {
      await table.delete(url);
      return null;
    }
    const bytes = await bytesOf(entry.data);
    if (!bytes || bytes.length < MIN_IMAGE_BYTES) {
      log.warn(
        `[ImageCache] Evicting suspiciously small cached blob (${bytes?.length ?? 0}B): ${url}`,
      );
      await table.delete(url);
      return null;
    }
    return new Blob([bytes as BlobPart], {
      type: String(entry.mimeType ?? ""),
    });
  } catch (error) {
    log.warn("[ImageCache] Failed to retrieve cached image:", messageOf(error));
    return null;
  }
}

export async function isImageCached(url: string): Promise<boolean> {
  try {
    const table = await cacheTable();
    const entry = table && url ? await table.get(url) : null;
    return !!entry && !isExpired(entry.cachedAt);
  } catch {
    return false;
  }
}

export async function clearImageCache(): Promise<void> {
  try {
    const table = await cacheTable();
    if (!table) return;
    await table.clear();
    log.info("[ImageCache] Cache cleared");
  } catch (error) {
    log.warn("[ImageCache] Failed to clear cache:", messageOf(error));
  }
}

export async function getImageCacheStats(): Promise<{
  count: number;
  size: number;
  sizeFormatted: string;
}> {
  try {
    const table = await cacheTable();
    if (!table) return { count: 0, size: 0, sizeFormatted: "0 KB" };
    const entries = await table.toArray();
    const size = entries.reduce((sum, e) => sum + Number(e.size ?? 0), 0);
    const sizeFormatted =
      size > 1_048_576
        ? `${(size / 1_048_576).toFixed(1)} MB`
        : `${kb(size)} KB`;
    return { count: entries.length, size, sizeFormatted };
  } catch {
    return { count: 0, size: 0, sizeFormatted: "0 KB" };
  }
}

const isOffline = () =>
  typeof navigator !== "undefined" && navigator.onLine === false;
const passesThrough = (url: string) =>
  url.startsWith("data:") || url.startsWith("/");

export async function fetchImageWithCache(
  url: string,
  options: RequestInit = {},
): Promise<string | null> {
  if (!url) return null;
  if (passesThrough(url)) return url;
  try {
    const cached = await getCachedImage(url);
    if (cached) {
      log.info(`[ImageCache] Hit: ${url}`);
      return URL.createObjectURL(cached);
    }
    if (isOffline()) {
      log.info(`[ImageCache] Miss (offline): ${url}`);
      return null;
    }
    const response = await fetch(url, { ...options, mode: "cors" });
    if (!response.ok) throw new Error(`HTTP ${response.status}`);
    const blob = await response.blob();
    void cacheImage(url, blob).catch(() => undefined);
    return URL.createObjectURL(blob);
  } catch (error) {
    log.warn(`[ImageCache] Fetch failed for ${url}:`, messageOf(error));
    return null;
  }
}

export async function precacheImages(urls: string[]): Promise<void> {
  if (!urls || urls.length === 0 || isOffline()) return;
  log.info(`[ImageCache] Pre-caching ${urls.length} images...`);
  const results = await Promise.allSettled(
    urls.map(async (url) => {
      if (!url || passesThrough(url) || (await isImageCached(url))) return;
      const response = await fetch(url, { mode: "cors" });
      if (response.ok) await cacheImage(url, await response.blob());
    }),
  );
  const fulfilled = results.filter((r) => r.status === "fulfilled").length;
  log.info(`[ImageCache] Pre-cached ${fulfilled}/${urls.length} images`);
}

export const imageCache = {
  cacheImage,
  getCachedImage,
  isImageCached,
  clearImageCache,
  getImageCacheStats,
  fetchImageWithCache,
  precacheImages,
};

if (typeof window !== "undefined") {
  (window as unknown as { __imageCache?: typeof imageCache }).__imageCache =
    imageCache;
}
