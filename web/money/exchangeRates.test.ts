import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import {
  afterAll,
  afterEach,
  beforeAll,
  beforeEach,
  describe,
  expect,
  it,
  vi,
} from "vitest";
import {
  EXCHANGE_RATE_CACHE_KEY,
  createExchangeRateService,
  createFxRateFetcher,
  type ExchangeRateCacheEntry,
  type FxLogger,
  type RateCacheStorage,
} from "./exchangeRates";
import { exchangeRateService, fetchFxRate } from "./index";
import { fxDatedBaseUrl, fxLatestBaseUrl } from "./settings";

// ---------------------------------------------------------------------------------------------
// A local server playing both rate services, with a request log.
//   GET /v4/latest/{FROM}          → {base, rates} from `latest[FROM]` (404 for an unknown base)
//   GET /{YYYY-MM-DD}?from=&to=    → the latest published day on or before the asked one
// `mode` switches a service to an error status or to never answering.
// ---------------------------------------------------------------------------------------------
type Mode = "up" | "503" | "hang";
const fx = {
  latest: {} as Record<string, Record<string, unknown>>,
  /** Published day → rates of USD (the dated service only knows USD here). */
  published: {} as Record<string, Record<string, number>>,
  latestMode: "up" as Mode,
  datedMode: "up" as Mode,
  requests: [] as string[],
};

let server: Server;
let base = "";
/** An address nothing listens on: requests to it fail at the network level. */
let deadBase = "";

function resetServer() {
  fx.latest = {
    EUR: { GBP: 0.85, USD: 1.08 },
    GBP: { EUR: 1.17, USD: 1.27, JPY: 190.5, XYZ: "n/a" }, // a damaged member counts as absent
    USD: { GBP: 0.79, EUR: 0.93 },
  };
  fx.published = {
    "2024-12-31": { GBP: 0.798, EUR: 0.961 },
    "2025-03-06": { GBP: 0.781, EUR: 0.925 },
    "2025-03-07": { GBP: 0.776, EUR: 0.923 },
  };
  fx.latestMode = "up";
  fx.datedMode = "up";
  fx.requests = [];
}

beforeAll(async () => {
  server = createServer((req, res) => {
    const url = new URL(req.url ?? "/", "http://x");
    fx.requests.push(`${req.method} ${req.url}`);
    const send = (status: number, body: unknown) => {
      res.writeHead(status, { "Content-Type": "application/json" });
      res.end(JSON.stringify(body));
    };
    const latestMatch = /^\/v4\/latest\/([^/]+)$/.exec(url.pathname);
    const mode = latestMatch ? fx.latestMode : fx.datedMode;
    if (mode === "hang") return; // never answers; the client's timeout must end the wait
    if (mode === "503") return send(503, { error: "unavailable" });
    if (latestMatch) {
      const from = decodeURIComponent(latestMatch[1]);
      const rates = fx.latest[from];
      return rates
        ? send(200, { base: from, rates })
        : send(404, { error: "unknown base" });
    }
    const dayMatch = /^\/(\d{4}-\d{2}-\d{2})$/.exec(url.pathname);
    if (!dayMatch || url.searchParams.get("from") !== "USD")
      return send(404, { message: "not found" });
    const day = Object.keys(fx.published)
      .filter((d) => d <= dayMatch[1])
      .sort()
      .pop();
    if (!day) return send(404, { message: "not found" });
    const to = url.searchParams.get("to") ?? "";
    const rate = fx.published[day][to];
    send(200, {
      amount: 1,
      base: "USD",
      date: day,
      rates: rate === undefined ? {} : { [to]: rate },
    });
  });
  await new Promise<void>((r) => server.listen(0, "127.0.0.1", r));
  base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;

  const probe = createServer();
  await new Promise<void>((r) => probe.listen(0, "127.0.0.1", r));
  deadBase = `http://127.0.0.1:${(probe.address() as AddressInfo).port}`;
  await new Promise<void>((r) => probe.close(() => r()));
});

