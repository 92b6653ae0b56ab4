/**
 * The `permissions` module: who may do what, and membership changes. Answers shape what the
 * page offers; the backend's row security is the final guard on data.
 *
 * Reads go local first (entity repositories) and fall back to the backend when a repository
 * call fails and the browser is online. Reads never throw: failures give neutral answers.
 *
 * Invariant [P1]: every e-mail lookup compares trimmed, lower-cased values for equality
 * (`eq`), never a pattern, so "_" and "%" in an address are ordinary characters.
 */
import { api, isForcedOffline } from "../sync";
import {
  ALL_MODULES,
  artistCapabilities,
  effectivePermissions,
  NO_RIGHTS,
  normalizeEmail,
  type EffectivePermissions,
} from "./accessRules";
import { auth } from "./auth";
import { logger, messageOf } from "./logger";
import { superAdminEmails } from "./settings";
import { backendBaseUrl } from "./backendAddress";

export { ALL_MODULES };
type Row = Record<string, unknown> & { id?: string };
type Repo = {
  filter(c?: Record<string, unknown>): Promise<Row[]>;
  get(id: string): Promise<Row | null>;
  create(r: Row): Promise<Row>;
  update(id: string, c: Row): Promise<Row>;
  delete(id: string): Promise<void>;
};
const repo = (name: string) =>
  (api.entities as unknown as Record<string, Repo>)[name]!;
/** The browser's own online state; the forced-offline switch counts as offline. */
const online = () =>
  !isForcedOffline() && (typeof navigator === "undefined" || navigator.onLine);

const CACHE_MS = 60_000;
const permissionCache = new Map<
  string,
  { at: number; value: EffectivePermissions }
>();
const superAdminCache = new Map<string, { at: number; value: boolean }>();

export function invalidatePermissionCache(): void {
  permissionCache.clear();
}

/** Test support: forget the super-administrator answers too. */
export function resetPermissionCachesForTests(): void {
  permissionCache.clear();
  superAdminCache.clear();
}

function fresh<T>(
  entry: { at: number; value: T } | undefined,
): entry is { at: number; value: T } {
  return !!entry && Date.now() - entry.at < CACHE_MS;
}

export async function isSuperAdminAsync(
  email: string | null | undefined,
): Promise<boolean> {
  if (!email) return false;
  const key = `superadmin:${normalizeEmail(email)}`;
  const cached = superAdminCache.get(key);
  if (fresh(cached)) return cached.value;
  const lower = normalizeEmail(email);
  const remember = (value: boolean) => {
    superAdminCache.set(key, { at: Date.now(), value });
    return value;
  };
  if (superAdminEmails().includes(lower)) return remember(true);
  try {
    const local = await api.local.rows("user_roles");
    if (
      local.some(
        (r) =>
          normalizeEmail(r.email as string) === lower &&
          r.role === "super_admin" &&
          !r._deleted,
      )
    ) {
      return remember(true);
    }
  } catch {
    /* no local roles table */
  }
  if (online()) {
    try {
      const { data, error } = await api.remote.rows("user_roles", {
        match: { email: lower, role: "super_admin" },
        limit: 1,
      });
      if (error) throw error;
      const row = data?.[0];
      if (row)
        await api.remote.keepServerRows("user_roles", [
          { ...row, email: lower },
        ]);
      return remember(!!row);
    } catch (e) {
      logger.warn("[permissions] Failed to check user_roles:", messageOf(e));
    }
  }
  return remember(false);
}

export function isSuperAdmin(email: string | null | undefined): boolean {
  if (!email) return false;
  const cached = superAdminCache.get(`superadmin:${normalizeEmail(email)}`);
  if (fresh(cached)) return cached.value;
  return superAdminEmails().includes(normalizeEmail(email));
}

