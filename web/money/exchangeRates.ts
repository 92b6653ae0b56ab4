/**
 * Exchange rates for money held in the currency it was spent or earned in.
 *
 * Two services live here:
 * - `exchangeRateService`: the latest rate between two currencies, from the latest-rate web
 *   service, behind a 24-hour cache mirrored to local storage under `exchange_rate_cache`.
 * - `fetchFxRate`: the rate of a given day from the dated-rate web service, with the latest-rate
 *   service as fallback; never cached.
 *
 * A rate is how many units of the target currency one unit of the source currency buys. Nothing
 * here rounds a rate; callers round amounts.
 *
 * Invariants of the cache (cited below as [I1]..[I4]):
 *   I1. Every entry holds a finite rate above 0 and a finite `timestamp` (ms since the epoch
 *       when it was fetched). Entries read back from local storage that break this are dropped,
 *       so a damaged copy can never turn into a wrong conversion.
 *   I2. The local-storage copy is always the whole map, written after each change.
 *   I3. Entries are never evicted: an expired entry is the fallback for a failed refresh and is
 *       replaced by the next successful fetch of its pair. Only `clearCache` empties the map.
 *   I4. `getRate`, `convert` and `getBatchRates` never reject; their last resort is 1, so an
 *       amount offline without a cached rate is taken unconverted. Callers that must not accept
 *       1 check the answer themselves.
 */
import { createLogger } from "../data/logger";
import {
  FX_REQUEST_TIMEOUT_MS,
  fxDatedBaseUrl,
  fxLatestBaseUrl,
} from "./settings";

/** A cached rate: the rate and when it was fetched (ms since the epoch). */
export interface ExchangeRateCacheEntry {
  rate: number;
  timestamp: number;
}

/** One line of `getCacheStats`: `age` in whole minutes since the fetch, rounded down. */
export interface ExchangeRateCacheStat {
  pair: string;
  rate: number;
  age: number;
  valid: boolean;
}

export interface ExchangeRateCacheStats {
  size: number;
  entries: ExchangeRateCacheStat[];
}

/** Answer of `fetchFxRate`: which service answered and for which day ("YYYY-MM-DD"). */
export interface FxRateResult {
  rate: number;
  dateUsed: string;
  source: "frankfurter" | "latest";
}

/** Where log lines go; the lines keep their bracketed tags. */
export interface FxLogger {
  log(...args: unknown[]): void;
  warn(...args: unknown[]): void;
  error(...args: unknown[]): void;
}

/** The part of the Web Storage interface the cache needs. */
export type RateCacheStorage = Pick<
  Storage,
  "getItem" | "setItem" | "removeItem"
>;

export interface ExchangeRateServiceOptions {
  /** Base address of the latest-rate service (a function is read at each request). */
  latestBaseUrl?: string | (() => string);
  /** Clock in ms since the epoch. */
  now?: () => number;
  /** Where the cache is mirrored; null keeps it in memory only. Default: local storage. */
  storage?: RateCacheStorage | null;
  logger?: FxLogger;
  /** Per-request limit in ms. */
  timeoutMs?: number;
}

/** Local-storage key of the cache mirror. */
export const EXCHANGE_RATE_CACHE_KEY = "exchange_rate_cache";

/** How long a cached rate is used without asking the service again: 24 hours in ms. */
export const EXCHANGE_RATE_CACHE_TTL_MS = 86_400_000;

const consoleLogger: FxLogger = createLogger("ExchangeRates");

/** Local storage when the page has one; reading it can throw (e.g. storage disabled). */
function defaultStorage(): RateCacheStorage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

function isUsableRate(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value) && value > 0;
}

/**
 * The rate for `to` in a service answer's `rates` object, or undefined when there is none.
 * Only own members count, so a code such as "constructor" never reads the object's prototype.
 */
function rateIn(body: unknown, to: string): number | undefined {
  if (!body || typeof body !== "object") return undefined;
  const rates = (body as { rates?: unknown }).rates;
  if (!rates || typeof rates !== "object" || Array.isArray(rates))
    return undefined;
  if (!Object.prototype.hasOwnProperty.call(rates, to)) return undefined;
  const rate = (rates as Record<string, unknown>)[to];
  return isUsableRate(rate) ? rate : undefined;
}

