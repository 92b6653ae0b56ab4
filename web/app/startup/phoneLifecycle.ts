import { createLogger } from "../../data/logger";
import { isAndroid, isNativePlatform } from "../../data";

const logger = createLogger("deeplink");

/** The mobile shell's plugins (its global), when the page runs inside it. */
function shellPlugins(): Record<string, unknown> | undefined {
  return (globalThis as { Capacitor?: { Plugins?: Record<string, unknown> } })
    .Capacitor?.Plugins;
}

/** The mobile shell's app plugin, as far as the root uses it. */
interface AppPlugin {
  addListener(
    event: string,
    fn: (data: Record<string, unknown>) => void,
  ): Promise<{ remove: () => unknown }> | { remove: () => unknown };
  minimizeApp?: () => unknown;
}

export const RESUME_REFRESH_MS = 300_000;

/** "quelvarsuite://quelvar-tour?tour=…&date=…" (or an https link to the same page) → route. */
export function deepLinkRoute(url: string): string | null {
  try {
    const u = new URL(url);
    // "quelvarsuite://quelvar-tour?…" has the page as its host; a web link has it as path.
    if (!/(^|\/)quelvar-tour\/?$/.test(u.host + u.pathname)) return null;
    const tour =
      u.searchParams.get("tour") ??
      u.searchParams.get("tourId") ??
      u.searchParams.get("tour_id");
    if (!tour) return null;
    const q = new URLSearchParams({ tourId: tour });
    const date = u.searchParams.get("date");
    if (date) q.set("date", date);
    return "/quelvar-tour?" + q.toString();
  } catch {
    return null;
  }
}

/**
 * The phone app's lifecycle: Android's back button, a refresh after five minutes in the
 * background, the reachability re-check on return and deep links. Inactive elsewhere;
 * returns the function that removes the listeners.
 */
export function startPhoneLifecycle(opts: {
  navigate: (route: string) => void;
  invalidateAll: () => void;
  recheckReachability: () => void;
}): () => void {
  const app = shellPlugins()?.App as AppPlugin | undefined;
  if (!isNativePlatform() || !app) return () => {};
  const handles: Promise<{ remove: () => unknown }>[] = [];
  const on = (event: string, fn: (data: Record<string, unknown>) => void) =>
    handles.push(Promise.resolve(app.addListener(event, fn)));
  let hiddenAt = 0;

  if (isAndroid()) {
    on("backButton", ({ canGoBack }) => {
      if (canGoBack) window.history.back();
      else void app.minimizeApp?.();
    });
  }
  on("appStateChange", ({ isActive }) => {
    if (!isActive) {
      hiddenAt = Date.now();
      return;
    }
    opts.recheckReachability();
    if (hiddenAt && Date.now() - hiddenAt >= RESUME_REFRESH_MS)
      opts.invalidateAll();
  });
  on("appUrlOpen", ({ url }) => {
    const route = deepLinkRoute(String(url ?? ""));
    if (route) opts.navigate(route);
    else logger.log("[deeplink] unrecognised url:", url);
  });
  return () =>
    handles.forEach((h) => void h.then((x) => x.remove()).catch(() => {}));
}