async function currentAccount(): Promise<{
  id: string | null;
  email: string | null;
}> {
  try {
    if (online()) {
      const { data } = await api.session.account();
      if (data.user)
        return { id: data.user.id, email: data.user.email ?? null };
    }
  } catch {
    /* fall through */
  }
  try {
    const { data } = await api.session.current();
    if (data.session?.user)
      return {
        id: data.session.user.id,
        email: data.session.user.email ?? null,
      };
  } catch {
    /* fall through */
  }
  try {
    const me = await auth.me();
    return { id: me.id, email: (me.email as string) ?? null };
  } catch {
    return { id: null, email: null };
  }
}

export async function getCurrentUserId(): Promise<string | null> {
  return (await currentAccount()).id;
}
export async function getCurrentUserEmail(): Promise<string | null> {
  return (await currentAccount()).email;
}

async function first(
  entity: string,
  criteria: Record<string, unknown>,
): Promise<Row | null> {
  try {
    return (await repo(entity).filter(criteria))[0] ?? null;
  } catch (e) {
    logger.warn(`[permissions] ${entity} lookup failed:`, messageOf(e));
    return null;
  }
}

export async function getEffectivePermissions(
  userId: string | null,
  tourId: string | null,
): Promise<EffectivePermissions> {
  if (!userId || !tourId) return { ...NO_RIGHTS };
  const key = ["perms", userId, tourId].join(":");
  const cached = permissionCache.get(key);
  if (fresh(cached)) return cached.value;
  const remember = (value: EffectivePermissions) => {
    permissionCache.set(key, { at: Date.now(), value });
    return value;
  };
  if (isSuperAdmin(await getCurrentUserEmail())) {
    return remember(
      effectivePermissions({
        superAdmin: true,
        tourRole: null,
        orgAdmin: false,
      }),
    );
  }
  const member = await first("TourMember", {
    tour_id: tourId,
    user_id: userId,
  });
  let tour: Row | null = null;
  try {
    tour = await repo("Tour").get(tourId);
  } catch (e) {
    logger.warn("[permissions] Tour lookup failed:", messageOf(e));
  }
  let orgAdmin = false;
  if (tour?.organisation_id) {
    const org = await first("OrganisationMember", {
      organisation_id: tour.organisation_id,
      user_id: userId,
    });
    orgAdmin = org?.org_role === "org_admin";
  }
  return remember(
    effectivePermissions({
      superAdmin: false,
      tourRole: member?.tour_role as string | null,
      orgAdmin,
    }),
  );
}

export async function getTourMembers(tourId: string): Promise<Row[]> {
  try {
    const local = await repo("TourMember").filter({ tour_id: tourId });
    if (local.length > 0) return local;
  } catch {
    /* try the backend */
  }
  if (!online()) return [];
  const { data, error } = await api.remote.rows("tour_members", {
    columns: "id, user_id, tour_role, created_at",
    match: { tour_id: tourId },
  });
  if (error) {
    logger.error("getTourMembers error:", error);
    return [];
  }
  const rows = data ?? [];
  await api.remote.keepServerRows(
    "tour_members",
    rows.map((row) => ({ ...row, tour_id: tourId })),
  );
  return rows;
}

/** The shared write pattern: repository first; online fallback straight to the backend. */
async function membershipWrite(
  viaRepo: () => Promise<unknown>,
  direct: () => PromiseLike<{ error: unknown }>,
  offlineMessage: string,
): Promise<void> {
  try {
    await viaRepo();
  } catch (e) {
    if (!online()) throw new Error(offlineMessage);
    logger.warn(
      "[permissions] Repository write failed, writing to the backend:",
      messageOf(e),
    );
    const { error } = await direct();
    if (error) throw error;
  }
  invalidatePermissionCache();
}

export async function assignUserToTour(
  tourId: string,
  userId: string,
  role = "viewer",
): Promise<void> {
  await membershipWrite(
    async () => {
      const existing = await repo("TourMember").filter({
        tour_id: tourId,
        user_id: userId,
      });
      if (existing[0]?.id)
        await repo("TourMember").update(existing[0].id, { tour_role: role });
      else
        await repo("TourMember").create({
          tour_id: tourId,
          user_id: userId,
          tour_role: role,
        });
    },
    () =>
      api.remote.upsert(
        "tour_members",
        { tour_id: tourId, user_id: userId, tour_role: role },
        "tour_id,user_id",
      ),
    "Assigning users requires internet connection",
  );
}

