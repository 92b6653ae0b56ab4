/**
 * `auth`: who the user is, online and offline.
 *
 * Sign-in state machine (the flag `explicit_logout` in local storage decides "signed out"):
 *
 *   signed out ──signIn (online ok)──────────▶ signed in online   (backend session + caches)
 *   signed out ──signIn (unreachable) / signInOffline (credential ok)──▶ signed in offline
 *   signed in * ──logout / signOut──────────▶ signed out         (caches cleared, flag set)
 *
 * | transition            | function                         |
 * |-----------------------|----------------------------------|
 * | → signed in online    | `signIn`                          |
 * | → signed in offline   | `signInOffline` (also from `signIn`) |
 * | → signed out          | `logout`, `signOut`               |
 *
 * Invariants:
 *  [A1] While `explicit_logout` is "true", `me` and `isAuthenticated` answer "not signed in",
 *       whatever caches or backend session remain.
 *  [A2] `me` never adopts a local profile row as the user unless it belongs to an account that
 *       signed in on this machine (has an offline credential) and is the only profile stored.
 *  [A3] No token reaches the session cache, the backup record or the offline credentials.
 *  [A4] Sign-out never discards unsent changes without the user's consent: `prepareSignOut`
 *       drains the queue first and reports what is left; the dialog asks before discarding.
 */
import {
  canReachNetwork,
  discardStoredSession,
  getSyncQueueItems,
  getValidSession,
  markInitialSyncComplete,
  processQueue,
  api,
  syncAllUserData,
} from "../sync";
import { isDesktopHost } from "../data";
import { logger, messageOf } from "./logger";
import {
  removeOfflineCredentials,
  storeOfflineCredentials,
  verifyOfflineCredentials,
} from "./offlineCredentials";
import {
  cacheSession,
  clearSessionCaches,
  getCachedSession,
  readBackup,
  toCachedUser,
  type CachedUser,
  type Profile,
} from "./sessionCache";
import { webAppBaseUrl } from "./settings";
import { runSignOutHooks } from "./signOutHooks";

export const OFFLINE_LOGIN_FAILED =
  "Invalid email or password. If this is your first time using the app offline, you need to log in online at least once first.";
const ACCOUNT_CHECK_MS = 5_000;
const SIGN_IN_MS = 10_000;
const BACKEND_SIGN_OUT_MS = 2_000;
const FULL_SYNC_INTERVAL_MS = 300_000;

/** The current user: the account overlaid with its profile, `id` forced to the account id. */
export type CurrentUser = Record<string, unknown> & {
  id: string;
  email?: string | null;
  role?: string;
};

function race<T>(
  work: PromiseLike<T>,
  ms: number,
  message: string,
): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error(message)), ms);
  });
  return Promise.race([Promise.resolve(work), timeout]).finally(() =>
    clearTimeout(timer),
  );
}

function publicFields(row: Record<string, unknown>): Profile {
  return Object.fromEntries(
    Object.entries(row).filter(([k]) => !k.startsWith("_")),
  ) as Profile;
}

export function buildCurrentUser(
  account: Record<string, unknown> & { id: string },
  profile: Profile | null,
): CurrentUser {
  return { ...account, ...(profile ?? {}), id: account.id } as CurrentUser;
}

function signedOutFlag(): boolean {
  try {
    return localStorage.getItem("explicit_logout") === "true";
  } catch {
    return false;
  }
}

async function localProfile(id: string): Promise<Profile | null> {
  try {
    const row = await api.local.get("profiles", id);
    return row ? publicFields(row) : null;
  } catch {
    return null;
  }
}

async function writeLocalProfile(
  record: Record<string, unknown>,
): Promise<void> {
  try {
    await api.remote.keepServerRows("profiles", [record]);
  } catch {
    /* the local copy catches up with the next sync */
  }
}

async function backendProfile(id: string): Promise<Profile | null> {
  try {
    const { data } = await api.remote.row("profiles", { match: { id } });
    return (data as Profile | null) ?? null;
  } catch {
    return null;
  }
}

/** [A2] The only stored profile, when it belongs to an account that signed in here. */
async function soleKnownLocalProfile(): Promise<Profile | null> {
  try {
    const rows = (await api.local.rows("profiles")).filter((r) => !r._deleted);
    if (rows.length !== 1) return null;
    const credentials = (await api.local.rows("_offline_credentials")) as {
      userId?: string;
    }[];
    return credentials.some((c) => c.userId === rows[0]!.id)
      ? publicFields(rows[0]!)
      : null;
  } catch {
    return null;
  }
}

