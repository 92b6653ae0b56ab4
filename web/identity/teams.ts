/**
 * Teams and team invitations: an administrator invites people to an artist through a team;
 * the invited person accepts on the invitations page or through the e-mailed join link.
 *
 * Invariants:
 *  [T1] Invitation e-mails are stored trimmed and lower-cased; lookups compare for equality.
 *  [T2] Every user-typed value placed in the invitation e-mail's HTML is escaped.
 *  [T3] Accepting grants the invitation's artist permission before the invitation is marked
 *       accepted (the backend lets an invitee take exactly that permission only while the
 *       invitation is pending), and never a second one for the same artist.
 */
import { api } from "../sync";
import { allOrNone } from "../kit";
import {
  DEFAULT_ALLOWED_MODULES,
  escapeHtml,
  generateInviteToken,
  normalizeEmail,
} from "./accessRules";
import { createPageUrl } from "./pagePaths";
import { webAppBaseUrl } from "./settings";
import { legacyTourAccess, type LegacyTourAccess } from "./userDirectory";

type Row = Record<string, unknown> & { id?: string };
type Repo = {
  filter(c?: Record<string, unknown>): Promise<Row[]>;
  create(r: Row): Promise<Row>;
  update(id: string, c: Row): Promise<Row>;
  delete(id: string): Promise<void>;
};
const entity = (name: string) =>
  (api.entities as unknown as Record<string, Repo>)[name]!;

export interface Person {
  id: string;
  email?: unknown;
  full_name?: unknown;
  role?: unknown;
}
const nameOf = (p: Person) => String(p.full_name || p.email || "");

/** An administrator's own team, made on the first visit of a profile admin who has none. */
export async function ensureAdminTeam(user: Person): Promise<Row | null> {
  const [team] = await entity("Team").filter({ owner_user_id: user.id });
  if (team) return team;
  if (user.role !== "admin") return null;
  const created = await entity("Team").create({
    name: `${nameOf(user)} Team`,
    owner_user_id: user.id,
    owner_email: normalizeEmail(user.email as string),
  });
  await entity("TeamMember").create({
    team_id: created.id,
    user_id: user.id,
    user_email: normalizeEmail(user.email as string),
    member_role: "admin",
    invited_by_user_id: user.id,
    joined_date: new Date().toISOString(),
  });
  return created;
}

export function joinLink(token: string): string {
  return `${webAppBaseUrl()}${createPageUrl("JoinTeam")}?token=${encodeURIComponent(token)}`;
}

/** [T2] The invitation e-mail; every value from a person is escaped. */
export function invitationEmailHtml(input: {
  inviterName: string;
  artistName: string;
  role: string;
  modules: string[];
  link: string;
}): string {
  const link = escapeHtml(input.link);
  return [
    `<h2>Artist Access Invitation</h2>`,
    `<p>${escapeHtml(input.inviterName)} has invited you to access <strong>${escapeHtml(input.artistName)}</strong> as <strong>${escapeHtml(input.role)}</strong> on The Quelvar Suite.</p>`,
    `<p><strong>Modules:</strong> ${escapeHtml(input.modules.join(", "))}</p>`,
    `<p>Click below to register and accept your invitation:</p>`,
    `<p><a href="${link}" style="background:#7C3AED;color:#ffffff;padding:12px 24px;border-radius:6px;text-decoration:none;display:inline-block">Accept Invitation</a></p>`,
    `<p>Or copy this link: ${link}</p>`,
  ].join("\n");
}

export async function sendTeamInvite(input: {
  inviter: Person;
  team: Row;
  email: string;
  artist: { id: string; name: string };
  role: "editor" | "viewer";
  modules: string[];
}): Promise<{ invite: Row; emailed: boolean }> {
  const email = normalizeEmail(input.email); // [T1]
  const token = generateInviteToken();
  const inviterName = nameOf(input.inviter);
  const modules = input.modules.length
    ? input.modules
    : DEFAULT_ALLOWED_MODULES;
  const [profile] = await entity("User").filter({ email });
  // The invitation stands only with its e-mail: a mail that fails takes the invitation back,
  // so sending again makes it once. It carries its own id, so the take-back finds it.
  const id = crypto.randomUUID();
  return allOrNone(async (step) => {
    const invite = await step(
      () =>
        entity("TeamInvite").create({
          id,
          team_id: input.team.id,
          invited_email: email,
          invited_role: input.role,
          invited_by_user_id: input.inviter.id,
          invited_by_name: inviterName,
          token,
          status: "pending",
          artist_id: input.artist.id,
          artist_name: input.artist.name,
          allowed_modules: modules,
        }),
      () => entity("TeamInvite").delete(id),
    );
    if (profile) {
      const sentence = `${inviterName} has invited you to access ${input.artist.name} as ${input.role}`;
      await entity("Notification").create({
        user_id: profile.id,
        title: "Artist Access Invitation",
        message: sentence,
        link: createPageUrl("Invites"),
        is_read: false,
      });
      await entity("Message").create({
        sender_email: normalizeEmail(input.inviter.email as string),
        sender_name: inviterName,
        recipient_email: email,
        subject: `New artist access: ${input.artist.name}`,
        body: `${sentence}.\n\nModules: ${modules.join(", ")}\n\nAccept this invitation to start working with ${input.artist.name}.`,
        status: "unread",
      });
      return { invite, emailed: false };
    }
    const result = (await (
      api.integrations.Core as unknown as Record<
        string,
        (a: Record<string, unknown>) => Promise<unknown>
      >
    ).SendEmail!({
      to: email,
      subject: `Join ${String(input.team.name ?? "Team")} on The Quelvar Suite`,
      html: invitationEmailHtml({
        inviterName,
        artistName: input.artist.name,
        role: input.role,
        modules,
        link: joinLink(token),
      }),
    })) as { error?: unknown } | undefined;
    if (
      result &&
      typeof result === "object" &&
      "error" in result &&
      result.error
    ) {
      throw new Error(
        String((result.error as { message?: string }).message ?? result.error),
      );
    }
    return { invite, emailed: true };
  });
}