/** What a tour member change the backend did not apply says to the user. */
export const TOUR_MEMBER_NOT_CHANGED =
  "The change was not saved: you may not change this tour's members, or the member is no longer on the tour.";

/**
 * A change to who may reach a tour: online, the backend applies it first and must confirm
 * the row it changed, so a refusal is never shown as done; the local copy follows. Offline,
 * the local copy is changed and the change queued.
 */
async function confirmedTourMemberWrite(
  tourId: string,
  userId: string,
  offline: (row: Row) => Promise<unknown>,
  backend: () => PromiseLike<{ data: Row[] | null; error: unknown }>,
  local: (rows: Row[], localRow: Row | undefined) => Promise<unknown>,
  offlineMessage: string,
): Promise<void> {
  const [row] = await repo("TourMember")
    .filter({ tour_id: tourId, user_id: userId })
    .catch(() => [] as Row[]);
  if (!online()) {
    if (!row?.id) throw new Error(offlineMessage);
    await offline(row);
  } else {
    const { data, error } = await backend();
    if (error) throw error;
    if (!data?.length) throw new Error(TOUR_MEMBER_NOT_CHANGED);
    await local(data, row).catch((e) =>
      logger.warn(
        "[permissions] Local copy of a tour member change failed:",
        messageOf(e),
      ),
    );
  }
  invalidatePermissionCache();
}

export async function removeUserFromTour(
  tourId: string,
  userId: string,
): Promise<void> {
  await confirmedTourMemberWrite(
    tourId,
    userId,
    (row) => repo("TourMember").delete(String(row.id)),
    () =>
      api.remote.delete(
        "tour_members",
        { tour_id: tourId, user_id: userId },
        { returning: "id" },
      ),
    async (_rows, localRow) => {
      if (localRow?.id) await repo("TourMember").delete(String(localRow.id));
    },
    "Removing users requires internet connection",
  );
}

export async function updateTourMemberRole(
  tourId: string,
  userId: string,
  role: string,
): Promise<void> {
  await confirmedTourMemberWrite(
    tourId,
    userId,
    (row) => repo("TourMember").update(String(row.id), { tour_role: role }),
    () =>
      api.remote.update(
        "tour_members",
        { tour_role: role },
        { tour_id: tourId, user_id: userId },
        { returning: "*" },
      ),
    (rows) => api.remote.keepServerRows("tour_members", rows),
    "Updating roles requires internet connection",
  );
}

export async function removeFromArtist(
  _artistId: string,
  memberId: string,
): Promise<void> {
  await membershipWrite(
    () => repo("ArtistMember").delete(memberId),
    () => api.remote.delete("artist_members", { id: memberId }),
    "Removing users requires internet connection",
  );
}

export async function updateArtistMemberRole(
  _artistId: string,
  memberId: string,
  role: string,
): Promise<void> {
  await membershipWrite(
    () => repo("ArtistMember").update(memberId, { role }),
    () => api.remote.update("artist_members", { role }, { id: memberId }),
    "Updating roles requires internet connection",
  );
}

function invitationMessage(
  prefix: string,
  artistName: unknown,
  role: string,
): string {
  return `${prefix}"${artistName ? String(artistName) : "an artist"}" as ${role}`;
}

