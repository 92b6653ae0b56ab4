/**
 * The part every page-side probe of the desktop suite shares: the engine's log lines kept for
 * the test, the local store's tables, and the real store, account and sync calls. A probe entry
 * adds its own calls to `baseProbe` and sets the result on `window`.
 */
import { db, initializeSQLiteIfNeeded, setLogSink } from "../../../web/data";
import { lineText } from "../../../web/data/logger";
import { api, backendClient, startSync } from "../../../web/sync/api";
import { processQueue } from "../../../web/sync/syncEngine";

export type Row = Record<string, unknown>;

/** Every line the sync engine and the local store logged, in order. */
export const lines: string[] = [];
setLogSink(({ args }) => void lines.push(lineText(args)));

interface Table {
  get: (key: string) => Promise<Row | undefined>;
  toArray: () => Promise<Row[]>;
}
/** A table of the local store, as the entity layer stores its rows. */
export const table = (name: string) =>
  (db as unknown as { table: (n: string) => Table }).table(name);

export const baseProbe = {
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
    const { data } = await (await backendClient()).auth.getSession();
    return data.session?.user.id ?? null;
  },
  sessionUserId: async () =>
    (await (await backendClient()).auth.getSession()).data.session?.user.id ??
    null,
  createArtist: async (name: string, ownerEmail: string) => {
    const artist = await api.entities.Artist.create({
      name,
      owner_email: ownerEmail,
    });
    return String(artist.id);
  },
  startSync: () => startSync(),
  processQueue: () => processQueue(),
  lines,
};
