// Advancing in Chromium against the real local backend: a tour admin sends a General advance to
// two venue addresses (a third part of the field is no address) with a copy and a private file;
// the e-mails land in the outbox with their own form links and the file attached; the venue opens
// its link signed out in a second browser, answers with an uploaded file and a message, and the
// answer arrives on the admin's page without a reload. The backend refuses forged, expired and
// answered links, unknown files, backward status moves, and anonymous reads of the tables.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { browserUi, launch, serve } from "./harness.mjs";
import {
  adminSql,
  ANON,
  BACKEND,
  backend,
  buildApp,
  eventually,
  insertRows as insert,
  rows,
  serviceKey,
  signIn,
  signUp,
  skipWithoutBackend as skip,
} from "./backend-session.mjs";
import { tourFixture } from "./tour-fixture.mjs";
import { limit } from "../../timeScale.mjs";
import { answerAdvanceForm } from "../advance-form-steps.mjs";

const WAIT = limit(20_000);
const ONE_PIXEL_PNG =
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";

/** An anonymous multipart upload of the public form. */
async function upload(token, name, bytes, type = "application/pdf") {
  const form = new FormData();
  form.append("file", new Blob([bytes], { type }), name);
  form.append("token", token);
  const res = await fetch(`${BACKEND}/functions/v1/upload-advance-attachment`, {
    method: "POST",
    headers: { apikey: ANON, Authorization: `Bearer ${ANON}` },
    body: form,
  });
  return { status: res.status, json: await res.json().catch(() => null) };
}

const rpc = (name, body, token) =>
  backend(`/rest/v1/rpc/${name}`, { method: "POST", body, token });

