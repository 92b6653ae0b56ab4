/**
 * Direct backend operations for what the entity repositories do not cover: reads with
 * columns, filters and limits that must come from the backend itself (membership checks,
 * look-ups before an invitation), writes that the backend must confirm at once, remote
 * procedures, counts, stored files and change feeds. Features reach them as `api.remote`,
 * `api.local`, `api.session`, `api.storage` and `api.feeds`; the backend client stays inside this layer.
 *
 * Every call answers the backend's own `{ data, error }` and never throws for a refusal,
 * so callers keep their error handling. Rows read here that are also kept locally go
 * through `keepServerRows`, which never replaces a record with unsent changes [I1].
 */
import type {
  AuthChangeEvent,
  Session,
  SupabaseClient,
} from "@supabase/supabase-js";
import { getDataTableNames, getInternalTableNames } from "../data";
import { hasTable, readyDb } from "./localStore";
import { beginRead, storeBackendRows } from "./backendRows";
import { clearHydrationState } from "./hydration";
import { pullSync } from "./pullSync";
import { backendClient, CLIENT_URL } from "./supabaseClient";
import type { EntityRecord } from "./types";

export type Row = EntityRecord;

/** Equality per column: `null` matches IS NULL, an array matches any of its values. */
export type Match = Record<
  string,
  string | number | boolean | null | readonly (string | number)[]
>;

export interface RemoteQuery {
  /** Columns (and embedded tables) as the REST interface takes them; "*" by default. */
  columns?: string;
  match?: Match;
  /** Case-insensitive pattern per column (ILIKE). */
  like?: Record<string, string>;
  order?: { column: string; ascending?: boolean };
  limit?: number;
}

export interface RemoteError {
  message: string;
  code?: string;
  details?: string | null;
  hint?: string | null;
}

export interface RemoteResult<T> {
  data: T;
  error: RemoteError | null;
}

// The query builder's filter methods, typed loosely once here instead of at every call.
type Filterable = {
  eq(column: string, value: unknown): Filterable;
  is(column: string, value: null): Filterable;
  in(column: string, values: readonly unknown[]): Filterable;
  ilike(column: string, pattern: string): Filterable;
  order(column: string, options: { ascending: boolean }): Filterable;
  limit(count: number): Filterable;
  maybeSingle(): PromiseLike<RemoteResult<Row | null>>;
  single(): PromiseLike<RemoteResult<Row | null>>;
  select(columns?: string): Filterable;
} & PromiseLike<RemoteResult<unknown>>;

function filtered(
  builder: unknown,
  query: Omit<RemoteQuery, "columns"> = {},
): Filterable {
  let q = builder as Filterable;
  for (const [column, value] of Object.entries(query.match ?? {})) {
    if (value === null) q = q.is(column, null);
    else if (Array.isArray(value)) q = q.in(column, value);
    else q = q.eq(column, value);
  }
  for (const [column, pattern] of Object.entries(query.like ?? {}))
    q = q.ilike(column, pattern);
  if (query.order)
    q = q.order(query.order.column, {
      ascending: query.order.ascending ?? true,
    });
  if (query.limit !== undefined) q = q.limit(query.limit);
  return q;
}

async function rowsOf(
  q: PromiseLike<RemoteResult<unknown>>,
): Promise<RemoteResult<Row[] | null>> {
  const { data, error } = await q;
  return { data: (data as Row[] | null) ?? null, error };
}

