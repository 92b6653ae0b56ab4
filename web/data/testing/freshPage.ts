/**
 * Test support: loads the local store's modules as a fresh page would (new module state),
 * optionally inside the desktop host stand-in, with log lines collected.
 * Call from a test file that runs in jsdom and imported "fake-indexeddb/auto" first.
 */
import Dexie from "dexie";
import { vi } from "vitest";
import { HostStandIn } from "./hostDatabaseStandIn";

export interface FreshPage {
  host: HostStandIn | null;
  offlineDb: typeof import("../offlineDb");
  storage: typeof import("../storage");
  lines: Array<{ level: "info" | "warn" | "error"; text: string }>;
  find(level: "info" | "warn" | "error", fragment: string): string[];
  /** Closes the page's stores and removes the host; run after each test. */
  close(): Promise<void>;
}

export async function loadFreshPage(options: {
  desktop: boolean;
  prepare?: (host: HostStandIn) => void;
}): Promise<FreshPage> {
  vi.resetModules();
  localStorage.clear();
  await Dexie.delete("quelvarsuite");
  let host: HostStandIn | null = null;
  let uninstall = () => undefined as void;
  if (options.desktop) {
    host = new HostStandIn();
    options.prepare?.(host);
    uninstall = host.install();
  }
  const lines: FreshPage["lines"] = [];
  const { lineText, setLogSink } = await import("../logger");
  setLogSink(({ level, args }) =>
    lines.push({
      level: level === "log" ? "info" : level,
      text: lineText(args),
    }),
  );
  const offlineDb = await import("../offlineDb");
  const storage = await import("../storage");
  const browserSide = await import("../browserSide");
  await offlineDb.dbReady;
  return {
    host,
    offlineDb,
    storage,
    lines,
    find: (level, fragment) =>
      lines
        .filter((l) => l.level === level && l.text.includes(fragment))
        .map((l) => l.text),
    async close() {
      browserSide.loadedBrowserStore()?.dexieDb.close();
      host?.closeAll();
      uninstall();
    },
  };
}
