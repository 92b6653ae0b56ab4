import type { LocalDb } from "./types";

/**
 * The local store as this layer reaches it. The page binds the real `db` facade once at
 * start (see `index.ts`); tests bind the SQLite adapter over their stand-in database.
 */
export interface LocalStoreBinding {
  db: LocalDb;
  /** Resolves once the store that serves the facade is open; rejects when it cannot be. */
  ensureDbReady: () => Promise<unknown>;
  /** Settles with true/false once the browser-side store opened (or failed to). */
  dbReady?: Promise<boolean>;
  precacheImages?: (urls: string[]) => Promise<unknown>;
  backupBootstrap?: () => Promise<unknown>;
  getCachedImage?: (url: string) => Promise<Blob | null>;
  cacheImage?: (url: string, blob: Blob) => Promise<boolean>;
}

let binding: LocalStoreBinding | null = null;

export function bindLocalStore(next: LocalStoreBinding): void {
  binding = next;
}

export function localStore(): LocalStoreBinding {
  if (!binding) throw new Error("Local store not bound");
  return binding;
}

export function isLocalStoreBound(): boolean {
  return binding !== null;
}

/** The facade, waiting for the store to be ready first. */
export async function readyDb(): Promise<LocalDb> {
  const b = localStore();
  await b.ensureDbReady();
  return b.db;
}

export function hasTable(db: LocalDb, name: string): boolean {
  return db.tables.some((t) => t.name === name);
}
