/**
 * The members of `api.auth` the sync layer needs: sign-up, password sign-in, the backend
 * session and its events. The tokens stay inside the backend client's own sealed storage
 * [I6]; nothing here writes them anywhere else.
 */
import type { Session } from "@supabase/supabase-js";
import { logger } from "./logger";
import { session } from "./remote";
import { backendClient } from "./supabaseClient";

const REFRESH_MARGIN_MS = 60_000;

/** The backend session for a direct backend call, refreshed when it expires within a minute. */
export async function getValidSession(): Promise<Session | null> {
  const supabase = await backendClient();
  const { data } = await supabase.auth.getSession();
  const session = data.session;
  if (session) {
    const expiresMs = session.expires_at ? session.expires_at * 1000 : null;
    if (expiresMs !== null && expiresMs - Date.now() < REFRESH_MARGIN_MS) {
      logger.log("[Auth] Session expiring soon, refreshing...");
      const refreshed = await supabase.auth.refreshSession();
      if (refreshed.data.session) return refreshed.data.session;
    }
    return session;
  }
  logger.log("[Auth] No session found, attempting refresh...");
  const refreshed = await supabase.auth.refreshSession();
  if (refreshed.data.session) return refreshed.data.session;
  logger.log("[Auth] Session refresh failed:", refreshed.error?.message);
  return null;
}

export const auth = {
  signUp: (email: string, password: string) =>
    session.signUp({ email, password }),
  signIn: (email: string, password: string) =>
    session.signInWithPassword(email, password),
  getCurrentSession: () => session.current(),
  async getCurrentUser() {
    const supabase = await backendClient();
    const { data, error } = await supabase.auth.getUser();
    return error ? { data: null, error } : { data: data.user, error: null };
  },
  onAuthStateChange: session.onChange,
  getValidSession,
};