export const remote = {
  /** The rows the backend answers for the query. */
  async rows(
    table: string,
    query: RemoteQuery = {},
  ): Promise<RemoteResult<Row[] | null>> {
    const supabase = await backendClient();
    return rowsOf(
      filtered(supabase.from(table).select(query.columns ?? "*"), query),
    );
  },

  /** At most one row (an error when the query matches several). */
  async row(
    table: string,
    query: RemoteQuery = {},
  ): Promise<RemoteResult<Row | null>> {
    const supabase = await backendClient();
    return filtered(
      supabase.from(table).select(query.columns ?? "*"),
      query,
    ).maybeSingle();
  },

  /** How many rows match, without reading them. */
  async count(
    table: string,
    match: Match = {},
  ): Promise<RemoteResult<number | null>> {
    const supabase = await backendClient();
    const { count, error } = await filtered(
      supabase.from(table).select("*", { count: "exact", head: true }),
      { match },
    ).then(
      (r) =>
        r as unknown as { count: number | null; error: RemoteError | null },
    );
    return { data: count, error };
  },

  /** Inserts; with `returning` the stored row comes back. */
  async insert(
    table: string,
    rows: Row | Row[],
    options: { returning?: boolean } = {},
  ): Promise<RemoteResult<Row | null>> {
    const supabase = await backendClient();
    const q = supabase.from(table).insert(rows as never);
    if (options.returning)
      return (q.select() as unknown as Filterable).single();
    const { error } = await q;
    return { data: null, error };
  },

  /** Updates the matching rows; with `returning` the updated rows come back with those columns. */
  async update(
    table: string,
    changes: Row,
    match: Match,
    options: { returning?: string } = {},
  ): Promise<RemoteResult<Row[] | null>> {
    const supabase = await backendClient();
    const q = filtered(supabase.from(table).update(changes as never), {
      match,
    });
    if (options.returning) return rowsOf(q.select(options.returning));
    const { error } = await q;
    return { data: null, error };
  },

  /** Inserts or updates by the `onConflict` columns; with `returning` the stored row comes back. */
  async upsert(
    table: string,
    row: Row,
    onConflict: string,
    options: { returning?: boolean } = {},
  ): Promise<RemoteResult<Row | null>> {
    const supabase = await backendClient();
    const q = supabase.from(table).upsert(row as never, { onConflict });
    if (options.returning)
      return (q.select() as unknown as Filterable).single();
    const { error } = await q;
    return { data: null, error };
  },

  /** Deletes the matching rows; with `returning` the deleted rows come back with those columns. */
  async delete(
    table: string,
    match: Match,
    options: { returning?: string } = {},
  ): Promise<RemoteResult<Row[] | null>> {
    const supabase = await backendClient();
    const q = filtered(supabase.from(table).delete(), { match });
    if (options.returning) return rowsOf(q.select(options.returning));
    const { error } = await q;
    return { data: null, error };
  },

  /** Calls a remote procedure. */
  async rpc<T = unknown>(
    name: string,
    args: Record<string, unknown> = {},
  ): Promise<RemoteResult<T | null>> {
    const supabase = await backendClient();
    const { data, error } = await supabase.rpc(name, args);
    return { data: (data as T) ?? null, error };
  },

  /**
   * Keeps rows read from the backend in the local copy, never over a record with unsent
   * changes [I1]. Failures are ignored: the local copy is a cache here.
   */
  async keepServerRows(table: string, rows: Row[]): Promise<void> {
    const read = beginRead();
    try {
      await storeBackendRows(await readyDb(), table, rows, {
        read,
        mergeColumns: true,
      });
    } catch {
      /* the next pull brings the rows */
    }
  },
};

/** This machine's own sign-in records: local only, never synced or queued. */
export type AccountTable = "_auth_cache" | "_offline_credentials";

/** A sign-in table by key. */
export interface AccountTableAccess<T> {
  get(key: string): Promise<T | null>;
  put(row: T): Promise<void>;
  update(key: string, changes: Partial<T>): Promise<void>;
  delete(key: string): Promise<void>;
}

/**
 * The local copy: reads as it stands (deleted-but-unsent records included), a refresh from
 * the backend, and the clean-up after the backend replaced a tour's rows.
 */
export const local = {
  async rows(table: string): Promise<Row[]> {
    return (await readyDb()).table(table).toArray();
  },
  async get(table: string, id: string): Promise<Row | null> {
    return (
      ((await (await readyDb()).table(table).get(id)) as Row | undefined) ??
      null
    );
  },
  async count(table: string): Promise<number> {
    return (await readyDb()).table(table).count();
  },
  /** Waits until the local store is open. */
  async ready(): Promise<void> {
    await readyDb();
  },
  /**
   * Empties the named tables, or every table but `keep` (the schema version always stays).
   * Sign-out's clean-up: nothing is queued, and a table that fails to clear is skipped.
   */
  async clear(
    which: { tables: readonly string[] } | { allBut: readonly string[] },
  ): Promise<void> {
    const db = await readyDb();
    const names =
      "tables" in which
        ? which.tables
        : [...getDataTableNames(), ...getInternalTableNames()].filter(
            (n) => n !== "_schema_version" && !which.allBut.includes(n),
          );
    for (const name of names) {
      try {
        await db.table(name).clear();
      } catch {
        /* skipped */
      }
    }
  },
  /** One of this machine's own sign-in tables, or null when the store lacks it. */
  async accountTable<T extends object>(
    name: AccountTable,
  ): Promise<AccountTableAccess<T> | null> {
    const db = await readyDb();
    if (!hasTable(db, name)) return null;
    const t = db.table<T>(name);
    return {
      get: async (key) => (await t.get(key)) ?? null,
      put: (row) => t.put(row).then(() => undefined),
      update: (key, changes) => t.update(key, changes).then(() => undefined),
      delete: (key) => t.delete(key).then(() => undefined),
    };
  },
  /** Drops one local row that the backend does not have (not queued: there is nothing to delete there). */
  async forget(table: string, id: string): Promise<void> {
    await (await readyDb()).table(table).delete(id);
  },
  /** Brings the local copy of `table` up to date with rows the backend wrote itself. */
  refresh(table: string): Promise<void> {
    return pullSync(table);
  },
  /** Drops every local row of `table` with this `tour_id` (not queued: the backend replaced them). */
  async clearTourRows(table: string, tourId: string): Promise<void> {
    const db = await readyDb();
    const rows = await db
      .table(table)
      .where("tour_id")
      .equals(tourId)
      .toArray();
    if (rows.length) await db.table(table).bulkDelete(rows.map((r) => r.id));
    await db.table("_sync_meta").delete(table);
    clearHydrationState([table]);
  },
};

