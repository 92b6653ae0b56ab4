import { readForcedOffline } from "./forcedOffline";
import { REQUEST_TIMEOUT_MS } from "./reachability";

export const FORCED_OFFLINE_MESSAGE = "Forced offline (qvs_force_offline=1)";
export const CAPTIVE_PORTAL_MESSAGE =
  "Forced offline captive-portal simulation";
export const NETWORK_TIMEOUT_MESSAGE = "Network timeout";

function abortError(message: string): Error {
  // DOMException carries name "AbortError", which the queue treats as a network abort.
  return new DOMException(message, "AbortError");
}

function urlOf(input: RequestInfo | URL): string {
  if (typeof input === "string") return input;
  if (input instanceof URL) return input.href;
  return input.url;
}

/** Storage transfers and server functions run as long as they need. */
export function isUnlimitedRequest(url: string): boolean {
  return url.includes("/storage/v1/") || url.includes("/functions/v1/");
}

export interface BackendFetchDeps {
  report: (ok: boolean) => void;
  fetchImpl?: typeof fetch;
  timeoutMs?: number;
  captiveDelayMs?: number;
}

/**
 * The request function of the backend client: time limit, reachability reports and the
 * forced-offline switch. Same arguments and result as `fetch`.
 */
export function createBackendFetch(deps: BackendFetchDeps): typeof fetch {
  const timeoutMs = deps.timeoutMs ?? REQUEST_TIMEOUT_MS;
  const captiveDelayMs = deps.captiveDelayMs ?? REQUEST_TIMEOUT_MS;
  return async (
    input: RequestInfo | URL,
    init: RequestInit = {},
  ): Promise<Response> => {
    const baseFetch = deps.fetchImpl ?? globalThis.fetch;
    const mode = readForcedOffline();
    if (mode === "offline") throw new TypeError(FORCED_OFFLINE_MESSAGE);
    if (mode === "captive") {
      await new Promise((r) => setTimeout(r, captiveDelayMs));
      throw abortError(CAPTIVE_PORTAL_MESSAGE);
    }

    const url = urlOf(input);
    if (isUnlimitedRequest(url)) {
      const res = await baseFetch(input, init);
      deps.report(true);
      return res;
    }

    const controller = new AbortController();
    const callerSignal =
      init.signal ?? (input instanceof Request ? input.signal : undefined);
    let timedOut = false;
    const timer = setTimeout(() => {
      timedOut = true;
      controller.abort(abortError(NETWORK_TIMEOUT_MESSAGE));
    }, timeoutMs);
    const onCallerAbort = () => controller.abort(callerSignal?.reason);
    if (callerSignal) {
      if (callerSignal.aborted) controller.abort(callerSignal.reason);
      else
        callerSignal.addEventListener("abort", onCallerAbort, { once: true });
    }
    try {
      const res = await baseFetch(input, {
        ...init,
        signal: controller.signal,
      });
      deps.report(true);
      return res;
    } catch (e) {
      if (timedOut) {
        deps.report(false);
        throw abortError(NETWORK_TIMEOUT_MESSAGE);
      }
      throw e;
    } finally {
      clearTimeout(timer);
      callerSignal?.removeEventListener("abort", onCallerAbort);
    }
  };
}
