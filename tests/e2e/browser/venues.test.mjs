// The public venue directory and its administration, in Chromium against the real local backend:
// a venue proposed by a signed-out visitor, confirmed from the link in the captured e-mail (once
// only), published by a super administrator and then listed in the public directory; a proposed
// address that is not http(s) never becomes a link; the administrators' procedures refuse
// everybody else; and a flood of anonymous proposals is throttled.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import { browserUi, launch, serve } from "./harness.mjs";
import {
  BACKEND,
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
import {
  confirmProposal,
  decideSubmission,
  openFromDirectory,
  openVenueAdmin,
  proposeVenue,
} from "../venue-steps.mjs";

const WAIT = limit(20_000);
const SERVICE = serviceKey();
const skip =
  skipWithoutBackend || (!SERVICE ? "no service key in QUELVAR_VAR" : false);

const outbox = (address) =>
  rows(
    "email_outbox",
    `to_address=eq.${encodeURIComponent(address)}&kind=eq.send-venue-submission-verification`,
  );

describe("public venue directory and venue administration", { skip }, () => {
  const stamp = `${Date.now()}-${process.pid}`;
  const venueName = `Lantern Rooms ${stamp}`;
  const submitter = `sub-${stamp}@example.test`;
  const moderator = {
    email: `sam-${stamp}@example.test`,
    password: "sam-Pass1",
  };
  const member = { email: `nia-${stamp}@example.test`, password: "nia-Pass1" };
  let dist, site, visitor, admin;

  before(async () => {
    dist = await buildApp("venues-app");
    site = await serve(dist);
    for (const u of [moderator, member])
      Object.assign(u, await signUp(u.email, u.password));
    const role = await backend("/rest/v1/user_roles", {
      method: "POST",
      key: SERVICE,
      body: { email: moderator.email, role: "super_admin" },
    });
    assert.ok(role.status < 300, JSON.stringify(role.json));
    visitor = await launch();
    admin = await launch();
  });

  after(async () => {
    await visitor?.close();
    await admin?.close();
    await site?.close();
    if (dist) fs.rmSync(dist, { recursive: true, force: true });
    await backend(`/rest/v1/venues?name=eq.${encodeURIComponent(venueName)}`, {
      method: "DELETE",
      key: SERVICE,
    });
    await backend(
      `/rest/v1/user_roles?email=eq.${encodeURIComponent(moderator.email)}`,
      {
        method: "DELETE",
        key: SERVICE,
      },
    );
  });

  it("a signed-out proposal is confirmed from the e-mailed link, published by a super administrator and listed", async () => {
    const page = await visitor.newPage();
    const ui = browserUi(page, site.url);
    await page.goto(`${site.url}/venues/submit`);
    await page.getByRole("heading", { name: "Add a venue" }).waitFor(WAIT);
    const submit = page.getByRole("button", { name: "Submit venue" });
    await page.getByLabel("Your email *").fill(submitter);
    await page.getByLabel("Venue name *").fill(venueName);
    assert.equal(await submit.isDisabled(), true, "a new venue needs a city");
    await proposeVenue(ui, {
      "City *": "Leeds",
      Capacity: "450",
      Website: "javascript:alert(1)",
      "Tech spec URL": "https://example.test/spec.pdf",
    });
    await page.getByText(submitter).waitFor(WAIT);

    // One e-mail, to the address given, with the link on the web deployment.
    const [mail] = await eventually(
      () => outbox(submitter),
      (r) => r.length === 1,
      "the confirmation e-mail",
    );
    const link = mail.body_text.match(
      /https?:\/\/\S+\/venues\/verify\?token=[\w-]+/,
    )?.[0];
    assert.ok(
      link?.startsWith(`${BACKEND}/venues/verify?token=`),
      mail.body_text,
    );
    await confirmProposal(ui, link);
    await page
      .getByText("the new venue will appear in the public directory", {
        exact: false,
      })
      .waitFor(WAIT);
    await page.reload();
    await page
      .getByText(
        "This link is invalid or expired. If you already confirmed, you can ignore this.",
      )
      .waitFor(WAIT);
    assert.equal(
      (await outbox(submitter)).length,
      1,
      "the e-mail is sent once per submission",
    );

    // Not in the directory until a moderator approves it.
    const before = await backend(
      `/rest/v1/venues?name=eq.${encodeURIComponent(venueName)}`,
    );
    assert.deepEqual(before.json, []);

    const desk = await admin.newPage();
    const deskUi = browserUi(desk, site.url);
    await signIn(desk, site, moderator.email, moderator.password, WAIT);
    await openVenueAdmin(deskUi);
    await deskUi.tab("Submissions");
    const card = desk
      .getByTestId("submission-card")
      .filter({ hasText: venueName });
    await card.waitFor(WAIT);
    // Proposed addresses become links only for http(s).
    assert.equal(await card.locator('a[href^="javascript"]').count(), 0);
    await card.getByText("javascript:alert(1)").waitFor(WAIT);
    assert.equal(
      await card
        .getByRole("link", { name: "https://example.test/spec.pdf" })
        .getAttribute("href"),
      "https://example.test/spec.pdf",
    );
    await decideSubmission(deskUi, venueName, "Publish");

    const [published] = await eventually(
      async () =>
        (
          await backend(
            `/rest/v1/venues?name=eq.${encodeURIComponent(venueName)}`,
          )
        ).json,
      (r) => r?.length === 1,
      "the published venue",
    );
    assert.equal(published.capacity, 450);
    assert.equal(published.city, "Leeds");

    await page.goto(`${site.url}/venues`);
    await openFromDirectory(ui, stamp, venueName);
    await page.getByText("javascript:alert(1)").waitFor(WAIT);
    assert.equal(await page.locator('a[href^="javascript"]').count(), 0);
    await page.getByRole("link", { name: "Suggest an edit" }).waitFor(WAIT);

    // The gateway serves the directory's routes to a signed-out browser.
    const shell = await fetch(`${BACKEND}/venues/${published.id}`);
    assert.equal(shell.status, 200);
    assert.match(shell.headers.get("content-type") ?? "", /text\/html/);
  });

  it("refuses the administrators' procedures to a signed-in non-administrator", async () => {
    const [venue] = (
      await backend(`/rest/v1/venues?name=eq.${encodeURIComponent(venueName)}`)
    ).json;
    assert.ok(venue, "the venue published by the previous case");
    const calls = [
      [
        "admin_update_venue",
        { p_venue_id: venue.id, p_patch: { curfew: "01:00" } },
      ],
      ["admin_delete_venue", { p_venue_id: venue.id }],
      ["admin_list_venue_submissions", { p_status: "pending" }],
      ["admin_remove_venue_spec_pdf", { p_venue_id: venue.id, p_url: "x" }],
    ];
    for (const [name, body] of calls) {
      const res = await backend(`/rest/v1/rpc/${name}`, {
        method: "POST",
        token: member.token,
        body,
      });
      assert.ok(
        res.status === 401 || res.status === 403,
        `${name}: ${res.status} ${JSON.stringify(res.json)}`,
      );
      assert.match(res.json?.message ?? "", /not_authorised/, name);
    }
    const [after] = (await backend(`/rest/v1/venues?id=eq.${venue.id}`)).json;
    assert.equal(after.curfew, null, "the venue is unchanged");
  });

  it("a super administrator edits the venue and attaches a spec document under a clean stored name", async () => {
    const [venue] = (
      await backend(`/rest/v1/venues?name=eq.${encodeURIComponent(venueName)}`)
    ).json;
    const desk = await admin.newPage();
    await desk.goto(`${site.url}/admin-venues`);
    await desk
      .getByPlaceholder("Search name / city / country / region / postcode")
      .fill(stamp);
    const row = desk
      .getByTestId("admin-venue-row")
      .filter({ hasText: venueName });
    await row.getByRole("button", { name: venueName }).click();
    const save = row.getByRole("button", { name: "Save" });
    assert.equal(
      await save.isDisabled(),
      true,
      "nothing to save before an edit",
    );
    await row.getByLabel("Curfew").fill("23:30");
    await save.click();
    await desk.getByText(`Saved: ${venueName}`).first().waitFor(WAIT);

    await row.getByTestId("spec-upload").setInputFiles({
      name: "Tech spec Bühne.pdf",
      mimeType: "application/pdf",
      buffer: Buffer.from("%PDF-1.4 spec"),
    });
    await desk.getByText("Attached Tech_spec_B_hne.pdf").first().waitFor(WAIT);
    const [after] = (await backend(`/rest/v1/venues?id=eq.${venue.id}`)).json;
    assert.equal(after.curfew, "23:30");
    assert.equal(after.spec_pdf_urls.length, 1);
    const [doc] = after.spec_pdf_urls;
    assert.equal(doc.filename, "Tech spec Bühne.pdf");
    assert.equal(doc.uploaded_by, moderator.id);
    assert.match(
      doc.url,
      new RegExp(`/venue-specs/${venue.id}/\\d+-Tech_spec_B_hne\\.pdf$`),
    );
    assert.equal(await (await fetch(doc.url)).text(), "%PDF-1.4 spec");
    await row.getByText("1 PDF", { exact: false }).waitFor(WAIT);

    const page = await visitor.newPage();
    await page.goto(`${site.url}/venues/${venue.id}`);
    assert.equal(
      await page
        .getByRole("link", { name: "Tech spec Bühne.pdf" })
        .getAttribute("href"),
      doc.url,
    );
  });

  it("throttles a flood of anonymous proposals from one address, and the page says so", async () => {
    const flooder = `flood-${stamp}@example.test`;
    const statuses = [];
    for (let i = 1; i <= 5; i++) {
      const res = await backend("/rest/v1/rpc/public_submit_venue", {
        method: "POST",
        body: {
          p_kind: "new_venue",
          p_venue_id: null,
          p_proposed_data: { name: `Flood ${i} ${stamp}`, city: "Leeds" },
          p_submitter_email: flooder,
        },
      });
      statuses.push(res.status);
    }
    assert.deepEqual(statuses, [200, 200, 200, 200, 200]);
    const page = await visitor.newPage();
    await page.goto(`${site.url}/venues/submit`);
    await page.getByLabel("Your email *").fill(flooder.toUpperCase());
    await page.getByLabel("Venue name *").fill(`Flood 6 ${stamp}`);
    await page.getByLabel("City *").fill("Leeds");
    await page.getByRole("button", { name: "Submit venue" }).click();
    await page
      .getByRole("alert")
      .filter({ hasText: "rate_limited" })
      .waitFor(WAIT);
    assert.equal(await page.getByText("Submission received").count(), 0);
    // An oversized proposal is refused as well.
    const big = await backend("/rest/v1/rpc/public_submit_venue", {
      method: "POST",
      body: {
        p_kind: "new_venue",
        p_venue_id: null,
        p_proposed_data: {
          name: "Big",
          city: "Leeds",
          capacity_notes: "x".repeat(3000),
        },
        p_submitter_email: `big-${stamp}@example.test`,
      },
    });
    assert.ok(big.status >= 400, JSON.stringify(big.json));
  });
});
