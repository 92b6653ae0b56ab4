/** The pure parts of user management: who may open it, whom they see, and the filters. */
import { normalizeEmail } from "./accessRules";

type Row = Record<string, unknown>;
export const MODULE_ABBREVIATIONS: Record<string, string> = {
  on_the_road: "OTR",
  quelvar: "QV",
  merch: "M",
  riders: "R",
  advance: "A",
};
export const moduleAbbreviation = (key: string) =>
  MODULE_ABBREVIATIONS[key] ?? "B";

export function mayManageUsers(
  user: { role?: unknown },
  superAdmin: boolean,
  ownsTeam: boolean,
): boolean {
  return (
    user.role === "developer" || user.role === "admin" || superAdmin || ownsTeam
  );
}

/** The profiles a manager sees: all for a developer; team members and holders of own artists for admins. */
export function visibleUsers(input: {
  viewer: { email?: unknown; role?: unknown };
  superAdmin: boolean;
  profiles: Row[];
  teamMemberEmails: string[];
  permissions: Row[];
  artists: Row[];
}): Row[] {
  const { viewer, superAdmin, profiles } = input;
  if (viewer.role === "developer") return profiles;
  if (viewer.role !== "admin" && !superAdmin) return [];
  const me = normalizeEmail(viewer.email as string);
  const owned = new Set(
    input.artists
      .filter((a) => normalizeEmail(a.owner_email as string) === me)
      .map((a) => a.id),
  );
  const allowed = new Set([
    ...input.teamMemberEmails.map(normalizeEmail),
    ...input.permissions
      .filter((p) => owned.has(p.artist_id))
      .map((p) => normalizeEmail(p.user_email as string)),
  ]);
  return profiles.filter((p) => allowed.has(normalizeEmail(p.email as string)));
}

export function filterUsers(
  users: Row[],
  permissions: Row[],
  f: { search: string; status: string; artist: string },
): Row[] {
  const q = f.search.trim().toLowerCase();
  return users.filter((u) => {
    if (
      q &&
      !String(u.full_name ?? "")
        .toLowerCase()
        .includes(q) &&
      !String(u.email ?? "")
        .toLowerCase()
        .includes(q)
    )
      return false;
    if (f.status !== "all" && u.status !== f.status) return false;
    if (f.artist !== "all") {
      const email = normalizeEmail(u.email as string);
      if (
        !permissions.some(
          (p) =>
            normalizeEmail(p.user_email as string) === email &&
            p.artist_name === f.artist,
        )
      )
        return false;
    }
    return true;
  });
}

/** The derived tour lists kept on a profile for older readers of access. */
export interface LegacyTourAccess {
  accessible_tour_ids: string[];
  editable_tour_ids: string[];
  assigned_artist_names: string[];
}

/**
 * A user's tour lists from their artist permissions: every tour of a permitted artist (matched
 * by artist name) is accessible, and editable where the permission is "editor". Each id and
 * name appears once, in permission order.
 */
export function legacyTourAccess(
  permissions: Row[],
  tours: Row[],
): LegacyTourAccess {
  const accessible = new Set<string>();
  const editable = new Set<string>();
  const names = new Set<string>();
  for (const p of permissions) {
    const artist = String(p.artist_name ?? "");
    names.add(artist);
    for (const t of tours) {
      if (String(t.artist_name ?? "") !== artist) continue;
      accessible.add(String(t.id));
      if (p.permission_level === "editor") editable.add(String(t.id));
    }
  }
  return {
    accessible_tour_ids: [...accessible],
    editable_tour_ids: [...editable],
    assigned_artist_names: [...names],
  };
}
