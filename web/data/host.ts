/**
 * The page's only way to the desktop host's services.
 *
 * Inside the desktop program the host injects `window.__hostBridge` before any page
 * script runs; outside it (a browser) the bridge is absent and every helper here
 * rejects, so callers take their browser branches after `isDesktopHost()`.
 *
 * Wire names: a command is "<Service>.<operation>" with the operation's snake_case
 * command name (the names the host's grant table uses). Arguments are a JSON object
 * unless a helper sends raw bytes. Each helper's doc states what it resolves to; every
 * promise rejects with the host's error text when the host fails or refuses the call.
 */
import { packBatch } from "./packedBatch";
import type { SqlValue } from "./sqlValues";

export interface HostBridge {
  invokeHost<T = unknown>(
    command: string,
    args?: Record<string, unknown> | Uint8Array | ArrayBuffer,
    options?: { headers?: Record<string, string> },
  ): Promise<T>;
  registerHostCallback(fn: (data: unknown) => void, once: boolean): number;
  unregisterHostCallback(id: number): void;
  runHostCallback(id: number, data: unknown): void;
  /** Creates an ordered host-to-page stream; pass `channel.toJSON()` as an argument. */
  createChannel<T = unknown>(onMessage: (message: T) => void): HostChannel<T>;
  platform: string;
}

export interface HostChannel<T = unknown> {
  readonly id: number;
  onmessage: (message: T) => void;
  toJSON(): string;
}

declare global {
  interface Window {
    __hostBridge?: HostBridge;
  }
}

/** True when the page runs inside the desktop host (the bridge was injected). */
export function isDesktopHost(): boolean {
  return typeof window !== "undefined" && window.__hostBridge !== undefined;
}

function bridge(): HostBridge {
  const b = typeof window !== "undefined" ? window.__hostBridge : undefined;
  if (!b) throw new Error("Not running inside the desktop host");
  return b;
}

export function invokeHost<T = unknown>(
  command: string,
  args?: Record<string, unknown> | Uint8Array | ArrayBuffer,
  options?: { headers?: Record<string, string> },
): Promise<T> {
  try {
    return bridge().invokeHost<T>(command, args, options);
  } catch (e) {
    return Promise.reject(e instanceof Error ? e.message : String(e));
  }
}

export type { SqlValue };

/** An id no other batch in parts of any page of this program has (the host keys on it). */
function newBatchId(): string {
  const bytes = new Uint8Array(12);
  crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
}

export const HostDatabase = {
  /** Opens (creating when missing) "sqlite:<file>" in the program's data folder; resolves to the db key. */
  load: (url: string) => invokeHost<string>("HostDatabase.load", { url }),
  /** Runs one or more statements; resolves to the pair [rowsAffected, lastInsertId]. */
  execute: async (db: string, query: string, values: SqlValue[] = []) => {
    const [rowsAffected, lastInsertId] = await invokeHost<[number, number]>(
      "HostDatabase.execute",
      {
        db,
        query,
        values,
      },
    );
    return { rowsAffected, lastInsertId };
  },
  /**
   * Runs the one statement `query` once for each list of values, all in one transaction:
   * every row is written or none, and a failing row rejects with SQLite's own error text.
   */
  executeBatch: async (db: string, query: string, rows: SqlValue[][]) => {
    // Packed as bytes, not JSON: see packedBatch.ts.
    const [rowsAffected, lastInsertId] = await invokeHost<[number, number]>(
      "HostDatabase.execute",
      packBatch(db, query, rows),
    );
    return { rowsAffected, lastInsertId };
  },
  /**
   * `executeBatch` for a long list, sent as `parts` calls that the host writes in one
   * transaction: each part is packed and carried while the host writes the one before it,
   * and every row is written or none. `rowsOfPart(i)` gives part i's rows when it is about
   * to be sent; should it throw (or its rows not pack), the host undoes the parts sent before and the call rejects
   * with that error. Resolves as `executeBatch` does.
   */
  executeBatchInParts: async (
    db: string,
    query: string,
    parts: number,
    rowsOfPart: (part: number) => SqlValue[][],
  ) => {
    const headers = { batch: newBatchId(), parts: String(parts) };
    const send = (body: Uint8Array) =>
      invokeHost<[number, number]>("HostDatabase.execute", body, { headers });
    const sent: Promise<[number, number]>[] = [];
    let unmade: { error: unknown } | null = null;
    for (let i = 0; i < parts; i++) {
      // Two parts at a time wait at the host, the next is made meanwhile; once one has
      // failed the host has undone the batch and the rest need not go.
      if (
        i >= 2 &&
        !(await sent[i - 2].then(
          () => true,
          () => false,
        ))
      )
        break;
      let body: Uint8Array;
      try {
        body = packBatch(db, query, rowsOfPart(i));
      } catch (error) {
        // An empty statement is a part that fails: the host undoes the parts before it.
        sent.push(send(packBatch(db, "", [])));
        unmade = { error };
        break;
      }
      sent.push(send(body));
    }
    const answers = await Promise.allSettled(sent);
    if (unmade) throw unmade.error;
    const failed = answers.find((a) => a.status === "rejected");
    if (failed) throw failed.reason;
    const [rowsAffected, lastInsertId] = (
      answers[answers.length - 1] as PromiseFulfilledResult<[number, number]>
    ).value;
    return { rowsAffected, lastInsertId };
  },
  /** Resolves to the rows as objects keyed by column name. */
  select: <T = Record<string, unknown>>(
    db: string,
    query: string,
    values: SqlValue[] = [],
  ) => invokeHost<T[]>("HostDatabase.select", { db, query, values }),
  /** Closes one database, or every open one when `db` is omitted. */
  close: (db?: string) =>
    invokeHost<null>("HostDatabase.close", db === undefined ? {} : { db }),
};

