import type { HomeUser } from "./types";

/**
 * The user the page runs as when nobody could be recovered and the network is out of reach.
 * The address is deliberately no mailbox, so nothing can ever be sent to it.
 */
export const OFFLINE_USER_ID = "offline-user";
export const OFFLINE_USER_EMAIL = "offline@local";

export function offlinePlaceholderUser(): HomeUser {
  return { id: OFFLINE_USER_ID, email: OFFLINE_USER_EMAIL, role: "user" };
}
