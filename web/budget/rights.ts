// What the signed-in user may do on a tour's budget page. The backend's row rules decide what
// is really read and written; these flags only shape the page.
import { api } from "../sync";

type Row = Record<string, unknown>;

export interface BudgetRights {
  canView: boolean;
  canEdit: boolean;
  canComment: boolean;
  viewOnly: boolean;
  isAdmin: boolean;
}

export interface RightsFacts {
  isAdmin: boolean;
  legacyLevel: string | null;
  memberRole: string | null;
  moduleKeys: readonly string[];
  assigned: boolean;
}

export function budgetRights(f: RightsFacts): BudgetRights {
  const member = f.memberRole;
  const canView =
    f.isAdmin ||
    f.legacyLevel !== null ||
    (member !== null &&
      (member === "admin" || f.moduleKeys.includes("budgeting"))) ||
    f.assigned;
  const canEdit =
    f.isAdmin ||
    f.legacyLevel === "editor" ||
    member === "admin" ||
    member === "editor";
  const canComment =
    canEdit || f.legacyLevel === "commenter" || member === "commenter";
  const viewOnly =
    !f.isAdmin && (f.legacyLevel === "viewer" || member === "viewer");
  return { canView, canEdit, canComment, viewOnly, isAdmin: f.isAdmin };
}

const norm = (v: unknown) =>
  String(v ?? "")
    .trim()
    .toLowerCase();

/** Reads the facts of the rule for one user and tour. */
export async function readBudgetRights(
  user: { id?: string; email?: string | null; role?: string } | null,
  tour: Row,
): Promise<BudgetRights> {
  const email = norm(user?.email);
  const assignedList = Array.isArray(tour.assigned_users)
    ? (tour.assigned_users as unknown[])
    : [];
  const assigned = assignedList.some((e) => norm(e) === email);
  if (user?.role === "admin")
    return budgetRights({
      isAdmin: true,
      legacyLevel: null,
      memberRole: null,
      moduleKeys: [],
      assigned,
    });
  const perms = await api.entities.ArtistUserPermission.filter({
    user_email: user?.email,
  }).catch(() => [] as Row[]);
  const legacy = perms.find(
    (p) => norm(p.artist_name) === norm(tour.artist_name),
  );
  let artistId = (tour.artist_id as string) || null;
  if (!artistId && tour.artist_name) {
    const artists = await api.entities.Artist.filter({
      name: tour.artist_name,
    }).catch(() => [] as Row[]);
    artistId = (artists[0]?.id as string) ?? null;
  }
  const members = artistId
    ? await api.entities.ArtistMember.filter({
        artist_id: artistId,
        user_id: user?.id,
      }).catch(() => [] as Row[])
    : [];
  const member = members[0] ?? null;
  const access = member
    ? await api.entities.UserModuleAccess.filter({
        artist_member_id: member.id,
      }).catch(() => [] as Row[])
    : [];
  return budgetRights({
    isAdmin: false,
    legacyLevel: legacy ? String(legacy.permission_level ?? "viewer") : null,
    memberRole: member ? String(member.role ?? "") : null,
    moduleKeys: access.map((a) => String(a.module ?? "")),
    assigned,
  });
}
