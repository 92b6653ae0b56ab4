/** Rules of the Users tab: module labels, the invite's module target and member names. */
import { ALL_MODULES } from "../../identity";

export type Row = Record<string, unknown>;

/** "on_the_road" → "On The Road": underscores as blanks, each word capitalised. */
export function moduleLabel(key: string): string {
  return key
    .split("_")
    .filter(Boolean)
    .map((w) => w.charAt(0).toUpperCase() + w.slice(1))
    .join(" ");
}

/** Modules ticked in a fresh invite form: every module except merchandise. */
export function defaultInviteModules(): string[] {
  return ALL_MODULES.filter((m) => m !== "merch");
}

/**
 * Which member gets the invite's modules: the member the invite call returned when it has an
 * id, else the member whose invited address equals the invited one ignoring case and blanks.
 * Never any other member: null when no such member exists.
 */
export function inviteTarget(
  invited: Row | null | undefined,
  members: readonly Row[],
  email: string,
): string | null {
  if (invited && typeof invited.id === "string" && invited.id)
    return invited.id;
  const wanted = email.trim().toLowerCase();
  if (!wanted) return null;
  const found = members.find(
    (m) =>
      typeof m.invited_email === "string" &&
      m.invited_email.trim().toLowerCase() === wanted,
  );
  return found && typeof found.id === "string" ? found.id : null;
}

/** A member's shown name: profile name, else profile e-mail, else invited address, else "Unknown". */
export function memberDisplayName(m: Row): string {
  for (const key of ["profile_name", "profile_email", "invited_email"]) {
    const v = m[key];
    if (typeof v === "string" && v.trim()) return v;
  }
  return "Unknown";
}

/** The e-mail shown under the name when it differs from it. */
export function memberSecondaryEmail(m: Row): string | null {
  const email =
    (m.profile_email as string) || (m.invited_email as string) || "";
  return email && email !== memberDisplayName(m) ? email : null;
}

/**
 * Whether the member is the artist's owner: the owner is derived from the artist's owner
 * e-mail (ignoring case and blanks), never from a stored role, and always has full access.
 */
export function isArtistOwner(m: Row, ownerEmail: unknown): boolean {
  const owner =
    typeof ownerEmail === "string" ? ownerEmail.trim().toLowerCase() : "";
  if (!owner) return false;
  const email = String(m.profile_email || m.invited_email || "")
    .trim()
    .toLowerCase();
  return email === owner;
}
