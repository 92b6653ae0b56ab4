import { describe, expect, it } from "vitest";
import {
  INITIAL_SYNC_TABLES,
  runBootFlow,
  type BootDeps,
  type BootOutcome,
} from "./bootFlow";
import { memoryStore, recordingLogger } from "./testLog";
import type { HomeUser } from "./types";

const USER: HomeUser = { id: "u1", email: "ann@example.test" };

interface Setup {
  authenticated?: boolean | "throws";
  me?: HomeUser | null | "throws";
  reachable?: boolean;
  local?: Record<string, string>;
  session?: Record<string, string>;
  sync?: boolean | "throws";
  /** Signed in with no backend session and no local data (an offline sign-in on an emptied store). */
  withoutData?: boolean;
}

function harness(s: Setup) {
  const log = recordingLogger();
  const local = memoryStore(s.local);
  const session = memoryStore(s.session);
  const calls = {
    invalidate: 0,
    fullSync: 0,
    recover: [] as string[],
    cleared: [] as string[][],
    asked: 0,
  };
  const deps: BootDeps = {
    isAuthenticated: async () => {
      if (s.authenticated === "throws")
        throw new Error("auth store unreadable");
      return s.authenticated ?? true;
    },
    me: async () => {
      if (s.me === "throws") throw new Error("Invalid token");
      return s.me === undefined ? USER : s.me;
    },
    canReachNetwork: () => s.reachable ?? true,
    invalidateModuleAccessCache: () => void calls.invalidate++,
    clearHydrationState: (t) => void calls.cleared.push(t),
    forceFullSync: async () => {
      calls.fullSync++;
      if (s.sync === "throws") throw new Error("sync blew up");
      return s.sync ?? true;
    },
    signedInWithoutData: async () => {
      calls.asked++;
      return s.withoutData ?? false;
    },
    local,
    session,
    recover: async (e) => {
      calls.recover.push(e instanceof Error ? e.message : String(e));
      return {
        kind: "recovered",
        user: { id: "from-cache", email: "c@example.test" },
        source: "backup",
      };
    },
    log,
  };
  return { deps, log, local, session, calls };
}

async function boot(s: Setup) {
  const h = harness(s);
  const outcome: BootOutcome = await runBootFlow(h.deps);
  if (outcome.kind === "ready") await outcome.initialSync;
  return { ...h, outcome };
}

describe("boot flow: signed out", () => {
  const cases: [string, Setup, "landing" | "recovered"][] = [
    ["online, no flag → Landing", { authenticated: false }, "landing"],
    [
      "online, explicit logout → Landing",
      { authenticated: false, local: { explicit_logout: "true" } },
      "landing",
    ],
    [
      "offline, explicit logout → Landing, no recovery",
      {
        authenticated: false,
        reachable: false,
        local: { explicit_logout: "true" },
      },
      "landing",
    ],
    [
      'offline, flag other than "true" → recovery',
      {
        authenticated: false,
        reachable: false,
        local: { explicit_logout: "false" },
      },
      "recovered",
    ],
    [
      "offline, no flag → recovery",
      { authenticated: false, reachable: false },
      "recovered",
    ],
  ];
  it.each(cases)("%s", async (_name, setup, kind) => {
    const { outcome, calls, log } = await boot(setup);
    expect(outcome.kind).toBe(kind);
    if (kind === "landing") {
      expect(calls.recover).toEqual([]);
      expect(calls.invalidate).toBe(1);
      expect(log.lines).toContain(
        "[Index] Not authenticated, redirecting to Landing",
      );
    } else {
      expect(calls.recover).toEqual(["offline-auth-fallthrough"]);
      expect(log.lines).toContain(
        "[Index] Not authenticated but offline (no explicit logout) — falling through to cache",
      );
    }
    expect(calls.fullSync).toBe(0);
  });
});