/** The backend session: who is signed in, and the sign-in operations identity builds on. */
const auth = async () => (await backendClient()).auth;
type Auth = Awaited<ReturnType<typeof auth>>;

export const session = {
  current: async () => (await auth()).getSession(),
  /**
   * The signed-in account as the backend sees it now. The session is read first (renewed when
   * it has expired) and the account asked with its token: asked without one, the client holds
   * its session lock over the round trip, and every request of the page waits behind it.
   */
  account: async () => {
    const a = await auth();
    const { data, error } = await a.getSession();
    if (error) return { data: { user: null }, error };
    const token = data.session?.access_token;
    return token ? a.getUser(token) : a.getUser();
  },
  refresh: async () => (await auth()).refreshSession(),
  signInWithPassword: async (email: string, password: string) =>
    (await auth()).signInWithPassword({ email, password }),
  signUp: async (args: Parameters<Auth["signUp"]>[0]) =>
    (await auth()).signUp(args),
  /** Ends the session on this device only. */
  signOutHere: async () => (await auth()).signOut({ scope: "local" }),
  adopt: async (tokens: { access_token: string; refresh_token: string }) =>
    (await auth()).setSession(tokens),
  sendPasswordReset: async (email: string, redirectTo: string) =>
    (await auth()).resetPasswordForEmail(email, { redirectTo }),
  updatePassword: async (password: string) =>
    (await auth()).updateUser({ password }),
  /**
   * Calls back on every session change once the client has loaded; the answer's
   * `unsubscribe` works at once, before or after that.
   */
  onChange: (
    callback: (event: AuthChangeEvent, session: Session | null) => void,
  ) => {
    let stop: (() => void) | null = null;
    let stopped = false;
    void auth().then((a) => {
      if (stopped) return;
      const { data } = a.onAuthStateChange(callback);
      stop = () => data.subscription.unsubscribe();
    });
    const subscription = {
      unsubscribe: () => {
        stopped = true;
        stop?.();
      },
    };
    return { data: { subscription } };
  },
};

/** Stored files in a bucket. */
export const storage = {
  async upload(
    bucket: string,
    path: string,
    file: Blob,
    options: { contentType?: string } = {},
  ): Promise<RemoteResult<{ path: string } | null>> {
    const supabase = await backendClient();
    const { data, error } = await supabase.storage
      .from(bucket)
      .upload(path, file, options);
    return { data: data ? { path: data.path } : null, error };
  },
  /** The address of an object in a public bucket (no request is made). */
  publicUrl(bucket: string, path: string): string {
    // The client library's own form of the address, built without loading it.
    return encodeURI(
      `${CLIENT_URL}/storage/v1/object/public/${bucket}/${path.replace(/^\/+/, "")}`,
    );
  },
  async signedUrl(
    bucket: string,
    path: string,
    seconds: number,
  ): Promise<RemoteResult<string | null>> {
    const supabase = await backendClient();
    const { data, error } = await supabase.storage
      .from(bucket)
      .createSignedUrl(path, seconds);
    return { data: data?.signedUrl ?? null, error };
  },
};

export interface FeedChange {
  /**
   * INSERT, UPDATE, DELETE; or RESUMED, without rows, when the channel joined again after its
   * connection dropped (a gateway restarted, the network came back): changes made meanwhile
   * were never sent, so whoever listens reads again what it shows.
   */
  eventType: string;
  new?: Record<string, unknown>;
  old?: Record<string, unknown>;
}

export interface FeedSubscription {
  table: string;
  event: "*" | "INSERT" | "UPDATE" | "DELETE";
  /** REST filter, e.g. "user_id=eq.<id>". */
  filter?: string;
  onChange: (change: FeedChange) => void;
}

/** Live change feeds; `open` answers the function that closes the channel. */
export const feeds = {
  open(name: string, subscriptions: FeedSubscription[]): () => void {
    let closed = false;
    let close: (() => void) | null = null;
    void backendClient().then((supabase) => {
      if (closed) return;
      close = subscribe(supabase, name, subscriptions);
    });
    return () => {
      closed = true;
      close?.();
    };
  },
};

function subscribe(
  supabase: SupabaseClient,
  name: string,
  subscriptions: FeedSubscription[],
): () => void {
  let channel = supabase.channel(name);
  for (const s of subscriptions) {
    channel = channel.on(
      "postgres_changes" as never,
      {
        event: s.event,
        schema: "public",
        table: s.table,
        ...(s.filter ? { filter: s.filter } : {}),
      },
      (payload: FeedChange) => s.onChange(payload),
    );
  }
  let joined = false;
  channel.subscribe((status) => {
    if (status !== "SUBSCRIBED") return;
    if (joined)
      for (const s of subscriptions) s.onChange({ eventType: "RESUMED" });
    joined = true;
  });
  return () => void supabase.removeChannel(channel);
}
