// @vitest-environment jsdom
/**
 * Team invitations end to end against the real local backend: an administrator invites an
 * address without an account (the e-mail is captured in the outbox with a join link), the
 * person signs up, opens the link, accepts, and can then read the artist.
 */
import "fake-indexeddb/auto";
import { randomUUID } from "node:crypto";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  backendConfigured,
  createAccount,
  newAccount,
  openIdentityPage,
  serviceClient,
  SKIP_MESSAGE,
  type IdentityPage,
} from "./testing/backend";
import { within } from "../../tests/timeScale.mjs";

if (!backendConfigured) console.warn(SKIP_MESSAGE);

describe.skipIf(!backendConfigured)("team invitations", () => {
  let page: IdentityPage;
  let teams: typeof import("./teams");
  let inviter: Awaited<ReturnType<typeof createAccount>>;
  const invitee = newAccount("invitee");
  const artist = {
    id: randomUUID(),
    name: `Invite <Artist> & "Co" ${randomUUID().slice(0, 6)}`,
  };
  let admin: ReturnType<typeof serviceClient>;

  beforeAll(async () => {
    admin = serviceClient();
    inviter = await createAccount("inviter");
    await admin
      .from("profiles")
      .update({ role: "admin", full_name: "Ivy <b>Admin</b>" })
      .eq("id", inviter.id);
    const { error } = await admin
      .from("artists")
      .insert({ id: artist.id, name: artist.name, owner_email: inviter.email });
    if (error) throw new Error(error.message);
    page = await openIdentityPage();
    teams = await import("./teams");
  }, within(60_000));

  afterAll(() => page?.online());

  it(
    "invite by e-mail → outbox mail with an escaped body and a join link → accept → access",
    async () => {
      const auth = page.identity.auth;
      expect(
        (await auth.signIn(inviter.email, inviter.password)).error,
      ).toBeNull();
      const me = await auth.me();
      const team = await teams.ensureAdminTeam(me);
      expect(team).toMatchObject({
        name: "Ivy <b>Admin</b> Team",
        owner_user_id: inviter.id,
      });
      expect(await teams.ensureAdminTeam(me)).toMatchObject({ id: team!.id }); // one team only

      const typed = `  ${invitee.email.toUpperCase()} `;
      const { invite, emailed } = await teams.sendTeamInvite({
        inviter: me,
        team: team!,
        email: typed,
        artist,
        role: "editor",
        modules: ["budgeting", "merch"],
      });
      expect(emailed).toBe(true);
      expect(invite.invited_email).toBe(invitee.email);
      const token = String(invite.token);
      expect(token).toMatch(/^[0-9a-z]{40,}$/);

      const { data: mails } = await admin
        .from("email_outbox")
        .select("subject, html")
        .eq("to_address", invitee.email);
      expect(mails).toHaveLength(1);
      const html = String(mails![0]!.html);
      expect(html).toContain("Ivy &lt;b&gt;Admin&lt;/b&gt; has invited you");
      expect(html).toContain("&lt;Artist&gt; &amp; &quot;Co&quot;");
      expect(html).not.toContain("<b>Admin</b>");
      expect(html).toContain(`/join-team?token=${token}`);
      await page.drain();

      // The invited person signs up and opens the link.
      await auth.logout({ navigate: false });
      expect(
        (await auth.signUp(invitee.email, invitee.password)).error,
      ).toBeNull();
      expect(
        (await auth.signIn(invitee.email, invitee.password)).error,
      ).toBeNull();
      const person = await auth.me();
      expect(await teams.findJoinInvite("not-the-token", person)).toBeNull();
      const found = await teams.findJoinInvite(token, person);
      expect(found?.id).toBe(invite.id);
      await teams.acceptJoinInvite(found!, person);
      await page.drain();

      const { data: perms } = await admin
        .from("artist_permissions")
        .select("permission_level, allowed_modules")
        .eq("artist_id", artist.id)
        .eq("user_email", invitee.email);
      expect(perms).toEqual([
        { permission_level: "editor", allowed_modules: ["budgeting", "merch"] },
      ]);
      const { data: inv } = await admin
        .from("invitations")
        .select("status")
        .eq("id", invite.id)
        .single();
      expect(inv!.status).toBe("accepted");
      const readable = await (
        await page.sync.backendClient()
      )
        .from("artists")
        .select("id")
        .eq("id", artist.id);
      expect(readable.data).toHaveLength(1);
      expect(await teams.findJoinInvite(token, person)).toBeNull(); // only while pending
    },
    within(60_000),
  );
});
