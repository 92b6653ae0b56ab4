/**
 * Test support: a stand-in for the desktop host's SQL, file and path services, over a
 * real SQLite (better-sqlite3) and the real file system, installed as `window.__hostBridge`
 * so the page's own host helpers (host.ts) and everything above them run unchanged.
 *
 * It answers like the host: `HostDatabase.select` gives row objects keyed by column name
 * (BLOBs as arrays of numbers), `HostDatabase.execute` runs one or several statements and
 * answers [rowsAffected, lastInsertId], and failures reject with SQLite's own error text.
 * Each call answers asynchronously, so callers interleave as they do against the host.
 */
import Database from "better-sqlite3";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import type { HostBridge, HostChannel } from "../host";
import { unpackBatch } from "./packedBatchReader";

type Args = Record<string, unknown>;

export interface HostStandInOptions {
  /** Folder that plays the program's local data folder (database files live here). */
  dataDir?: string;
  /** Delay before each answer, in ms; 0 answers on the next turn of the event loop. */
  latencyMs?: number;
}

/** A fault to inject: return an error text to make that statement fail, or undefined. */
export type FaultRule = (
  query: string,
  values: unknown[],
) => string | undefined;

export class HostStandIn {
  /** The local data folder. Immutable. */
  readonly dataDir: string;
  /** Open databases by key ("sqlite:<file>"). */
  readonly databases = new Map<string, Database.Database>();
  /** Every database statement received, in order (query text only). */
  readonly statements: string[] = [];
  /** The rows of each batch in parts received so far, by batch id. */
  private readonly parts = new Map<
    string,
    { rows: unknown[][]; seen: number }
  >();
  /** Current fault rule for `execute`, or null. */
  fault: FaultRule | null = null;
  /** When set, `HostDatabase.load` waits for this promise first (a slow start). */
  loadGate: Promise<void> | null = null;
  /** When set, `HostDatabase.load` rejects with this text. */
  loadError: string | null = null;
  latencyMs: number;

  constructor(options: HostStandInOptions = {}) {
    this.dataDir =
      options.dataDir ??
      fs.mkdtempSync(path.join(os.tmpdir(), "quelvar-host-"));
    this.latencyMs = options.latencyMs ?? 0;
  }

  /** The database file a "sqlite:<file>" url names. */
  fileOf(url: string): string {
    const name = url.replace(/^sqlite:/, "");
    if (
      !name ||
      name.includes("/") ||
      name.includes("\\") ||
      name.includes("..")
    ) {
      throw new Error(`invalid database name: ${name}`);
    }
    return path.join(this.dataDir, name);
  }

  /** A bridge object that answers the host's commands. */
  bridge(): HostBridge {
    return {
      platform: "linux",
      invokeHost: <T>(
        command: string,
        args?: Args | Uint8Array | ArrayBuffer,
        options?: { headers?: Record<string, string> },
      ) => this.invoke(command, args, options) as Promise<T>,
      registerHostCallback: () => 0,
      unregisterHostCallback: () => undefined,
      runHostCallback: () => undefined,
      createChannel: <T>(onMessage: (message: T) => void): HostChannel<T> => ({
        id: 0,
        onmessage: onMessage,
        toJSON: () => "__CHANNEL__:0",
      }),
    };
  }

  /** Puts the bridge on the page's global object; gives the function that removes it. */
  install(): () => void {
    const g = globalThis as { window?: { __hostBridge?: HostBridge } };
    const createdWindow = g.window === undefined;
    if (createdWindow) g.window = {};
    g.window!.__hostBridge = this.bridge();
    return () => {
      if (createdWindow) delete g.window;
      else delete g.window!.__hostBridge;
    };
  }

  /** Closes every database (as the program does when it ends). */
  closeAll(): void {
    for (const db of this.databases.values()) db.close();
    this.databases.clear();
  }

  /** A direct connection to a database file, for a test to look inside. */
  inspect(url = "sqlite:quelvarsuite.db"): Database.Database {
    return new Database(this.fileOf(url));
  }

  private async invoke(
    command: string,
    args: unknown,
    options?: { headers?: Record<string, string> },
  ): Promise<unknown> {
    await new Promise<void>((resolve) =>
      this.latencyMs > 0 || typeof setImmediate !== "function"
        ? setTimeout(resolve, this.latencyMs)
        : setImmediate(resolve),
    );
    try {
      return await this.answer(command, (args ?? {}) as Args, args, options);
    } catch (error) {
      // The host rejects with the error's text, never with an object.
      throw error instanceof Error ? error.message : String(error);
    }
  }

  private database(key: unknown): Database.Database {
    const db = this.databases.get(String(key));
    if (!db) throw new Error(`database not loaded: ${String(key)}`);
    return db;
  }

