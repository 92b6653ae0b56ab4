/** Test support: collects the log lines through the logger's sink. */
import { lineText, setLogSink } from "../logger";

export interface CapturedLog {
  lines: Array<{ level: "info" | "warn" | "error"; text: string }>;
  /** Lines of that level whose text contains the fragment. */
  find(level: "info" | "warn" | "error", fragment: string): string[];
  restore(): void;
}

export function captureLog(): CapturedLog {
  const lines: CapturedLog["lines"] = [];
  const restore = setLogSink(({ level, args }) =>
    lines.push({
      level: level === "log" ? "info" : level,
      text: lineText(args),
    }),
  );
  return {
    lines,
    find: (level, fragment) =>
      lines
        .filter((l) => l.level === level && l.text.includes(fragment))
        .map((l) => l.text),
    restore,
  };
}