/** Every member of an answer's `rates` that is a usable rate. */
function ratesIn(body: unknown): Map<string, number> {
  const out = new Map<string, number>();
  const rates =
    body && typeof body === "object"
      ? (body as { rates?: unknown }).rates
      : undefined;
  if (!rates || typeof rates !== "object" || Array.isArray(rates)) return out;
  for (const [code, rate] of Object.entries(rates as Record<string, unknown>)) {
    if (isUsableRate(rate)) out.set(code, rate);
  }
  return out;
}

/** Currency codes come from user choices and imported documents: never let one shape the path. */
function latestRateUrl(base: string, from: string): string {
  return `${base}/v4/latest/${encodeURIComponent(from)}`;
}

function timedGet(url: string, timeoutMs: number): Promise<Response> {
  return fetch(url, {
    headers: { Accept: "application/json" },
    signal: AbortSignal.timeout(timeoutMs),
  });
}

/** A day of the local calendar as "YYYY-MM-DD". */
export function localDay(date: Date): string {
  const y = String(date.getFullYear()).padStart(4, "0");
  const m = String(date.getMonth() + 1).padStart(2, "0");
  const d = String(date.getDate()).padStart(2, "0");
  return `${y}-${m}-${d}`;
}

/** Latest rates behind a 24-hour cache mirrored to local storage. */
export class ExchangeRateService {
  /** Pair key "{FROM}_{TO}" → entry; see [I1]..[I3]. Owned by the page's script thread. */
  private cache = new Map<string, ExchangeRateCacheEntry>();
  private readonly latestBase: () => string;
  private readonly now: () => number;
  private readonly storage: RateCacheStorage | null;
  private readonly logger: FxLogger;
  private readonly timeoutMs: number;

  constructor(options: ExchangeRateServiceOptions = {}) {
    const base = options.latestBaseUrl ?? fxLatestBaseUrl;
    this.latestBase = typeof base === "function" ? base : () => base;
    this.now = options.now ?? Date.now;
    this.storage =
      options.storage === undefined ? defaultStorage() : options.storage;
    this.logger = options.logger ?? consoleLogger;
    this.timeoutMs = options.timeoutMs ?? FX_REQUEST_TIMEOUT_MS;
    this.loadCacheFromLocalStorage();
  }

  /** Rate from `from` to `to`; never rejects [I4]. */
  async getRate(from: string, to: string): Promise<number> {
    if (from === to) return 1;

    const key = this.getCacheKey(from, to);
    const cached = this.cache.get(key);
    if (this.isCacheValid(cached)) {
      this.logger.log(
        `[ExchangeRate] Using cached rate for ${from} -> ${to}:`,
        cached.rate,
      );
      return cached.rate;
    }

    this.logger.log(`[ExchangeRate] Fetching fresh rate for ${from} -> ${to}`);
    try {
      const rate = await this.fetchRate(from, to);
      this.cache.set(key, { rate, timestamp: this.now() });
      this.saveCacheToLocalStorage();
      return rate;
    } catch {
      // The entry may have been refreshed by a concurrent call meanwhile; use what is there now.
      const fallback = this.cache.get(key);
      if (fallback) {
        this.logger.warn(
          `[ExchangeRate] Using expired cache as fallback for ${from} -> ${to}`,
        );
        return fallback.rate;
      }
      this.logger.error(
        "[ExchangeRate] Failed to get rate, using 1:1 as fallback",
      );
      return 1;
    }
  }

  /** `amount` in `to`, unrounded; never rejects [I4]. */
  async convert(amount: number, from: string, to: string): Promise<number> {
    return amount * (await this.getRate(from, to));
  }

