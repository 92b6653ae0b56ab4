/**
 * Test support: one "page" per test file — the real local store (SQLite adapter through the
 * host stand-in over better-sqlite3) and the real backend client, sync engine and api
 * object against the running local backend.
 *
 * Needs QUELVAR_BACKEND_URL and QUELVAR_ANON_KEY (the gateway's base address and anonymous
 * key); suites skip with a message when they are missing.
 */
// The sealed session storage keeps its key in IndexedDB, which jsdom lacks.
import "fake-indexeddb/auto";
import { createClient, type SupabaseClient } from "@supabase/supabase-js";
import { Blob as NodeBlob, File as NodeFile } from "node:buffer";
import { vi } from "vitest";
import { WebSocket as NodeWebSocket } from "ws";
import { HostStandIn } from "../../data/testing/hostDatabaseStandIn";
import type { EntityRecord, SyncQueueEntry } from "../types";

export const BACKEND_URL = process.env.QUELVAR_BACKEND_URL ?? "";
export const ANON_KEY = process.env.QUELVAR_ANON_KEY ?? "";
export const backendConfigured = BACKEND_URL !== "" && ANON_KEY !== "";
export const SKIP_MESSAGE =
  "QUELVAR_BACKEND_URL / QUELVAR_ANON_KEY not set: start the local backend to run the sync integration tests";

export interface LogLine {
  level: "log" | "warn" | "error";
  text: string;
}

/**
 * Opens a page against `url` (the backend, or a proxy in front of it). Passing the data
 * folder of an earlier page (after `vi.resetModules()`) reopens that page's store: a restart.
 */
export async function openPage(url = BACKEND_URL, dataDir?: string) {
  vi.stubEnv("VITE_SUPABASE_URL", url);
  vi.stubEnv("VITE_SUPABASE_ANON_KEY", ANON_KEY);
  // jsdom's File and Blob are not bodies Node's fetch can send: use Node's own, as a
  // browser's File is one its fetch can send.
  (globalThis as { File?: unknown }).File = NodeFile;
  (globalThis as { Blob?: unknown }).Blob = NodeBlob;
  // The same for FormData (storage uploads): take Node's from a Node Response.
  const form = await new Response("", {
    headers: { "content-type": "application/x-www-form-urlencoded" },
  }).formData();
  (globalThis as { FormData?: unknown }).FormData = form.constructor;
  // Node has no WebSocket of its own that the realtime client accepts: give it `ws`.
  (globalThis as { WebSocket?: unknown }).WebSocket = NodeWebSocket;
  const host = new HostStandIn(dataDir ? { dataDir } : {});
  host.install();
  const data = await import("../../data");
  await data.initializeSQLiteIfNeeded();
  const sync = await import("../index");
  const logging = await import("../../data/logger");
  const engine = await import("../syncEngine");
  const lines: LogLine[] = [];
  const hooks: Array<(line: LogLine) => void> = [];
  logging.setLogSink(({ level, args }) =>
    push({
      level: level === "info" ? "log" : level,
      text: logging.lineText(args),
    }),
  );
  function push(line: LogLine) {
    lines.push(line);
    for (const h of hooks) h(line);
  }
  return {
    host,
    data,
    sync,
    db: data.db as unknown as import("../types").LocalDb,
    lines,
    /** Lines containing the fragment. */
    find: (fragment: string) =>
      lines.filter((l) => l.text.includes(fragment)).map((l) => l.text),
    onLine: (hook: (line: LogLine) => void) => hooks.push(hook),
    /** A full drain, after any drain already running. */
    async drain() {
      await engine.waitForDrain();
      await sync.processQueue();
      await engine.waitForDrain();
    },
    offline() {
      localStorage.setItem("qvs_force_offline", "1");
    },
    online() {
      localStorage.removeItem("qvs_force_offline");
    },
  };
}

export type Page = Awaited<ReturnType<typeof openPage>>;

let counter = 0;
/** A fresh account signed in on the page (sign-up through the client). */
export async function signUpOnPage(page: Page) {
  const email = `sync-${Date.now()}-${process.pid}-${counter++}@example.test`;
  const password = `pw-${Math.random().toString(36).slice(2)}-Aa1`;
  const up = await page.sync.api.auth.signUp(email, password);
  if (up.error) throw up.error;
  if (!up.data.session) {
    const inn = await page.sync.api.auth.signIn(email, password);
    if (inn.error) throw inn.error;
  }
  const { data } = await (await page.sync.backendClient()).auth.getUser();
  return { email, password, userId: data.user!.id };
}

/** Another device of the same user: a plain client, as a second install would use. */
export async function secondDevice(
  email: string,
  password: string,
): Promise<SupabaseClient> {
  const other = createClient(BACKEND_URL, ANON_KEY, {
    auth: { persistSession: false, autoRefreshToken: false },
    realtime: { transport: NodeWebSocket as never },
  });
  const { error } = await other.auth.signInWithPassword({ email, password });
  if (error) throw error;
  return other;
}

/**
 * What the sync suites share: a page signed in as a new account that owns one artist, a
 * second device of that account, and reads of the queue and of a record on either side.
 */
export async function openAccountWithArtist(artistName: string, url?: string) {
  const page = await openPage(url);
  const account = await signUpOnPage(page);
  const other = await secondDevice(account.email, account.password);
  const api = () => page.sync.api.entities;
  const artist = await api().Artist.create({
    name: `${artistName} ${account.userId.slice(0, 8)}`,
    owner_email: account.email,
  });
  return {
    page,
    account,
    other,
    artist,
    api,
    queue: () => page.db.table<SyncQueueEntry>("_sync_queue").toArray(),
    serverRow: async (table: string, id: unknown) =>
      (await other.from(table).select("*").eq("id", id).maybeSingle())
        .data as EntityRecord | null,
    localRow: async (table: string, id: unknown) =>
      ((await page.db.table(table).get(id)) as EntityRecord | null) ?? null,
    newTour: (name: string, extra: EntityRecord = {}) =>
      api().Tour.create({
        name,
        artist_id: artist.id,
        artist_name: artist.name,
        ...extra,
      }),
  };
}

export function iso(offsetMs = 0): string {
  return new Date(Date.now() + offsetMs).toISOString();
}

export async function waitFor<T>(
  probe: () => Promise<T | null | undefined | false>,
  timeoutMs = 8_000,
  stepMs = 100,
): Promise<T> {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const v = await probe();
    if (v) return v;
    if (Date.now() > end) throw new Error("condition not met in time");
    await new Promise((r) => setTimeout(r, stepMs));
  }
}

/** The messages the sync queue gave the user (changes it gave up) while `work` ran. */
export async function droppedChangesWhile(
  work: () => Promise<unknown>,
): Promise<string[]> {
  const told: string[] = [];
  const listen = (e: Event) =>
    told.push(String((e as CustomEvent<{ message: string }>).detail.message));
  window.addEventListener("syncChangeDropped", listen);
  try {
    await work();
  } finally {
    window.removeEventListener("syncChangeDropped", listen);
  }
  return told;
}