export async function claimPendingInvites(): Promise<void> {
  try {
    if (!online()) return;
    const { data } = await api.session.account();
    const email = normalizeEmail(data.user?.email);
    const userId = data.user?.id;
    if (!email || !userId) {
      logger.log("[claimPendingInvites] No user email found");
      return;
    }
    const { data: rows, error } = await api.remote.rows("artist_members", {
      columns: "id, role, artist_id, artists(name)",
      match: { invited_email: email, user_id: null },
    });
    if (error) {
      logger.error("[claimPendingInvites] Query failed:", error);
      return;
    }
    for (const row of rows ?? []) {
      const { error: claimError } = await api.remote.update(
        "artist_members",
        { user_id: userId, invited_email: null },
        { id: row.id as string },
      );
      if (claimError) {
        logger.error("[claimPendingInvites] Claim failed:", claimError);
        continue;
      }
      const artist = row.artists as { name?: string } | null;
      const { error: noticeError } = await api.remote.insert("notifications", {
        user_id: userId,
        title: "Artist Invitation",
        message: invitationMessage(
          "You've been added to ",
          artist?.name,
          String(row.role),
        ),
        link: "/",
        is_read: false,
      });
      if (noticeError)
        logger.error("[claimPendingInvites] Notice failed:", noticeError);
    }
    if (rows?.length) {
      window.dispatchEvent(
        new CustomEvent("artistMembershipChanged", {
          detail: { eventType: "claimed", count: rows.length, userId },
        }),
      );
    }
    const { data: tourRows } = await api.remote.rows("tour_members", {
      columns: "id",
      match: { invited_email: email, user_id: null },
    });
    for (const row of tourRows ?? []) {
      await api.remote.update(
        "tour_members",
        { user_id: userId, invited_email: null },
        { id: row.id as string },
      );
    }
  } catch (e) {
    logger.error("Error claiming pending invites:", messageOf(e));
  }
}

export async function getArtistMembers(artistId: string): Promise<Row[]> {
  const local = async () => {
    try {
      return (await api.local.rows("artist_members")).filter(
        (r) => r.artist_id === artistId && !r._deleted,
      );
    } catch {
      return [];
    }
  };
  if (!online()) return local();
  try {
    const { data, error } = await api.remote.rows("artist_members", {
      columns: "id, user_id, role, invited_email, created_at",
      match: { artist_id: artistId },
    });
    if (error) {
      logger.error("[getArtistMembers] Query failed:", error);
      return [];
    }
    const members = data ?? [];
    const ids = members.map((m) => m.user_id).filter(Boolean) as string[];
    let profiles: Row[] = [];
    if (ids.length) {
      const rpc = await api.remote.rpc<Row[]>("get_artist_member_profiles", {
        p_artist_id: artistId,
      });
      if (rpc.error) {
        logger.warn(
          "[getArtistMembers] get_artist_member_profiles failed:",
          rpc.error.message,
        );
        profiles =
          (
            await api.remote.rows("profiles", {
              columns: "id, email, full_name",
              match: { id: ids },
            })
          ).data ?? [];
        profiles = profiles.map((p) => ({ ...p, user_id: p.id }));
      } else profiles = rpc.data ?? [];
    }
    const out = members.map((m) => {
      const p = profiles.find((x) => x.user_id === m.user_id);
      return {
        ...m,
        artist_id: artistId,
        profile_email:
          (p?.email as string) || (m.invited_email as string) || null,
        profile_name:
          (p?.full_name as string) ||
          (p?.email as string) ||
          (m.invited_email as string) ||
          null,
      };
    });
    await api.remote.keepServerRows("artist_members", out);
    return out;
  } catch (e) {
    logger.warn(
      "[getArtistMembers] Falling back to the local copy:",
      messageOf(e),
    );
    return local();
  }
}

export async function inviteToArtist(
  artistId: string,
  email: string,
  role = "viewer",
): Promise<Row> {
  if (!online()) throw new Error("Inviting users requires internet connection");
  const normalized = normalizeEmail(email); // [P1]
  const { data: invited } = await api.remote.rows("artist_members", {
    columns: "id",
    match: { artist_id: artistId, invited_email: normalized },
    limit: 1,
  });
  if (invited?.length)
    throw new Error(`${email} has already been invited to this artist`);
  const { data: profiles } = await api.remote.rows("profiles", {
    columns: "id, email",
    match: { email: normalized },
    limit: 1,
  });
  const profile = profiles?.[0] ?? null;
  if (profile) {
    const { data: member } = await api.remote.rows("artist_members", {
      columns: "id",
      match: { artist_id: artistId, user_id: profile.id as string },
      limit: 1,
    });
    if (member?.length)
      throw new Error(`${email} is already a member of this artist`);
  }
  const record = profile
    ? { artist_id: artistId, role, user_id: profile.id, invited_email: null }
    : { artist_id: artistId, role, invited_email: normalized };
  const { data: inserted, error } = await api.remote.insert(
    "artist_members",
    record,
    { returning: true },
  );
  if (error) throw error;
  invalidatePermissionCache();
  if (profile) {
    const { data: artist } = await api.remote.row("artists", {
      columns: "name",
      match: { id: artistId },
    });
    const { error: noticeError } = await api.remote.insert("notifications", {
      user_id: profile.id,
      title: "Artist Invitation",
      message: invitationMessage(
        "You've been invited to join ",
        artist?.name,
        role,
      ),
      link: "/",
      is_read: false,
    });
    if (noticeError)
      logger.error("[inviteToArtist] Notice failed:", noticeError);
  }
  return inserted as Row;
}

