// Advance conversations through the user's own mailbox, in Chromium against the real local
// backend behind a second gateway whose mailbox provider (token, user-info and Gmail API
// endpoints) is a stand-in served by this test. Without a connection the panel says replies go
// out from the no-reply sender; once connected it says nothing of the kind, sends from the
// user's address into one provider thread, pulls the venue's reply in once, and a free thread
// is titled by its name and started from the mailbox too.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import { createServer } from "node:http";
import { launch, serve } from "./harness.mjs";
import {
  buildApp,
  eventually,
  insertRows as insert,
  rows,
  signIn,
  signUp,
  skipWithoutBackend,
  dropTourAndArtist,
} from "./backend-session.mjs";
import { tourFixture } from "./tour-fixture.mjs";
import { skipWithoutGateway, startGateway } from "./ai-gateway-fake.mjs";
import { limit } from "../../timeScale.mjs";

const WAIT = limit(20_000);
const skip = skipWithoutBackend || skipWithoutGateway;

/**
 * The mailbox provider's stand-in: hands out tokens for one mailbox, keeps what is sent (the
 * decoded message and the thread asked for) and answers thread reads from what it holds.
 */
async function fakeMailbox(address) {
  const sent = [];
  const threads = new Map(); // provider thread id → [message]
  let n = 0;
  const message = (id, from, to, subject, text) => ({
    id,
    internalDate: String(Date.now() + n),
    payload: {
      mimeType: "text/plain",
      headers: [
        { name: "From", value: from },
        { name: "To", value: to },
        { name: "Subject", value: subject },
        { name: "Message-ID", value: `<${id}@mail.test>` },
      ],
      body: { data: Buffer.from(text).toString("base64url") },
    },
  });
  const server = createServer((req, res) => {
    let body = "";
    req.on("data", (c) => (body += c));
    req.on("end", () => {
      const answer = (status, json) => {
        res.writeHead(status, { "content-type": "application/json" });
        res.end(JSON.stringify(json));
      };
      const bearer = req.headers.authorization ?? "";
      if (req.url === "/token") {
        const form = new URLSearchParams(body);
        return answer(200, {
          access_token: `at-${form.get("grant_type")}`,
          refresh_token: "rt-1",
          expires_in: 3600,
          scope: "gmail.send gmail.readonly",
        });
      }
      if (!bearer.startsWith("Bearer at-"))
        return answer(401, { error: { message: "no token" } });
      if (req.url === "/userinfo") return answer(200, { email: address });
      if (req.url === "/gmail/v1/users/me/messages/send") {
        const { raw, threadId } = JSON.parse(body);
        const text = Buffer.from(raw, "base64url").toString("utf8");
        n += 1;
        const id = `sent-${n}`;
        const thread = threadId || `thr-${n}`;
        sent.push({ text, threadId: threadId ?? null, id });
        const subject = /^Subject: (.*)$/m.exec(text)?.[1] ?? "";
        const to = /^To: (.*)$/m.exec(text)?.[1] ?? "";
        threads.set(thread, [
          ...(threads.get(thread) ?? []),
          message(id, address, to, subject, "(sent)"),
        ]);
        return answer(200, { id, threadId: thread });
      }
      const read = /^\/gmail\/v1\/users\/me\/threads\/([^?]+)/.exec(req.url);
      if (read && threads.has(decodeURIComponent(read[1])))
        return answer(200, {
          id: read[1],
          messages: threads.get(decodeURIComponent(read[1])),
        });
      return answer(404, { error: { message: `no route ${req.url}` } });
    });
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  const url = `http://127.0.0.1:${server.address().port}`;
  return {
    server,
    url,
    sent,
    /** A reply of `from` on a provider thread, as the venue's mail program would add it. */
    reply(thread, from, text) {
      n += 1;
      threads
        .get(thread)
        .push(message(`in-${n}`, `Venue <${from}>`, address, "Re: x", text));
    },
  };
}

describe("advance conversations through a connected mailbox", { skip }, () => {
  const stamp = `${Date.now()}-${process.pid}`;
  const user = {
    email: `adv-mail-${stamp}@example.test`,
    password: "mail-Pass1",
  };
  const box = `tess-${stamp}@mailbox.test`;
  const venue = `rita-${stamp}@venue.test`;
  let mail, gateway, dist, site, browser, page, ids, show, request;
  const call = (name, body) =>
    fetch(`${gateway.url}/functions/v1/${name}`, {
      method: "POST",
      headers: {
        apikey: process.env.QUELVAR_ANON_KEY,
        Authorization: `Bearer ${user.token}`,
        "Content-Type": "application/json",
      },
      body: JSON.stringify(body),
    }).then(async (r) => ({ status: r.status, json: await r.json() }));

  before(async () => {
    mail = await fakeMailbox(box);
    gateway = await startGateway("http://127.0.0.1:9/v1", {
      GMAIL_OAUTH_CLIENT_ID: "client-1234",
      GMAIL_OAUTH_CLIENT_SECRET: "secret",
      GMAIL_OAUTH_TOKEN_URL: `${mail.url}/token`,
      GMAIL_OAUTH_USERINFO_URL: `${mail.url}/userinfo`,
      GMAIL_API_URL: `${mail.url}/gmail/v1`,
    });
    dist = await buildApp("advance-mailbox", {
      settings: {
        VITE_SUPABASE_URL: gateway.url,
        VITE_NO_REPLY_EMAIL: `no-reply-${stamp}@quelvar.test`,
      },
    });
    site = await serve(dist);
    Object.assign(user, await signUp(user.email, user.password));
    ids = await tourFixture({
      artist: { name: `Mailbox Band ${stamp}` },
      members: [{ userId: user.id }],
      tour: { name: `Mailbox Tour ${stamp}` },
      dates: [
        {
          date: "2031-08-01",
          name: "Roundhouse",
          city: "London",
          country: "GB",
        },
      ],
    });
    [show] = ids.dates;
    [request] = await insert("advance_requests", {
      tour_id: ids.tourId,
      venue_id: show.id,
      venue_name: show.name,
      show_date: show.date,
      category: "general",
      recipient_email: venue,
      status: "sent",
      sent_at: new Date().toISOString(),
      token: crypto.randomUUID(),
    });
    browser = await launch();
    page = await browser.newPage();
    page.on("dialog", (d) => void d.accept());
    await signIn(page, site, user.email, user.password, WAIT);
  });

  after(async () => {
    await browser?.close();
    await site?.close();
    gateway?.child.kill();
    mail?.server.close();
    if (dist) fs.rmSync(dist, { recursive: true, force: true });
    if (gateway) fs.rmSync(gateway.dir, { recursive: true, force: true });
    await dropTourAndArtist(ids?.tourId, ids?.artistId);
  });

  const openPanel = async (category = "general") => {
    await page.goto(
      `${site.url}/advance?tourId=${ids.tourId}&venueId=${show.id}&category=${category}`,
    );
    const panel = page.getByRole("complementary", { name: "Conversation" });
    await panel.waitFor(WAIT);
    return panel;
  };

  it("without a mailbox the panel says who sends; once connected it sends and pulls through the mailbox", async () => {
    let panel = await openPanel();
    await panel.getByRole("tab", { name: /Conversation/ }).click();
    await panel
      .getByText(`Messages will be sent from no-reply-${stamp}@quelvar.test`, {
        exact: false,
      })
      .waitFor(WAIT);
    assert.equal(await panel.getByText(/^From:/).count(), 0);

    const connected = await call("connect-email-provider", {
      provider: "gmail",
      code: "code-1",
    });
    assert.equal(connected.status, 200, JSON.stringify(connected.json));
    assert.equal(connected.json.connected_email, box);

    panel = await openPanel();
    await panel.getByRole("tab", { name: /Conversation/ }).click();
    await panel.getByText(`From: ${box}`).waitFor(WAIT);
    assert.equal(await panel.getByTestId("mailbox-warning").count(), 0);

    await panel.locator(".ql-editor").click();
    await page.keyboard.type("Could you confirm the dock height?");
    await panel.getByRole("button", { name: "Send", exact: true }).click();
    const [first] = await eventually(
      async () => mail.sent,
      (s) => s.length === 1,
      "the reply sent through the mailbox",
    );
    assert.match(first.text, new RegExp(`^From: <${box}>`, "m"));
    assert.match(first.text, new RegExp(`^To: <${venue}>`, "m"));
    assert.match(first.text, /^Subject: Re: Advance Form - Roundhouse/m);
    assert.match(first.text, /^Content-Type: text\/html; charset=utf-8/m);
    const [thread] = await eventually(
      () =>
        rows("advance_email_threads", `advance_request_id=eq.${request.id}`),
      (t) => t.length === 1,
      "the advance thread",
    );
    const stored = await eventually(
      () => rows("advance_email_messages", `thread_id=eq.${thread.id}`),
      (m) => m.length === 1,
      "the stored outbound message",
    );
    assert.deepEqual(
      [stored[0].direction, stored[0].sender_email],
      ["outbound", box],
    );
    assert.match(stored[0].body, /dock height/);
    assert.deepEqual(
      await rows("email_outbox", `to_address=eq.${venue}`),
      [],
      "nothing went through the tour's own sender",
    );

    // The venue answers in its mail program; "Sync now" pulls the answer in, once.
    mail.reply(first.threadId ?? "thr-1", venue, "Dock is 1.2 m high.");
    for (let i = 0; i < 2; i += 1) {
      await panel.getByRole("button", { name: "Sync now" }).click();
      await panel.getByText("Dock is 1.2 m high.").waitFor(WAIT);
      await panel.getByRole("button", { name: "Sync now" }).waitFor(WAIT);
    }
    const all = await rows(
      "advance_email_messages",
      `thread_id=eq.${thread.id}&order=sent_at`,
    );
    assert.deepEqual(
      all.map((m) => [m.direction, m.sender_email]),
      [
        ["outbound", box],
        ["inbound", venue],
      ],
    );

    // A second reply goes into the same provider thread, answering the venue's message.
    await panel.locator(".ql-editor").click();
    await page.keyboard.type("Thanks!");
    await panel.getByRole("button", { name: "Send", exact: true }).click();
    const second = (
      await eventually(
        async () => mail.sent,
        (s) => s.length === 2,
        "the second reply",
      )
    )[1];
    assert.equal(second.threadId, "thr-1");
    assert.match(second.text, /^In-Reply-To: <in-\d+@mail\.test>/m);
  });

  it("a free thread is titled by its name and started from the mailbox", async () => {
    const panel = await openPanel();
    await panel.getByText(`General advance · Roundhouse`).waitFor(WAIT);
    await page.getByRole("button", { name: "New thread" }).click();
    const dialog = page.getByRole("dialog");
    await dialog.getByLabel("Thread name").fill("Band Logistics");
    await dialog.getByLabel("To", { exact: true }).fill(venue);
    const before = mail.sent.length;
    await dialog.getByRole("button", { name: "Create & send" }).click();
    const started = (
      await eventually(
        async () => mail.sent,
        (s) => s.length === before + 1,
        "the thread's first message through the mailbox",
      )
    ).at(-1);
    assert.equal(started.threadId, null, "a new provider thread");
    assert.match(started.text, /^Subject: Band Logistics - Roundhouse/m);
    await page
      .getByTestId("panel-title")
      .getByText("Band Logistics · Roundhouse", { exact: true })
      .waitFor(WAIT);
  });

  it("the panel opens at its kept width when it is one the panel can have", async () => {
    for (const [kept, want] of [
      ["640", 640],
      ["5000", 380],
      [null, 380],
    ]) {
      await page.evaluate(
        (v) =>
          v === null
            ? localStorage.removeItem("advance_thread_width")
            : localStorage.setItem("advance_thread_width", v),
        kept,
      );
      const panel = await openPanel();
      await eventually(
        async () => (await panel.boundingBox())?.width,
        (w) => Math.abs(w - want) <= 1,
        `width for ${kept}`,
      );
    }
  });

  it("the e-mail body editors offer links and lists", async () => {
    await page.goto(`${site.url}/advance?tourId=${ids.tourId}`);
    await page.getByRole("button", { name: "Edit Forms" }).click();
    const dialog = page.getByRole("dialog");
    for (const tool of ["Link", "Bulleted list", "Numbered list"])
      await eventually(
        () => dialog.getByRole("button", { name: tool, exact: true }).count(),
        (n) => n === 2,
        `${tool} in the body and sign-off editors`,
      );
  });
});
