import { createLogger } from "../../data/logger";
import { isDesktopHost } from "../../data/host";
import { isAndroid, isNativePlatform } from "../../data";
import { TOUR_ID_ALIASES, firstParam } from "../../kit/navigation";

const logger = createLogger("hierarchyBack");

/**
 * Back and Forward follow the page hierarchy rather than the browsing history:
 *
 *   venue-day / map / rider / members / budget / detail  ──►  tour dashboard (?id=<tour>)
 *   tour dashboard                                        ──►  artist's tours (?artist_id=)
 *   module pages                                          ──►  Home ("/")
 *
 * The tour id is read through every alias the pages themselves accept, so a page opened
 * as "?tourId=7" or "?tour=7" climbs to the same dashboard as one opened with "?tour_id=7".
 */

/** Routes whose parent is the tour they show. */
const TOUR_CHILD_PATHS = new Set([
  "/quelvar-tour",
  "/tour-map",
  "/rider-detail",
  "/tour-users",
  "/tour-budget",
  "/tour-detail",
]);

/** Module pages whose parent is Home. */
const HOME_CHILD_PATHS = new Set([
  "/artist-tours",
  "/artist-management",
  "/tour-bin",
  "/user-management",
  "/advance",
  "/quelvar-today",
  "/quelvar",
  "/on-the-road",
  "/on-the-road-dashboard",
  "/riders",
]);

/** Gives a tour's artist id, null when the tour has none; throws when the lookup fails. */
export type TourArtistLookup = (tourId: string) => Promise<string | null>;

export interface RouteLike {
  pathname: string;
  search: string;
}

function split(route: string): RouteLike {
  const q = route.indexOf("?");
  return q < 0
    ? { pathname: route, search: "" }
    : { pathname: route.slice(0, q), search: route.slice(q) };
}

/** The parent route of `left`, or null when the route has none (the pop then stands). */
export async function parentRoute(
  left: RouteLike,
  lookupArtist: TourArtistLookup,
  log: (...args: unknown[]) => void = logger.warn,
): Promise<string | null> {
  const params = new URLSearchParams(left.search);
  const tourId = firstParam(params, TOUR_ID_ALIASES);
  if (TOUR_CHILD_PATHS.has(left.pathname)) {
    return tourId ? "/tour-dashboard?id=" + encodeURIComponent(tourId) : "/";
  }
  if (left.pathname === "/tour-dashboard") {
    if (!tourId) return "/";
    try {
      const artistId = await lookupArtist(tourId);
      return artistId
        ? "/artist-tours?artist_id=" + encodeURIComponent(artistId)
        : "/";
    } catch (e) {
      log("[hierarchyBack] tour lookup failed", e);
      return "/";
    }
  }
  return HOME_CHILD_PATHS.has(left.pathname) ? "/" : null;
}

/** True when `arrived` already is `parent`: same path and same id, tour_id and artist_id. */
export function isAtParent(arrived: RouteLike, parent: string): boolean {
  const p = split(parent);
  if (arrived.pathname !== p.pathname) return false;
  const a = new URLSearchParams(arrived.search);
  const b = new URLSearchParams(p.search);
  return ["id", "tour_id", "artist_id"].every((k) => a.get(k) === b.get(k));
}

/** The part of the data router that the rewrite uses. */
export interface HistoryRouter {
  state: { location: RouteLike; historyAction: string };
  subscribe(
    fn: (state: { location: RouteLike; historyAction: string }) => void,
  ): () => void;
  navigate(to: string, opts: { replace: boolean }): Promise<void> | void;
}

export function hierarchyBackActive(): boolean {
  if (isDesktopHost()) return true;
  return isNativePlatform() && !isAndroid();
}

/**
 * Installs the Back rewrite on `router`; returns the function that removes it. Inactive
 * (returns a no-op) in a browser and on Android, whose own Back is left alone.
 */
export function hierarchyBack(
  router: HistoryRouter,
  lookupArtist: TourArtistLookup,
  active: boolean = hierarchyBackActive(),
): () => void {
  if (!active) return () => {};
  const key = (l: RouteLike) => l.pathname + l.search;
  let current: RouteLike = { ...router.state.location };
  return router.subscribe((state) => {
    const next: RouteLike = {
      pathname: state.location.pathname,
      search: state.location.search,
    };
    if (key(next) === key(current) && state.historyAction !== "POP") return;
    const left = current;
    current = next;
    if (state.historyAction !== "POP") return;
    void parentRoute(left, lookupArtist).then(async (parent) => {
      // A later navigation wins over a rewrite that is still being worked out.
      if (!parent || key(current) !== key(next) || isAtParent(next, parent))
        return;
      try {
        await router.navigate(parent, { replace: true });
      } catch (e) {
        logger.warn("[hierarchyBack] rewrite navigation failed", e);
      }
    });
  });
}
