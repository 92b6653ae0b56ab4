// @vitest-environment jsdom
/**
 * Where `me` finds the user without a network: the session cache (30 days), the backup
 * record, and a local profile only when it belongs to an account that signed in here; online,
 * the background account check behind it.
 */
import "fake-indexeddb/auto";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { db, ensureDbReady } from "../data";
import { backendClient } from "../sync";
import { auth } from "./auth";
import { storeOfflineCredentials } from "./offlineCredentials";
import {
  AUTH_BACKUP_KEY,
  cacheSession,
  SESSION_CACHE_KEY,
} from "./sessionCache";

type T = {
  put(r: unknown): Promise<unknown>;
  get(k: string): Promise<unknown>;
  clear(): Promise<unknown>;
};
const table = (n: string) =>
  (db as unknown as { table(n: string): T }).table(n);
const ann = {
  id: "11111111-1111-4111-8111-111111111111",
  email: "ann@example.test",
  user_metadata: {},
};

async function scenario(s: {
  cache?: "fresh" | "expired";
  backup?: boolean;
  profiles?: string[];
  credentialFor?: string[];
  signedOut?: boolean;
}) {
  for (const n of ["_auth_cache", "_offline_credentials", "profiles"])
    await table(n).clear();
  localStorage.clear();
  localStorage.setItem("qvs_force_offline", "1"); // no network: every answer comes from local data
  if (s.cache) {
    await cacheSession(
      ann,
      { id: ann.id, role: "admin", full_name: "Ann" },
      { expires_at: 123 },
    );
    if (s.cache === "expired") {
      const row = (await table("_auth_cache").get(SESSION_CACHE_KEY)) as Record<
        string,
        unknown
      >;
      await table("_auth_cache").put({
        ...row,
        expires_at: new Date(Date.now() - 1000).toISOString(),
      });
    }
  }
  if (!s.backup) localStorage.removeItem(AUTH_BACKUP_KEY);
  for (const id of s.profiles ?? [])
    await table("profiles").put({
      id,
      email: `${id.slice(0, 4)}@example.test`,
      role: "user",
    });
  for (const id of s.credentialFor ?? [])
    await storeOfflineCredentials(
      `${id.slice(0, 4)}@example.test`,
      "pw-123456",
      id,
    );
  if (s.signedOut) localStorage.setItem("explicit_logout", "true");
}

describe("me without a network", () => {
  beforeEach(async () => {
    await ensureDbReady();
  });

  const other = "22222222-2222-4222-8222-222222222222";
  const cases: Array<[string, Parameters<typeof scenario>[0], string | null]> =
    [
      ["fresh session cache", { cache: "fresh" }, ann.id],
      [
        "expired cache falls back to the backup",
        { cache: "expired", backup: true },
        ann.id,
      ],
      ["expired cache and no backup", { cache: "expired" }, null],
      [
        "signed out wins over a fresh cache",
        { cache: "fresh", backup: true, signedOut: true },
        null,
      ],
      [
        "the only profile, of an account that signed in here",
        { profiles: [other], credentialFor: [other] },
        other,
      ],
      [
        "the only profile, of a stranger to this machine",
        { profiles: [other] },
        null,
      ],
      [
        "two profiles: no guessing",
        { profiles: [other, ann.id], credentialFor: [other, ann.id] },
        null,
      ],
    ];
  it.each(cases)("%s", async (_name, s, expected) => {
    await scenario(s);
    const found = await auth.me().then(
      (u) => u.id,
      (e: Error) => (expect(e.message).toBe("Not authenticated"), null),
    );
    expect(found).toBe(expected);
    if (s.cache === "expired")
      expect(await table("_auth_cache").get(SESSION_CACHE_KEY)).toBeFalsy();
  });

  it("the profile overlays the account; the id stays the account's", async () => {
    await scenario({ cache: "fresh" });
    const me = await auth.me();
    expect([me.id, me.email, me.role, me.full_name]).toEqual([
      ann.id,
      ann.email,
      "admin",
      "Ann",
    ]);
  });
});

describe("me online", () => {
  it("runs the account check behind quick calls once per user", async () => {
    await ensureDbReady();
    await scenario({ cache: "fresh" });
    localStorage.removeItem("qvs_force_offline");
    // The check stays unanswered while both calls are made.
    let answer = () => {};
    const getUser = vi
      .spyOn((await backendClient()).auth, "getUser")
      .mockReturnValue(
        new Promise(
          (resolve) =>
            (answer = () =>
              resolve({ data: { user: null }, error: null } as never)),
        ),
      );
    try {
      expect(await auth.isAuthenticated()).toBe(true);
      expect((await auth.me()).id).toBe(ann.id);
      expect(getUser).toHaveBeenCalledTimes(1);
      answer();
    } finally {
      getUser.mockRestore();
    }
  });
});
