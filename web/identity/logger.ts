/** Identity's logger: lines keep their bracketed tags ("[Auth]", "[permissions]", …). */
export interface IdentityLogger {
  log(...args: unknown[]): void;
  warn(...args: unknown[]): void;
  error(...args: unknown[]): void;
}

const consoleLogger: IdentityLogger = {
  log: (...a) => console.log(...a),
  warn: (...a) => console.warn(...a),
  error: (...a) => console.error(...a),
};

let current: IdentityLogger = consoleLogger;

export const logger: IdentityLogger = {
  log: (...a) => current.log(...a),
  warn: (...a) => current.warn(...a),
  error: (...a) => current.error(...a),
};

/** Replaces the sink (tests collect lines here); returns a function that restores the old one. */
export function setIdentityLogger(next: IdentityLogger): () => void {
  const previous = current;
  current = next;
  return () => {
    current = previous;
  };
}

export function messageOf(e: unknown): string {
  if (e instanceof Error) return e.message;
  if (e && typeof e === "object" && "message" in e) return String((e as { message: unknown }).message);
  return String(e);
}
