// An artist's details in the real program against the real backend, reached from Home through
// the header's "Artists": a member invited with the modules ticked, a crew member, the contacts
// list and the invoicing details. Each write is seen in the local store and on the backend, and
// each notice with its words.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { startDriver } from "./harness.mjs";
import {
  clickOn,
  ownerWorld,
  press,
  signedIn,
  skipMainPath,
  stored,
  type,
} from "./main-path-steps.mjs";
import {
  backend,
  insertRows,
  rows,
  serviceKey,
} from "../browser/backend-session.mjs";

const skip = skipMainPath("the desktop artist main path");
const DETAILS = "[role=dialog]";

describe("an artist's details in the desktop program", { skip }, () => {
  let driver, world, team, invitee;

  before(async () => {
    driver = await startDriver();
    world = await ownerWorld("Artist");
    invitee = `desk-invitee-${world.stamp}@example.test`;
    // The header offers "Artists" to the owner of a team.
    [team] = await insertRows("teams", {
      name: `Desk Team ${world.stamp}`,
      owner_user_id: world.user.id,
      owner_email: world.user.email,
    });
  });
  after(async () => {
    await driver?.stop();
    await world?.drop();
    if (team)
      await backend(`/rest/v1/teams?id=eq.${team.id}`, {
        method: "DELETE",
        key: serviceKey(),
      });
  });

  it("invites a member, adds crew and contacts and saves the invoicing details", async () => {
    const { user, band } = world;
    await signedIn(driver, user, {}, async (app, ui) => {
      await ui.open("/");
      await clickOn(app, "header a", "Artists", { exact: true });
      // The roster's tile (Home's tiles, still shown for a moment, open the artist's tours).
      await clickOn(app, "[data-testid=artist-tile][data-artist]", band);
      const tab = (name) =>
        clickOn(app, `${DETAILS} [role=tab]`, name, { exact: true });

      // Users: an invitation by e-mail, as a viewer with the modules ticked at first.
      await tab("Users");
      await type(app, "Invite email", invitee, DETAILS);
      await press(app, "Invite", DETAILS);
      await ui.see("Invited");
      await ui.see(`${invitee} added as viewer`);
      await ui.see("Pending - invite sent", `${DETAILS} *`);
      const [member] = await rows(
        "artist_members",
        `artist_id=eq.${world.artistId}&invited_email=eq.${encodeURIComponent(invitee)}`,
      );
      assert.equal(member?.role, "viewer", "the invited member's row");
      const modules = await rows(
        "user_module_access",
        `artist_member_id=eq.${member.id}&select=module`,
      );
      assert.deepEqual(modules.map((m) => m.module).sort(), [
        "advance",
        "budgeting",
        "on_the_road",
        "quelvar",
        "riders",
      ]);

      // Crew: a member with a show-day rate; the rates left empty are kept as 0.
      await tab("Crew");
      await press(app, "Add Crew", DETAILS);
      await type(app, "Crew Name *", "Sam Stage", DETAILS);
      await type(app, "Show Day Rate (£)", "250", DETAILS);
      await press(app, "Add Crew", DETAILS);
      await ui.see("Travel Day: £0.00", `${DETAILS} *`);
      const crew = await stored(
        app,
        "crew_members",
        `artist_name=eq.${encodeURIComponent(band)}`,
        (r) => r.crew_name === "Sam Stage",
        "the crew member",
      );
      assert.deepEqual(
        ["show_day_rate", "travel_day_rate", "per_diem_rate"].map((k) =>
          Number(crew[k]),
        ),
        [250, 0, 0],
      );

      // Contacts: two new rows saved together, numbered in list order.
      await tab("Contacts");
      for (const name of ["Alice Agent", "Bob Booker"]) {
        await press(app, "Add Contact", DETAILS);
        await type(app, "Contact name", name, DETAILS);
      }
      await press(app, "Save Contacts", DETAILS);
      await ui.see("Saved");
      await ui.see("Contacts updated.");
      const bob = await stored(
        app,
        "artist_contacts",
        `artist_id=eq.${world.artistId}`,
        (r) => r.name === "Bob Booker",
        "the second contact",
      );
      assert.deepEqual([bob.role, bob.sort_order], ["Other", 1]);

      // Invoicing details, written with the artist.
      await tab("Bank & Invoicing details");
      await type(app, "Billing / company name", "Desk Touring Ltd", DETAILS);
      await press(app, "Save Bank & Invoicing", DETAILS);
      await ui.see("Bank details updated.");
      await stored(
        app,
        "artists",
        `id=eq.${world.artistId}`,
        (r) => r.id === world.artistId && r.billing_name === "Desk Touring Ltd",
        "the artist's billing name",
      );
    });
  });
});