function startFullSync(userId: string, markKey: boolean): void {
  void Promise.resolve()
    .then(() => syncAllUserData(userId))
    .then(async (ok) => {
      if (!ok) return;
      if (markKey)
        localStorage.setItem(`last_full_sync_${userId}`, String(Date.now()));
      await markInitialSyncComplete();
      if (!markKey) logger.log("[Auth] Full offline sync completed");
    })
    .catch((e) => logger.warn("[Auth] Background sync failed:", messageOf(e)));
}

/** The background refresh under way; calls of `me()` in quick succession for one user share it. */
let backgroundRefresh: { userId: string; done: Promise<void> } | null = null;

function refreshCurrentUserInBackground(userId: string): Promise<void> {
  if (backgroundRefresh?.userId === userId) return backgroundRefresh.done;
  const refresh = {
    userId,
    done: refreshCurrentUser(userId).finally(() => {
      if (backgroundRefresh === refresh) backgroundRefresh = null;
    }),
  };
  backgroundRefresh = refresh;
  return refresh.done;
}

async function refreshCurrentUser(userId: string): Promise<void> {
  try {
    const { data, error } = await race(
      api.session.account(),
      ACCOUNT_CHECK_MS,
      "bg auth timeout",
    );
    if (error || !data.user || data.user.id !== userId) return;
    const profile = await backendProfile(userId);
    if (profile)
      await writeLocalProfile({ ...data.user, ...profile, id: userId });
    const { data: s } = await api.session.current();
    await cacheSession(toCachedUser(data.user), profile, s.session);
  } catch {
    /* a background refresh never disturbs the page */
  }
}

async function me(): Promise<CurrentUser> {
  if (signedOutFlag()) throw new Error("Not authenticated"); // [A1]
  let user: CachedUser | null = null;
  let profile: Profile | null = null;
  const cached = await getCachedSession();
  if (cached) ({ user, profile } = cached);
  if (!user) {
    const backup = readBackup();
    if (backup) ({ user, profile } = backup);
  }
  if (!user) {
    try {
      const { data } = await api.session.current();
      if (data.session?.user) user = toCachedUser(data.session.user);
    } catch {
      /* no stored session */
    }
  }
  if (!user) {
    const row = await soleKnownLocalProfile();
    if (row?.id) {
      user = {
        id: String(row.id),
        email: (row.email as string) ?? null,
        user_metadata: {},
      };
      profile = row;
    }
  }
  if (user) {
    if (!profile) profile = await localProfile(user.id);
    if (canReachNetwork()) void refreshCurrentUserInBackground(user.id);
    return buildCurrentUser(
      user as CachedUser & Record<string, unknown>,
      profile,
    );
  }
  if (canReachNetwork()) {
    try {
      const { data, error } = await race(
        api.session.account(),
        ACCOUNT_CHECK_MS,
        "Auth timeout",
      );
      if (!error && data.user) {
        const account = data.user as unknown as Record<string, unknown> & {
          id: string;
        };
        const row = await backendProfile(account.id);
        if (row)
          await writeLocalProfile({ ...account, ...row, id: account.id });
        const { data: s } = await api.session.current();
        await cacheSession(toCachedUser(data.user), row, s.session);
        const key = `last_full_sync_${account.id}`;
        const last = Number(localStorage.getItem(key) ?? 0);
        if (!last || Date.now() - last > FULL_SYNC_INTERVAL_MS)
          startFullSync(account.id, true);
        return buildCurrentUser(account, row);
      }
    } catch (e) {
      logger.warn(
        "[Auth] Live auth check failed with no cache to fall back to:",
        messageOf(e),
      );
    }
  }
  throw new Error("Not authenticated");
}

async function isAuthenticated(): Promise<boolean> {
  if (signedOutFlag()) return false;
  try {
    return !!(await me());
  } catch {
    return false;
  }
}

async function getCurrentUser() {
  try {
    return { data: await me(), error: null };
  } catch (error) {
    return { data: null, error: error as Error };
  }
}

