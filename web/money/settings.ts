/**
 * Build-time settings of the exchange rates (VITE_* variables written by setup into
 * var/web.env). Each has a public default so a build without settings still runs; tests and
 * self-hosted teams point them at their own services.
 */
import { buildSetting as setting } from "../kit";

/** Addresses are joined with "/path", so a configured trailing slash must not double it. */
function trimTrailingSlash(address: string): string {
  return address.replace(/\/+$/, "");
}

/**
 * Base address of the latest-rate service: it answers GET {base}/v4/latest/{FROM} with
 * `rates` per one unit of FROM. Read at call time.
 */
export function fxLatestBaseUrl(): string {
  return trimTrailingSlash(
    setting("VITE_FX_LATEST_URL") ?? "https://api.exchangerate-api.com",
  );
}

/**
 * Base address of the dated-rate service: it answers GET {base}/{YYYY-MM-DD}?from=&to= with
 * `rates` and the `date` whose rate it gave. Read at call time.
 */
export function fxDatedBaseUrl(): string {
  return trimTrailingSlash(
    setting("VITE_FX_DATED_URL") ?? "https://api.frankfurter.app",
  );
}

/**
 * How long one rate request may take before it counts as a network failure, in milliseconds.
 * Without a limit an unreachable service would hold the caller instead of letting it fall
 * back to the cache or to 1:1.
 */
export const FX_REQUEST_TIMEOUT_MS = 10_000;