  private async answer(
    command: string,
    a: Args,
    raw: unknown,
    options?: { headers?: Record<string, string> },
  ) {
    switch (command) {
      case "HostDatabase.load": {
        if (this.loadGate) await this.loadGate;
        if (this.loadError) throw new Error(this.loadError);
        const url = String(a.url);
        if (!this.databases.has(url)) {
          const db = new Database(this.fileOf(url));
          db.pragma("foreign_keys = ON");
          this.databases.set(url, db);
        }
        return url;
      }
      case "HostDatabase.execute": {
        // Raw bytes are a packed batch; JSON may carry a batch too.
        if (raw instanceof Uint8Array) {
          const packed = unpackBatch(raw);
          a = { db: packed.db, query: packed.query, batch: packed.rows };
          // A batch in parts: its rows are written together with the last part, in one
          // transaction, so a failing part leaves none of them, as on the host.
          const batch = options?.headers?.batch;
          if (batch !== undefined) {
            const held = this.parts.get(batch) ?? { rows: [], seen: 0 };
            this.parts.set(batch, held);
            if (!packed.query.trim()) {
              this.parts.delete(batch);
              throw new Error("a batch runs exactly one statement");
            }
            held.rows.push(...packed.rows);
            if (++held.seen < Number(options?.headers?.parts)) {
              return [packed.rows.length, 0];
            }
            this.parts.delete(batch);
            a.batch = held.rows;
          }
        }
        const db = this.database(a.db);
        const query = String(a.query);
        if (Array.isArray(a.batch)) {
          // One statement over every list of values, all in one transaction, as the host does.
          this.statements.push(query);
          const statement = db.prepare(query);
          const rows = (a.batch as unknown[][]).map((row) => bindAll(row));
          let changes = 0;
          db.transaction(() => {
            for (const row of rows) {
              const fault = this.fault?.(query, row);
              if (fault) throw new Error(fault);
              changes += statement.run(...row).changes;
            }
          })();
          const last = db.prepare("SELECT last_insert_rowid() AS l").get() as {
            l: number;
          };
          return [changes, last.l];
        }
        const values = bindAll((a.values as unknown[]) ?? []);
        this.statements.push(query);
        const fault = this.fault?.(query, values);
        if (fault) throw new Error(fault);
        if (values.length === 0) {
          db.exec(query);
          const r = db
            .prepare("SELECT changes() AS c, last_insert_rowid() AS l")
            .get() as { c: number; l: number };
          return [r.c, r.l];
        }
        const info = db.prepare(query).run(...values);
        return [info.changes, Number(info.lastInsertRowid)];
      }
      case "HostDatabase.select": {
        const db = this.database(a.db);
        const query = String(a.query);
        this.statements.push(query);
        const rows = db
          .prepare(query)
          .all(...bindAll((a.values as unknown[]) ?? [])) as Record<
          string,
          unknown
        >[];
        return rows.map((row) =>
          Object.fromEntries(
            Object.entries(row).map(([k, v]) => [
              k,
              Buffer.isBuffer(v) ? [...v] : v,
            ]),
          ),
        );
      }
      case "HostDatabase.close": {
        if (a.db === undefined) this.closeAll();
        else {
          this.databases.get(String(a.db))?.close();
          this.databases.delete(String(a.db));
        }
        return null;
      }
      case "HostFiles.write_file": {
        const file = decodeURIComponent(options?.headers?.path ?? "");
        const bytes =
          raw instanceof Uint8Array ? raw : new Uint8Array(raw as ArrayBuffer);
        fs.writeFileSync(this.inScope(file), bytes);
        return null;
      }
      case "HostFiles.read_file": {
        const buf = fs.readFileSync(this.inScope(String(a.path)));
        return buf.buffer.slice(
          buf.byteOffset,
          buf.byteOffset + buf.byteLength,
        );
      }
      case "HostFiles.mkdir":
        fs.mkdirSync(this.inScope(String(a.path)), {
          recursive: (a.options as Args)?.recursive === true,
        });
        return null;
      case "HostFiles.exists":
        return fs.existsSync(this.inScope(String(a.path)));
      case "HostFiles.remove":
        fs.rmSync(this.inScope(String(a.path)), {
          recursive: (a.options as Args)?.recursive === true,
        });
        return null;
      case "HostPaths.resolve_directory":
        return a.directory === "AppLocalData"
          ? this.dataDir
          : path.join(this.dataDir, String(a.directory));
      case "HostPaths.join":
        return path.join(...((a.paths as string[]) ?? []));
      default:
        throw new Error(`command not allowed: ${command}`);
    }
  }

  /** Like the host's file scope: only paths inside the data folder. */
  private inScope(file: string): string {
    const resolved = path.resolve(file);
    if (!resolved.startsWith(this.dataDir + path.sep))
      throw new Error(`path not allowed: ${file}`);
    return resolved;
  }
}

function bindAll(values: unknown[]): unknown[] {
  return values.map((v) => {
    if (typeof v === "boolean") return v ? 1 : 0;
    if (v instanceof Uint8Array) return Buffer.from(v);
    if (v === undefined) return null;
    return v;
  });
}
