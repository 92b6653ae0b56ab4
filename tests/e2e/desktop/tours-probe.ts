/**
 * Test support for the desktop end-to-end suite: bundled at test time (with the backend
 * address of the test's own instance) and injected into a page of the real program, it
 * exposes the real local store, `api`, sync engine and the artist's tour-creation pipeline as
 * `window.__toursProbe`.
 */
import { db, initializeSQLiteIfNeeded, setDataLogger } from "../../../web/data";
import { api, startSync, supabase } from "../../../web/sync/api";
import { processQueue } from "../../../web/sync/syncEngine";
import { setSyncLogger } from "../../../web/sync/logger";
import { createTourForArtist, setPipelineLogger, type Payload } from "../../../web/tours/pipelines";

type Row = Record<string, unknown>;

const lines: string[] = [];
const text = (args: unknown[]) =>
  args.map((a) => (typeof a === "string" ? a : JSON.stringify(a))).join(" ");
const keep = (...a: unknown[]) => void lines.push(text(a));
setSyncLogger({ log: keep, warn: keep, error: keep });
setDataLogger({ info: keep, warn: keep, error: keep });
setPipelineLogger({ log: keep, warn: keep, error: keep });

interface Table {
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
  createArtist: async (name: string, ownerEmail: string) => {
    const artist = await api.entities.Artist.create({ name, owner_email: ownerEmail });
    return String(artist.id);
  },
  /** Runs the artist's tours pipeline; any duplicate-name question is answered yes. */
  createTour: async (payload: Payload, artist: { id: string; name: string }) => {
    const tour = await createTourForArtist(payload, { artist, confirm: async () => true });
    return tour ? String(tour.id) : null;
  },
  /** Local rows of `tableName` (as the entity layer stores them) whose `field` equals `value`. */
  localRows: async (tableName: string, field: string, value: string) =>
    (await table(tableName).toArray()).filter((r) => r[field] === value),
  /** Queue entries of these tables, oldest first. */
  queued: async (tables: string[]) =>
    (await table("_sync_queue").toArray())
      .filter((e) => tables.includes(String(e.tableName)))
      .map((e) => ({ tableName: e.tableName, operation: e.operation, recordId: e.recordId })),
  startSync: () => startSync(),
  processQueue: () => processQueue(),
  lines,
};

(window as unknown as { __toursProbe: typeof probe }).__toursProbe = probe;