export const HostFiles = {
  /** Creates or replaces the file with the bytes. */
  writeFile: (
    path: string,
    data: Uint8Array,
    options: Record<string, unknown> = {},
  ) =>
    invokeHost<null>("HostFiles.write_file", data, {
      headers: {
        path: encodeURIComponent(path),
        options: JSON.stringify(options),
      },
    }),
  readFile: async (path: string) =>
    new Uint8Array(
      await invokeHost<ArrayBuffer>("HostFiles.read_file", { path }),
    ),
  mkdir: (path: string, options: { recursive?: boolean } = {}) =>
    invokeHost<null>("HostFiles.mkdir", { path, options }),
  exists: (path: string) => invokeHost<boolean>("HostFiles.exists", { path }),
  remove: (path: string, options: { recursive?: boolean } = {}) =>
    invokeHost<null>("HostFiles.remove", { path, options }),
};

export const HostPaths = {
  downloadDir: () =>
    invokeHost<string>("HostPaths.resolve_directory", {
      directory: "Download",
    }),
  appLocalDataDir: () =>
    invokeHost<string>("HostPaths.resolve_directory", {
      directory: "AppLocalData",
    }),
  join: (...paths: string[]) => invokeHost<string>("HostPaths.join", { paths }),
};

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export const HostDialog = {
  /** Resolves to the chosen path, or null when the user cancels. */
  save: (options: { defaultPath?: string; filters?: DialogFilter[] } = {}) =>
    invokeHost<string | null>("HostDialog.save", options),
  confirm: (
    message: string,
    options: {
      title?: string;
      okLabel?: string;
      cancelLabel?: string;
      kind?: "warning" | "info";
    } = {},
  ) => invokeHost<boolean>("HostDialog.confirm", { message, ...options }),
  message: (message: string, options: { title?: string; kind?: string } = {}) =>
    invokeHost<null>("HostDialog.message", { message, ...options }),
};

export const HostNotifications = {
  /**
   * The page's own notification permission when it has one ("granted" or "denied");
   * the host is asked only while it is "default" or the page has no notification object.
   */
  isPermissionGranted: async (): Promise<boolean> => {
    const own =
      typeof window !== "undefined"
        ? window.Notification?.permission
        : undefined;
    if (own === "granted" || own === "denied") return own === "granted";
    return invokeHost<boolean>("HostNotifications.is_permission_granted", {});
  },
  requestPermission: () =>
    invokeHost<"granted" | "denied" | "default">(
      "HostNotifications.request_permission",
      {},
    ),
  sendNotification: (options: { title: string; body?: string }) =>
    invokeHost<null>("HostNotifications.notify", { options }),
};

export const HostOpener = {
  openUrl: (url: string) => invokeHost<null>("HostOpener.open_url", { url }),
  openPath: (path: string) =>
    invokeHost<null>("HostOpener.open_path", { path }),
  /** Shows the folder that holds the item; the item itself is never run. */
  revealItemInDir: (path: string) =>
    invokeHost<null>("HostOpener.reveal_item_in_dir", { path }),
};

export const HostShell = {
  open: (path: string) => invokeHost<null>("HostShell.open", { path }),
};

export const HostProcess = {
  relaunch: () => invokeHost<never>("HostProcess.restart", {}),
};

export const HostResources = {
  close: (rid: number) => invokeHost<null>("HostResources.close", { rid }),
};

export const HostEvents = {
  /** Subscribes to a host event; resolves to the function that ends the subscription. */
  listen: async <T = unknown>(
    event: string,
    handler: (payload: { event: string; payload: T }) => void,
  ) => {
    const b = bridge();
    const handlerId = b.registerHostCallback(
      (data) => handler(data as { event: string; payload: T }),
      false,
    );
    const eventId = await invokeHost<number>("HostEvents.listen", {
      event,
      handler: handlerId,
    });
    return () => {
      b.unregisterHostCallback(handlerId);
      return invokeHost<null>("HostEvents.unlisten", { event, eventId });
    };
  },
};

/** One event of an update download, delivered in order through a host channel. */
export type DownloadEvent =
  | { event: "Started"; data: { contentLength?: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished"; data?: unknown };

/** An offered update; the host holds it by handle (`rid`) until installed or closed. */
export interface PendingUpdate {
  readonly rid: number;
  readonly version: string;
  readonly currentVersion: string;
  /** Publication date as the manifest gives it (RFC 3339), or null. */
  readonly date: string | null;
  /** Release notes. */
  readonly body: string;
  /** The manifest as published. */
  readonly rawJson: Record<string, unknown>;
  readonly available: true;
  /**
   * Downloads the package, has the host verify its signature and install it; resolves
   * once installed. Rejects with the host's error text (nothing installed then).
   */
  downloadAndInstall(onEvent?: (event: DownloadEvent) => void): Promise<void>;
  /** Releases the host's handle. */
  close(): Promise<void>;
}

type PendingUpdateWire = Omit<PendingUpdate, "downloadAndInstall" | "close">;

export const HostUpdater = {
  /** Asks the maker's manifest; resolves to a strictly newer update, or null. */
  check: async (): Promise<PendingUpdate | null> => {
    const wire = await invokeHost<PendingUpdateWire | null>(
      "HostUpdater.check",
      {},
    );
    if (!wire) return null;
    const rid = wire.rid;
    return {
      ...wire,
      downloadAndInstall: async (onEvent) => {
        const channel = bridge().createChannel<DownloadEvent>((event) =>
          onEvent?.(event),
        );
        await invokeHost<null>("HostUpdater.download_and_install", {
          rid,
          onEvent: channel as unknown as Record<string, unknown>,
        });
      },
      close: async () => {
        await HostResources.close(rid);
      },
    };
  },
};
