import { describe, expect, it } from "vitest";
import {
  collectDiagnostics,
  copyDiagnostics,
  type DiagnosticsDeps,
  type LocalStoreReader,
} from "./diagnostics";
import { memoryStore } from "./testLog";

const NOW = new Date("2026-05-03T10:00:00.000Z");
const CACHE_ROW = {
  key: "current_session",
  data: JSON.stringify({
    user: { id: "u1", email: "ann@example.test" },
    profile: null,
    accessTokenExpiry: 1,
  }),
  expires_at: "2026-06-01T00:00:00.000Z",
};

function deps(
  over: Partial<DiagnosticsDeps> & {
    store?: Partial<LocalStoreReader> | Error;
  } = {},
): DiagnosticsDeps {
  const store = over.store;
  return {
    now: () => NOW,
    userAgent: "UA",
    online: true,
    location: "http://localhost/",
    openLocalStore: async () => {
      if (store instanceof Error) throw store;
      return {
        authCacheRecord: async () => CACHE_ROW,
        profiles: async () => [{ email: "ann@example.test" }, { email: "b@x" }],
        ...store,
      };
    },
    localStorage: memoryStore({
      qvs_auth_backup_v1: "{}",
      "sb-x-auth-token": "t",
      "qvs-backend-session": "sealed",
      explicit_logout: "true",
      other: "1",
    }),
    ...over,
  };
}

const throwingStorage = {
  getItem: () => {
    throw new Error("denied");
  },
  key: () => {
    throw new Error("denied");
  },
  length: 3,
};

describe("diagnostics", () => {
  it("reports presence, counts and expiry, never token values", async () => {
    const report = await collectDiagnostics(deps());
    expect(report).toEqual({
      capturedAt: "2026-05-03T10:00:00.000Z",
      userAgent: "UA",
      online: true,
      location: "http://localhost/",
      indexedDb: {
        authCache: {
          hasUser: true,
          email: "ann@example.test",
          expiresAt: "2026-06-01T00:00:00.000Z",
        },
        profiles: { count: 2, sample: "ann@example.test" },
      },
      localStorage: {
        authBackup: "present",
        supabaseSession: "2 sb-* keys",
        explicitLogout: "true",
      },
    });
    expect(JSON.stringify(report)).not.toContain("sealed");
  });

  it.each<[string, Parameters<typeof deps>[0], Record<string, unknown>]>([
    [
      "no cache record, no profiles, empty storage",
      {
        store: {
          authCacheRecord: async () => undefined,
          profiles: async () => [],
        },
        localStorage: memoryStore(),
      },
      {
        authCache: null,
        profiles: { count: 0, sample: null },
        authBackup: "missing",
        supabaseSession: "none",
        explicitLogout: null,
      },
    ],
    [
      "store cannot be loaded",
      { store: new Error("chunk missing") },
      {
        authCache: "import-failed: chunk missing",
        profiles: "import-failed: chunk missing",
      },
    ],
    [
      "reads fail",
      {
        store: {
          authCacheRecord: async () => Promise.reject(new Error("x")),
          profiles: async () => Promise.reject(new Error("y")),
        },
      },
      { authCache: "read-failed", profiles: "read-failed" },
    ],
    [
      "local storage refuses",
      { localStorage: throwingStorage },
      {
        authBackup: "ls-read-failed",
        explicitLogout: "ls-read-failed",
        supabaseSession: "ls-scan-failed",
      },
    ],
  ])("%s", async (_n, over, expected) => {
    const r = await collectDiagnostics(deps(over));
    const flat: Record<string, unknown> = { ...r.indexedDb, ...r.localStorage };
    for (const [k, v] of Object.entries(expected))
      expect(flat[k], k).toEqual(v);
  });

  it("copies two-space JSON and names the support address; a failure is told", async () => {
    const alerts: string[] = [];
    let copied = "";
    await copyDiagnostics({
      ...deps(),
      supportEmail: "help@q.test",
      alert: (m) => alerts.push(m),
      writeClipboard: async (t) => void (copied = t),
    });
    expect(copied).toBe(JSON.stringify(JSON.parse(copied), null, 2));
    await copyDiagnostics({
      ...deps(),
      supportEmail: "help@q.test",
      alert: (m) => alerts.push(m),
      writeClipboard: () =>
        Promise.reject(new Error("Document is not focused")),
    });
    expect(alerts).toEqual([
      "Diagnostics copied to clipboard — paste to help@q.test.",
      "Could not copy diagnostics: Document is not focused",
    ]);
  });
});
