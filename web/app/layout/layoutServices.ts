import { createLogger } from "../../data/logger";
import { auth, claimPendingInvites, isSuperAdminAsync } from "../../identity";
import { api, syncAllUserData } from "../../sync";

const logger = createLogger("Layout");

/** The signed-in user as the layout shows it. */
export interface LayoutUser {
  id: string;
  email?: string;
  full_name?: string;
  role?: string;
  light_mode?: boolean;
  profile_image_url?: string;
  [key: string]: unknown;
}

export async function fetchMe(): Promise<LayoutUser | null> {
  return ((await auth.me()) as LayoutUser | null) ?? null;
}

export async function saveLightModeOnProfile(light: boolean): Promise<void> {
  await auth.updateMe({ light_mode: light });
}

export async function logout(): Promise<void> {
  await auth.logout();
}

export async function countUnread(
  user: LayoutUser,
  isAdmin: boolean,
): Promise<number> {
  const rows = await api.entities.Message.filter({
    status: "unread",
    recipient_email: isAdmin ? "admin" : user.email,
  });
  return rows.length;
}

export async function ownsTeam(user: LayoutUser): Promise<boolean> {
  return (
    (await api.entities.Team.filter({ owner_user_id: user.id })).length > 0
  );
}

/** Artist of a tour, for the Back rewrite; null when the tour has none or is gone. */
export async function tourArtist(tourId: string): Promise<string | null> {
  const [tour] = await api.entities.Tour.filter({ id: tourId });
  return tour && tour.artist_id ? String(tour.artist_id) : null;
}

export function superAdmin(user: LayoutUser): Promise<boolean> {
  return isSuperAdminAsync(user.email);
}

export function startUserBackgroundWork(user: LayoutUser): void {
  void claimPendingInvites().catch(() => {});
  if (navigator.onLine) {
    void Promise.resolve()
      .then(() => syncAllUserData(user.id))
      .catch((e) => logger.warn("[Layout] full sync failed:", e));
  }
}
