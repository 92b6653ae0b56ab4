// An administrator's own pages in the real program against the real backend, each reached by
// clicking from Home through the header: the artist's rider made with a stage plot and exported
// as a PDF through the native save dialog (read back with pdftotext); a message to support sent,
// found in the administrators' inbox through the footer and answered, the answer then shown in
// the writer's conversation; and User Management, where a team invitation is sent and another
// artist is given to a member as an editor. Every write is checked on the backend and every
// notice in the page.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import path from "node:path";
import { startDriver, webdriver, withApp } from "./harness.mjs";
import {
  assertProgramBackend,
  clickFound,
  desktopUi,
  openTab,
  signIn,
} from "./budget-app.mjs";
import {
  accountWith,
  choose,
  clickButtonBeside,
  clickCard,
  closeDialog,
  headerMenu,
  clickLink,
  onBackend,
  savedFile,
  skipWithoutService,
} from "./main-paths.mjs";
import {
  backend,
  dropTourAndArtist,
  insertRows,
  serviceKey,
} from "../browser/backend-session.mjs";
import { tourFixture } from "../browser/tour-fixture.mjs";

const { By } = webdriver;
const skip = skipWithoutService("the desktop riders, messages and users test");
const DIALOG = "[role=dialog]";
const PALETTE = "[data-testid=icon-palette]";

