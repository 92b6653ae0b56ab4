import type { HomeLogger } from "./types";

/** A logger that keeps every line, for tests that check what the page said. */
export function recordingLogger(): HomeLogger & {
  lines: string[];
  has(prefix: string): boolean;
} {
  const lines: string[] = [];
  const push = (...args: unknown[]) =>
    lines.push(
      args
        .map((a) => (typeof a === "string" ? a : JSON.stringify(a)))
        .join(" "),
    );
  return {
    lines,
    log: push,
    warn: push,
    error: push,
    has: (prefix) => lines.some((l) => l.startsWith(prefix)),
  };
}

/** A Map-backed Web Storage stand-in. */
export function memoryStore(initial: Record<string, string> = {}) {
  const map = new Map(Object.entries(initial));
  return {
    map,
    getItem: (k: string) => map.get(k) ?? null,
    setItem: (k: string, v: string) => void map.set(k, String(v)),
    removeItem: (k: string) => void map.delete(k),
    key: (i: number) => [...map.keys()][i] ?? null,
    get length() {
      return map.size;
    },
  };
}