describe("boot flow: signed in without a backend session or local data", () => {
  it.each<[string, Setup, boolean, number]>([
    [
      "stays signed in, says so and syncs nothing, reachable or not",
      { withoutData: true },
      true,
      0,
    ],
    ["offline too", { withoutData: true, reachable: false }, true, 0],
    ["with either, the user is ready and synced", {}, false, 1],
  ])("%s", async (_name, setup, withoutData, syncs) => {
    const { outcome, calls } = await boot(setup);
    expect(calls.asked).toBe(1);
    expect(outcome).toMatchObject({ kind: "ready", withoutData });
    expect(calls.fullSync).toBe(syncs);
  });
});

describe("boot flow: errors go to the recovery chain", () => {
  it.each<[string, Setup, string]>([
    ["auth.me() throws", { me: "throws" }, "Invalid token"],
    [
      "isAuthenticated throws",
      { authenticated: "throws" },
      "auth store unreadable",
    ],
  ])("%s", async (_n, setup, message) => {
    const { outcome, calls, log } = await boot(setup);
    expect(calls.recover).toEqual([message]);
    expect(outcome).toEqual({
      kind: "recovered",
      user: { id: "from-cache", email: "c@example.test" },
    });
    if (setup.me === "throws")
      expect(log.has("[Index] auth.me() failed:")).toBe(true);
  });

  it("a user without e-mail is shown as is and leaves the sign-in check open", async () => {
    for (const me of [null, { id: "u2" }]) {
      const { outcome, calls } = await boot({ me });
      expect(outcome).toEqual({ kind: "incomplete", user: me ?? {} });
      expect(calls.fullSync).toBe(0);
    }
  });
});

describe("boot flow: first full sync of the session", () => {
  it("starts once per user and session, and only a success marks it", async () => {
    const first = await boot({});
    expect(first.outcome.kind).toBe("ready");
    expect(first.calls.fullSync).toBe(1);
    expect(first.calls.cleared).toEqual([INITIAL_SYNC_TABLES]);
    expect(first.session.map.get("session_synced_u1")).toBe("true");
    expect(first.log.lines).toContain(
      "[Index] Fresh session — triggering initial data sync in background",
    );

    const again = await boot({ session: { session_synced_u1: "true" } });
    expect(again.calls.fullSync).toBe(0);

    const otherUser = await boot({
      session: { session_synced_u1: "true" },
      me: { id: "u9", email: "z@example.test" },
    });
    expect(otherUser.calls.fullSync).toBe(1);
    expect(otherUser.session.map.get("session_synced_u9")).toBe("true");
  });

  it.each<[string, Setup, string | null]>([
    ["a sync that reports failure leaves no mark", { sync: false }, null],
    [
      "a sync that throws is only logged",
      { sync: "throws" },
      "[Index] Initial sync error:",
    ],
  ])("%s", async (_n, setup, logLine) => {
    const { outcome, session, log } = await boot(setup);
    expect(outcome.kind).toBe("ready");
    expect(session.map.has("session_synced_u1")).toBe(false);
    if (logLine) expect(log.has(logLine)).toBe(true);
  });

  it("skips the sync offline", async () => {
    const { outcome, calls, log } = await boot({ reachable: false });
    expect(outcome.kind).toBe("ready");
    expect(calls.fullSync).toBe(0);
    expect(log.lines).toContain(
      "[Index] Running in offline mode — skipping data sync",
    );
  });
});

describe("boot flow: theme", () => {
  it.each<[Record<string, string>, boolean | undefined, boolean | undefined]>([
    [{}, undefined, undefined],
    [{}, true, true],
    [{ light_mode: "false" }, true, false],
    [{ light_mode: "true" }, false, true],
  ])("stored %j with profile %s → %s", async (local, profileMode, expected) => {
    const { outcome } = await boot({
      local,
      me: { ...USER, light_mode: profileMode },
    });
    expect(outcome.kind === "ready" && outcome.lightMode).toBe(
      expected === undefined ? undefined : expected,
    );
  });
});