describe("advancing in Chromium", { skip }, () => {
  const stamp = `${Date.now()}-${process.pid}`;
  const admin = {
    email: `adv-admin-${stamp}@example.test`,
    password: "admin-Pass1",
  };
  const venueA = `ana-${stamp}@venue.test`;
  const venueB = `bob-${stamp}@venue.test`;
  const copy = `cc-${stamp}@venue.test`;
  let site, dist, browser, venueBrowser, page, tourId, shows, tmp;
  const alerts = [];

  before(async () => {
    tmp = fs.mkdtempSync(path.join(os.tmpdir(), "qvs-advance-"));
    dist = await buildApp("advance-app");
    site = await serve(dist);
    Object.assign(admin, await signUp(admin.email, admin.password));
    ({ tourId, dates: shows } = await tourFixture({
      artist: { name: `Advance Band ${stamp}` },
      members: [{ userId: admin.id }],
      tour: { name: `Advance Tour ${stamp}` },
      dates: [
        {
          date: "2031-07-05",
          name: "Roundhouse",
          city: "London",
          country: "GB",
        },
        {
          date: "2031-07-05",
          name: "Roundhouse",
          city: "London",
          country: "GB",
        },
        {
          date: "2031-07-06",
          name: "tba",
          city: "Leeds",
          country: "GB",
        },
        {
          date: "2031-07-07",
          name: "Barrowland",
          city: "Glasgow",
          country: "GB",
        },
      ],
    }));
    browser = await launch();
    venueBrowser = await launch();
    page = await browser.newPage();
    page.on("dialog", (d) => {
      alerts.push(d.message());
      void d.accept();
    });
    await signIn(page, site, admin.email, admin.password, WAIT);
  });

  after(async () => {
    await browser?.close();
    await venueBrowser?.close();
    await site?.close();
    if (dist) fs.rmSync(dist, { recursive: true, force: true });
    if (tmp) fs.rmSync(tmp, { recursive: true, force: true });
    if (tourId)
      await backend(`/rest/v1/tours?id=eq.${tourId}`, {
        method: "DELETE",
        key: serviceKey(),
      });
  });

  it("sends one request per address, answered signed out and shown live on the page", async () => {
    await page.goto(`${site.url}/advance?tourId=${tourId}`);
    await page
      .getByRole("heading", { name: "Advance", exact: true })
      .waitFor(WAIT);
    const rail = page.getByRole("navigation", { name: "Shows" });
    await rail.getByText("Barrowland").waitFor(WAIT);
    assert.equal(
      await rail.getByText("Roundhouse").count(),
      1,
      "a repeated show is listed once",
    );
    assert.equal(
      await rail.getByText("tba", { exact: true }).count(),
      0,
      "TBA is not a show",
    );

    const card = page.getByRole("article", { name: "General advance" });
    await card
      .getByLabel("General recipients")
      .fill(`${venueA}, ${venueB}, nonsense`);
    await card.getByRole("button", { name: "Add CC recipients" }).click();
    await card.getByLabel("General CC recipients").fill(copy);
    await card.getByLabel("General CC recipients").blur();
    const pdf = path.join(tmp, "tech-spec.pdf");
    fs.writeFileSync(pdf, "%PDF-1.4\n% a private file\n");
    await card.getByLabel("General attach files").setInputFiles(pdf);
    await card
      .getByRole("button", { name: "Remove tech-spec.pdf" })
      .waitFor(WAIT);
    await eventually(
      () => rows("advance_contact_groups", `tour_id=eq.${tourId}`),
      (r) => r.length === 1 && r[0].general_cc_contacts === copy,
      "the recipients saved",
    );

    await card.getByRole("button", { name: "Send advance" }).click();
    const ask = page.getByRole("alertdialog");
    await ask
      .getByText("Send advance forms to 2 recipient(s)?", { exact: false })
      .waitFor(WAIT);
    await ask.getByText("TO: nonsense", { exact: false }).waitFor(WAIT);
    // The message keeps its parts and lines apart, as the reader sees them.
    assert.equal(
      await ask.getByText("TO: nonsense", { exact: false }).innerText(),
      "Send advance forms to 2 recipient(s)?\n\nCC: 1 recipient(s)\n\n⚠️ Invalid emails will be skipped:\nTO: nonsense",
    );
    await ask.getByRole("button", { name: "Send", exact: true }).click();
    // No mail server is configured here: the alert says the e-mails wait in the outbox.
    await eventually(
      async () => alerts,
      (a) =>
        a.some((m) =>
          m.startsWith(
            "✅ Queued for 2 recipient(s) with 1 CC'd\n\nNo mail server is set up yet",
          ),
        ),
      "the queued alert",
    );

    const requests = await rows(
      "advance_requests",
      `tour_id=eq.${tourId}&order=recipient_email`,
    );
    assert.deepEqual(
      requests.map((r) => r.recipient_email),
      [venueA, venueB],
    );
    assert.notEqual(requests[0].token, requests[1].token);
    for (const r of requests) {
      assert.equal(r.status, "sent");
      assert.deepEqual(JSON.parse(r.cc_emails), [copy]);
      assert.equal(
        Date.parse(r.expires_at) - Date.parse(r.sent_at),
        21 * 86_400_000,
      );
    }
    const mails = await rows(
      "email_outbox",
      `kind=eq.send-advance-email&to_address=in.(${venueA},${venueB})&order=to_address`,
    );
    assert.equal(mails.length, 2);
    for (const [i, mail] of mails.entries()) {
      assert.equal(mail.cc_addresses, copy);
      assert.equal(
        mail.attachment_names,
        "tech-spec.pdf",
        "the private file goes as a file",
      );
      assert.equal(mail.subject, "General Advance Form");
      assert.ok(
        mail.body_text.includes(`/advance-form?token=${requests[i].token}`),
        mail.body_text,
      );
    }
    // The links wait in the outbox: the card and the progress say so, not "sent".
    for (const r of requests) assert.equal(r.email_queued, true);
    await card.getByText("Queued · not e-mailed yet").waitFor(WAIT);
    assert.equal(
      await page.getByTestId("advance-progress").innerText(),
      "0 / 3 sent · 1 queued · 0 submitted",
    );

    // The venue answers signed out.
    const token = requests[0].token;
    const venue = await venueBrowser.newPage();
    venue.on("dialog", (d) => void d.accept());
    await venue.goto(`${site.url}/advance-form?token=${token}`);
    await venue.getByRole("heading", { name: "General Advance" }).waitFor(WAIT);
    await venue.getByText(/Roundhouse • Saturday,? 5 July 2031/).waitFor(WAIT);
    assert.equal(
      (await rows("advance_requests", `id=eq.${requests[0].id}`))[0].status,
      "opened",
    );
    // A link the venue opened has reached it, whatever the outbox says.
    await card.getByText("Sent · waiting").waitFor(WAIT);
    const plan = path.join(tmp, "stage-plan.pdf");
    fs.writeFileSync(plan, "%PDF-1.4\n% the venue's plan\n");
    await venue.getByTestId("advance-upload").last().setInputFiles(plan);
    await venue
      .getByRole("button", { name: "Remove stage-plan.pdf" })
      .waitFor(WAIT);
    await answerAdvanceForm(browserUi(venue, site.url), {
      "Venue Contact Name *": "Rita Venue",
      "Venue Contact Email *": "rita@venue.test",
      "Venue Contact Phone *": "+44 20 7000 0000",
      "Stage Time": "21:00",
      "Message to Tour Manager": "Load-in is via the rear dock.",
    });
    await venue.getByRole("heading", { name: "Thank You!" }).waitFor(WAIT);

    // The admin's page shows it without a reload.
    const response = card.getByTestId("advance-response");
    await response.getByText("Rita Venue").waitFor(WAIT);
    await response.getByText("Load-in is via the rear dock.").waitFor(WAIT);
    const fileLink = response.getByRole("link", { name: "stage-plan.pdf" });
    await fileLink.waitFor(WAIT);
    assert.match(
      await fileLink.getAttribute("href"),
      /^http:\/\/.+\/storage\/v1\/object\/public\/attachments\/advance-responses\//,
    );
    await card.getByText("Submitted", { exact: true }).waitFor(WAIT);
    const [stored] = await rows(
      "advance_responses",
      `advance_request_id=eq.${requests[0].id}`,
    );
    assert.equal(stored.tour_id, tourId);
    assert.equal(stored.category, "general");
    assert.equal(JSON.parse(stored.response_data)["Stage Time"], "21:00");

    // Reopening the answered link shows the thank-you, not the form.
    await venue.reload();
    await venue.getByRole("heading", { name: "Thank You!" }).waitFor(WAIT);
  });

  it("a thread with the venue: outbound through the outbox, inbound live, answers copied to the day", async () => {
    const [answered] = await rows(
      "advance_requests",
      `tour_id=eq.${tourId}&recipient_email=eq.${venueA}`,
    );
    const roundhouse = answered.venue_id;
    await insert("quelvar_venue_details", {
      tour_id: tourId,
      venue_id: roundhouse,
      name: "Roundhouse",
      phone: "000",
    });
    // The day already has the headline slot at another time and the venue's contact without phone.
    await insert("quelvar_schedule_items", {
      tour_id: tourId,
      venue_id: roundhouse,
      title: "Headline",
      start_time: "20:30",
      item_type: "headline",
    });
    await insert("quelvar_contacts", {
      tour_id: tourId,
      venue_id: roundhouse,
      name: "rita venue",
      role: "Promoter",
    });
    // A second message of the venue: a pasted link, a photo and a document without a preview.
    const photoPath = `advance-responses/${answered.id}/dock.png`;
    const put = await fetch(
      `${BACKEND}/storage/v1/object/attachments/${photoPath}`,
      {
        method: "POST",
        headers: {
          apikey: serviceKey(),
          Authorization: `Bearer ${serviceKey()}`,
          "Content-Type": "image/png",
        },
        body: Buffer.from(ONE_PIXEL_PNG, "base64"),
      },
    );
    assert.ok(put.ok, `photo stored: ${put.status}`);
    const stored = `${BACKEND}/storage/v1/object/public/attachments`;
    await insert("advance_messages", {
      advance_request_id: answered.id,
      message: "Photos of the dock.",
      sender_email: "dock@venue.test",
      sender_type: "venue",
      created_at: "2031-06-01T09:30:00.000Z",
      attachments: [
        {
          filename: "maps.example/dock",
          url: "https://maps.example/dock",
          source: "link",
        },
        {
          filename: "dock.png",
          url: `${stored}/${photoPath}`,
          size: 2_400_000,
        },
        {
          filename: "rules.docx",
          url: `${stored}/advance-responses/${answered.id}/rules.docx`,
          size: 10,
        },
      ],
    });
    const card = page.getByRole("article", { name: "General advance" });
    await card.getByRole("button", { name: "Conversation" }).click();
    const panel = page.getByRole("complementary", { name: "Conversation" });
    // The first request is selected when the panel opens; a click toggles a row.
    await panel.locator("button[aria-pressed=true]").waitFor(WAIT);
    const row = panel.getByRole("button", { name: new RegExp(venueA) });
    if ((await row.getAttribute("aria-pressed")) !== "true") await row.click();
    await panel
      .getByTestId("panel-response")
      .getByText("Rita Venue", { exact: false })
      .waitFor(WAIT);
    await row.getByTitle("4 attachments from the venue").waitFor(WAIT);

    // The venue's messages, oldest first, with sizes; links open outside, files in the lightbox.
    const fromVenue = panel.getByTestId("venue-messages");
    await fromVenue.getByText("Messages from Venue").waitFor(WAIT);
    const texts = await fromVenue
      .locator(".whitespace-pre-wrap")
      .allTextContents();
    assert.deepEqual(texts, [
      "Load-in is via the rear dock.",
      "Photos of the dock.",
    ]);
    await fromVenue
      .getByText(/^dock@venue\.test • \w{3} \d{1,2}, 2031 \d\d:\d\d$/)
      .waitFor(WAIT);
    const link = fromVenue.getByRole("link", { name: "maps.example/dock" });
    assert.equal(await link.getAttribute("target"), "_blank");
    assert.equal(await link.getAttribute("href"), "https://maps.example/dock");

    await fromVenue.getByRole("button", { name: "dock.png (2.3 MB)" }).click();
    let lightbox = page.getByRole("dialog", { name: "dock.png" });
    const img = lightbox.getByRole("img", { name: "dock.png" });
    await img.waitFor(WAIT);
    await eventually(
      () => img.evaluate((el) => el.complete && el.naturalWidth),
      (w) => w === 1,
      "the photo shown",
    );
    await page.keyboard.press("Escape");
    await lightbox.waitFor({ state: "hidden", ...WAIT });

    await fromVenue.getByRole("button", { name: "rules.docx (1 KB)" }).click();
    lightbox = page.getByRole("dialog", { name: "rules.docx" });
    await lightbox.getByText("Preview not available").waitFor(WAIT);
    await lightbox
      .getByText("Use the Download button above to save this file.")
      .waitFor(WAIT);
    await page.keyboard.press("Escape");

    await fromVenue
      .getByRole("button", { name: /^stage-plan\.pdf \(1 KB\)$/ })
      .click();
    lightbox = page.getByRole("dialog", { name: "stage-plan.pdf" });
    assert.match(
      await lightbox.locator("iframe").getAttribute("src"),
      /\/object\/sign\/attachments\/advance-responses\/.+stage-plan\.pdf\?token=/,
    );
    const [download] = await Promise.all([
      page.waitForEvent("download"),
      lightbox.getByRole("button", { name: "Download" }).click(),
    ]);
    assert.equal(download.suggestedFilename(), "stage-plan.pdf");
    assert.match(
      fs.readFileSync(await download.path(), "utf8"),
      /the venue's plan/,
    );
    await page.keyboard.press("Escape");
    await lightbox.waitFor({ state: "hidden", ...WAIT });
    await panel.getByRole("tab", { name: "Conversation (0)" }).click();
    await panel.getByText(`Start a conversation with ${venueA}`).waitFor(WAIT);
    await panel.locator(".ql-editor").click();
    await page.keyboard.type("Could you confirm the dock height?");
    // A file goes with the reply; a second one is attached and taken off again.
    const drawing = path.join(tmp, "dock-drawing.pdf");
    const spare = path.join(tmp, "spare.png");
    fs.writeFileSync(drawing, "%PDF-1.4\n% dock\n");
    fs.writeFileSync(spare, "not really a png");
    await panel.getByTestId("reply-files").setInputFiles([drawing, spare]);
    await panel.getByRole("button", { name: "Remove spare.png" }).click();
    await panel
      .getByRole("button", { name: "Remove dock-drawing.pdf" })
      .waitFor(WAIT);
    await panel.getByRole("button", { name: "Add CC recipients" }).click();
    await panel.getByLabel("CC").fill(`${copy}, not-an-address`);
    await panel.getByRole("button", { name: "Send", exact: true }).click();
    const [mail] = await eventually(
      () =>
        rows(
          "email_outbox",
          `kind=eq.send-threaded-reply&to_address=eq.${venueA}`,
        ),
      (r) => r.length === 1,
      "the reply in the outbox",
    );
    assert.equal(mail.cc_addresses, copy);
    assert.match(mail.html, /dock height/);
    assert.equal(mail.attachment_names, "dock-drawing.pdf");
    // The thread is pushed on its own, so it may reach the backend after the mail.
    const [thread] = await eventually(
      () =>
        rows("advance_email_threads", `advance_request_id=eq.${answered.id}`),
      (r) => r.length === 1,
      "the reply's thread on the backend",
    );
    await panel
      .getByText("Reply will be threaded with original email")
      .waitFor(WAIT);

    // The venue's reply, as the mailbox sync would store it, shows up live.
    await insert("advance_email_messages", {
      thread_id: thread.id,
      advance_request_id: answered.id,
      direction: "inbound",
      sender_email: venueA,
      from_email: venueA,
      body: "Dock is 1.2 m <b>high</b>.",
      attachments: [
        { filename: "dock.jpg", url: "https://files.test/dock.jpg" },
      ],
      sent_at: new Date().toISOString(),
    });
    await panel.getByText("Dock is 1.2 m <b>high</b>.").waitFor(WAIT);
    // The venue's file can be kept among the day's files, once.
    await panel.getByRole("button", { name: "dock.jpg" }).click();
    await page.getByRole("menuitem", { name: "Save to day sheet" }).click();
    await page.getByText("Saved to day sheet files").first().waitFor(WAIT);
    const [kept] = await eventually(
      () => rows("quelvar_attachments", `venue_id=eq.${roundhouse}`),
      (r) => r.length === 1,
      "the saved file",
    );
    assert.deepEqual(
      [kept.file_name, kept.file_url, kept.uploaded_by],
      ["dock.jpg", "https://files.test/dock.jpg", admin.id],
    );
    await panel.getByRole("button", { name: "dock.jpg" }).click();
    const savedItem = page.getByRole("menuitem", {
      name: "Saved to day sheet",
    });
    await savedItem.waitFor(WAIT);
    assert.equal(await savedItem.getAttribute("aria-disabled"), "true");
    await page.keyboard.press("Escape");
    // A mailbox sync when the page is seen again says why replies cannot be pulled.
    await page.evaluate(() =>
      document.dispatchEvent(new Event("visibilitychange")),
    );
    await page
      .getByText("Connect your email in Profile settings.")
      .first()
      .waitFor(WAIT);
    const messages = await rows(
      "advance_email_messages",
      `thread_id=eq.${thread.id}&order=sent_at`,
    );
    assert.deepEqual(
      messages.map((m) => m.direction),
      ["outbound", "inbound"],
    );

    // Full screen hides the rail; the dragged width is kept for the next visit.
    await panel.getByRole("button", { name: "Full screen" }).click();
    await page.getByRole("navigation", { name: "Shows" }).waitFor({
      state: "hidden",
      ...WAIT,
    });
    await panel.getByRole("button", { name: "Exit full screen" }).click();
    const edge = await panel.getByRole("separator").boundingBox();
    const before = (await panel.boundingBox()).width;
    await page.mouse.move(edge.x + 2, edge.y + 40);
    await page.mouse.down();
    await page.mouse.move(edge.x - 98, edge.y + 40, { steps: 5 });
    await page.mouse.up();
    const saved = Number(
      await page.evaluate(() => localStorage.getItem("advance_thread_width")),
    );
    assert.ok(Math.abs(saved - before - 100) <= 2, `${before} → ${saved}`);

    // Copying asks before replacing the day's phone, then writes the venue's answers.
    await panel.getByRole("tab", { name: "Response" }).click();
    await panel.getByRole("button", { name: "Copy to Day Sheet" }).click();
    const ask = page.getByRole("alertdialog");
    await ask
      .getByText("Current: 000 → New: +44 20 7000 0000", { exact: false })
      .waitFor(WAIT);
    await ask.getByText("STAGE TIME").waitFor(WAIT);
    await ask
      .getByText("Current: 20:30 → New: 21:00", { exact: false })
      .waitFor(WAIT);
    await ask.getByRole("button", { name: "Replace Values" }).click();
    // Two venue fields, the moved headline and the completed contact.
    await eventually(
      async () => alerts,
      (a) => a.includes("✅ Copied to Quelvar day sheet (4 fields updated)"),
      "the copy alert",
    );
    const day = `venue_id=eq.${roundhouse}`;
    const [details] = await rows("quelvar_venue_details", day);
    assert.equal(details.phone, "+44 20 7000 0000");
    assert.equal(details.email, "rita@venue.test");
    const schedule = await rows("quelvar_schedule_items", day);
    assert.deepEqual(
      schedule.map((i) => [i.title, i.start_time]),
      [["Headline", "21:00"]],
      "the existing slot is moved, not doubled",
    );
    const contacts = await rows("quelvar_contacts", day);
    assert.equal(contacts.length, 1, "the same person is not added twice");
    assert.deepEqual(
      [
        contacts[0].name,
        contacts[0].role,
        contacts[0].email,
        contacts[0].phone,
      ],
      ["rita venue", "Promoter", "rita@venue.test", "+44 20 7000 0000"],
      "what the day had is kept, what it lacked is filled",
    );
    await panel.getByRole("link", { name: "View Updated Day" }).waitFor(WAIT);

    // A member without the edit right is refused by the server.
    const viewer = await signUp(
      `adv-viewer-${stamp}@example.test`,
      "viewer-Pass1",
    );
    await insert("artist_members", {
      artist_id: (await rows("tours", `id=eq.${tourId}`))[0].artist_id,
      user_id: viewer.id,
      role: "viewer",
    });
    const [response] = await rows(
      "advance_responses",
      `advance_request_id=eq.${answered.id}`,
    );
    const refused = await backend("/functions/v1/copy-response-to-quelvar", {
      method: "POST",
      token: viewer.token,
      body: { response_id: response.id, confirm_overwrite: true },
    });
    assert.equal(refused.status, 403, JSON.stringify(refused.json));
    const mailbox = await backend("/functions/v1/sync-inbound-emails", {
      method: "POST",
      token: admin.token,
      body: { thread_ids: [thread.id] },
    });
    assert.equal(mailbox.json.reason, "no_connection");
  });

  it("copying a hospitality answer fills the day's notes, guest cap, schedule and tasks once", async () => {
    const barrowland = shows[3];
    await insert("guest_list_limits", {
      tour_id: tourId,
      venue_id: barrowland.id,
      max_guests: 10,
    });
    const [request] = await insert("advance_requests", {
      tour_id: tourId,
      venue_id: barrowland.id,
      venue_name: barrowland.name,
      show_date: barrowland.date,
      category: "hospitality",
      recipient_email: `hal-${stamp}@venue.test`,
      status: "sent",
      token: crypto.randomUUID(),
    });
    const [response] = await insert("advance_responses", {
      advance_request_id: request.id,
      tour_id: tourId,
      venue_id: barrowland.id,
      category: "hospitality",
      submitted_at: new Date().toISOString(),
      response_data: JSON.stringify({
        "Hospitality Contact Name": "Hal Host",
        "Hospitality Contact Email": "hal@venue.test",
        "Dressing Room Details": "Two rooms upstairs",
        "Guest List Allocation": "20",
        "Doors Open Time": "7:30 pm",
        "Sound Check Time": "after lunch",
        "Floor Plan": [{ filename: "plan.pdf", url: "http://x.test/plan.pdf" }],
      }),
    });
    const copyAs = (body) =>
      backend("/functions/v1/copy-response-to-quelvar", {
        method: "POST",
        token: admin.token,
        body: { response_id: response.id, manual_day_id: null, ...body },
      });
    const asked = await copyAs({ confirm_overwrite: false });
    assert.deepEqual(
      asked.json.existing_values,
      { guest_list_allocation: { current: "10", new: "20" } },
      JSON.stringify(asked.json),
    );
    assert.equal(asked.json.quelvar_day_id, barrowland.id);
    const day = `venue_id=eq.${barrowland.id}`;
    assert.equal(
      (await rows("quelvar_contacts", day)).length,
      0,
      "nothing written before the answer",
    );
    const done = await copyAs({
      confirm_overwrite: true,
      manual_day_id: asked.json.quelvar_day_id,
    });
    assert.equal(done.json.updated_fields, 5, JSON.stringify(done.json));
    const [contact] = await rows("quelvar_contacts", day);
    assert.deepEqual(
      [contact.name, contact.email, contact.role],
      ["Hal Host", "hal@venue.test", "Hospitality"],
    );
    const [note] = await rows("quelvar_notes", day);
    assert.deepEqual(
      [note.section, note.content, note.status],
      ["green_room", "Dressing Room Details: Two rooms upstairs", "approved"],
    );
    assert.equal((await rows("guest_list_limits", day))[0].max_guests, 20);
    assert.deepEqual(
      (await rows("quelvar_schedule_items", day)).map((i) => [
        i.title,
        i.start_time,
        i.item_type,
      ]),
      [["Doors", "19:30", "doors"]],
      "a time the venue wrote in words is left out",
    );
    const [task] = await rows("quelvar_tasks", day);
    assert.equal(task.title, "Review Floor Plan from the venue");
    assert.match(task.description, /plan\.pdf — http:\/\/x\.test\/plan\.pdf/);
    // A second copy finds everything in place.
    const again = await copyAs({ confirm_overwrite: false });
    assert.equal(again.json.updated_fields, 0, JSON.stringify(again.json));
    for (const table of ["quelvar_contacts", "quelvar_notes", "quelvar_tasks"])
      assert.equal((await rows(table, day)).length, 1, table);
  });

  it("a new thread copies the further To addresses and is deleted with its request", async () => {
    const [x, y, z] = ["x", "y", "z"].map((n) => `${n}-${stamp}@venue.test`);
    await page.getByRole("button", { name: "New thread" }).click();
    const dialog = page.getByRole("dialog");
    await dialog.getByLabel("Thread name").fill("Band Logistics!");
    await dialog.getByLabel("To").fill(`${x}; ${y}`);
    await dialog.getByLabel("CC (optional)").fill(z);
    await dialog.getByRole("button", { name: "Create & send" }).click();
    const card = page.getByRole("article", { name: "Band Logistics! thread" });
    await card.getByText(`CC: ${y}, ${z}`).waitFor(WAIT);
    const [request] = await rows(
      "advance_requests",
      `tour_id=eq.${tourId}&category=eq.custom_band_logistics`,
    );
    assert.equal(request.recipient_email, x);
    assert.equal(request.expires_at, null);
    const [mail] = await eventually(
      () =>
        rows("email_outbox", `kind=eq.send-threaded-reply&to_address=eq.${x}`),
      (r) => r.length === 1,
      "the first message",
    );
    assert.equal(mail.cc_addresses, `${y}, ${z}`);
    assert.match(mail.html, /Starting a new thread for Band Logistics!/);

    await card.getByRole("button", { name: "Delete thread" }).click();
    await page
      .getByRole("alertdialog")
      .getByRole("button", { name: "Delete" })
      .click();
    await card.waitFor({ state: "detached", ...WAIT });
    assert.deepEqual(await rows("advance_requests", `id=eq.${request.id}`), []);
  });

  it("a ticked tour rider without a stored PDF is made, uploaded and attached as a file", async () => {
    const [tour] = await rows("tours", `id=eq.${tourId}`);
    await insert("rider_packs", {
      artist_id: tour.artist_id,
      artist_name: tour.artist_name,
      tour_id: tourId,
      title: "Advance Band Rider",
      type: "combined",
      is_artist_default: false,
    });
    const promoter = `pm-${stamp}@venue.test`;
    await page.reload();
    const card = page.getByRole("article", { name: "Production advance" });
    await card.getByLabel("Production recipients").fill(promoter);
    await card.getByLabel("Production recipients").blur();
    await card.getByRole("checkbox").click();
    await card.getByRole("button", { name: "Send advance" }).click();
    await page
      .getByRole("alertdialog")
      .getByRole("button", { name: "Send", exact: true })
      .click();
    const [mail] = await eventually(
      () =>
        rows(
          "email_outbox",
          `kind=eq.send-advance-email&to_address=eq.${promoter}`,
        ),
      (r) => r.length === 1,
      "the production e-mail",
      { timeoutMs: 40_000 },
    );
    assert.match(
      mail.attachment_names ?? "",
      /^Advance_Band_[\w]+_Rider_\d+\.pdf$/,
    );
  });

  it("a saved template raises its version and words the form; the test e-mail goes to the user", async () => {
    await page.getByRole("button", { name: "Edit Forms" }).click();
    const editor = page.getByRole("dialog");
    await editor.getByRole("tab", { name: "Hospitality" }).click();
    const title = editor.getByLabel("Form Title");
    await eventually(
      () => title.inputValue(),
      (v) => v === "Hospitality Advance",
      "the stored template in the form",
    );
    await title.fill("Green Room Basics");
    // A colleague changes the same template while this one is typed; a reconnect makes the page
    // read the templates again: the field edited here keeps what was typed, the others follow.
    adminSql(
      `update advance_form_templates set description = 'Backstage only' where tour_id = '${tourId}' and name = 'hospitality'`,
    );
    await page.context().setOffline(true);
    await page.context().setOffline(false);
    await eventually(
      () => editor.getByLabel("Description").inputValue(),
      (v) => v === "Backstage only",
      "the colleague's description in the form",
    );
    assert.equal(
      await title.inputValue(),
      "Green Room Basics",
      "what was typed outlives another read of the template",
    );
    await editor.getByRole("button", { name: "Add Question" }).click();
    await editor.getByLabel("Question text").last().fill("Rider Signed?");
    await editor.getByRole("button", { name: "Save Template" }).click();
    await editor.waitFor({ state: "detached", ...WAIT });
    const [template] = await eventually(
      () =>
        rows(
          "advance_form_templates",
          `tour_id=eq.${tourId}&name=eq.hospitality`,
        ),
      // The page seeded it; this is the first save.
      (r) => r[0]?.version === 1 && r[0].updated_at !== r[0].created_at,
      "the saved template",
    );
    assert.equal(template.title, "Green Room Basics");
    assert.equal(template.description, "Backstage only");
    assert.deepEqual(
      JSON.parse(template.questions_json)
        .map((q) => q.label)
        .slice(-1),
      ["Rider Signed?"],
    );
    // Every later save raises it.
    await page.getByRole("button", { name: "Edit Forms" }).click();
    await editor.getByRole("tab", { name: "Hospitality" }).click();
    await eventually(
      () => editor.getByLabel("Form Title").inputValue(),
      (v) => v === "Green Room Basics",
      "the saved template in the form",
    );
    await editor.getByRole("button", { name: "Save Template" }).click();
    await editor.waitFor({ state: "detached", ...WAIT });
    await eventually(
      () =>
        rows(
          "advance_form_templates",
          `tour_id=eq.${tourId}&name=eq.hospitality`,
        ),
      (r) => r[0]?.version === 2,
      "the second save's version",
    );

    await page.getByRole("button", { name: "Send Test Email" }).click();
    await eventually(
      async () => alerts,
      (a) => a.includes(`✅ Test email sent to ${admin.email}`),
      "the test e-mail alert",
    );
    const [mail] = await rows(
      "email_outbox",
      `kind=eq.send-advance-email&to_address=eq.${encodeURIComponent(admin.email)}`,
    );
    assert.equal(mail.subject, "Advance Form Request");
    const [request] = await rows(
      "advance_requests",
      `tour_id=eq.${tourId}&recipient_email=eq.${encodeURIComponent(admin.email)}`,
    );
    assert.equal(
      Date.parse(request.expires_at) - Date.parse(request.sent_at),
      504 * 3_600_000,
    );
  });

  it("the backend binds every anonymous read and write to a live token", async () => {
    const [request] = await rows(
      "advance_requests",
      `tour_id=eq.${tourId}&recipient_email=eq.${venueB}`,
    );
    const [answered] = await rows(
      "advance_requests",
      `tour_id=eq.${tourId}&recipient_email=eq.${venueA}`,
    );
    const now = new Date();
    const [expired] = await insert("advance_requests", {
      tour_id: tourId,
      venue_id: shows[3].id,
      venue_name: "Barrowland",
      show_date: "2031-07-07",
      category: "production",
      recipient_email: venueB,
      status: "sent",
      sent_at: new Date(now - 30 * 86_400_000).toISOString(),
      token: crypto.randomUUID(),
      expires_at: new Date(now - 86_400_000).toISOString(),
    });

    // Anonymous callers read nothing directly.
    for (const table of [
      "advance_requests",
      "advance_form_templates",
      "advance_responses",
    ]) {
      const r = await backend(`/rest/v1/${table}?select=id`);
      assert.deepEqual(r.json, [], `anonymous read of ${table}`);
    }
    const cases = [
      ["forged token", crypto.randomUUID(), /Invalid or expired link/],
      ["not a uuid", "abc", /Invalid or expired link/],
      ["expired", expired.token, /expired/],
    ];
    for (const [what, token, pattern] of cases) {
      const opened = await rpc("advance_form_open", { p_token: token });
      assert.ok(
        opened.status >= 400,
        `${what}: ${JSON.stringify(opened.json)}`,
      );
      assert.match(opened.json.message, pattern, what);
      const submitted = await rpc("advance_form_submit", {
        p_token: token,
        p_response_data: {},
      });
      assert.ok(submitted.status >= 400, `${what} submit`);
      const up = await upload(token, "a.pdf", "%PDF-1.4");
      assert.ok(
        up.status === 404 || up.status === 410,
        `${what} upload: ${up.status}`,
      );
    }
    // An answered link opens to its thank-you but takes no second answer or file.
    const again = await rpc("advance_form_open", { p_token: answered.token });
    assert.equal(again.json.answered, true);
    const second = await rpc("advance_form_submit", {
      p_token: answered.token,
      p_response_data: { x: 1 },
    });
    assert.ok(
      second.status >= 400 && /already_submitted/.test(second.json.message),
    );
    assert.equal(
      (await upload(answered.token, "b.pdf", "%PDF-1.4")).status,
      409,
    );

    // Files: type and the form's own uploads only.
    assert.equal(
      (
        await upload(
          request.token,
          "tool.exe",
          "MZ",
          "application/octet-stream",
        )
      ).status,
      415,
    );
    const foreign = await backend("/functions/v1/submit-advance-message", {
      method: "POST",
      body: {
        token: request.token,
        message: "see file",
        attachments: [
          {
            filename: "x",
            url: `${BACKEND}/storage/v1/object/public/attachments/advance-responses/${answered.id}/x.pdf`,
          },
        ],
      },
    });
    assert.equal(foreign.status, 400, JSON.stringify(foreign.json));
    const scripted = await backend("/functions/v1/submit-advance-message", {
      method: "POST",
      body: {
        token: request.token,
        message: "x",
        attachments: [
          { filename: "x", url: "javascript:alert(1)", source: "link" },
        ],
      },
    });
    assert.equal(scripted.status, 400);

    // The response's tour and category follow the request, whatever the caller sends.
    const forged = await backend("/rest/v1/advance_responses", {
      method: "POST",
      key: serviceKey(),
      prefer: "return=representation",
      body: {
        advance_request_id: request.id,
        tour_id: "other",
        category: "hospitality",
        response_data: "{}",
      },
    });
    assert.equal(forged.status, 201, JSON.stringify(forged.json));
    assert.equal(forged.json[0].tour_id, tourId);
    assert.equal(forged.json[0].category, "general");

    // Status only moves forward, even for the tour's admin.
    const back = await backend(
      `/rest/v1/advance_requests?id=eq.${answered.id}`,
      {
        method: "PATCH",
        token: admin.token,
        body: { status: "sent" },
      },
    );
    assert.equal(back.status, 400, JSON.stringify(back.json));
    assert.match(back.json.message, /invalid_status/);

    // The hourly allowance of one link.
    adminSql(
      `insert into private.advance_public_hits (token, action) select '${request.token}', 'message' from generate_series(1, 60)`,
    );
    const flooded = await rpc("advance_form_open", { p_token: request.token });
    assert.equal(
      flooded.status >= 400 && /rate_limited/.test(flooded.json.message),
      true,
      JSON.stringify(flooded.json),
    );
  });

  it("follows the profile's light mode unless this device chose one, on one background", async () => {
    const cases = [
      [null, true, "text-slate-900"],
      ["false", true, "text-slate-100"],
    ];
    /** What is painted at a point: the backgrounds of the element there and its ancestors. */
    const paintedAt = (x, y) =>
      page.evaluate(
        ([x, y]) => {
          const layers = [];
          for (
            let e = document.elementFromPoint(x, y);
            e;
            e = e.parentElement
          ) {
            const s = getComputedStyle(e);
            const image = s.backgroundImage === "none" ? "" : s.backgroundImage;
            if (image || s.backgroundColor !== "rgba(0, 0, 0, 0)")
              layers.push(`${s.backgroundColor} ${image}`.trim());
            if (image || /^rgb\(/.test(s.backgroundColor)) break;
          }
          return layers.join(" over ");
        },
        [x, y],
      );
    for (const [stored, profileLight, text] of cases) {
      await page.evaluate(
        ({ user, stored }) => {
          sessionStorage.setItem(
            "user_cache",
            JSON.stringify({
              data: { user, isAdmin: false, isTeamOwner: false },
              timestamp: Date.now(),
            }),
          );
          if (stored === null) localStorage.removeItem("light_mode");
          else localStorage.setItem("light_mode", stored);
        },
        {
          user: {
            id: admin.id,
            email: admin.email,
            role: "user",
            light_mode: profileLight,
          },
          stored,
        },
      );
      await page.goto(`${site.url}/advance?tourId=${tourId}`);
      const root = page
        .locator(`main div.${text}`)
        .filter({ has: page.getByRole("heading", { name: "Advance" }) })
        .first();
      await root.waitFor(WAIT);
      // A window taller than the page's content, whatever this tour's shows hold by now.
      const tall = await root.boundingBox();
      await page.setViewportSize({
        width: 1280,
        height: Math.ceil(tall.y + tall.height) + 400,
      });
      // Beside the page's header and below its end the window shows the same background: the
      // page draws no box of its own that ends where its content does.
      const box = await root.boundingBox();
      const end = box.y + box.height;
      assert.ok(
        end + 8 < page.viewportSize().height,
        "the content ends above the window's foot",
      );
      assert.equal(
        await paintedAt(4, box.y + 4),
        await paintedAt(4, end + 4),
        `no seam (${text})`,
      );
    }
  });
});
