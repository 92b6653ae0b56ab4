// Identity pages in Chromium against the real local backend: sign-in on the landing page
// (online, then offline from the stored credential), offline refusals, and the password-reset
// link from the e-mail outbox ending on the reset page.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import { evaluateSettled, launch, serve } from "./harness.mjs";
import {
  backend,
  BACKEND,
  buildApp,
  serviceKey,
  signUp,
  skipWithoutBackend as skip,
} from "./backend-session.mjs";

describe("identity pages in Chromium", { skip }, () => {
  let site, browser, page, dist;
  const email = `e2e-${Date.now()}-${process.pid}@example.test`;
  const password = "first-Pass1";

  before(async () => {
    dist = await buildApp("identity-pages", {
      page: "identity/testing/identity-page.html",
    });
    site = await serve(dist);
    browser = await launch();
    page = await browser.newPage();
    await signUp(email, password);
  });

  after(async () => {
    await browser?.close();
    await site?.close();
    if (dist) fs.rmSync(dist, { recursive: true, force: true });
  });

  const alertText = () => page.getByTestId("form-error").first().innerText();

  it("signs in online, then offline from the stored credential; wrong passwords are refused", async () => {
    await page.goto(`${site.url}/landing`);
    await page.getByLabel("Email").fill(email);
    await page.getByLabel("Password", { exact: true }).fill(password);
    await page.getByRole("button", { name: "Sign In" }).click();
    await page.getByText("Signed in! Redirecting...").waitFor();
    await page.waitForURL(`${site.url}/`);
    const creds = await page.evaluate(() =>
      window.__identity.table("_offline_credentials"),
    );
    assert.equal(creds.length, 1);
    assert.match(creds[0].passwordHash, /^[0-9a-f]{64}$/);
    const cached = JSON.stringify(
      await page.evaluate(() => window.__identity.table("_auth_cache")),
    );
    const backup = await page.evaluate(() =>
      localStorage.getItem("qvs_auth_backup_v1"),
    );
    for (const stored of [cached, backup])
      assert.doesNotMatch(
        stored,
        /access_token|refresh_token|eyJ[\w-]+\.[\w-]+\./,
      );

    // Signed in: the landing page sends the user home.
    await page.goto(`${site.url}/landing`);
    await page.waitForURL(`${site.url}/`);

    await page.evaluate(() =>
      window.__identity.auth.logout({ navigate: false }),
    );
    await page.goto(`${site.url}/landing`);
    await page.getByRole("button", { name: "Sign In" }).waitFor();
    await browser.context.setOffline(true);
    try {
      await page.getByText("You're offline.", { exact: false }).waitFor();
      const cases = [
        [
          "Sign In",
          `${password}x`,
          "Invalid email or password. If this is your first time using the app offline, you need to log in online at least once first.",
        ],
      ];
      for (const [button, pw, message] of cases) {
        await page.getByLabel("Email").fill(email);
        await page.getByLabel("Password", { exact: true }).fill(pw);
        await page.getByRole("button", { name: button }).click();
        await page.getByTestId("form-error").waitFor();
        assert.equal(await alertText(), message);
      }
      await page.getByRole("button", { name: "Sign up" }).click();
      await page.getByLabel("Email").fill(email);
      await page.getByLabel("Password", { exact: true }).fill(password);
      await page.getByLabel("Confirm Password").fill(password);
      await page.getByRole("button", { name: "Create Account" }).click();
      await page.getByTestId("form-error").waitFor();
      assert.equal(
        await alertText(),
        "You need an internet connection to create an account.",
      );
      await page.getByRole("button", { name: "Sign in" }).click();
      await page.getByLabel("Email").fill(email.toUpperCase());
      await page.getByLabel("Password", { exact: true }).fill(password);
      await page.getByRole("button", { name: "Sign In" }).click();
      await page.getByText("Signed in! Redirecting...").waitFor();
      const me = await page.evaluate(() => window.__identity.auth.me());
      assert.equal(me.email, email);
    } finally {
      await browser.context.setOffline(false);
    }
  });

  it("signs in offline when the computer is online but the backend cannot be reached", async () => {
    await page.evaluate(() =>
      window.__identity.auth.logout({ navigate: false }),
    );
    await page.goto(`${site.url}/landing`);
    await page.getByRole("button", { name: "Sign In" }).waitFor();
    // Every request to the backend fails as a network failure; the browser stays online.
    const backendUrl = `${new URL(BACKEND).origin}/**`;
    await page.route(backendUrl, (route) => route.abort("connectionrefused"));
    try {
      await page.getByLabel("Email").fill(email);
      await page.getByLabel("Password", { exact: true }).fill(`${password}x`);
      await page.getByRole("button", { name: "Sign In" }).click();
      await page.getByTestId("form-error").waitFor();
      assert.equal(
        await alertText(),
        "Invalid email or password. If this is your first time using the app offline, you need to log in online at least once first.",
      );
      await page.getByLabel("Password", { exact: true }).fill(password);
      await page.getByRole("button", { name: "Sign In" }).click();
      await page.getByText("Signed in! Redirecting...").waitFor();
      const me = await page.evaluate(() => window.__identity.auth.me());
      assert.equal(me.email, email);
    } finally {
      await page.unroute(backendUrl);
    }
  });

  it("the reset e-mail's link opens the reset page, which sets a new password", async () => {
    const recover = await backend(
      `/auth/v1/recover?redirect_to=${encodeURIComponent(`${site.url}/reset-password`)}`,
      {
        method: "POST",
        body: { email },
      },
    );
    assert.equal(recover.status, 200);
    const key = serviceKey();
    const mails = await backend(
      `/rest/v1/email_outbox?to_address=eq.${encodeURIComponent(email)}&kind=eq.recovery&select=body_text,html`,
      { key },
    );
    const text = mails.json
      .map((m) => `${m.body_text ?? ""} ${m.html ?? ""}`)
      .join(" ");
    const link = text
      .match(/https?:\/\/[^\s"'<>]+verify\?[^\s"'<>]+/)?.[0]
      ?.replace(/&amp;/g, "&");
    assert.ok(link, "reset link in the outbox");
    const hop = await fetch(link, { redirect: "manual" });
    const target = hop.headers.get("location");
    assert.ok(
      target.startsWith(`${site.url}/reset-password#access_token=`),
      target,
    );

    await page.goto(target);
    await page.getByLabel("New Password", { exact: true }).fill("12345");
    await page.getByLabel("Confirm New Password").fill("12345");
    await page.getByRole("button", { name: "Update Password" }).click();
    // The inputs' own minimum length stops the form first; the page's rule says the same.
    assert.equal(
      await page
        .getByLabel("New Password", { exact: true })
        .evaluate((el) => el.validity.tooShort),
      true,
    );
    await page.getByLabel("New Password", { exact: true }).fill("second-Pass2");
    await page.getByLabel("Confirm New Password").fill("second-Pass2");
    await page.getByRole("button", { name: "Update Password" }).click();
    await page
      .getByText("Password updated successfully! Redirecting to sign in...")
      .waitFor();
    assert.ok(
      !page.url().includes("access_token"),
      "tokens removed from the address",
    );
    const signIn = await backend("/auth/v1/token?grant_type=password", {
      method: "POST",
      body: { email, password: "second-Pass2" },
    });
    assert.equal(signIn.status, 200);
  });

  it("the reset page without a valid link shows the link error and disables the form", async () => {
    // The last test's page goes on to the landing page by itself a moment after it passed.
    await evaluateSettled(page, () =>
      window.__identity.auth.signOut({ navigate: false }),
    );
    await page.goto(`${site.url}/reset-password`);
    await page
      .getByText(
        "Invalid or expired reset link. Please request a new password reset.",
      )
      .waitFor();
    assert.equal(
      await page.getByRole("button", { name: "Update Password" }).isDisabled(),
      true,
    );
    await page.getByRole("button", { name: "Back to Sign In" }).waitFor();
  });

  it("the OAuth callback relays a code under its state once, and nothing without a code", async () => {
    const login = await backend("/auth/v1/token?grant_type=password", {
      method: "POST",
      body: { email, password: "second-Pass2" },
    });
    const token = login.json.access_token;
    const start = await backend("/functions/v1/start-oauth-flow", {
      method: "POST",
      body: { provider: "gmail" },
      token,
    });
    assert.equal(start.status, 200, JSON.stringify(start.json));
    const state = start.json.state;
    const codeOf = async () =>
      (
        await backend(
          `/rest/v1/pending_oauth_authorizations?id=eq.${state}&select=oauth_code`,
          { token },
        )
      ).json[0]?.oauth_code ?? null;

    await page.goto(`${site.url}/oauth-callback?state=${state}`);
    await page.getByText("No authorization code received").waitFor();
    assert.equal(await codeOf(), null);

    await page.goto(
      `${site.url}/oauth-callback?state=${state}&code=${encodeURIComponent("4/0Ab-code")}`,
    );
    await page
      .getByText(
        "Authorization complete. You can close this tab and return to the Quelvar Suite app.",
      )
      .waitFor();
    assert.equal(await codeOf(), "4/0Ab-code");

    await page.goto(`${site.url}/oauth-callback?state=${state}&code=other`);
    await page.locator("[data-status=error]").waitFor();
    assert.equal(await codeOf(), "4/0Ab-code");
  });
});