afterAll(async () => {
  server.closeAllConnections();
  await new Promise<void>((r) => server.close(() => r()));
});

beforeEach(resetServer);

// ---------------------------------------------------------------------------------------------
// Clock, storage and log capture handed to each instance.
// ---------------------------------------------------------------------------------------------
const NOW = Date.UTC(2025, 2, 10, 12, 0, 0);
const HOUR = 3_600_000;

class MemoryStorage implements RateCacheStorage {
  items = new Map<string, string>();
  writes = 0;
  failWrites = false;
  getItem(key: string) {
    return this.items.get(key) ?? null;
  }
  setItem(key: string, value: string) {
    this.writes++;
    if (this.failWrites) throw new Error("QuotaExceededError");
    this.items.set(key, value);
  }
  removeItem(key: string) {
    this.writes++;
    this.items.delete(key);
  }
  cache(): Record<string, ExchangeRateCacheEntry> | null {
    const raw = this.items.get(EXCHANGE_RATE_CACHE_KEY);
    return raw == null ? null : JSON.parse(raw);
  }
}

function captureLog() {
  const lines: string[] = [];
  const line =
    (level: string) =>
    (...a: unknown[]) =>
      void lines.push(
        `${level} ${a.map((x) => (x instanceof Error ? x.message : String(x))).join(" ")}`,
      );
  const logger: FxLogger = {
    log: line("log"),
    warn: line("warn"),
    error: line("error"),
  };
  return { lines, logger };
}

/** A service over a storage seeded with entries aged in hours, on a movable clock. */
function makeService(opts: {
  seed?: Record<string, { rate: number; ageHours: number }>;
  raw?: string;
  latestBase?: string;
  timeoutMs?: number;
}) {
  const storage = new MemoryStorage();
  if (opts.raw !== undefined)
    storage.items.set(EXCHANGE_RATE_CACHE_KEY, opts.raw);
  if (opts.seed) {
    const entries = Object.entries(opts.seed).map(([k, v]) => [
      k,
      { rate: v.rate, timestamp: NOW - v.ageHours * HOUR },
    ]);
    storage.items.set(
      EXCHANGE_RATE_CACHE_KEY,
      JSON.stringify(Object.fromEntries(entries)),
    );
  }
  const clock = { now: NOW };
  const { lines, logger } = captureLog();
  const service = createExchangeRateService({
    latestBaseUrl: opts.latestBase ?? base,
    now: () => clock.now,
    storage,
    logger,
    timeoutMs: opts.timeoutMs ?? 2_000,
  });
  return { service, storage, clock, lines };
}

