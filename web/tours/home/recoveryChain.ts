import { offlinePlaceholderUser } from "./offlineUser";
import { messageOf, type HomeLogger, type HomeUser } from "./types";

/**
 * Recovery chain: after the sign-in check failed, find the last known user from local copies
 * so the application still opens offline. The steps are tried in order and the first one that
 * yields a user wins:
 *
 *   1. the backend client's cached session (its user, overlaid by the local profile)
 *   2. the backup record in local storage (`qvs_auth_backup_v1`)
 *   3. the first local profile
 *   4. network unreachable → the offline placeholder user
 *   5. nobody: redirect to Landing only for a clear auth error while the browser is online
 *
 * A failure inside a step is logged and the chain goes on.
 */
export interface RecoveryDeps {
  /** The user of the backend client's stored session, or null. */
  sessionUser(): Promise<HomeUser | null>;
  /** The local `User` profile by id (may throw; a failure is ignored). */
  getProfile(id: string): Promise<Record<string, unknown> | null>;
  /** The raw backup record from local storage. */
  readBackup(): string | null;
  /** The local `User` profiles. */
  listProfiles(): Promise<Record<string, unknown>[]>;
  canReachNetwork(): boolean;
  /** The browser's own online flag. */
  browserOnline(): boolean;
  log: HomeLogger;
}

export type RecoverySource = "session" | "backup" | "profiles" | "offline";

export type RecoveryOutcome =
  | { kind: "recovered"; user: HomeUser; source: RecoverySource }
  | { kind: "none"; redirectToLanding: boolean };

/** Error texts that say the sign-in is really gone, not that the network failed. */
const CLEAR_AUTH_ERRORS = [
  "Not authenticated",
  "Unauthorized",
  "Invalid token",
];

export function isClearAuthError(text: string): boolean {
  return CLEAR_AUTH_ERRORS.some((marker) => text.includes(marker));
}

function overlay(
  account: HomeUser,
  profile: Record<string, unknown> | null | undefined,
): HomeUser {
  // The id always stays the account's: a profile row must not turn us into someone else.
  return { ...account, ...(profile ?? {}), id: account.id };
}

async function fromSession(deps: RecoveryDeps): Promise<HomeUser | null> {
  const account = await deps.sessionUser();
  if (!account?.id) return null;
  let profile: Record<string, unknown> | null = null;
  try {
    profile = await deps.getProfile(account.id);
  } catch {
    // The account alone is enough to open the page.
  }
  return overlay(account, profile);
}

function fromBackup(deps: RecoveryDeps): HomeUser | null {
  const raw = deps.readBackup();
  if (!raw) return null;
  let parsed: { user?: HomeUser; profile?: Record<string, unknown> | null };
  try {
    parsed = JSON.parse(raw) as typeof parsed;
  } catch {
    return null; // an unreadable backup is simply not there
  }
  const user = parsed?.user;
  if (!user || typeof user !== "object" || !user.id) return null;
  return overlay(user, parsed.profile);
}

async function fromProfiles(deps: RecoveryDeps): Promise<HomeUser | null> {
  const rows = await deps.listProfiles();
  const first = rows.find((r) => r && typeof r.id === "string" && r.id !== "");
  return first ? ({ ...first } as HomeUser) : null;
}

export async function recoverUser(
  error: unknown,
  deps: RecoveryDeps,
): Promise<RecoveryOutcome> {
  const { log } = deps;
  const errorText = messageOf(error);
  log.error("[Index] CRITICAL ERROR:", errorText);
  log.log("[Index] Attempting to recover from cached session after error");

  try {
    const user = await fromSession(deps);
    if (user) {
      log.log(
        "[Index] Recovered user from Supabase session cache:",
        user.email,
      );
      return { kind: "recovered", user, source: "session" };
    }
  } catch (e) {
    log.warn("[Index] Session recovery failed:", messageOf(e));
  }

  try {
    const user = fromBackup(deps);
    if (user) {
      log.log("[Index] Recovered user from localStorage backup:", user.email);
      return { kind: "recovered", user, source: "backup" };
    }
  } catch (e) {
    log.warn("[Index] localStorage backup recovery failed:", messageOf(e));
  }

  try {
    const user = await fromProfiles(deps);
    if (user) {
      log.log("[Index] Recovered user from IndexedDB profiles:", user.email);
      return { kind: "recovered", user, source: "profiles" };
    }
  } catch (e) {
    log.warn("[Index] IndexedDB profile recovery failed:", messageOf(e));
  }

  if (!deps.canReachNetwork()) {
    log.warn(
      "[Index] Offline with no recoverable auth — falling back to offline-degraded mode",
    );
    return {
      kind: "recovered",
      user: offlinePlaceholderUser(),
      source: "offline",
    };
  }

  if (deps.browserOnline() && isClearAuthError(errorText)) {
    log.log("[Index] Clear auth error while online, redirecting to Landing");
    return { kind: "none", redirectToLanding: true };
  }
  log.log("[Index] Not redirecting - may be network issue");
  return { kind: "none", redirectToLanding: false };
}
