/**
 * The local store's logger. Every line carries its component tag ("[SQLiteAdapter]",
 * "[Storage]", "[OfflineDB]", …) as its first argument's prefix. Tests and the page's
 * diagnostics replace it with `setDataLogger` instead of spying on the console.
 */
export interface DataLogger {
  info(...args: unknown[]): void;
  warn(...args: unknown[]): void;
  error(...args: unknown[]): void;
}

let current: DataLogger = console;

export const log: DataLogger = {
  info: (...args) => current.info(...args),
  warn: (...args) => current.warn(...args),
  error: (...args) => current.error(...args),
};

/** Replaces the logger; returns the previous one so a caller can restore it. */
export function setDataLogger(logger: DataLogger): DataLogger {
  const previous = current;
  current = logger;
  return previous;
}

/** The message of an error, or the value itself as text. */
export function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === "string") return error;
  if (error && typeof error === "object" && "message" in error) {
    return String((error as { message: unknown }).message);
  }
  return String(error);
}