// ---------------------------------------------------------------------------------------------
describe("exchangeRateService.getRate", () => {
  type Case = {
    name: string;
    seed?: Record<string, { rate: number; ageHours: number }>;
    mode?: Mode;
    dead?: boolean;
    from: string;
    to: string;
    want: number;
    requests: string[];
    log: string[];
    /** Expected stored entry for the pair afterwards (timestamp as age in hours), or "none". */
    stored?: { rate: number; ageHours: number } | "untouched";
  };
  const cases: Case[] = [
    {
      name: "same currency answers 1 offline without touching the cache",
      dead: true,
      from: "EUR",
      to: "EUR",
      want: 1,
      requests: [],
      log: [],
      stored: "untouched",
    },
    {
      name: "a 23-hour-old entry is used without a request",
      seed: { EUR_GBP: { rate: 0.84, ageHours: 23 } },
      from: "EUR",
      to: "GBP",
      want: 0.84,
      requests: [],
      log: ["log [ExchangeRate] Using cached rate for EUR -> GBP: 0.84"],
      stored: "untouched",
    },
    {
      name: "a 24-hour-old entry is refetched and replaced",
      seed: { EUR_GBP: { rate: 0.84, ageHours: 24 } },
      from: "EUR",
      to: "GBP",
      want: 0.85,
      requests: ["GET /v4/latest/EUR"],
      log: ["log [ExchangeRate] Fetching fresh rate for EUR -> GBP"],
      stored: { rate: 0.85, ageHours: 0 },
    },
    {
      name: "a failed refetch answers the expired rate",
      seed: { EUR_GBP: { rate: 0.84, ageHours: 30 } },
      mode: "503",
      from: "EUR",
      to: "GBP",
      want: 0.84,
      requests: ["GET /v4/latest/EUR"],
      log: [
        "error Failed to fetch exchange rate EUR -> GBP: API request failed: 503",
        "warn [ExchangeRate] Using expired cache as fallback for EUR -> GBP",
      ],
      stored: "untouched",
    },
    {
      name: "an unreachable service answers the expired rate",
      seed: { EUR_GBP: { rate: 0.84, ageHours: 48 } },
      dead: true,
      from: "EUR",
      to: "GBP",
      want: 0.84,
      requests: [],
      log: [
        "warn [ExchangeRate] Using expired cache as fallback for EUR -> GBP",
      ],
      stored: "untouched",
    },
    {
      name: "no entry and no network answers 1",
      dead: true,
      from: "EUR",
      to: "GBP",
      want: 1,
      requests: [],
      log: ["error [ExchangeRate] Failed to get rate, using 1:1 as fallback"],
      stored: "untouched",
    },
    {
      name: "a currency the service does not know answers 1 and caches nothing",
      from: "GBP",
      to: "XYZ",
      want: 1,
      requests: ["GET /v4/latest/GBP"],
      log: [
        "error Failed to fetch exchange rate GBP -> XYZ: Rate not found for XYZ",
        "error [ExchangeRate] Failed to get rate, using 1:1 as fallback",
      ],
      stored: "untouched",
    },
    {
      name: "codes are encoded into the path, never spliced",
      from: "../v4/latest/EUR",
      to: "GBP",
      want: 1,
      requests: ["GET /v4/latest/..%2Fv4%2Flatest%2FEUR"],
      log: ["error [ExchangeRate] Failed to get rate, using 1:1 as fallback"],
      stored: "untouched",
    },
  ];

  it.each(cases)("$name", async (c) => {
    fx.latestMode = c.mode ?? "up";
    const { service, storage, lines } = makeService({
      seed: c.seed,
      latestBase: c.dead ? deadBase : base,
    });
    const before = storage.items.get(EXCHANGE_RATE_CACHE_KEY);

    expect(await service.getRate(c.from, c.to)).toBe(c.want);
    expect(fx.requests).toEqual(c.requests);
    for (const l of c.log) expect(lines).toContain(l);

    const key = `${c.from}_${c.to}`;
    if (c.stored === "untouched") {
      expect(storage.items.get(EXCHANGE_RATE_CACHE_KEY)).toBe(before);
      expect(storage.writes).toBe(0);
    } else if (c.stored) {
      expect(storage.cache()?.[key]).toEqual({
        rate: c.stored.rate,
        timestamp: NOW - c.stored.ageHours * HOUR,
      });
    }
  });

  it("keeps using a fetched rate until it is 24 hours old, across a restart", async () => {
    const first = makeService({});
    expect(await first.service.getRate("GBP", "USD")).toBe(1.27);
    fx.latest.GBP.USD = 1.3;

    // A second instance over the same storage is a restart: the mirror is read back.
    const { lines, logger } = captureLog();
    const clock = { now: NOW + 24 * HOUR - 1 };
    const again = createExchangeRateService({
      latestBaseUrl: base,
      now: () => clock.now,
      storage: first.storage,
      logger,
    });
    expect(await again.getRate("GBP", "USD")).toBe(1.27);
    expect(fx.requests).toEqual(["GET /v4/latest/GBP"]);
    clock.now += 1;
    expect(await again.getRate("GBP", "USD")).toBe(1.3);
    expect(fx.requests).toEqual(["GET /v4/latest/GBP", "GET /v4/latest/GBP"]);
    expect(lines).toContain(
      "log [ExchangeRate] Fetching fresh rate for GBP -> USD",
    );
  });

  it("an unanswered request times out and falls back instead of hanging", async () => {
    fx.latestMode = "hang";
    const { service, lines } = makeService({
      seed: { EUR_GBP: { rate: 0.8, ageHours: 25 } },
      timeoutMs: 150,
    });
    const started = Date.now();
    expect(await service.getRate("EUR", "GBP")).toBe(0.8);
    expect(await service.getRate("EUR", "USD")).toBe(1);
    expect(Date.now() - started).toBeLessThan(2_000);
    expect(lines).toContain(
      "warn [ExchangeRate] Using expired cache as fallback for EUR -> GBP",
    );
  });

  it("a failed write keeps the in-memory map and warns", async () => {
    const { service, storage, lines } = makeService({});
    storage.failWrites = true;
    expect(await service.getRate("EUR", "GBP")).toBe(0.85);
    expect(lines).toContain(
      "warn Failed to save exchange rate cache: QuotaExceededError",
    );
    expect(await service.getRate("EUR", "GBP")).toBe(0.85);
    expect(fx.requests).toEqual(["GET /v4/latest/EUR"]);
  });

  it("convert multiplies by the rate, unrounded, with the same fallbacks", async () => {
    const { service } = makeService({ latestBase: base });
    const cases: Array<[number, string, string, number]> = [
      [120, "EUR", "GBP", 120 * 0.85],
      [0.1, "GBP", "JPY", 0.1 * 190.5],
      [42, "USD", "USD", 42],
      [42, "USD", "XYZ", 42],
    ];
    for (const [amount, from, to, want] of cases)
      expect(await service.convert(amount, from, to)).toBe(want);
  });
});

