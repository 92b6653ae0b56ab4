// Who may view and who may edit a tour's on-the-road dashboard. The backend's row rules decide
// what is really read and written; these flags only shape the page.
import { api } from "../sync";

type Row = Record<string, unknown>;

export interface RoadFacts {
  isAdmin: boolean;
  /** The older per-artist permission row whose artist name equals the tour's, if any. */
  permission: { permission_level?: unknown } | null;
  member: { id?: unknown; role?: unknown } | null;
  modules: readonly string[];
  assigned: boolean;
}

export interface RoadRights {
  canView: boolean;
  canEdit: boolean;
}

export function roadRights(f: RoadFacts): RoadRights {
  const role = f.member ? String(f.member.role ?? "") : null;
  return {
    canView:
      f.isAdmin ||
      f.permission !== null ||
      (role !== null &&
        (role === "admin" || f.modules.includes("on_the_road"))) ||
      f.assigned,
    canEdit:
      f.isAdmin ||
      f.permission?.permission_level === "editor" ||
      role === "admin" ||
      role === "editor",
  };
}

const low = (v: unknown) =>
  String(v ?? "")
    .trim()
    .toLowerCase();

/** Reads the facts of the rule for one user and tour. */
export async function readRoadFacts(
  user: { id?: string; email?: string | null; role?: string } | null,
  tour: Row,
): Promise<RoadFacts & { artistId: string | null }> {
  const assigned =
    Array.isArray(tour.assigned_users) &&
    (tour.assigned_users as unknown[]).some((e) => low(e) === low(user?.email));
  let artistId = (tour.artist_id as string) || null;
  if (!artistId && tour.artist_name) {
    const artists = await api.entities.Artist.filter({
      name: tour.artist_name,
    }).catch(() => [] as Row[]);
    artistId = (artists[0]?.id as string) ?? null;
  }
  if (user?.role === "admin")
    return {
      isAdmin: true,
      permission: null,
      member: null,
      modules: [],
      assigned,
      artistId,
    };
  // Independent reads, asked at once: the page waits for all of them before it shows. The
  // member's modules follow the membership alone, not the older permissions beside it.
  const permsRead = api.entities.ArtistUserPermission.filter({
    user_email: user?.email,
  }).catch(() => []) as Promise<Row[]>;
  const memberRead = (
    artistId
      ? api.entities.ArtistMember.filter({
          artist_id: artistId,
          user_id: user?.id,
        }).catch(() => [])
      : Promise.resolve([])
  ).then((rows) => (rows as Row[])[0] ?? null);
  const accessRead = memberRead.then((member) =>
    member
      ? (api.entities.UserModuleAccess.filter({
          artist_member_id: member.id,
        }).catch(() => []) as Promise<Row[]>)
      : ([] as Row[]),
  );
  const [perms, member, access] = await Promise.all([
    permsRead,
    memberRead,
    accessRead,
  ]);
  const permission =
    perms.find((p) => p.artist_name === tour.artist_name) ?? null;
  return {
    isAdmin: false,
    permission,
    member,
    modules: access.map((a) => String(a.module ?? "")),
    assigned,
    artistId,
  };
}