export async function getCurrentUserArtistRole(
  artistId: string,
): Promise<string | null> {
  try {
    const { id, email } = await currentAccount();
    if (!id && !email) return null;
    if (await isSuperAdminAsync(email)) return "owner";
    let artist: Row | null = null;
    if (online())
      artist = (
        await api.remote.row("artists", {
          columns: "owner_email",
          match: { id: artistId },
        })
      ).data;
    else artist = await api.local.get("artists", artistId);
    if (
      artist &&
      email &&
      normalizeEmail(artist.owner_email as string) === normalizeEmail(email)
    )
      return "owner";
    if (!id) return null;
    let member: Row | undefined;
    if (online()) {
      const found = await api.remote.rows("artist_members", {
        columns: "role",
        match: { artist_id: artistId, user_id: id },
        limit: 1,
      });
      member = found.data?.[0];
    } else {
      member = (await api.local.rows("artist_members")).find(
        (m) => m.artist_id === artistId && m.user_id === id && !m._deleted,
      );
    }
    return (member?.role as string) ?? null;
  } catch (e) {
    logger.warn("[getCurrentUserArtistRole] Lookup failed:", messageOf(e));
    return null;
  }
}

export const canEditArtist = async (artistId: string) =>
  artistCapabilities(await getCurrentUserArtistRole(artistId)).canEdit;
export const canCreateTourForArtist = async (artistId: string) =>
  artistCapabilities(await getCurrentUserArtistRole(artistId)).canCreateTour;
export const canDeleteTourForArtist = async (artistId: string) =>
  artistCapabilities(await getCurrentUserArtistRole(artistId)).canDeleteTour;

export async function leaveArtist(artistId: string): Promise<void> {
  if (!artistId) throw new Error("artistId is required");
  const { data } = await api.session.account();
  if (!data.user) throw new Error("Not authenticated");
  const { data: a } = await api.remote.row("artists", {
    columns: "owner_email, name",
    match: { id: artistId },
  });
  if (!a) throw new Error("Artist not found");
  if (
    normalizeEmail(a.owner_email as string) === normalizeEmail(data.user.email)
  ) {
    throw new Error(
      `You're the owner of ${String(a.name)}. Transfer ownership or delete the artist to remove yourself.`,
    );
  }
  const { data: rows, error } = await api.remote.rows("artist_members", {
    columns: "id",
    match: { artist_id: artistId, user_id: data.user.id },
    limit: 1,
  });
  if (error) throw error;
  const row = rows?.[0];
  if (!row) throw new Error("You are not a member of this artist.");
  await removeFromArtist(artistId, row.id as string);
}

export async function getModuleAccessForMember(
  memberId: string,
): Promise<string[]> {
  const local = async () => {
    try {
      return (await api.local.rows("user_module_access"))
        .filter((r) => r.artist_member_id === memberId && !r._deleted)
        .map((r) => String(r.module));
    } catch {
      return [];
    }
  };
  if (!online()) return local();
  try {
    const { data, error } = await api.remote.rows("user_module_access", {
      columns: "module",
      match: { artist_member_id: memberId },
    });
    if (error) {
      logger.error("[getModuleAccessForMember] Query failed:", error);
      return [];
    }
    return (data ?? []).map((r) => String(r.module));
  } catch {
    return local();
  }
}

