// The public venue directory and its administration in the real program against the real backend.
// Two venues are proposed on the public proposal page and confirmed from the links of their
// e-mails (read from the backend's outbox). The program opens no outside address in itself: a
// link of an e-mail is opened in it by its route, as a visitor's browser would open the page.
// A super administrator then signs in, reaches "Venues DB" from Home's footer, publishes one
// proposal and rejects the other (the program asks through its native confirmation), edits the
// published venue, and finds it in the public directory. The pages write straight to the backend,
// where every change is read.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { startDriver, waitFor, withApp } from "./harness.mjs";
import { assertProgramBackend, LOAD_MS, signIn } from "./budget-app.mjs";
import { accountWith, desktopPageUi } from "./main-paths.mjs";
import { clickOn, press, skipMainPath, type } from "./main-path-steps.mjs";
import { backend, rows, serviceKey } from "../browser/backend-session.mjs";
import {
  confirmProposal,
  decideSubmission,
  openFromDirectory,
  openVenueAdmin,
  proposeVenue,
} from "../venue-steps.mjs";

const skip = skipMainPath("the desktop venue directory main path");
const ROW = "[data-testid=admin-venue-row]";

/** The confirmation link of the proposal made by `address`, once its e-mail is in the outbox. */
async function mailedLink(address) {
  const mail = await waitFor(
    async () =>
      (
        await rows(
          "email_outbox",
          `to_address=eq.${encodeURIComponent(address)}&kind=eq.send-venue-submission-verification`,
        )
      )[0],
    LOAD_MS,
  );
  const link = mail?.body_text.match(
    /https?:\/\/\S+\/venues\/verify\?token=[\w-]+/,
  )?.[0];
  assert.ok(link, `the confirmation e-mail to ${address}: ${mail?.body_text}`);
  return link;
}

const venuesNamed = async (name) =>
  (await backend(`/rest/v1/venues?name=eq.${encodeURIComponent(name)}`)).json;

describe("the venue directory in the desktop program", { skip }, () => {
  const stamp = `${Date.now()}-${process.pid}`;
  const kept = `Desk Lantern ${stamp}`;
  const refused = `Desk Cellar ${stamp}`;
  const moderator = {
    email: `desk-mod-${stamp}@example.test`,
    password: "Main-Path1",
  };
  let driver;

  before(async () => {
    driver = await startDriver();
    await accountWith(moderator);
    const role = await backend("/rest/v1/user_roles", {
      method: "POST",
      key: serviceKey(),
      body: { email: moderator.email, role: "super_admin" },
    });
    assert.ok(role.status < 300, JSON.stringify(role.json));
  });
  after(async () => {
    await driver?.stop();
    for (const name of [kept, refused])
      await backend(`/rest/v1/venues?name=eq.${encodeURIComponent(name)}`, {
        method: "DELETE",
        key: serviceKey(),
      });
    await backend(
      `/rest/v1/user_roles?email=eq.${encodeURIComponent(moderator.email)}`,
      { method: "DELETE", key: serviceKey() },
    );
  });

  it("proposals confirmed from their e-mails, one published and one rejected from Venues DB, the venue edited and found in the directory", async () => {
    await withApp(driver, { dialogAnswers: [true, true] }, async (app) => {
      await assertProgramBackend(app);
      const ui = desktopPageUi(app);
      const proposals = [
        [kept, `sub-${stamp}@example.test`, "450"],
        [refused, `cellar-${stamp}@example.test`, "120"],
      ];
      for (const [name, email, capacity] of proposals) {
        await ui.open("/venues/submit");
        await proposeVenue(ui, {
          "Your email *": email,
          "Venue name *": name,
          "City *": "Leeds",
          Capacity: capacity,
        });
        await ui.see(email, "strong");
      }
      await confirmProposal(ui, await mailedLink(proposals[0][1]));
      assert.deepEqual(
        await venuesNamed(kept),
        [],
        "nothing is published before a moderator approves it",
      );

      await signIn(app, moderator.email, moderator.password);
      await openVenueAdmin(ui);
      await ui.tab("Submissions");
      await decideSubmission(ui, kept, "Publish");
      const published = await waitFor(
        async () => (await venuesNamed(kept))[0],
        LOAD_MS,
      );
      assert.ok(published, "the published venue on the backend");
      assert.deepEqual([published.city, published.capacity], ["Leeds", 450]);

      // The published venue edited in its row of the venues tab.
      await ui.tab("Venues");
      await type(
        app,
        "Search name / city / country / region / postcode",
        stamp,
      );
      await clickOn(app, `${ROW} button`, kept);
      await type(app, "Curfew", "23:30", ROW);
      await press(app, "Save", ROW);
      await ui.see(`Saved: ${kept}`);
      await waitFor(
        async () => (await venuesNamed(kept))[0]?.curfew === "23:30",
        LOAD_MS,
      );
      assert.equal((await venuesNamed(kept))[0].curfew, "23:30");

      // The second proposal's link, opened now, leads on to the directory.
      await confirmProposal(ui, await mailedLink(proposals[1][1]));
      await ui.follow("Browse the directory");
      await openFromDirectory(ui, stamp, kept);
      await ui.see("23:30");
      await ui.see("Suggest an edit", "a");

      await openVenueAdmin(ui);
      await ui.tab("Submissions");
      await decideSubmission(ui, refused, "Reject");
      await press(app, "rejected");
      await ui.see(`${refused} · Leeds`, "[data-testid=submission-card] p");
      const rejected = await backend(
        "/rest/v1/rpc/admin_list_venue_submissions",
        {
          method: "POST",
          token: moderator.token,
          body: { p_status: "rejected" },
        },
      );
      assert.ok(
        rejected.json?.some?.((s) => s.proposed_data?.name === refused),
        `the rejected proposal on the backend: ${JSON.stringify(rejected.json).slice(0, 500)}`,
      );
      assert.deepEqual(
        await venuesNamed(refused),
        [],
        "a rejected venue is never published",
      );
    });
  });
});