// ---------------------------------------------------------------------------------------------
describe("exchangeRateService.getBatchRates", () => {
  const cases: Array<{
    name: string;
    mode: Mode;
    seed?: Record<string, { rate: number; ageHours: number }>;
    want: Record<string, number>;
    requests: number;
    stored: Record<string, ExchangeRateCacheEntry> | null;
    log?: string;
  }> = [
    {
      name: "service up: one request, the base is 1 and an unknown code is absent",
      mode: "up",
      want: { GBP: 1, EUR: 1.17 },
      requests: 1,
      stored: { GBP_EUR: { rate: 1.17, timestamp: NOW } },
    },
    {
      name: "service up: fresh rates replace expired entries, others stay",
      mode: "up",
      seed: {
        GBP_EUR: { rate: 1.1, ageHours: 40 },
        USD_GBP: { rate: 0.7, ageHours: 50 },
      },
      want: { GBP: 1, EUR: 1.17 },
      requests: 1,
      stored: {
        GBP_EUR: { rate: 1.17, timestamp: NOW },
        USD_GBP: { rate: 0.7, timestamp: NOW - 50 * HOUR },
      },
    },
    {
      name: "service down: each target falls back to the cached, expired or 1:1 answer",
      mode: "503",
      seed: { GBP_EUR: { rate: 1.1, ageHours: 40 } },
      want: { GBP: 1, EUR: 1.1, XYZ: 1 },
      requests: 3, // the batch request, then one per target other than the base
      stored: { GBP_EUR: { rate: 1.1, timestamp: NOW - 40 * HOUR } },
      log: "error Batch rate fetch failed: API request failed: 503",
    },
    {
      name: "service down, nothing cached: every target is 1",
      mode: "503",
      want: { GBP: 1, EUR: 1, XYZ: 1 },
      requests: 3,
      stored: null,
    },
  ];

  it.each(cases)("$name", async (c) => {
    fx.latestMode = c.mode;
    const { service, storage, lines } = makeService({ seed: c.seed });
    const got = await service.getBatchRates("GBP", ["GBP", "EUR", "XYZ"]);
    expect(got).toStrictEqual(c.want);
    expect(fx.requests).toEqual(Array(c.requests).fill("GET /v4/latest/GBP"));
    expect(storage.cache()).toEqual(c.stored);
    if (c.log) expect(lines).toContain(c.log);
    // The map read back after a restart equals the one in memory.
    const reopened = createExchangeRateService({
      latestBaseUrl: deadBase,
      now: () => NOW,
      storage,
      logger: captureLog().logger,
    });
    expect(reopened.getCacheStats()).toEqual(service.getCacheStats());
  });
});

