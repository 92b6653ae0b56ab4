// Addresses to coordinates through the public place-search service, once per page: hits and
// misses are remembered, and one look-up of an address is shared by everyone asking for it.
import { createLogger } from "../data/logger";
import { GEOCODER_URL } from "./settings";
import { isPlaceholder, type LatLng } from "./travelModes";

const log = createLogger("geocode");
const TIMEOUT_MS = 8_000;
const MISS = null;
const cache = new Map<string, LatLng | typeof MISS>();
const pending = new Map<string, Promise<LatLng | null>>();

export const normaliseQuery = (q: string) =>
  q.trim().toLowerCase().replace(/\s+/g, " ");

/**
 * The forms of an address tried in turn: itself; without its first part (often the venue's
 * name); with "number, number," runs cut to the first number (house-number ranges confuse the
 * search); its last two parts.
 */
export function addressVariants(address: string): string[] {
  const full = address.trim();
  const variants = [full];
  const comma = full.indexOf(",");
  if (comma > 0 && comma < full.length - 1) {
    const rest = full.slice(comma + 1).trim();
    if (rest && rest !== full) variants.push(rest);
  }
  const last = variants[variants.length - 1];
  const reduced = last.replace(
    /(^|\D)(\d{1,4})\s*,\s*\d{1,4}\s*,/g,
    (_, before: string, first: string) => `${before}${first},`,
  );
  if (reduced !== last) variants.push(reduced);
  const parts = full
    .split(",")
    .map((p) => p.trim())
    .filter(Boolean);
  if (parts.length >= 2) {
    const tail = parts.slice(-2).join(", ");
    if (!variants.includes(tail)) variants.push(tail);
  }
  return variants;
}

async function search(
  query: string,
  signal: AbortSignal,
): Promise<LatLng | null> {
  const res = await fetch(
    `${GEOCODER_URL}/search?q=${encodeURIComponent(query)}&format=json&limit=1`,
    { headers: { Accept: "application/json" }, signal },
  );
  if (!res.ok) {
    log.warn(`search answered ${res.status}`);
    return null;
  }
  const list = (await res.json().catch(() => null)) as Array<{
    lat?: string;
    lon?: string;
  }> | null;
  const hit = Array.isArray(list) ? list[0] : undefined;
  const lat = Number(hit?.lat);
  const lng = Number(hit?.lon);
  return hit && Number.isFinite(lat) && Number.isFinite(lng)
    ? { lat, lng }
    : null;
}

async function resolve(address: string, key: string): Promise<LatLng | null> {
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), TIMEOUT_MS);
  try {
    for (const variant of addressVariants(address)) {
      const hit = await search(variant, abort.signal);
      if (hit) {
        cache.set(key, hit);
        return hit;
      }
    }
    cache.set(key, MISS);
    return null;
  } catch (e) {
    // Timed out or offline: not a verdict on the address, so nothing is remembered.
    log.warn("search failed", e);
    return null;
  } finally {
    clearTimeout(timer);
  }
}

/**
 * The coordinates of an address, or null. Placeholders ("TBC") are never looked up, so no
 * made-up position is ever stored for them.
 */
export function geocodeAddress(address: string): Promise<LatLng | null> {
  const key = normaliseQuery(address ?? "");
  if (isPlaceholder(key)) return Promise.resolve(null);
  const known = cache.get(key);
  if (known !== undefined) return Promise.resolve(known);
  let running = pending.get(key);
  if (!running) {
    running = resolve(address, key).finally(() => pending.delete(key));
    pending.set(key, running);
  }
  return running;
}

/** Forgets every remembered look-up (tests). */
export function clearGeocodeCache() {
  cache.clear();
  pending.clear();
}

const finite = (v: unknown) => typeof v === "number" && Number.isFinite(v);

/**
 * Looks up a record's address when it has no coordinates yet and hands a hit to `onResolved`,
 * whose failure is ignored (the coordinates are only a convenience for later maps).
 */
export async function geocodeIfMissing({
  address,
  latitude,
  longitude,
  onResolved,
}: {
  address: unknown;
  latitude?: unknown;
  longitude?: unknown;
  onResolved: (at: LatLng) => unknown;
}): Promise<void> {
  if (finite(latitude) && finite(longitude)) return;
  if (typeof address !== "string" || !address.trim()) return;
  const hit = await geocodeAddress(address);
  if (!hit) return;
  try {
    await onResolved(hit);
  } catch (e) {
    log.warn("could not keep the coordinates", e);
  }
}
