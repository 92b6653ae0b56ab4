// @vitest-environment jsdom
/**
 * Sign-in, offline sign-in, the session caches, restart and sign-out against the real local
 * backend with the real local store (SQLite through the host stand-in).
 */
import "fake-indexeddb/auto";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import {
  backendConfigured,
  newAccount,
  openIdentityPage,
  serviceClient,
  SKIP_MESSAGE,
  type IdentityPage,
} from "./testing/backend";
import { within } from "../../tests/timeScale.mjs";

if (!backendConfigured) console.warn(SKIP_MESSAGE);

const TOKEN_SHAPE = /eyJ[\w-]+\.[\w-]+\.[\w-]+|refresh_token|access_token/;

describe.skipIf(!backendConfigured)("auth against the local backend", () => {
  let page: IdentityPage;
  const account = newAccount("auth");
  const auth = () => page.identity.auth;
  const internal = (name: string) =>
    page.db.table(name).toArray() as Promise<Record<string, unknown>[]>;

  beforeAll(async () => {
    page = await openIdentityPage();
    const up = await auth().signUp(account.email, account.password);
    expect(up.error).toBeNull();
  }, within(30_000));

  afterAll(() => page?.online());

  it("online sign-in stores a PBKDF2 credential and token-free caches; me answers with the profile", async () => {
    const res = await auth().signIn(
      account.email.toUpperCase(),
      account.password,
    );
    expect(res.error).toBeNull();
    expect(res.data.user?.email).toBe(account.email);
    const [cred] = await internal("_offline_credentials");
    expect(cred).toMatchObject({
      email: account.email,
      userId: res.data.user!.id,
    });
    expect(cred!.passwordHash).toMatch(/^[0-9a-f]{64}$/);
    const [cache] = await internal("_auth_cache");
    expect(cache!.key).toBe("current_session");
    const backup = localStorage.getItem("qvs_auth_backup_v1") ?? "";
    for (const stored of [
      JSON.stringify(cache),
      backup,
      JSON.stringify(cred),
    ]) {
      expect(stored).not.toMatch(TOKEN_SHAPE);
      expect(stored).not.toContain(account.password);
    }
    const me = await auth().me();
    expect([me.id, me.email, me.role]).toEqual([
      res.data.user!.id,
      account.email,
      "user",
    ]);
  });

  it("wrong password online gets the backend's error and no offline attempt", async () => {
    const res = await auth().signIn(account.email, "not-the-password");
    expect(res.error?.message).toBeTruthy();
    expect(res.error?.message).not.toContain(
      "first time using the app offline",
    );
  });

  it("offline: stored credential signs in, wrong password and unknown e-mail are refused", async () => {
    page.offline();
    try {
      const cases: Array<[string, string, boolean]> = [
        [account.email, account.password, true],
        [account.email.toUpperCase(), account.password, true],
        [account.email, `${account.password}x`, false],
        ["never-online@example.test", account.password, false],
      ];
      for (const [email, password, ok] of cases) {
        const res = await auth().signIn(email, password);
        if (ok) {
          expect(res.error, email).toBeNull();
          expect(res.data.user).toMatchObject({
            email: account.email,
            _offlineSession: true,
            role: "authenticated",
          });
        } else {
          expect(res.error?.message, `${email}/${password}`).toBe(
            page.identity.OFFLINE_LOGIN_FAILED,
          );
        }
      }
      expect(
        page.find("[Auth] Not reachable, trying offline login directly...")
          .length,
      ).toBeGreaterThan(0);
      const me = await auth().me();
      expect(me.email).toBe(account.email);
      expect(me.role).toBe("user"); // the cached profile overlays "authenticated"
    } finally {
      page.online();
    }
  });

  it("logout wins over every cache; a sign-in brings the user back", async () => {
    await auth().logout({ navigate: false });
    expect(localStorage.getItem("explicit_logout")).toBe("true");
    expect(localStorage.getItem("qvs_auth_backup_v1")).toBeNull();
    expect(await auth().isAuthenticated()).toBe(false);
    await expect(auth().me()).rejects.toThrow("Not authenticated");
    expect(await internal("_offline_credentials")).toHaveLength(1); // kept for the next offline sign-in
    expect(
      (await auth().signIn(account.email, account.password)).error,
    ).toBeNull();
    expect(await auth().isAuthenticated()).toBe(true);
  });

  it("sign-out preparation pushes queued changes online and counts what stays unsent offline", async () => {
    page.offline();
    try {
      await page.sync.api.entities.Artist.create({
        name: `Unsent ${Date.now()}`,
        owner_email: account.email,
      });
      expect(await page.identity.prepareSignOut()).toEqual({
        unsent: 1,
        online: false,
      });
    } finally {
      page.online();
    }
    expect(await page.identity.prepareSignOut()).toEqual({
      unsent: 0,
      online: true,
    });
  });

  it(
    "restart: a new page on the same data folder is still signed in, also offline",
    async () => {
      const dataDir = page.host.dataDir;
      vi.resetModules();
      page = await openIdentityPage(dataDir);
      page.offline();
      try {
        const me = await page.identity.auth.me();
        expect(me.email).toBe(account.email);
      } finally {
        page.online();
      }
    },
    within(30_000),
  );

  it("password reset: the e-mail lands in the outbox and its link signs in on /reset-password", async () => {
    const res = await auth().resetPassword(account.email);
    expect(res.error).toBeNull();
    const { data } = await serviceClient()
      .from("email_outbox")
      .select("to_address, body_text, html, kind")
      .eq("to_address", account.email)
      .eq("kind", "recovery");
    const mail = (data ?? []).at(-1) as
      { body_text?: string; html?: string } | undefined;
    const link = `${mail?.body_text ?? ""} ${mail?.html ?? ""}`.match(
      /https?:\/\/[^\s"'<>]+verify\?[^\s"'<>]+/,
    )?.[0];
    expect(link).toBeTruthy();
    const followed = await fetch(link!.replace(/&amp;/g, "&"), {
      redirect: "manual",
    });
    const location = followed.headers.get("location") ?? "";
    expect(location).toContain("/reset-password#access_token=");
  });

  it("signOut forgets the offline credentials too", async () => {
    await auth().signOut({ navigate: false });
    expect(await internal("_offline_credentials")).toHaveLength(0);
    page.offline();
    try {
      expect(
        (await auth().signIn(account.email, account.password)).error?.message,
      ).toBe(page.identity.OFFLINE_LOGIN_FAILED);
    } finally {
      page.online();
    }
  });
});