// ---------------------------------------------------------------------------------------------
describe("exchangeRateService cache", () => {
  it("stats report whole minutes of age and the 24-hour rule", async () => {
    const { service, clock } = makeService({
      seed: { USD_EUR: { rate: 0.9, ageHours: 25 } },
    });
    await service.getRate("EUR", "GBP");
    clock.now += 90_000;
    expect(service.getCacheStats()).toEqual({
      size: 2,
      entries: [
        { pair: "USD_EUR", rate: 0.9, age: 25 * 60 + 1, valid: false },
        { pair: "EUR_GBP", rate: 0.85, age: 1, valid: true },
      ],
    });
  });

  it("clearCache empties the map and removes the stored copy", async () => {
    const { service, storage, lines } = makeService({
      seed: { EUR_GBP: { rate: 0.84, ageHours: 1 } },
    });
    service.clearCache();
    expect(service.getCacheStats()).toEqual({ size: 0, entries: [] });
    expect(storage.items.has(EXCHANGE_RATE_CACHE_KEY)).toBe(false);
    expect(lines).toContain("log [ExchangeRate] Cache cleared");
    expect(await service.getRate("EUR", "GBP")).toBe(0.85);
    expect(fx.requests).toHaveLength(1);
  });

  it.each([
    { raw: "{not json", pairs: [], warned: true },
    { raw: "[1,2]", pairs: [], warned: true },
    { raw: "null", pairs: [], warned: true },
    {
      // Damaged entries are dropped one by one; good ones survive.
      raw: JSON.stringify({
        A_B: { rate: "0.5", timestamp: NOW },
        C_D: { rate: 0, timestamp: NOW },
        E_F: { rate: 2 },
        G_H: null,
        EUR_GBP: { rate: 0.84, timestamp: NOW },
      }),
      pairs: ["EUR_GBP"],
      warned: false,
    },
  ])("stored copy $raw loads as $pairs", ({ raw, pairs, warned }) => {
    const { service, lines } = makeService({ raw });
    expect(service.getCacheStats().entries.map((e) => e.pair)).toEqual(pairs);
    expect(
      lines.some((l) =>
        l.startsWith("warn Failed to load exchange rate cache:"),
      ),
    ).toBe(warned);
  });

  it("internal steps: pair key and the validity rule", () => {
    const { service } = makeService({});
    expect(service.getCacheKey("EUR", "GBP")).toBe("EUR_GBP");
    const cases: Array<[ExchangeRateCacheEntry | undefined, boolean]> = [
      [undefined, false],
      [{ rate: 1.1, timestamp: NOW }, true],
      [{ rate: 1.1, timestamp: NOW - 24 * HOUR + 1 }, true],
      [{ rate: 1.1, timestamp: NOW - 24 * HOUR }, false],
    ];
    for (const [entry, want] of cases)
      expect(service.isCacheValid(entry)).toBe(want);
  });
});

