/** Test support: collects the local store's log lines through the injected logger. */
import { setDataLogger, type DataLogger } from "../logger";

export interface CapturedLog {
  lines: Array<{ level: "info" | "warn" | "error"; text: string }>;
  /** Lines of that level whose text contains the fragment. */
  find(level: "info" | "warn" | "error", fragment: string): string[];
  restore(): void;
}

export function captureLog(): CapturedLog {
  const lines: CapturedLog["lines"] = [];
  const text = (args: unknown[]) =>
    args.map((a) => (typeof a === "string" ? a : JSON.stringify(a))).join(" ");
  const logger: DataLogger = {
    info: (...a) => lines.push({ level: "info", text: text(a) }),
    warn: (...a) => lines.push({ level: "warn", text: text(a) }),
    error: (...a) => lines.push({ level: "error", text: text(a) }),
  };
  const previous = setDataLogger(logger);
  return {
    lines,
    find: (level, fragment) => lines.filter((l) => l.level === level && l.text.includes(fragment)).map((l) => l.text),
    restore: () => setDataLogger(previous),
  };
}
