// Who may see and change what on the venue-day pages. The backend's row rules enforce the same
// visibility and approval rules; these shape what the page shows and offers.
import { api, canReachNetwork } from "../sync";
import { createLogger } from "../data/logger";
import type { Row } from "./vocabulary";
import type { DayLists } from "./travel/daySheet";

const log = createLogger("QuelvarTour");

export type TourPermission = "admin" | "editor" | "commenter" | "viewer" | null;
export interface VenueUser {
  id: string;
  email?: string | null;
  role?: string | null;
  full_name?: string | null;
  home_timezone?: string | null;
}

type Repo = { filter(c: Record<string, unknown>): Promise<Row[]> };
const repo = (name: string) =>
  (api.entities as unknown as Record<string, Repo>)[name];

const norm = (v: unknown) =>
  String(v ?? "")
    .trim()
    .toLowerCase();

export const isManager = (p: TourPermission) => p === "admin" || p === "editor";

/** Visibility by user ids: managers see all, others "everyone" records and those listing them. */
export function visibleByUser(
  record: Row,
  userId: string | undefined,
  permission: TourPermission,
): boolean {
  if (isManager(permission)) return true;
  if ((record.visibility_mode ?? "everyone") !== "selected_users") return true;
  const ids = record.visible_user_ids;
  return Array.isArray(ids) && !!userId && ids.includes(userId);
}

/** Visibility by e-mail list (`visible_to`): missing, not a list or empty means everyone. */
export function visibleByEmail(record: Row, email: string | null | undefined) {
  const list = record.visible_to;
  if (!Array.isArray(list) || list.length === 0) return true;
  return list.some((e) => norm(e) === norm(email));
}

/**
 * A `visible_to` list as the visibility selector shows it: the offered users it names, and the
 * addresses no offered user has (kept so that editing the record does not drop them).
 */
export function selectedByEmail(record: Row, users: readonly Row[]) {
  const list = Array.isArray(record.visible_to)
    ? (record.visible_to as unknown[]).map((e) => String(e))
    : [];
  const named = (u: Row) => list.some((e) => norm(e) === norm(u.email));
  return {
    mode: list.length > 0 ? "selected_users" : "everyone",
    ids: users.filter(named).map((u) => u.id),
    others: list.filter((e) => !users.some((u) => norm(u.email) === norm(e))),
  };
}

/** Notes a user sees: managers all; others approved visible notes and their own pending ones. */
export function visibleNote(
  note: Row,
  user: VenueUser | null,
  permission: TourPermission,
): boolean {
  if (isManager(permission)) return true;
  const status = note.status ?? "approved";
  if (status === "pending")
    return norm(note.submitted_by) === norm(user?.email);
  return status === "approved" && visibleByUser(note, user?.id, permission);
}

/**
 * A date's lists as the user sees them on the tour page, for a day sheet that includes restricted
 * records: nothing the exporter may not see is printed, rows the device kept from before a change
 * of rights included.
 */
export function seenBy<T extends DayLists>(
  lists: T,
  user: VenueUser,
  permission: TourPermission,
): T {
  // The sheet's rows are records of the page's lists, read without their ids' type.
  const byUser = (r: object) => visibleByUser(r as Row, user.id, permission);
  return {
    ...lists,
    notes: lists.notes.filter((n) => visibleNote(n as Row, user, permission)),
    contacts: lists.contacts.filter(byUser),
    stays: lists.stays.filter(byUser),
    travel: lists.travel.filter(byUser),
    venueDetails: lists.venueDetails.filter(byUser),
    guests: lists.guests.filter((g) => visibleByEmail(g as Row, user.email)),
  };
}

/** The tour's artist id: its artist_id, else the artist named like its artist_name. */
export async function tourArtistId(tour: Row): Promise<string | null> {
  if (typeof tour.artist_id === "string" && tour.artist_id)
    return tour.artist_id;
  if (!tour.artist_name) return null;
  const [artist] = await repo("Artist").filter({ name: tour.artist_name });
  return artist?.id ?? null;
}

const cache = new Map<string, { at: number; value: TourPermission }>();
const PERMISSION_CACHE_MS = 300_000;

/** The user's permission on the tour (legacy permission, then membership; cached 5 minutes). */
export async function resolveTourPermission(
  tour: Row,
  user: VenueUser,
): Promise<TourPermission> {
  const key = `${tour.id}|${user.id}`;
  const hit = cache.get(key);
  if (hit && Date.now() - hit.at < PERMISSION_CACHE_MS) return hit.value;
  const value = await readPermission(tour, user);
  cache.set(key, { at: Date.now(), value });
  return value;
}

async function readPermission(
  tour: Row,
  user: VenueUser,
): Promise<TourPermission> {
  try {
    const [legacy] = await repo("ArtistUserPermission").filter({
      artist_name: tour.artist_name,
      user_email: user.email,
    });
    if (legacy?.permission_level)
      return legacy.permission_level as TourPermission;
  } catch (e) {
    log.warn("Legacy permission check failed:", e);
  }
  try {
    const artistId = await tourArtistId(tour);
    if (artistId) {
      const [member] = await repo("ArtistMember").filter({
        artist_id: artistId,
        user_id: user.id,
      });
      if (member?.role === "admin") return "admin";
      if (member) {
        const access = await repo("UserModuleAccess").filter({
          artist_member_id: member.id,
        });
        if (access.some((a) => a.module === "quelvar"))
          return member.role as TourPermission;
      }
    }
  } catch (e) {
    log.warn("New permission check failed:", e);
  }
  if (user.role === "admin") return "admin";
  // Offline here also means the app's own offline switch, under which nothing is asked online.
  return canReachNetwork() ? null : "viewer";
}

/**
 * Whether the tour page opens for a user the module check refuses: a profile administrator is
 * never refused, and a tour permission from an older per-artist right opens it as well.
 */
export async function tourPageAdmits(
  tourId: string,
  user: VenueUser,
): Promise<boolean> {
  if (user.role === "admin") return true;
  const [tour] = await repo("Tour").filter({ id: tourId });
  return !!tour && (await resolveTourPermission(tour, user)) !== null;
}

/** The profiles of the tour artist's members, offered by every visibility selector. */
export async function selectableUsers(tour: Row): Promise<Row[]> {
  const artistId = await tourArtistId(tour);
  if (!artistId) return [];
  const members = await repo("ArtistMember").filter({ artist_id: artistId });
  const users = await Promise.all(
    members
      .filter((m) => m.user_id)
      .map(async (m) => {
        try {
          const [p] = await repo("User").filter({ id: m.user_id });
          return p
            ? {
                ...p,
                permission_level: p.permission_level ?? m.role ?? "viewer",
              }
            : null;
        } catch {
          return null;
        }
      }),
  );
  return users.filter((u): u is NonNullable<typeof u> => !!u) as Row[];
}