// ---------------------------------------------------------------------------------------------
describe("fetchFxRate", () => {
  // NOW is 10 March 12:00 UTC, already 11 March 01:00 in Auckland: a day taken from the UTC
  // calendar instead of the local one would show up as "2025-03-10".
  const TODAY = "2025-03-11";
  const savedTz = process.env.TZ;
  beforeAll(() => {
    // A zone far from UTC so a day taken from the UTC calendar would show up as wrong.
    process.env.TZ = "Pacific/Auckland";
  });
  afterAll(() => {
    if (savedTz === undefined) delete process.env.TZ;
    else process.env.TZ = savedTz;
  });

  type Case = {
    name: string;
    from: string | undefined;
    to: string | undefined;
    date?: string | Date;
    dated?: Mode | "dead";
    latest?: Mode | "dead";
    want:
      { rate: number; dateUsed: string; source: string } | { error: string };
    requests: string[];
    warns?: string[];
  };
  const cases: Case[] = [
    {
      name: "the dated service answers a published day",
      from: "USD",
      to: "GBP",
      date: "2025-03-07",
      want: { rate: 0.776, dateUsed: "2025-03-07", source: "frankfurter" },
      requests: ["GET /2025-03-07?from=USD&to=GBP"],
    },
    {
      name: "a day without a published rate answers the service's earlier date",
      from: "USD",
      to: "GBP",
      date: "2025-03-08",
      want: { rate: 0.776, dateUsed: "2025-03-07", source: "frankfurter" },
      requests: ["GET /2025-03-08?from=USD&to=GBP"],
    },
    {
      name: "a date value is taken as its local calendar day",
      from: "USD",
      to: "EUR",
      date: new Date(Date.UTC(2024, 11, 31, 12, 0, 0)), // already 1 January 2025 in Auckland
      want: { rate: 0.961, dateUsed: "2024-12-31", source: "frankfurter" },
      requests: ["GET /2025-01-01?from=USD&to=EUR"],
    },
    {
      name: "without a date, today's local day is asked",
      from: "USD",
      to: "GBP",
      want: { rate: 0.776, dateUsed: "2025-03-07", source: "frankfurter" },
      requests: [`GET /${TODAY}?from=USD&to=GBP`],
    },
    {
      name: "dated service failing: the latest service answers with today's day, silently",
      from: "USD",
      to: "GBP",
      date: "2024-01-02",
      dated: "503",
      want: { rate: 0.79, dateUsed: TODAY, source: "latest" },
      requests: ["GET /2024-01-02?from=USD&to=GBP", "GET /v4/latest/USD"],
      warns: [],
    },
    {
      name: "dated service without a rate for the pair falls back to latest",
      from: "EUR",
      to: "GBP",
      date: "2025-03-07",
      want: { rate: 0.85, dateUsed: TODAY, source: "latest" },
      requests: ["GET /2025-03-07?from=EUR&to=GBP", "GET /v4/latest/EUR"],
      warns: [],
    },
    {
      name: "dated service unreachable: warned, then latest",
      from: "USD",
      to: "EUR",
      date: "2025-03-07",
      dated: "dead",
      want: { rate: 0.93, dateUsed: TODAY, source: "latest" },
      requests: ["GET /v4/latest/USD"],
      warns: ["warn [fxRate] frankfurter failed, falling back to latest:"],
    },
    {
      name: "both failing: the error names the pair and the asked day",
      from: "USD",
      to: "GBP",
      date: "2025-03-08",
      dated: "503",
      latest: "503",
      want: { error: "Could not fetch USD→GBP rate for 2025-03-08" },
      requests: ["GET /2025-03-08?from=USD&to=GBP", "GET /v4/latest/USD"],
      warns: [],
    },
    {
      name: "both unreachable: both warned, then the error",
      from: "USD",
      to: "GBP",
      dated: "dead",
      latest: "dead",
      want: { error: `Could not fetch USD→GBP rate for ${TODAY}` },
      requests: [],
      warns: [
        "warn [fxRate] frankfurter failed, falling back to latest:",
        "warn [fxRate] fallback also failed:",
      ],
    },
    {
      name: "no rate anywhere for an unknown code",
      from: "USD",
      to: "XYZ",
      date: "2025-03-07",
      want: { error: "Could not fetch USD→XYZ rate for 2025-03-07" },
      requests: ["GET /2025-03-07?from=USD&to=XYZ", "GET /v4/latest/USD"],
    },
    {
      name: "same currency answers 1 for today without a request",
      from: "GBP",
      to: "GBP",
      date: "2020-01-01",
      dated: "dead",
      latest: "dead",
      want: { rate: 1, dateUsed: TODAY, source: "frankfurter" },
      requests: [],
    },
    {
      name: "missing from",
      from: undefined,
      to: "GBP",
      want: { error: "fetchFxRate: from + to required" },
      requests: [],
    },
    {
      name: "missing to",
      from: "USD",
      to: "",
      want: { error: "fetchFxRate: from + to required" },
      requests: [],
    },
    {
      name: "codes and day are encoded, so a crafted code cannot add query keys",
      from: "USD",
      to: "GBP&to=EUR",
      date: "2025-03-07/../x",
      latest: "503",
      want: {
        error: "Could not fetch USD→GBP&to=EUR rate for 2025-03-07/../x",
      },
      requests: [
        "GET /2025-03-07%2F..%2Fx?from=USD&to=GBP%26to%3DEUR",
        "GET /v4/latest/USD",
      ],
    },
  ];

  it.each(cases)("$name", async (c) => {
    fx.datedMode = c.dated === "dead" || !c.dated ? "up" : c.dated;
    fx.latestMode = c.latest === "dead" || !c.latest ? "up" : c.latest;
    const { lines, logger } = captureLog();
    const fetchRate = createFxRateFetcher({
      datedBaseUrl: c.dated === "dead" ? deadBase : base,
      latestBaseUrl: c.latest === "dead" ? deadBase : base,
      now: () => NOW,
      logger,
      timeoutMs: 2_000,
    });
    const got = fetchRate(c.from, c.to, c.date);
    if ("error" in c.want)
      await expect(got).rejects.toThrow(new Error(c.want.error));
    else expect(await got).toEqual(c.want);
    expect(fx.requests).toEqual(c.requests);
    if (c.warns)
      expect(
        lines
          .filter((l) => l.startsWith("warn"))
          .map((l) => l.replace(/:.*$/, ":")),
      ).toEqual(c.warns);
  });
});

