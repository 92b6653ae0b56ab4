/**
 * Test support for the desktop end-to-end suite: bundled at test time (with the backend
 * address of the test's own instance) and injected into a page of the real program, it
 * exposes the real local store, backend client, `api` object and sync engine as
 * `window.__syncProbe`.
 */
import { db, initializeSQLiteIfNeeded, setDataLogger } from "../../../web/data";
import { api, startSync, supabase } from "../../../web/sync/api";
import { processQueue } from "../../../web/sync/syncEngine";
import { setSyncLogger } from "../../../web/sync/logger";

type Row = Record<string, unknown>;

const lines: string[] = [];
const text = (args: unknown[]) =>
  args.map((a) => (typeof a === "string" ? a : JSON.stringify(a))).join(" ");
const keep = (...a: unknown[]) => void lines.push(text(a));
setSyncLogger({ log: keep, warn: keep, error: keep });
setDataLogger({ info: keep, warn: keep, error: keep });

interface Table {
  get: (key: string) => Promise<Row | undefined>;
  toArray: () => Promise<Row[]>;
}
const table = (name: string) => (db as unknown as { table: (n: string) => Table }).table(name);

const probe = {
  /** Opens the program's SQLite store; true when the page now runs on it. */
  open: () => initializeSQLiteIfNeeded(),
  /** A fresh account, signed in on the page; gives its id. */
  signUp: async (email: string, password: string) => {
    const up = await api.auth.signUp(email, password);
    if (up.error) throw new Error(up.error.message);
    if (!up.data.session) {
      const inn = await api.auth.signIn(email, password);
      if (inn.error) throw new Error(inn.error.message);
    }
    const { data } = await supabase.auth.getSession();
    return data.session?.user.id ?? null;
  },
  sessionUserId: async () => (await supabase.auth.getSession()).data.session?.user.id ?? null,
  createArtist: async (name: string, ownerEmail: string) => {
    const artist = await api.entities.Artist.create({ name, owner_email: ownerEmail });
    return String(artist.id);
  },
  /** The local artist row (as the entity layer stores it), or null. */
  localArtist: async (id: string) => (await table("artists").get(id)) ?? null,
  /** The queue entries naming `recordId`. */
  queued: async (recordId: string) =>
    (await table("_sync_queue").toArray())
      .filter((e) => e.recordId === recordId)
      .map((e) => ({ tableName: e.tableName, operation: e.operation, status: e.status })),
  startSync: () => startSync(),
  processQueue: () => processQueue(),
  lines,
};

(window as unknown as { __syncProbe: typeof probe }).__syncProbe = probe;
