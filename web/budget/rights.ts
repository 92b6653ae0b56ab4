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

/** What the rule was given, kept for the page that explains a refusal. */
export interface BudgetAccessFacts {
  /** The tour's artist id, else the id of the artist named like the tour's artist. */
  resolvedArtistId: string | null;
  legacyLevel: string | null;
  membership: { role: string; id: string } | null;
  moduleKeys: readonly string[];
}

/** The rights with the facts they were read from. */
export type BudgetAccess = BudgetRights & { facts: BudgetAccessFacts };

export type DenyReason = "NO_ARTIST_MEMBERSHIP" | "NO_BUDGETING_MODULE_ACCESS";

/** Why a user who may not view the budget was refused. */
export function denyReason(facts: BudgetAccessFacts): DenyReason {
  return facts.membership
    ? "NO_BUDGETING_MODULE_ACCESS"
    : "NO_ARTIST_MEMBERSHIP";
}

const orNone = (v: string | null | undefined, none: string) =>
  v === null || v === undefined || v === "" ? none : v;

/**
 * The "Budget Debug:" lines shown above "Access Denied", as key and value, in the style of the
 * other module pages' refusal boxes.
 */
export function budgetDebugLines(input: {
  url: string;
  tourId: string;
  user: { email?: string | null; role?: string | null } | null;
  tour: Row | null;
  rights: BudgetRights;
  facts: BudgetAccessFacts;
}): [string, string][] {
  const { facts, tour } = input;
  const m = facts.membership;
  return [
    ["url", input.url],
    ["tourId", orNone(input.tourId, "NULL")],
    ["userEmail", orNone(input.user?.email, "NULL")],
    ["userRole", orNone(input.user?.role, "no role")],
    ["loadedTourId", orNone(tour?.id as string | undefined, "NULL")],
    ["tourArtistName", orNone(tour?.artist_name as string | undefined, "NULL")],
    ["tourArtistId", orNone(tour?.artist_id as string | undefined, "NULL")],
    ["resolvedArtistId", orNone(facts.resolvedArtistId, "NULL")],
    ["effectiveAdmin", input.rights.isAdmin ? "YES" : "NO"],
    ["legacyPermission", orNone(facts.legacyLevel, "NONE")],
    ["artistMembership", m ? `YES (role: ${m.role}, id: ${m.id})` : "NO"],
    [
      "moduleAccess",
      facts.moduleKeys.length ? facts.moduleKeys.join(", ") : "NONE",
    ],
    [
      "hasBudgetingAccess",
      facts.moduleKeys.includes("budgeting") || m?.role === "admin"
        ? "YES"
        : "NO",
    ],
    ["denyReason", input.rights.canView ? "NONE" : denyReason(facts)],
  ];
}

const norm = (v: unknown) =>
  String(v ?? "")
    .trim()
    .toLowerCase();

/** Reads the facts of the rule for one user and tour. */
export async function readBudgetRights(
  user: { id?: string; email?: string | null; role?: string } | null,
  tour: Row,
): Promise<BudgetAccess> {
  const email = norm(user?.email);
  const assignedList = Array.isArray(tour.assigned_users)
    ? (tour.assigned_users as unknown[])
    : [];
  const assigned = assignedList.some((e) => norm(e) === email);
  if (user?.role === "admin")
    return {
      ...budgetRights({
        isAdmin: true,
        legacyLevel: null,
        memberRole: null,
        moduleKeys: [],
        assigned,
      }),
      facts: {
        resolvedArtistId: (tour.artist_id as string) || null,
        legacyLevel: null,
        membership: null,
        moduleKeys: [],
      },
    };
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
  const facts: BudgetAccessFacts = {
    resolvedArtistId: artistId,
    legacyLevel: legacy ? String(legacy.permission_level ?? "viewer") : null,
    membership: member
      ? { role: String(member.role ?? ""), id: String(member.id ?? "") }
      : null,
    moduleKeys: access.map((a) => String(a.module ?? "")),
  };
  return {
    ...budgetRights({
      isAdmin: false,
      legacyLevel: facts.legacyLevel,
      memberRole: facts.membership?.role ?? null,
      moduleKeys: facts.moduleKeys,
      assigned,
    }),
    facts,
  };
}
