import { describe, expect, it } from "vitest";
import {
  recoverUser,
  type RecoveryDeps,
  type RecoverySource,
} from "./recoveryChain";
import { recordingLogger } from "./testLog";
import type { HomeUser } from "./types";

const ACCOUNT = {
  id: "acc-1",
  email: "ann@example.test",
  aud: "authenticated",
};
const PROFILE = {
  id: "acc-1",
  full_name: "Ann",
  home_timezone: "Europe/London",
};
const BACKUP = JSON.stringify({
  user: { id: "bk-1", email: "bob@example.test" },
  profile: { id: "bk-1", full_name: "Bob" },
});
const LOCAL_PROFILES = [
  { id: "lp-1", email: "cat@example.test" },
  { id: "lp-2", email: "dan@example.test" },
];

interface Case {
  name: string;
  session?: HomeUser | null | "throws";
  profile?: Record<string, unknown> | "throws";
  backup?: string | null;
  profiles?: Record<string, unknown>[] | "throws";
  reachable?: boolean;
  online?: boolean;
  error?: string;
  expect:
    | { source: RecoverySource; id: string; email?: string }
    | { redirect: boolean };
  logs?: string[];
}

const CASES: Case[] = [
  {
    name: "cached session wins, overlaid by the profile",
    session: ACCOUNT,
    profile: PROFILE,
    backup: BACKUP,
    profiles: LOCAL_PROFILES,
    expect: { source: "session", id: "acc-1", email: "ann@example.test" },
    logs: ["[Index] Recovered user from Supabase session cache:"],
  },
  {
    name: "profile read failure is ignored",
    session: ACCOUNT,
    profile: "throws",
    expect: { source: "session", id: "acc-1" },
  },
  {
    name: "profile cannot change the id",
    session: ACCOUNT,
    profile: { id: "someone-else", full_name: "X" },
    expect: { source: "session", id: "acc-1" },
  },
  {
    name: "no session → backup",
    session: null,
    backup: BACKUP,
    profiles: LOCAL_PROFILES,
    expect: { source: "backup", id: "bk-1", email: "bob@example.test" },
    logs: ["[Index] Recovered user from localStorage backup:"],
  },
  {
    name: "session read throws → logged, backup used",
    session: "throws",
    backup: BACKUP,
    expect: { source: "backup", id: "bk-1" },
    logs: ["[Index] Session recovery failed:"],
  },
  {
    name: "garbled backup → local profiles",
    session: null,
    backup: "{not json",
    profiles: LOCAL_PROFILES,
    expect: { source: "profiles", id: "lp-1", email: "cat@example.test" },
    logs: ["[Index] Recovered user from IndexedDB profiles:"],
  },
  {
    name: "backup without user id → local profiles",
    session: null,
    backup: JSON.stringify({ user: { email: "x@y" } }),
    profiles: LOCAL_PROFILES,
    expect: { source: "profiles", id: "lp-1" },
  },
  {
    name: "nothing local, unreachable → placeholder",
    session: null,
    backup: null,
    profiles: [],
    reachable: false,
    online: false,
    expect: { source: "offline", id: "offline-user", email: "offline@local" },
    logs: [
      "[Index] Offline with no recoverable auth — falling back to offline-degraded mode",
    ],
  },
  {
    name: "profile read throws, unreachable → placeholder",
    session: null,
    profiles: "throws",
    reachable: false,
    expect: { source: "offline", id: "offline-user" },
    logs: ["[Index] IndexedDB profile recovery failed:"],
  },
  ...["Not authenticated", "Unauthorized", "Invalid token"].map<Case>(
    (error) => ({
      name: `online, "${error}" → Landing`,
      session: null,
      profiles: [],
      error,
      expect: { redirect: true },
      logs: ["[Index] Clear auth error while online, redirecting to Landing"],
    }),
  ),
  {
    name: "online, other error → no-user view",
    session: null,
    profiles: [],
    error: "Failed to fetch",
    expect: { redirect: false },
    logs: ["[Index] Not redirecting - may be network issue"],
  },
  {
    name: "reachable but browser says offline → no redirect even for a clear error",
    session: null,
    profiles: [],
    reachable: true,
    online: false,
    error: "Invalid token",
    expect: { redirect: false },
  },
];

function depsFor(c: Case, log = recordingLogger()): RecoveryDeps {
  return {
    sessionUser: async () => {
      if (c.session === "throws") throw new Error("storage locked");
      return c.session ?? null;
    },
    getProfile: async () => {
      if (c.profile === "throws") throw new Error("no table");
      return c.profile ?? null;
    },
    readBackup: () => c.backup ?? null,
    listProfiles: async () => {
      if (c.profiles === "throws") throw new Error("db closed");
      return c.profiles ?? [];
    },
    canReachNetwork: () => c.reachable ?? true,
    browserOnline: () => c.online ?? true,
    log,
  };
}

describe("recovery chain", () => {
  it.each(CASES)("$name", async (c) => {
    const log = recordingLogger();
    const outcome = await recoverUser(
      new Error(c.error ?? "offline-auth-fallthrough"),
      depsFor(c, log),
    );
    expect(log.lines[0]).toMatch(/^\[Index\] CRITICAL ERROR:/);
    expect(log.lines[1]).toBe(
      "[Index] Attempting to recover from cached session after error",
    );
    if ("redirect" in c.expect) {
      expect(outcome).toEqual({
        kind: "none",
        redirectToLanding: c.expect.redirect,
      });
    } else {
      expect(outcome.kind).toBe("recovered");
      if (outcome.kind !== "recovered") return;
      expect(outcome.source).toBe(c.expect.source);
      expect(outcome.user.id).toBe(c.expect.id);
      if (c.expect.email) expect(outcome.user.email).toBe(c.expect.email);
    }
    for (const line of c.logs ?? [])
      expect(log.has(line), `${line} in ${JSON.stringify(log.lines)}`).toBe(
        true,
      );
  });

  it("overlays the session user with the profile's fields", async () => {
    const outcome = await recoverUser(
      "x",
      depsFor({
        name: "",
        session: ACCOUNT,
        profile: PROFILE,
        expect: { redirect: false },
      }),
    );
    expect(outcome).toMatchObject({
      kind: "recovered",
      user: { id: "acc-1", full_name: "Ann", home_timezone: "Europe/London" },
    });
  });
});
