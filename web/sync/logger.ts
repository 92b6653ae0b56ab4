import type { SyncLogger } from "./types";

/** The logger every module of this layer writes through; tests swap it to read lines. */
let current: SyncLogger = console;

export const logger: SyncLogger = {
  log: (...args) => current.log(...args),
  warn: (...args) => current.warn(...args),
  error: (...args) => current.error(...args),
};

/** Replaces the logger; returns a function that puts the previous one back. */
export function setSyncLogger(next: SyncLogger): () => void {
  const previous = current;
  current = next;
  return () => {
    current = previous;
  };
}

/** Text of any thrown value or backend error object. */
export function errorText(e: unknown): string {
  if (e instanceof Error) return e.message;
  if (e && typeof e === "object") {
    const o = e as Record<string, unknown>;
    if (typeof o.message === "string" && o.message) return o.message;
    if (typeof o.code === "string" && o.code) return o.code;
  }
  return e === undefined || e === null ? "Unknown error" : String(e);
}
