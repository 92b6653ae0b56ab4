import { api, supabase, syncAllUserData } from "../../sync";
import { isSuperAdminEmail } from "../config";

/**
 * What the layout needs from identity and the entity layer. Members that later parts of the
 * system provide (`me`, `updateMe`, `logout`, `isSuperAdminAsync`, `claimPendingInvites`)
 * are looked up at call time, so the frame renders before they exist.
 */
export interface LayoutUser {
  id: string;
  email?: string;
  full_name?: string;
  role?: string;
  light_mode?: boolean;
  profile_image_url?: string;
  [key: string]: unknown;
}

type AuthExtras = {
  me?: () => Promise<LayoutUser | null>;
  updateMe?: (changes: Record<string, unknown>) => Promise<unknown>;
  logout?: () => Promise<unknown>;
};

type Entities = Record<string, { filter: (c: Record<string, unknown>) => Promise<Record<string, unknown>[]> } | undefined>;

const auth = () => api.auth as unknown as AuthExtras;
const entities = () => api.entities as unknown as Entities;

export async function fetchMe(): Promise<LayoutUser | null> {
  const me = auth().me;
  return me ? ((await me()) ?? null) : null;
}

export async function saveLightModeOnProfile(light: boolean): Promise<void> {
  await auth().updateMe?.({ light_mode: light });
}

export async function logout(): Promise<void> {
  await auth().logout?.();
}

export async function countUnread(user: LayoutUser, isAdmin: boolean): Promise<number> {
  const repo = entities().Message;
  if (!repo) return 0;
  const rows = await repo.filter({ status: "unread", recipient_email: isAdmin ? "admin" : user.email });
  return rows.length;
}

export async function ownsTeam(user: LayoutUser): Promise<boolean> {
  const repo = entities().Team;
  if (!repo) return false;
  return (await repo.filter({ owner_user_id: user.id })).length > 0;
}

/** Artist of a tour, for the Back rewrite; null when the tour has none or is gone. */
export async function tourArtist(tourId: string): Promise<string | null> {
  const repo = entities().Tour;
  if (!repo) return null;
  const [tour] = await repo.filter({ id: tourId });
  return tour && tour.artist_id ? String(tour.artist_id) : null;
}

/** Hooks other modules register when they load (identity, permissions). */
export const layoutHooks: {
  isSuperAdminAsync?: (user: LayoutUser) => Promise<boolean>;
  claimPendingInvites?: (user: LayoutUser) => Promise<unknown>;
} = {};

export async function superAdmin(user: LayoutUser): Promise<boolean> {
  if (layoutHooks.isSuperAdminAsync) return layoutHooks.isSuperAdminAsync(user);
  return isSuperAdminEmail(user.email);
}

export function startUserBackgroundWork(user: LayoutUser): void {
  void layoutHooks.claimPendingInvites?.(user)?.catch?.(() => {});
  if (navigator.onLine) {
    void Promise.resolve()
      .then(() => syncAllUserData(user.id))
      .catch((e) => console.warn("[Layout] full sync failed:", e));
  }
}

export { supabase };