// ---------------------------------------------------------------------------------------------
describe("settings and the shared instances", () => {
  afterEach(() => {
    vi.unstubAllEnvs();
  });

  it.each([
    {
      latest: undefined,
      dated: undefined,
      wantLatest: "https://api.exchangerate-api.com",
      wantDated: "https://api.frankfurter.app",
    },
    {
      latest: "  ",
      dated: "",
      wantLatest: "https://api.exchangerate-api.com",
      wantDated: "https://api.frankfurter.app",
    },
    {
      latest: "http://fx.local:8080/",
      dated: "http://dated.local//",
      wantLatest: "http://fx.local:8080",
      wantDated: "http://dated.local",
    },
  ])(
    "base addresses $latest / $dated",
    ({ latest, dated, wantLatest, wantDated }) => {
      if (latest !== undefined) vi.stubEnv("VITE_FX_LATEST_URL", latest);
      if (dated !== undefined) vi.stubEnv("VITE_FX_DATED_URL", dated);
      expect(fxLatestBaseUrl()).toBe(wantLatest);
      expect(fxDatedBaseUrl()).toBe(wantDated);
    },
  );

  it("the shared service and fetchFxRate use the configured addresses", async () => {
    vi.stubEnv("VITE_FX_LATEST_URL", `${base}/`);
    vi.stubEnv("VITE_FX_DATED_URL", `${base}/`);
    const log = vi.spyOn(console, "log").mockImplementation(() => {});
    try {
      exchangeRateService.clearCache();
      expect(await exchangeRateService.getRate("EUR", "USD")).toBe(1.08);
      expect(await exchangeRateService.getRate("EUR", "USD")).toBe(1.08);
      expect(await fetchFxRate("USD", "GBP", "2025-03-07")).toEqual({
        rate: 0.776,
        dateUsed: "2025-03-07",
        source: "frankfurter",
      });
      expect(fx.requests).toEqual([
        "GET /v4/latest/EUR",
        "GET /2025-03-07?from=USD&to=GBP",
      ]);
    } finally {
      exchangeRateService.clearCache();
      log.mockRestore();
    }
  });
});
