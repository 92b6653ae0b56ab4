/**
 * The signed-in user kept for offline use: the session cache row ("current_session" in
 * `_auth_cache`, 30 days) and its backup in local storage (`qvs_auth_backup_v1`, no expiry).
 *
 * Invariant [S1]: neither record carries an access or refresh token. Only the account's id,
 * e-mail and user_metadata, the profile row and the token's expiry time are written; the
 * backend client keeps its own (sealed) session.
 */
import { api } from "../sync";
import { logger, messageOf } from "./logger";

export const SESSION_CACHE_KEY = "current_session";
export const SESSION_CACHE_DAYS = 30;
export const AUTH_BACKUP_KEY = "qvs_auth_backup_v1";
const TABLE = "_auth_cache";

export interface CachedUser {
  id: string;
  email?: string | null;
  user_metadata?: Record<string, unknown>;
}
export type Profile = Record<string, unknown> & { id?: string };

export interface CachedSession {
  user: CachedUser;
  profile: Profile | null;
  accessTokenExpiry: number | null;
}

interface CacheRow {
  key: string;
  data: unknown;
  expires_at?: string;
  created_at?: string;
}

const cacheTable = () => api.local.accountTable<CacheRow>(TABLE);

/** [S1] Copies only the fields that identify the user; tokens and the rest never pass. */
export function toCachedUser(user: {
  id: string;
  email?: string | null;
  user_metadata?: unknown;
}): CachedUser {
  return {
    id: user.id,
    email: user.email ?? null,
    user_metadata:
      (user.user_metadata as Record<string, unknown> | undefined) ?? {},
  };
}

function addDays(date: Date, days: number): Date {
  const d = new Date(date);
  d.setDate(d.getDate() + days);
  return d;
}

export function writeBackup(user: CachedUser, profile: Profile | null): void {
  try {
    localStorage.setItem(
      AUTH_BACKUP_KEY,
      JSON.stringify({
        user: toCachedUser(user),
        profile,
        writtenAt: new Date().toISOString(),
      }),
    );
  } catch {
    /* a full or missing local storage only loses the backup */
  }
}

/** The backup record, or null when absent, unparsable or without a user id. */
export function readBackup(): {
  user: CachedUser;
  profile: Profile | null;
} | null {
  try {
    const raw = localStorage.getItem(AUTH_BACKUP_KEY);
    if (!raw) return null;
    const parsed = JSON.parse(raw) as {
      user?: CachedUser;
      profile?: Profile | null;
    };
    if (!parsed?.user?.id) return null;
    return { user: parsed.user, profile: parsed.profile ?? null };
  } catch {
    return null;
  }
}

export async function cacheSession(
  user: CachedUser,
  profile: Profile | null,
  session: { expires_at?: number | null } | null,
): Promise<void> {
  writeBackup(user, profile);
  try {
    const table = await cacheTable();
    if (!table) {
      logger.warn("[Auth] _auth_cache table not available");
      return;
    }
    const now = new Date();
    const data: CachedSession = {
      user: toCachedUser(user),
      profile,
      accessTokenExpiry: session?.expires_at ?? null,
    };
    await table.put({
      key: SESSION_CACHE_KEY,
      data: JSON.stringify(data),
      expires_at: addDays(now, SESSION_CACHE_DAYS).toISOString(),
      created_at: now.toISOString(),
    });
    logger.log("[Auth] Session cached for offline use");
  } catch (e) {
    logger.warn("[Auth] Failed to cache session:", messageOf(e));
  }
}

export async function getCachedSession(): Promise<CachedSession | null> {
  try {
    const table = await cacheTable();
    if (!table) return null;
    const row = await table.get(SESSION_CACHE_KEY);
    if (!row) return null;
    const expires = row.expires_at ? Date.parse(row.expires_at) : NaN;
    if (!Number.isNaN(expires) && expires < Date.now()) {
      await table.delete(SESSION_CACHE_KEY);
      return null;
    }
    const data =
      typeof row.data === "string"
        ? (JSON.parse(row.data) as CachedSession)
        : (row.data as CachedSession);
    return data?.user?.id ? data : null;
  } catch {
    return null;
  }
}

/** Sign-out's first step: every cache that says who is signed in goes; the flag is set. */
export async function clearSessionCaches(): Promise<void> {
  try {
    const table = await cacheTable();
    await table?.delete(SESSION_CACHE_KEY);
  } catch {
    /* ignored: the flag below still wins */
  }
  try {
    localStorage.removeItem(AUTH_BACKUP_KEY);
    sessionStorage.removeItem("user_cache");
    sessionStorage.removeItem("admin_status_cache");
    localStorage.setItem("explicit_logout", "true");
    localStorage.removeItem("lastRoute");
    sessionStorage.removeItem("coldStartHandled");
  } catch {
    /* storage unavailable */
  }
}
