/** Stored-file URLs: signing private objects and resolving them for display. */
import { browserOnline } from "./forcedOffline";
import { localStore, isLocalStoreBound } from "./localStore";
import { session } from "./remote";
import { BACKEND_URL, backendClient } from "./supabaseClient";

export const DEFAULT_SIGNED_URL_SECONDS = 300;
export const RESOLVED_URL_MEMORY_MS = 240_000;

export interface StorageLocation {
  bucket: string;
  path: string;
}

/** Bucket and path of a stored-file URL or bare path; null when the URL is not ours. */
export function parseStorageUrl(
  value: string,
  backendUrl = BACKEND_URL,
): StorageLocation | null {
  if (!value.includes("://") && !value.startsWith("/"))
    return { bucket: "uploads", path: value };
  const object = value.match(
    /\/storage\/v1\/object\/(?:public|authenticated|sign)\/([^/]+)\/([^?]+)/,
  );
  if (object)
    return { bucket: object[1]!, path: decodeURIComponent(object[2]!) };
  try {
    const url = new URL(value);
    const own = new URL(backendUrl);
    if (url.host === own.host) {
      const m = url.pathname.match(/\/storage\/v1\/([^/]+)\/(.+)$/);
      if (m) return { bucket: m[1]!, path: decodeURIComponent(m[2]!) };
    }
  } catch {
    /* not a URL */
  }
  return null;
}

const OBJECT_PATH =
  /\/storage\/v1\/object\/(?:public|authenticated|sign)\/[^/]+\/./;

/**
 * True when the value names a stored file that `getSignedUrl` signs: a bare object path of the
 * uploads bucket (no scheme, no colon), or a web address of a storage object. Script, data and
 * other addresses are not stored files, whatever their path looks like.
 */
export function isStoredFileUrl(value: string): boolean {
  const v = value.trim();
  if (!v) return false;
  if (!v.includes(":")) return !v.startsWith("/");
  try {
    const url = new URL(v);
    return (
      (url.protocol === "http:" || url.protocol === "https:") &&
      OBJECT_PATH.test(url.pathname)
    );
  } catch {
    return false;
  }
}

/** A signed URL of a stored file; blob URLs and empty values come back unchanged. */
export async function getSignedUrl(
  value: string,
  lifetimeSeconds = DEFAULT_SIGNED_URL_SECONDS,
): Promise<string> {
  const supabase = await backendClient();
  if (!value || value.startsWith("blob:")) return value;
  const loc = parseStorageUrl(value);
  if (!loc) throw new Error("Unrecognised file URL format");
  const { data, error } = await supabase.storage
    .from(loc.bucket)
    .createSignedUrl(loc.path, lifetimeSeconds);
  if (error) throw new Error(`Storage error: ${error.message}`);
  if (!data?.signedUrl) throw new Error("No signed URL returned from storage");
  return data.signedUrl;
}

/** Buckets whose objects anyone may read at their stored address; every other one is private. */
const PUBLIC_BUCKETS: ReadonlySet<string> = new Set([
  "attachments",
  "venue-specs",
]);

const remembered = new Map<string, { value: string; at: number }>();

/**
 * Whose session the remembered results were made under: a user's pictures are not handed to
 * the next one on the same page, and what could not load without a session is tried again
 * with one.
 */
let sessionKey = "";
let sessionUser: string | null = null;
let watching = false;
const sessionListeners = new Set<() => void>();

function watchSession() {
  if (watching) return;
  watching = true;
  session.onChange((_event, current) => {
    const key = current?.access_token ?? "";
    if (key === sessionKey) return;
    const user = current?.user?.id ?? null;
    if (user !== sessionUser) remembered.clear();
    sessionUser = user;
    sessionKey = key;
    for (const listener of sessionListeners) listener();
  });
}

/** Calls back whenever the session stored files are read with changes; gives the unsubscribe. */
export function subscribeStorageSession(listener: () => void): () => void {
  watchSession();
  sessionListeners.add(listener);
  return () => sessionListeners.delete(listener);
}

/** Changes whenever the session stored files are read with changes (sign-in, refresh, sign-out). */
export const storageSessionKey = () => sessionKey;

function blobToDataUrl(blob: Blob): Promise<string> {
  return blob.arrayBuffer().then((buf) => {
    const bytes = new Uint8Array(buf);
    let s = "";
    for (let i = 0; i < bytes.length; i += 0x8000) {
      s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    }
    return `data:${blob.type || "application/octet-stream"};base64,${btoa(s)}`;
  });
}

/**
 * A URL an image element can show: cached bytes, downloaded bytes or a signed URL. An object
 * of a private bucket that can be neither downloaded nor signed (offline, or no session yet)
 * fails: its stored address would only be refused.
 */
export async function resolveStorageUrl(url: string): Promise<string> {
  const supabase = await backendClient();
  if (!url || url.startsWith("blob:") || url.startsWith("data:")) return url;
  const hit = remembered.get(url);
  if (hit && Date.now() - hit.at < RESOLVED_URL_MEMORY_MS) return hit.value;
  const remember = (value: string) => {
    remembered.set(url, { value, at: Date.now() });
    return value;
  };
  const store = isLocalStoreBound() ? localStore() : null;
  const cached = await store?.getCachedImage?.(url).catch(() => null);
  if (cached) return remember(await blobToDataUrl(cached));
  if (!/\/storage\/v1\/object\/(?:public|authenticated|sign)\//.test(url))
    return url;
  const loc = parseStorageUrl(url);
  if (!loc) return url;
  const unavailable = (why: string) => {
    if (PUBLIC_BUCKETS.has(loc.bucket)) return url;
    throw new Error(`Stored file not available: ${why}`);
  };
  if (!browserOnline()) return unavailable("offline");
  const { data, error } = await supabase.storage
    .from(loc.bucket)
    .download(loc.path);
  if (error || !data) {
    try {
      return remember(await getSignedUrl(url, 3_600));
    } catch (e) {
      return unavailable(e instanceof Error ? e.message : String(e));
    }
  }
  if (data.size > 100) void store?.cacheImage?.(url, data).catch(() => false);
  return remember(await blobToDataUrl(data));
}
