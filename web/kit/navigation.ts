import { useMemo } from "react";
import { useLocation } from "react-router";
import { isDesktopHost } from "../data/host";

/**
 * Addresses of the single-page application. Inside the desktop host the route lives in the
 * hash ("/#/tour-budget?tour_id=7"), elsewhere in the address's own path and query.
 */

/** Every alias under which pages pass a tour id, in the order they are tried. */
export const TOUR_ID_ALIASES = [
  "tourId",
  "tourid",
  "tour_id",
  "id",
  "tour",
] as const;
const ARTIST_ID_ALIASES = ["artistId", "artist_id", "artistid"] as const;
const TOUR_DATE_ID_ALIASES = [
  "tourDateId",
  "tour_date_id",
  "venueId",
  "venue",
] as const;

/** "TourDetail" → "/tour-detail", "Quelvar Tour" → "/quelvar-tour", "" or "Index" → "/". */
export function createPageUrl(name: string): string {
  if (!name || name === "Index" || name === "index") return "/";
  return (
    "/" +
    name
      .replace(/([a-z0-9])([A-Z])/g, "$1-$2")
      .replace(/\s+/g, "-")
      .toLowerCase()
  );
}

/** A full page load of the named page: the whole application starts again. */
export function navigateToPage(name: string): void {
  const path = createPageUrl(name);
  window.location.href = isDesktopHost() ? "/#" + path : path;
}

/** Query parameters of the current route (inside the hash when the hash has a query). */
export function getUrlParams(): URLSearchParams {
  const hash = window.location.hash;
  if (hash.includes("?")) return new URLSearchParams(hash.split("?")[1]);
  return new URLSearchParams(window.location.search);
}

export function firstParam(
  params: URLSearchParams,
  names: readonly string[],
): string | null {
  for (const n of names) {
    const v = params.get(n);
    if (v !== null && v !== "") return v;
  }
  return null;
}

export function getTourIdFromUrl(): string | null {
  return firstParam(getUrlParams(), TOUR_ID_ALIASES);
}

/**
 * Rewrites the address so the tour id sits under "tourId" alone, without a new history
 * entry; does nothing when "tourId" is already there or no alias carries an id.
 */
export function normalizeTourIdParam(): void {
  const params = getUrlParams();
  if (params.get("tourId")) return;
  const id = firstParam(params, TOUR_ID_ALIASES);
  if (!id) return;
  params.set("tourId", id);
  for (const alias of ["tourid", "tour_id", "id", "tour"]) params.delete(alias);
  const { pathname, search, hash } = window.location;
  const next = hash.includes("?")
    ? pathname + search + hash.split("?")[0] + "?" + params.toString()
    : pathname + "?" + params.toString() + hash;
  window.history.replaceState(window.history.state, "", next);
}

export interface UrlContext {
  tourId: string | null;
  artistId: string | null;
  tourDateId: string | null;
}

/** The ids the current route carries, read again on every change of path, query or hash. */
export function useUrlContext(): UrlContext {
  const location = useLocation();
  return useMemo(() => {
    const params = getUrlParams();
    return {
      tourId: firstParam(params, TOUR_ID_ALIASES),
      artistId: firstParam(params, ARTIST_ID_ALIASES),
      tourDateId: firstParam(params, TOUR_DATE_ID_ALIASES),
    };
    // The router's location is what changes; the params are read from window.location.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [location.pathname, location.search, location.hash]);
}
