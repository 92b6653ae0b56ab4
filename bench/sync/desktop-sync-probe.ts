/**
 * Page side of the desktop full-sync benchmark: the real local store, backend client and sync
 * engine, bundled and run in the real program's page.
 */
import { db } from "../../web/data";
import { buildSchemaStatements } from "../../web/data/schema";
import { api } from "../../web/sync/api";
import { syncAllUserData } from "../../web/sync/fullSync";
import { baseProbe } from "../../tests/e2e/desktop/probe-base";

let result: { ok: boolean; ms: number; error?: string } | null = null;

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
  startFullSync: (userId: string) => {
    result = null;
    const started = performance.now();
    void syncAllUserData(userId).then(
      (ok) => (result = { ok, ms: performance.now() - started }),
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
