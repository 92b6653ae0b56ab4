// Messages between a user and the administrators, in Chromium against the real local backend: the
// user writes to support and sees their own message listed, an administrator opens it (marking it
// read) and answers (the answer stored on the message and e-mailed to the writer through the
// outbox), and the user sees the answer on their Messages page.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import { launch, serve } from "./harness.mjs";
import {
  backend,
  buildApp,
  eventually,
  rows,
  serviceKey,
  signIn,
  signUp,
  skipWithoutBackend,
} from "./backend-session.mjs";
import { limit } from "../../timeScale.mjs";

const WAIT = limit(20_000);
const SERVICE = serviceKey();
const skip =
  skipWithoutBackend || (!SERVICE ? "no service key in QUELVAR_VAR" : false);

describe("user and administrator messages", { skip }, () => {
  const stamp = `${Date.now()}-${process.pid}`;
  const user = { email: `mia-${stamp}@example.test`, password: "mia-Pass1" };
  const admin = { email: `abe-${stamp}@example.test`, password: "abe-Pass1" };
  const subject = `Invoice question ${stamp}`;
  const answer = `Your invoice was resent ${stamp}.`;
  let dist, site, userBrowser, adminBrowser;

  before(async () => {
    dist = await buildApp("messages-app");
    site = await serve(dist);
    for (const u of [user, admin])
      Object.assign(u, await signUp(u.email, u.password));
    await backend(`/rest/v1/profiles?id=eq.${user.id}`, {
      method: "PATCH",
      key: SERVICE,
      body: { full_name: "Mia User" },
    });
    await backend(`/rest/v1/profiles?id=eq.${admin.id}`, {
      method: "PATCH",
      key: SERVICE,
      body: { role: "admin", full_name: "Abe Admin" },
    });
    userBrowser = await launch();
    adminBrowser = await launch();
  });

  after(async () => {
    await userBrowser?.close();
    await adminBrowser?.close();
    await site?.close();
    if (dist) fs.rmSync(dist, { recursive: true, force: true });
    await backend(
      `/rest/v1/messages?subject=eq.${encodeURIComponent(subject)}`,
      { method: "DELETE", key: SERVICE },
    );
  });

  it("a user writes to support, an administrator answers by e-mail, and the user sees the answer", async () => {
    const page = await userBrowser.newPage();
    await signIn(page, site, user.email, user.password, WAIT);
    await page.goto(`${site.url}/messages`);
    await page.getByText("No messages yet").waitFor(WAIT);
    await page.getByRole("button", { name: "New Message" }).click();
    await page.getByLabel("Subject").fill(subject);
    await page.getByLabel("Message").fill("Where is my invoice?");
    await page.getByRole("button", { name: "Send Message" }).click();
    // The user's own message to the administrators is part of their conversation.
    const entry = page
      .getByTestId("message-entry")
      .filter({ hasText: subject });
    await entry.waitFor(WAIT);
    await page.getByText("Your Messages (1)").waitFor(WAIT);

    const [stored] = await eventually(
      () => rows("messages", `subject=eq.${encodeURIComponent(subject)}`),
      (r) => r.length === 1,
      "the message on the backend",
    );
    assert.equal(stored.sender_email, user.email);
    assert.equal(stored.recipient_email, "admin");
    assert.equal(stored.status, "unread");
    // Unread for the administrators, not news to its own writer.
    assert.equal(
      await entry.getByText("New", { exact: true }).count(),
      0,
      "no New badge on the user's own message",
    );

    const desk = await adminBrowser.newPage();
    await signIn(desk, site, admin.email, admin.password, WAIT);
    await desk.goto(`${site.url}/admin-messages`);
    const inboxEntry = desk
      .getByTestId("inbox-entry")
      .filter({ hasText: subject });
    await eventually(
      () => inboxEntry.count(),
      (n) => n === 1,
      "the message in the administrators' inbox",
      { timeoutMs: 30_000, nudge: () => desk.reload() },
    );
    await inboxEntry.click();
    await desk.getByText("From: Mia User (" + user.email + ")").waitFor(WAIT);
    await eventually(
      () => rows("messages", `id=eq.${stored.id}`),
      (r) => r[0]?.status === "read",
      "opening marks the message read",
    );
    const send = desk.getByRole("button", { name: "Send Reply" });
    assert.equal(await send.isDisabled(), true, "a blank reply cannot be sent");
    await desk.getByPlaceholder("Type your reply...").fill(answer);
    await send.click();
    await desk
      .getByTestId("earlier-reply")
      .filter({ hasText: answer })
      .waitFor(WAIT);

    const [mail] = await eventually(
      () =>
        rows(
          "email_outbox",
          `to_address=eq.${encodeURIComponent(user.email)}&kind=eq.send-email`,
        ),
      (r) => r.length === 1,
      "the reply e-mail in the outbox",
    );
    assert.equal(mail.subject, `Re: ${subject}`);
    // The reply names the administrator who sent it, after the app's own text.
    const [text, closing] = mail.body_text.split("\n\n-- \n");
    assert.equal(
      text,
      `You have received a reply to your message:\n\n${answer}\n\n---\nQuelvar Tours Team`,
    );
    assert.match(closing, /^Sent by .*<.+@.+> through Quelvar Suite\.$/);
    assert.equal(mail.reply_to, closing.match(/<(.+)>/)[1]);
    const [answered] = await rows("messages", `id=eq.${stored.id}`);
    assert.equal(answered.admin_reply, answer);
    assert.ok(answered.replied_at, "the answer is dated");

    await page.reload();
    await entry.click();
    await page
      .getByTestId("support-reply")
      .filter({ hasText: answer })
      .waitFor(WAIT);
    await entry.getByText("Replied").waitFor(WAIT);
  });
});