export async function setModuleAccess(
  memberId: string,
  modules: string[],
): Promise<void> {
  if (!online())
    throw new Error("Setting module access requires internet connection");
  const { error: delError } = await api.remote.delete("user_module_access", {
    artist_member_id: memberId,
  });
  if (delError) logger.error("[setModuleAccess] Delete failed:", delError);
  if (modules.length) {
    const { error } = await api.remote.insert(
      "user_module_access",
      modules.map((module) => ({ artist_member_id: memberId, module })),
    );
    if (error) throw error;
  }
  invalidatePermissionCache();
}

/**
 * Whether the tour is known: in the local copy, else (online) on the backend under the user's
 * rights. A tour the user may not read is unknown to them as well.
 */
export async function tourExists(tourId: string): Promise<boolean> {
  try {
    if ((await repo("Tour").filter({ id: tourId })).length > 0) return true;
  } catch {
    /* the local copy cannot answer: ask the backend */
  }
  if (!online()) return true;
  const { data, error } = await api.remote.rows("tours", {
    columns: "id",
    match: { id: tourId },
    limit: 1,
  });
  return !!error || (data?.length ?? 0) > 0;
}

/** Whether the user may open a module of the tour (the membership rule; super admins when not members). */
export async function canAccessModule(
  userId: string,
  tourId: string,
  module: string,
): Promise<boolean> {
  const superAdmin = isSuperAdmin(await getCurrentUserEmail());
  const find = async (
    entity: string,
    table: string,
    criteria: Record<string, string>,
    columns = "*",
  ) => {
    try {
      return (await repo(entity).filter(criteria))[0] ?? null;
    } catch {
      if (!online()) throw new Error("offline");
      return (
        (await api.remote.rows(table, { columns, match: criteria, limit: 1 }))
          .data?.[0] ?? null
      );
    }
  };
  try {
    const tour = await find(
      "Tour",
      "tours",
      { id: tourId },
      "artist_id, artist_name",
    );
    if (!tour) return false;
    let artistId = tour.artist_id as string | null;
    if (!artistId) {
      if (!tour.artist_name) return false;
      artistId =
        ((await find("Artist", "artists", { name: String(tour.artist_name) }))
          ?.id as string) ?? null;
    }
    if (!artistId) return false;
    const member = await find("ArtistMember", "artist_members", {
      artist_id: artistId,
      user_id: userId,
    });
    if (!member) return superAdmin;
    if (member.role === "admin") return true;
    return !!(await find("UserModuleAccess", "user_module_access", {
      artist_member_id: String(member.id),
      module,
    }));
  } catch {
    return false;
  }
}

export async function adminDeleteUser(
  targetUserId: string,
): Promise<{ success: true }> {
  const { data } = await api.session.current();
  if (!data.session) throw new Error("Not authenticated");
  const res = await fetch(
    `${backendBaseUrl()}/functions/v1/admin-delete-user`,
    {
      method: "POST",
      headers: {
        Authorization: `Bearer ${data.session.access_token}`,
        "Content-Type": "application/json",
      },
      body: JSON.stringify({ targetUserId }),
    },
  );
  const body = (await res.json().catch(() => ({}))) as {
    error?: string;
    details?: string;
  };
  if (!res.ok)
    throw new Error(body.error || body.details || `HTTP ${res.status}`);
  if (body.error) throw new Error(body.error);
  invalidatePermissionCache();
  return { success: true };
}

export const permissions = {
  invalidatePermissionCache,
  isSuperAdminAsync,
  isSuperAdmin,
  getEffectivePermissions,
  getTourMembers,
  assignUserToTour,
  removeUserFromTour,
  updateTourMemberRole,
  ALL_MODULES,
  claimPendingInvites,
  getArtistMembers,
  inviteToArtist,
  getCurrentUserArtistRole,
  canEditArtist,
  canCreateTourForArtist,
  canDeleteTourForArtist,
  leaveArtist,
  removeFromArtist,
  updateArtistMemberRole,
  getModuleAccessForMember,
  setModuleAccess,
  canAccessModule,
  adminDeleteUser,
};
