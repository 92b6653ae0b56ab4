// @vitest-environment jsdom
/**
 * The mailbox connection's server side against the real local backend: server-made state,
 * single-use deposit by the (signed-out) callback page, ownership, expiry of polling, and the
 * clear refusal when no provider is configured.
 */
import "fake-indexeddb/auto";
import { createClient } from "@supabase/supabase-js";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  ANON_KEY,
  BACKEND_URL,
  backendConfigured,
  createAccount,
  openIdentityPage,
  SKIP_MESSAGE,
  type IdentityPage,
} from "./testing/backend";
import { within } from "../../tests/timeScale.mjs";

if (!backendConfigured) console.warn(SKIP_MESSAGE);

describe.skipIf(!backendConfigured)("mailbox connection flow", () => {
  let page: IdentityPage;
  let mailbox: typeof import("./mailbox");
  let owner: Awaited<ReturnType<typeof createAccount>>;
  let other: Awaited<ReturnType<typeof createAccount>>;
  let browserTab: ReturnType<typeof createClient>;

  beforeAll(async () => {
    browserTab = createClient(BACKEND_URL, ANON_KEY, {
      auth: { persistSession: false, autoRefreshToken: false },
    });
    owner = await createAccount("oauth-owner");
    other = await createAccount("oauth-other");
    page = await openIdentityPage();
    mailbox = await import("./mailbox");
    expect(
      (await page.identity.auth.signIn(owner.email, owner.password)).error,
    ).toBeNull();
  }, within(60_000));

  afterAll(() => page?.online());

  it("state is server-made; the callback deposits once; only the owner reads it", async () => {
    const state = await mailbox.startOAuthFlow();
    expect(state).toMatch(/^[0-9a-f]{64}$/);
    expect(await mailbox.startOAuthFlow()).not.toBe(state);

    // A user cannot make or fill a state themselves.
    const forged = await (
      await page.sync.backendClient()
    )
      .from("pending_oauth_authorizations")
      .insert({ id: "f".repeat(64), user_id: owner.id });
    expect(forged.error).not.toBeNull();
    const filled = await (
      await page.sync.backendClient()
    )
      .from("pending_oauth_authorizations")
      .update({ oauth_code: "x" })
      .eq("id", state)
      .select();
    expect(filled.data ?? []).toHaveLength(0);

    const deposit = (s: string, code: string) =>
      browserTab.functions.invoke("deposit-oauth-code", {
        body: { state: s, code },
      });
    const cases: Array<[string, string, boolean]> = [
      [state, "", false], // no code
      ["0".repeat(64), "4/abc", false], // unknown state
      ["../../etc", "4/abc", false], // not a state at all
      [state, "4/first-code", true],
      [state, "4/second-code", false], // single use
    ];
    for (const [s, code, ok] of cases) {
      const { error } = await deposit(s, code);
      expect(error === null, `${s.slice(0, 8)}/${code}`).toBe(ok);
    }
    expect(
      await mailbox.waitForCode(state, () => false, {
        pollMs: 50,
        limitMs: 2_000,
      }),
    ).toBe("4/first-code");

    const stranger = createClient(BACKEND_URL, ANON_KEY, {
      auth: { persistSession: false, autoRefreshToken: false },
    });
    await stranger.auth.signInWithPassword({
      email: other.email,
      password: other.password,
    });
    expect(
      (
        await stranger
          .from("pending_oauth_authorizations")
          .select("id")
          .eq("id", state)
      ).data,
    ).toEqual([]);
  });

  it("cancel deletes the pending row quietly; a timeout deletes it and fails", async () => {
    const a = await mailbox.startOAuthFlow();
    expect(await mailbox.waitForCode(a, () => true)).toBeNull();
    const b = await mailbox.startOAuthFlow();
    await expect(
      mailbox.waitForCode(b, () => false, { pollMs: 20, limitMs: 60 }),
    ).rejects.toThrow("Sign-in timed out. Please try again.");
    const left = await (
      await page.sync.backendClient()
    )
      .from("pending_oauth_authorizations")
      .select("id")
      .in("id", [a, b]);
    expect(left.data).toEqual([]);
  });

  it("without a configured provider the code exchange answers a clear error, never success", async () => {
    await expect(
      mailbox.connectWithCode("4/some-code", "http://127.0.0.1/oauth-callback"),
    ).rejects.toThrow(/No mailbox provider is configured/);
    expect(await mailbox.emailConnectionStatus()).toEqual([]);
  });
});
