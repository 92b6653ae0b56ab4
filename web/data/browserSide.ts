/**
 * The browser-side store, loaded on demand: at start in a browser, and in the desktop host
 * only when the page falls back to it. Its library stays out of the main script.
 */
export type BrowserStore = typeof import("./browserStore");

let loaded: BrowserStore | null = null;
let loading: Promise<BrowserStore> | null = null;

/** Loads (once) and opens the browser-side store; a failed fetch may be retried. */
export function loadBrowserStore(): Promise<BrowserStore> {
  loading ??= import("./browserStore").then(
    (store) => (loaded = store),
    (error: unknown) => {
      loading = null;
      throw error;
    },
  );
  return loading;
}

/** The browser-side store once loaded; null before. */
export function loadedBrowserStore(): BrowserStore | null {
  return loaded;
}
