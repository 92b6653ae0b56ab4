/**
 * The one logger of the front end; every layer imports it from here (the lowest layer).
 *
 * `createLogger(tag)` gives a component its logger. Every line opens with a bracketed
 * component tag ("[SQLiteAdapter]", "[SyncEngine]", "[Auth]", …): the logger's own, unless the
 * text already opens with one (a module may write for several components). All lines go to
 * one sink, the console unless tests or diagnostics replace it with `setLogSink`.
 */
export type LogLevel = "log" | "info" | "warn" | "error";

export interface Logger {
  log(...args: unknown[]): void;
  info(...args: unknown[]): void;
  warn(...args: unknown[]): void;
  error(...args: unknown[]): void;
}

export interface LogLine {
  level: LogLevel;
  tag: string;
  args: unknown[];
}

export type LogSink = (line: LogLine) => void;

const consoleSink: LogSink = ({ level, args }) => console[level](...args);
let sink: LogSink = consoleSink;

/** Replaces the sink of every logger; returns a function that puts the previous one back. */
export function setLogSink(next: LogSink): () => void {
  const previous = sink;
  sink = next;
  return () => {
    sink = previous;
  };
}

export function createLogger(tag: string): Logger {
  const prefix = `[${tag}]`;
  const write =
    (level: LogLevel) =>
    (...args: unknown[]) => {
      const [first, ...rest] = args;
      let line = args;
      if (typeof first !== "string") line = [prefix, ...args];
      else if (!first.startsWith("[")) line = [`${prefix} ${first}`, ...rest];
      sink({ level, tag, args: line });
    };
  return {
    log: write("log"),
    info: write("info"),
    warn: write("warn"),
    error: write("error"),
  };
}

/** A line's arguments as one text (objects as JSON), for sinks that keep lines. */
export function lineText(args: unknown[]): string {
  return args
    .map((a) => (typeof a === "string" ? a : JSON.stringify(a)))
    .join(" ");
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

/** The local store's own logger. */
export const log = createLogger("Storage");
