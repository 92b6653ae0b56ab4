/**
 * Page side of the desktop full-sync benchmark: the real local store, backend client and sync
 * engine, bundled and run in the real program's page.
 */
import { db } from "../../web/data";
import { SQLiteAdapter } from "../../web/data/SQLiteAdapter";
import { buildSchemaStatements } from "../../web/data/schema";
import { api } from "../../web/sync/api";
import { syncAllUserData } from "../../web/sync/fullSync";
import { baseProbe } from "../../tests/e2e/desktop/probe-base";

interface Stages {
  /** Wall time with at least one backend read in flight (answers read whole). */
  fetchMs: number;
  /** Time inside the store's bulk reads and bulk writes of the sync. */
  bulkGetMs: number;
  bulkPutMs: number;
  fetches: number;
}
let result: {
  ok: boolean;
  ms: number;
  error?: string;
  stages?: Stages | undefined;
} | null = null;
let stages: Stages | null = null;

// Where the sync's time goes: backend reads (the union of their intervals, so overlapping
// reads count once) and the store's bulk calls, summed.
let inFlight = 0;
let busySince = 0;
const realFetch = window.fetch.bind(window);
window.fetch = async (...args: Parameters<typeof fetch>) => {
  if (!stages) return realFetch(...args);
  const s = stages;
  if (inFlight++ === 0) busySince = performance.now();
  try {
    const res = await realFetch(...args);
    const body = await res.arrayBuffer();
    return new Response(body, {
      status: res.status,
      statusText: res.statusText,
      headers: res.headers,
    });
  } finally {
    s.fetches++;
    if (--inFlight === 0) s.fetchMs += performance.now() - busySince;
  }
};
for (const name of ["bulkGet", "bulkPut"] as const) {
  const proto = SQLiteAdapter.prototype as unknown as Record<
    string,
    (...a: unknown[]) => Promise<unknown>
  >;
  const real = proto[name]!;
  proto[name] = async function (this: unknown, ...a: unknown[]) {
    const t = performance.now();
    try {
      return await real.apply(this, a);
    } finally {
      if (stages) stages[`${name}Ms`] += performance.now() - t;
    }
  };
}

const probe = {
  ...baseProbe,
  /** The store's own schema, so the floor writes into the same tables and indexes. */
  schema: () => buildSchemaStatements(),
  signIn: async (email: string, password: string) => {
    const { error } = await api.auth.signIn(email, password);
    if (error) throw new Error(error.message);
  },
  /**
   * Starts timing one full sync of the signed-in user into the (empty) store; `synced()`
   * gives { ok, ms } once it is over (a sync outlasts one WebDriver script call).
   */
  startFullSync: (userId: string, profiled = false) => {
    result = null;
    // Profiled runs re-read each answer and time each bulk call: they measure, not compete.
    const profile = profiled
      ? { fetchMs: 0, bulkGetMs: 0, bulkPutMs: 0, fetches: 0 }
      : undefined;
    stages = profile ?? null;
    const started = performance.now();
    void syncAllUserData(userId).then(
      (ok) => {
        stages = null;
        result = { ok, ms: performance.now() - started, stages: profile };
      },
      (e: unknown) => (result = { ok: false, ms: 0, error: String(e) }),
    );
  },
  synced: () => result,
  count: (name: string) =>
    (db as unknown as { table: (n: string) => { count(): Promise<number> } })
      .table(name)
      .count(),
};

(window as unknown as { __fullSyncBench: typeof probe }).__fullSyncBench =
  probe;
