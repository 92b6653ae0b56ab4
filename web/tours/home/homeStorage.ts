import type { KeyValueStore } from "./types";

/** Keys of the page's own preferences and markers. */
export const HOME_VIEW_KEY = "home_view";
export const LIGHT_MODE_KEY = "light_mode";
export const EXPLICIT_LOGOUT_KEY = "explicit_logout";

export type HomeView = "artists" | "calendar";

/** Session storage marker: the first full sync of this browser session succeeded for the user. */
export function sessionSyncedKey(userId: string): string {
  return `session_synced_${userId}`;
}

function read(store: KeyValueStore | undefined, key: string): string | null {
  try {
    return store ? store.getItem(key) : null;
  } catch {
    return null;
  }
}

function write(
  store: KeyValueStore | undefined,
  key: string,
  value: string,
): void {
  try {
    store?.setItem(key, value);
  } catch {
    // A full or blocked storage only loses the preference; the page keeps working.
  }
}

export function readInitialView(store: KeyValueStore | undefined): HomeView {
  return read(store, HOME_VIEW_KEY) === "calendar" ? "calendar" : "artists";
}

export function writeView(
  store: KeyValueStore | undefined,
  view: HomeView,
): void {
  write(store, HOME_VIEW_KEY, view);
}

/** The stored light-mode choice: true, false, or null when none is stored. */
export function readStoredLightMode(
  store: KeyValueStore | undefined,
): boolean | null {
  const v = read(store, LIGHT_MODE_KEY);
  return v === "true" ? true : v === "false" ? false : null;
}

export function isExplicitlyLoggedOut(
  store: KeyValueStore | undefined,
): boolean {
  return read(store, EXPLICIT_LOGOUT_KEY) === "true";
}

export function markExplicitLogout(store: KeyValueStore | undefined): void {
  write(store, EXPLICIT_LOGOUT_KEY, "true");
}

export function isSessionSynced(
  store: KeyValueStore | undefined,
  userId: string,
): boolean {
  return read(store, sessionSyncedKey(userId)) !== null;
}

export function markSessionSynced(
  store: KeyValueStore | undefined,
  userId: string,
): void {
  write(store, sessionSyncedKey(userId), "true");
}