async function updateMe(fields: Record<string, unknown>): Promise<Profile> {
  const { data, error: userError } = await api.session.account();
  if (userError || !data.user) throw new Error("Not authenticated");
  const { data: row, error } = await api.remote.upsert(
    "profiles",
    {
      id: data.user.id,
      email: data.user.email,
      ...fields,
      updated_at: new Date().toISOString(),
    },
    "id",
    { returning: true },
  );
  if (error) throw error;
  await writeLocalProfile(row as Record<string, unknown>);
  return row as Profile;
}

async function signInOffline(email: string, password: string) {
  const verified = await verifyOfflineCredentials(email, password);
  if (!verified)
    return {
      data: { user: null, session: null },
      error: { message: OFFLINE_LOGIN_FAILED },
    };
  const profile = await localProfile(verified.userId).catch((e) => {
    logger.warn("[Auth] Could not read the cached profile:", messageOf(e));
    return null;
  });
  let hasOfflineData = false;
  try {
    hasOfflineData =
      (await api.local.count("artists")) > 0 ||
      (await api.local.count("tours")) > 0;
  } catch {
    hasOfflineData = false;
  }
  localStorage.removeItem("explicit_logout");
  const user = {
    id: verified.userId,
    email: verified.email,
    user_metadata: (profile?.user_metadata as Record<string, unknown>) ?? {},
    app_metadata: {},
    aud: "authenticated",
    role: "authenticated",
    _offlineSession: true,
    _hasOfflineData: hasOfflineData,
  };
  await cacheSession(user, profile, null);
  if (!hasOfflineData) {
    logger.warn("[Auth] Signed in offline with no cached data");
    logger.warn(
      "[Auth] This happens when local data was cleared or on a fresh store",
    );
    logger.warn("[Auth] Data will appear once the network returns");
  }
  return {
    data: { user, session: { user, _offlineSession: true } },
    error: null,
  };
}

/** Whether a sign-in error says the backend could not be reached. */
function unreachable(error: unknown): boolean {
  return (
    !!error &&
    typeof error === "object" &&
    (error as { name?: unknown }).name === "AuthRetryableFetchError"
  );
}

async function signIn(email: string, password: string) {
  if (!canReachNetwork()) {
    logger.log("[Auth] Not reachable, trying offline login directly...");
    return signInOffline(email, password);
  }
  let result: Awaited<ReturnType<typeof api.session.signInWithPassword>>;
  try {
    result = await race(
      api.session.signInWithPassword(email, password),
      SIGN_IN_MS,
      "Login request timed out",
    );
  } catch {
    logger.log("[Auth] Network request failed, trying offline login...");
    return signInOffline(email, password);
  }
  // The backend client answers a request that never reached the backend (no connection, or a
  // gateway that is down or overloaded) with an error value rather than a throw: that is a
  // failed call too, not the backend's verdict on the password.
  if (unreachable(result.error)) {
    logger.log("[Auth] Network request failed, trying offline login...");
    return signInOffline(email, password);
  }
  const { user, session } = result.data;
  if (user && session) {
    localStorage.removeItem("explicit_logout");
    sessionStorage.removeItem("user_cache");
    sessionStorage.removeItem("last_message_check");
    sessionStorage.removeItem("unread_count");
    window.dispatchEvent(new CustomEvent("userLoggedIn", { detail: { user } }));
    await storeOfflineCredentials(email, password, user.id);
    const profile = await backendProfile(user.id);
    if (profile) await writeLocalProfile(profile);
    await cacheSession(toCachedUser(user), profile, session);
    startFullSync(user.id, false);
  }
  return result;
}

function signUp(email: string, password: string, fullName?: string) {
  return api.session.signUp({
    email,
    password,
    options: {
      emailRedirectTo: `${webAppBaseUrl()}/confirm`,
      ...(fullName ? { data: { full_name: fullName } } : {}),
    },
  });
}

function landingUrl(): string {
  const hash = isDesktopHost() || window.location.hash.startsWith("#/");
  return hash ? "/#/landing" : "/landing";
}

function goToLanding(): void {
  try {
    window.location.assign(landingUrl());
  } catch {
    /* a test page without navigation */
  }
}

/**
 * [A4] Before sign-out: online, push what is queued; then say how many changes are still
 * unsent. The caller asks the user before calling `logout` when the count is above zero.
 */