  /**
   * Rates from `base` to each target with one request. A target the service does not know is
   * absent from the answer; when the request fails each target goes through `getRate`.
   * Never rejects [I4].
   */
  async getBatchRates(
    base: string,
    targets: readonly string[],
  ): Promise<Record<string, number>> {
    try {
      const response = await timedGet(
        latestRateUrl(this.latestBase(), base),
        this.timeoutMs,
      );
      if (!response.ok)
        throw new Error(`API request failed: ${response.status}`);
      const rates = ratesIn(await response.json());

      const timestamp = this.now();
      const out: [string, number][] = [];
      for (const target of targets) {
        if (target === base) {
          out.push([target, 1]);
          continue;
        }
        const rate = rates.get(target);
        if (rate === undefined) continue;
        out.push([target, rate]);
        this.cache.set(this.getCacheKey(base, target), { rate, timestamp });
      }
      this.saveCacheToLocalStorage(); // once for the whole batch [I2]
      // fromEntries defines own members, so any code (even "__proto__") becomes a member.
      return Object.fromEntries(out);
    } catch (error) {
      this.logger.error("Batch rate fetch failed:", error);
    }

    const out: [string, number][] = [];
    for (const target of targets) {
      try {
        out.push([target, await this.getRate(base, target)]);
      } catch (error) {
        this.logger.error(`Failed to get rate for ${target}:`, error);
        out.push([target, 1]);
      }
    }
    return Object.fromEntries(out);
  }

  /** Empties the map and removes the local-storage copy [I3]. */
  clearCache(): void {
    this.cache.clear();
    try {
      this.storage?.removeItem(EXCHANGE_RATE_CACHE_KEY);
    } catch (error) {
      this.logger.warn("Failed to save exchange rate cache:", error);
    }
    this.logger.log("[ExchangeRate] Cache cleared");
  }

  getCacheStats(): ExchangeRateCacheStats {
    const now = this.now();
    const entries = [...this.cache].map(([pair, entry]) => ({
      pair,
      rate: entry.rate,
      age: Math.floor((now - entry.timestamp) / 60_000),
      valid: this.isCacheValid(entry),
    }));
    return { size: entries.length, entries };
  }

  /** Reads the mirror once; anything unreadable leaves an empty map [I1]. */
  loadCacheFromLocalStorage(): void {
    try {
      const raw = this.storage?.getItem(EXCHANGE_RATE_CACHE_KEY);
      if (raw == null) return;
      const parsed: unknown = JSON.parse(raw);
      if (!parsed || typeof parsed !== "object" || Array.isArray(parsed)) {
        throw new Error("exchange rate cache is not an object");
      }
      const loaded = new Map<string, ExchangeRateCacheEntry>();
      for (const [pair, value] of Object.entries(
        parsed as Record<string, unknown>,
      )) {
        const entry = value as Partial<ExchangeRateCacheEntry> | null;
        if (!entry || typeof entry !== "object") continue;
        if (!isUsableRate(entry.rate)) continue;
        if (
          typeof entry.timestamp !== "number" ||
          !Number.isFinite(entry.timestamp)
        )
          continue;
        loaded.set(pair, { rate: entry.rate, timestamp: entry.timestamp });
      }
      this.cache = loaded;
    } catch (error) {
      this.logger.warn("Failed to load exchange rate cache:", error);
      this.cache = new Map();
    }
  }

  /** Writes the whole map [I2]; a failed write keeps the in-memory map. */
  saveCacheToLocalStorage(): void {
    try {
      this.storage?.setItem(
        EXCHANGE_RATE_CACHE_KEY,
        JSON.stringify(Object.fromEntries(this.cache)),
      );
    } catch (error) {
      this.logger.warn("Failed to save exchange rate cache:", error);
    }
  }

  getCacheKey(from: string, to: string): string {
    return `${from}_${to}`;
  }

  /** True while the entry is younger than 24 hours; false for a missing entry. */
  isCacheValid(
    entry: ExchangeRateCacheEntry | undefined | null,
  ): entry is ExchangeRateCacheEntry {
    return !!entry && this.now() - entry.timestamp < EXCHANGE_RATE_CACHE_TTL_MS;
  }