describe(
  "riders, messages and user management in the desktop program",
  { skip },
  () => {
    const stamp = `${Date.now()}-${process.pid}`;
    const admin = {
      email: `desk-admin-${stamp}@example.test`,
      password: "Desk-Pass1",
    };
    const member = {
      email: `desk-member-${stamp}@example.test`,
      password: "Desk-Pass2",
    };
    const band = `Desk Band ${stamp}`;
    const second = `Desk Second ${stamp}`;
    const subject = `Load-in question ${stamp}`;
    const answer = `Doors open at six ${stamp}.`;
    let driver;
    const artists = [];

    before(async () => {
      driver = await startDriver();
      await accountWith(admin, { role: "admin", full_name: "Dana Desk" });
      await accountWith(member, { full_name: "Milo Member" });
      for (const name of [band, second])
        artists.push(
          (
            await tourFixture({
              artist: { name, owner_email: admin.email },
              members: [{ userId: admin.id }],
            })
          ).artist,
        );
      // The member works for the first artist, so the administrator's user list shows them.
      await insertRows("artist_permissions", {
        artist_id: artists[0].id,
        artist_name: band,
        user_email: member.email,
        user_name: "Milo Member",
        permission_level: "viewer",
      });
    });
    after(async () => {
      await driver?.stop();
      for (const a of artists) await dropTourAndArtist(null, a.id);
      await backend(
        `/rest/v1/messages?subject=eq.${encodeURIComponent(subject)}`,
        { method: "DELETE", key: serviceKey() },
      );
    });

    it("makes a rider with its PDF, writes to support and answers, invites and assigns", async () => {
      await withApp(
        driver,
        { dialogAnswers: (dirs) => [path.join(dirs.downloads, "rider.pdf")] },
        async (app) => {
          const ui = desktopUi(app);
          await assertProgramBackend(app);
          await signIn(app, admin.email, admin.password);
          await ui.open("/");

          // Riders: the artist's card, a new rider, a drum kit on the stage plot, saved.
          await headerMenu(app, "Modules", "Riders");
          await ui.see("Select an artist to manage their technical rider");
          await clickCard(app, "self::a", band);
          await ui.click("Create Rider");
          const [pack] = await onBackend(
            "rider_packs",
            `artist_id=eq.${artists[0].id}`,
            (r) => r.length === 1,
            "the new rider on the backend",
          );
          assert.equal(pack.title, `${band} Technical Rider`);
          await openTab(app, "Stage Plot");
          await clickCard(
            app,
            "self::button and ancestor::*[@data-testid='icon-palette']",
            "Drums",
          );
          await ui.click("Drumkit 1", PALETTE);
          await ui.click("Save Stage Plot");
          await ui.see("Stage plot saved");
          await onBackend(
            "rider_stage_plots",
            `rider_pack_id=eq.${pack.id}`,
            (r) => r[0]?.canvas_json?.objects?.[0]?.iconId === "drumkit-1",
            "the stage plot on the backend",
          );

          // Its PDF, previewed and saved where the user chose: the cover and the plot's page.
          await ui.click("Export PDF");
          await ui.click("Download", DIALOG);
          const pdf = path.join(app.dirs.downloads, "rider.pdf");
          await savedFile(app, pdf);
          const [asked] = app.dialogsShown();
          assert.deepEqual(
            [asked.dialog, path.basename(asked.defaultPath)],
            ["save", `${band}_Rider.pdf`],
          );
          await ui.see("Downloaded");
          const text = execFileSync("pdftotext", [pdf, "-"], {
            encoding: "utf8",
          });
          assert.match(text, /PRODUCTION RIDER \d{4}/);
          assert.match(text, /STAGE PLOT/);

          // Messages: written to support from the user menu, listed, and on the backend.
          await headerMenu(app, "User menu", "Messages");
          await ui.click("New Message");
          await ui.fill("Subject", subject);
          await ui.fill("Message", "Which door is the load-in?");
          await ui.click("Send Message");
          await ui.see(subject, "[data-testid=message-entry] *");
          const [sent] = await onBackend(
            "messages",
            `subject=eq.${encodeURIComponent(subject)}`,
            (r) => r.length === 1,
            "the message on the backend",
          );
          assert.deepEqual(
            [sent.sender_email, sent.recipient_email, sent.status],
            [admin.email, "admin", "unread"],
          );

          // The administrators' inbox, from the footer: opened (read) and answered.
          await clickLink(app, "Support", "//footer");
          await clickCard(app, "@data-testid='inbox-entry'", subject);
          await onBackend(
            "messages",
            `id=eq.${sent.id}`,
            (r) => r[0]?.status === "read",
            "opening the message marks it read",
          );
          await ui.fill("Reply:", answer);
          await ui.click("Send Reply");
          await ui.see(answer, "[data-testid=earlier-reply] *");
          await onBackend(
            "messages",
            `id=eq.${sent.id}`,
            (r) => r[0]?.admin_reply === answer && !!r[0].replied_at,
            "the answer on the backend",
          );
          await onBackend(
            "email_outbox",
            `to_address=eq.${encodeURIComponent(admin.email)}&subject=eq.${encodeURIComponent(`Re: ${subject}`)}`,
            (r) => r.length === 1,
            "the answer e-mailed to the writer",
          );

          // User Management, back from the inbox: an invitation to the member for the second
          // artist, and the second artist given to the member as an editor.
          await clickFound(
            app,
            By.css("main button[aria-label=Back]"),
            "the inbox's way back",
          );
          await ui.click("Invite User");
          await ui.fill("Email", member.email);
          await choose(app, "Artist", second);
          await ui.click("Send Invitation", DIALOG);
          const [invite] = await onBackend(
            "invitations",
            `invited_email=eq.${encodeURIComponent(member.email)}`,
            (r) => r.length === 1,
            "the invitation on the backend",
          );
          assert.deepEqual(
            [invite.status, invite.invited_role, invite.artist_name],
            ["pending", "editor", second],
          );
          // The member has an account: told in the program, not by e-mail.
          await onBackend(
            "messages",
            `recipient_email=eq.${encodeURIComponent(member.email)}`,
            (r) => r[0]?.subject === `New artist access: ${second}`,
            "the invitation's message to the member",
          );

          // The page lists the invitation once it has read it again; the cards move down then.
          await ui.see("Pending Invites (1)");
          await clickButtonBeside(app, "Milo Member", "Assign Artist");
          await choose(app, "Artist", second);
          await choose(app, "Permission Level", "Editor");
          await ui.click("Assign", DIALOG);
          await onBackend(
            "artist_permissions",
            `user_email=eq.${encodeURIComponent(member.email)}&artist_id=eq.${artists[1].id}`,
            (r) => r[0]?.permission_level === "editor",
            "the second artist given to the member as an editor",
          );

          // Back on the writer's side, the conversation shows the answer.
          await closeDialog(app, "Assign Artist to Milo Member");
          await headerMenu(app, "User menu", "Messages");
          await clickCard(app, "@data-testid='message-entry'", subject);
          await ui.see("Support Reply", "[data-testid=support-reply] p");
          await ui.see(answer, "[data-testid=support-reply] p");
        },
      );
    });
  },
);