export async function prepareSignOut(): Promise<{
  unsent: number;
  online: boolean;
}> {
  const online = canReachNetwork();
  if (online) {
    try {
      await processQueue();
    } catch (e) {
      logger.warn("[Auth] Sync before sign-out failed:", messageOf(e));
    }
  }
  let unsent = 0;
  try {
    unsent = (await getSyncQueueItems()).length;
  } catch {
    unsent = 0;
  }
  return { unsent, online };
}

async function backendSignOutLocal(limitMs: number | null): Promise<void> {
  try {
    const work = api.session.signOutHere();
    if (limitMs === null) await work;
    else await race(work, limitMs, "sign-out timed out");
  } catch (e) {
    logger.log("[Auth] Supabase signOut skipped:", messageOf(e));
  }
  await discardStoredSession();
}

/** The sign-out every page uses. Never fails; ends on the landing page. */
async function logout(options: { navigate?: boolean } = {}): Promise<void> {
  await clearSessionCaches();
  if (canReachNetwork()) {
    await api.local
      .clear({ allBut: ["_offline_credentials"] })
      .catch(() => undefined);
    logger.log("[Auth] Cleared all tables (online logout)");
  } else {
    await api.local
      .clear({ tables: ["_auth_cache", "_sync_queue", "_conflicts"] })
      .catch(() => undefined);
    logger.log(
      "[Auth] Offline logout - preserving data for next offline login",
    );
  }
  if (canReachNetwork()) await runSignOutHooks();
  await backendSignOutLocal(BACKEND_SIGN_OUT_MS);
  if (options.navigate !== false) goToLanding();
}

/** The complete sign-out: also forgets every offline credential on this machine. */
async function signOut(options: { navigate?: boolean } = {}): Promise<void> {
  await runSignOutHooks();
  await backendSignOutLocal(null);
  await clearSessionCaches();
  try {
    await api.local.clear({ allBut: [] });
    await api.local.ready();
  } catch {
    /* ignored */
  }
  if (options.navigate !== false) goToLanding();
}

/**
 * The reset and confirmation links land with the new session in the address fragment
 * (`#access_token=…&refresh_token=…`). Hands it to the backend client once and removes it
 * from the address so the tokens do not stay in history. Resolves true when one was adopted.
 */
export async function adoptSessionFromLink(): Promise<boolean> {
  const fragment = window.location.hash.replace(/^#/, "");
  if (!fragment.includes("access_token=")) return false;
  const params = new URLSearchParams(fragment);
  const access_token = params.get("access_token");
  const refresh_token = params.get("refresh_token");
  window.history.replaceState(
    null,
    "",
    window.location.pathname + window.location.search,
  );
  if (!access_token || !refresh_token) return false;
  const { error } = await api.session.adopt({ access_token, refresh_token });
  return !error;
}

/**
 * Whether the user is signed in without anything to show: the backend client holds no session
 * (an offline sign-in makes none) and the store has no artist and no tour (an online sign-out
 * emptied it). No reconnection can fill it without a session, only an online sign-in can; the
 * sign-in itself stands, as an offline sign-in promises. A failed read counts as not.
 */
export async function signedInWithoutData(): Promise<boolean> {
  try {
    const { data } = await race(
      api.session.current(),
      ACCOUNT_CHECK_MS,
      "session read timed out",
    );
    if (data.session) return false;
    return (
      (await api.local.count("artists")) === 0 &&
      (await api.local.count("tours")) === 0
    );
  } catch {
    return false;
  }
}

/** After the account was deleted on the backend: its offline credential goes too. */
export async function forgetDeletedAccount(
  email: string | null | undefined,
): Promise<void> {
  await removeOfflineCredentials(email);
}

export const auth = {
  isAuthenticated,
  me,
  getCurrentUser,
  updateMe,
  logout,
  signIn,
  signInOffline,
  signUp,
  signOut,
  resetPassword: (email: string) =>
    api.session.sendPasswordReset(email, `${webAppBaseUrl()}/reset-password`),
  updatePassword: (newPassword: string) =>
    api.session.updatePassword(newPassword),
  getCurrentSession: () => api.session.current(),
  onAuthStateChange: api.session.onChange,
  getValidSession,
  prepareSignOut,
};

export { getValidSession };
export type IdentityAuth = typeof auth;