  /** One uncached request to the latest-rate service; rejects when it gives no rate. */
  async fetchRate(from: string, to: string): Promise<number> {
    try {
      const response = await timedGet(
        latestRateUrl(this.latestBase(), from),
        this.timeoutMs,
      );
      if (!response.ok)
        throw new Error(`API request failed: ${response.status}`);
      const rate = rateIn(await response.json(), to);
      if (rate === undefined) throw new Error(`Rate not found for ${to}`);
      return rate;
    } catch (error) {
      this.logger.error(
        `Failed to fetch exchange rate ${from} -> ${to}:`,
        error,
      );
      throw error;
    }
  }
}

/** Makes a service with its own base address, clock and storage (tests use this). */
export function createExchangeRateService(
  options: ExchangeRateServiceOptions = {},
): ExchangeRateService {
  return new ExchangeRateService(options);
}

/** The one shared instance, created when this module is first loaded. */
export const exchangeRateService: ExchangeRateService =
  createExchangeRateService();

export interface FxRateFetcherOptions {
  /** Base address of the dated-rate service (a function is read at each call). */
  datedBaseUrl?: string | (() => string);
  /** Base address of the latest-rate service (a function is read at each call). */
  latestBaseUrl?: string | (() => string);
  now?: () => number;
  logger?: FxLogger;
  timeoutMs?: number;
}

export type FxRateFetcher = (
  from: string | null | undefined,
  to: string | null | undefined,
  date?: string | Date | null,
) => Promise<FxRateResult>;

/** Makes a `fetchFxRate` with its own base addresses and clock (tests use this). */
export function createFxRateFetcher(
  options: FxRateFetcherOptions = {},
): FxRateFetcher {
  const resolve = (v: string | (() => string)) =>
    typeof v === "function" ? v() : v;
  const datedBase = options.datedBaseUrl ?? fxDatedBaseUrl;
  const latestBase = options.latestBaseUrl ?? fxLatestBaseUrl;
  const now = options.now ?? Date.now;
  const logger = options.logger ?? consoleLogger;
  const timeoutMs = options.timeoutMs ?? FX_REQUEST_TIMEOUT_MS;

  /** The body's JSON, or undefined when it cannot be read (counts as "no rate"). */
  const bodyOf = async (response: Response): Promise<unknown> => {
    try {
      return await response.json();
    } catch {
      return undefined;
    }
  };

  return async (from, to, date) => {
    if (!from || !to) throw new Error("fetchFxRate: from + to required");
    const today = localDay(new Date(now()));
    if (from === to) return { rate: 1, dateUsed: today, source: "frankfurter" };

    const day =
      typeof date === "string" && date
        ? date
        : date instanceof Date
          ? localDay(date)
          : today;

    // The day and the codes may come from imported documents: encode them, never splice them.
    const query = new URLSearchParams({ from, to });
    const datedUrl = `${resolve(datedBase)}/${encodeURIComponent(day)}?${query}`;
    let dated: Response | undefined;
    try {
      dated = await timedGet(datedUrl, timeoutMs);
    } catch (error) {
      logger.warn(
        "[fxRate] frankfurter failed, falling back to latest:",
        error,
      );
    }
    if (dated?.ok) {
      const body = await bodyOf(dated);
      const rate = rateIn(body, to);
      if (rate !== undefined) {
        const answered = (body as { date?: unknown }).date;
        const dateUsed =
          typeof answered === "string" && answered ? answered : day;
        return { rate, dateUsed, source: "frankfurter" };
      }
    }

    let latest: Response | undefined;
    try {
      latest = await timedGet(
        latestRateUrl(resolve(latestBase), from),
        timeoutMs,
      );
    } catch (error) {
      logger.warn("[fxRate] fallback also failed:", error);
    }
    if (latest?.ok) {
      const rate = rateIn(await bodyOf(latest), to);
      if (rate !== undefined)
        return { rate, dateUsed: today, source: "latest" };
    }

    throw new Error(`Could not fetch ${from}→${to} rate for ${day}`);
  };
}

/**
 * Rate of `date` ("YYYY-MM-DD" used unchanged, or a date value taken as its local calendar
 * day; today when absent) from the dated-rate service, else today's latest rate. Uncached.
 * Rejects with "Could not fetch {from}→{to} rate for {day}" when neither service gives one.
 */
export const fetchFxRate: FxRateFetcher = createFxRateFetcher();