/** [T3] The invitation's artist permission, unless the person already holds one for that artist. */
async function grantInvitedPermission(
  invite: Row,
  user: Person,
): Promise<void> {
  if (!invite.artist_id) return;
  const email = normalizeEmail(user.email as string);
  const held = (
    await entity("ArtistUserPermission").filter({ artist_id: invite.artist_id })
  ).filter((p) => normalizeEmail(p.user_email as string) === email);
  if (held.length) return;
  const modules =
    Array.isArray(invite.allowed_modules) && invite.allowed_modules.length
      ? invite.allowed_modules
      : DEFAULT_ALLOWED_MODULES;
  await entity("ArtistUserPermission").create({
    user_email: email,
    user_name: nameOf(user),
    artist_id: invite.artist_id,
    artist_name: invite.artist_name,
    permission_level: invite.invited_role,
    assigned_by_email: invite.invited_by_name,
    allowed_modules: modules,
  });
}

async function joinTeam(invite: Row, user: Person): Promise<void> {
  await entity("TeamMember").create({
    team_id: invite.team_id,
    user_id: user.id,
    user_email: normalizeEmail(user.email as string),
    member_role: invite.invited_role,
    invited_by_user_id: invite.invited_by_user_id,
    joined_date: new Date().toISOString(),
  });
}

export async function pendingInvitesFor(email: string): Promise<Row[]> {
  return entity("TeamInvite").filter({
    invited_email: normalizeEmail(email),
    status: "pending",
  });
}

/** Accept on the invitations page. */
export async function acceptInvite(invite: Row, user: Person): Promise<void> {
  await grantInvitedPermission(invite, user);
  await joinTeam(invite, user);
  await entity("TeamInvite").update(String(invite.id), {
    status: "accepted",
    accepted_at: new Date().toISOString(),
  });
  if (invite.artist_name) {
    const unread = await entity("Notification").filter({
      user_id: user.id,
      is_read: false,
    });
    for (const n of unread.filter((n) =>
      String(n.message ?? "").includes(String(invite.artist_name)),
    )) {
      await entity("Notification").update(String(n.id), { is_read: true });
    }
  }
  await entity("Notification").create({
    user_id: invite.invited_by_user_id,
    title: "Invitation Accepted",
    message: `${nameOf(user)} accepted access to ${String(invite.artist_name ?? "")}`,
    link: createPageUrl("UserManagement"),
    is_read: false,
  });
}

export async function declineInvite(invite: Row, user: Person): Promise<void> {
  await entity("TeamInvite").update(String(invite.id), { status: "declined" });
  await entity("Notification").create({
    user_id: invite.invited_by_user_id,
    title: "Invite Declined",
    message: `${String(user.email)} declined your team invite`,
    is_read: false,
  });
}

/** The pending invitation of a join link, only for the e-mail it was sent to. */
export async function findJoinInvite(
  token: string,
  user: Person,
): Promise<Row | null> {
  const [invite] = await entity("TeamInvite").filter({
    token,
    status: "pending",
  });
  if (!invite || invite.invited_email !== normalizeEmail(user.email as string))
    return null;
  return invite;
}

/** Accept through the join link: also grants the invitation's artist permission. */
export async function acceptJoinInvite(
  invite: Row,
  user: Person,
): Promise<void> {
  await grantInvitedPermission(invite, user);
  await joinTeam(invite, user);
  await entity("TeamInvite").update(String(invite.id), {
    status: "accepted",
    accepted_date: new Date().toISOString(),
  });
  await entity("Notification").create({
    user_id: invite.invited_by_user_id,
    title: "Invite Accepted",
    message: `${String(user.email)} accepted your team invite`,
    link: createPageUrl("UserManagement"),
    is_read: false,
  });
}

/**
 * Recomputes the profile's derived tour lists from the e-mail's artist permissions. Only a
 * profile the page lists (`listed`) is written; resolves to the lists, or null when skipped.
 */
export async function updateLegacyTourAccess(
  email: string,
  listed: Row[],
): Promise<LegacyTourAccess | null> {
  const wanted = normalizeEmail(email);
  const permissions = (await entity("ArtistUserPermission").filter({})).filter(
    (p) => normalizeEmail(p.user_email as string) === wanted,
  );
  const tours = await entity("Tour").filter({});
  const access = legacyTourAccess(permissions, tours);
  const profile = listed.find(
    (u) => normalizeEmail(u.email as string) === wanted,
  );
  if (!profile?.id) return null;
  await entity("User").update(String(profile.id), { ...access });
  return access;
}
