import {
  isExplicitlyLoggedOut,
  isSessionSynced,
  markSessionSynced,
  readStoredLightMode,
} from "./homeStorage";
import type { RecoveryOutcome } from "./recoveryChain";
import {
  messageOf,
  type HomeLogger,
  type HomeUser,
  type KeyValueStore,
} from "./types";

/**
 * Boot flow of the Home page: who is signed in, the first full sync of the session, the theme.
 *
 *   isAuthenticated ─false, online or explicit logout─▶ landing
 *        │ false, offline, no explicit logout ─────────▶ recovery chain
 *        ▼ true
 *   me() ─throws─────────────────────────────────────▶ recovery chain
 *        │ no user / no e-mail ──────────────────────▶ incomplete (no artists are loaded)
 *        ▼
 *   ready (initial sync started in the background when online and not yet done this session;
 *          none without a backend session and local data: `withoutData`, only an online sign-in
 *          brings them)
 *
 * Any exception on the way also ends in the recovery chain.
 */
export interface BootDeps {
  isAuthenticated(): Promise<boolean>;
  me(): Promise<HomeUser | null | undefined>;
  canReachNetwork(): boolean;
  invalidateModuleAccessCache(): void;
  clearHydrationState(tables: string[]): void;
  forceFullSync(): Promise<boolean>;
  /** Whether the user is signed in with no backend session and no local data to show. */
  signedInWithoutData(): Promise<boolean>;
  /** Local storage (explicit_logout, light_mode). */
  local: KeyValueStore | undefined;
  /** Session storage (session_synced_<userId>). */
  session: KeyValueStore | undefined;
  recover(error: unknown): Promise<RecoveryOutcome>;
  log: HomeLogger;
}

export type BootOutcome =
  | { kind: "landing" }
  /** A user without an e-mail (or none at all) came back: shown as is, sign-in check stays open. */
  | { kind: "incomplete"; user: HomeUser }
  /**
   * Signed in. `lightMode` is undefined when neither storage nor profile names one.
   * `initialSync` settles when the background sync started here has ended (null: none started).
   */
  | {
      kind: "ready";
      user: HomeUser;
      lightMode: boolean | undefined;
      initialSync: Promise<void> | null;
      /** Signed in without a backend session and without local data (an offline sign-in). */
      withoutData: boolean;
    }
  | { kind: "recovered"; user: HomeUser }
  | { kind: "none"; redirectToLanding: boolean };

/** Tables whose "already hydrated" mark is dropped before the session's first full sync. */
export const INITIAL_SYNC_TABLES = [
  "artists",
  "artist_members",
  "artist_permissions",
  "user_module_access",
  "profiles",
];

class OfflineFallthrough extends Error {
  constructor() {
    super("offline-auth-fallthrough");
    this.name = "OfflineFallthrough";
  }
}

function startInitialSync(deps: BootDeps, userId: string): Promise<void> {
  deps.log.log(
    "[Index] Fresh session — triggering initial data sync in background",
  );
  deps.clearHydrationState([...INITIAL_SYNC_TABLES]);
  return Promise.resolve()
    .then(() => deps.forceFullSync())
    .then((ok) => {
      // Only a completed sync is remembered, so a failed one is tried again on the next mount.
      if (ok) markSessionSynced(deps.session, userId);
    })
    .catch((e) => deps.log.error("[Index] Initial sync error:", messageOf(e)));
}

async function signedIn(deps: BootDeps): Promise<BootOutcome> {
  const authenticated = await deps.isAuthenticated();
  if (!authenticated) {
    if (!isExplicitlyLoggedOut(deps.local) && !deps.canReachNetwork()) {
      deps.log.log(
        "[Index] Not authenticated but offline (no explicit logout) — falling through to cache",
      );
      throw new OfflineFallthrough();
    }
    deps.log.log("[Index] Not authenticated, redirecting to Landing");
    deps.invalidateModuleAccessCache();
    return { kind: "landing" };
  }

  let user: HomeUser | null | undefined;
  try {
    user = await deps.me();
  } catch (e) {
    deps.log.error("[Index] auth.me() failed:", messageOf(e));
    throw e;
  }
  if (!user || !user.email) return { kind: "incomplete", user: user ?? {} };
  const withoutData = await deps.signedInWithoutData();
  deps.invalidateModuleAccessCache();

  let initialSync: Promise<void> | null = null;
  const userId = String(user.id ?? "");
  if (withoutData) {
    deps.log.log(
      "[Index] Signed in without a backend session or local data — an online sign-in brings the data",
    );
  } else if (deps.canReachNetwork()) {
    if (!isSessionSynced(deps.session, userId))
      initialSync = startInitialSync(deps, userId);
  } else {
    deps.log.log("[Index] Running in offline mode — skipping data sync");
  }

  const stored = readStoredLightMode(deps.local);
  const profileMode =
    typeof user.light_mode === "boolean" ? user.light_mode : undefined;
  return {
    kind: "ready",
    user,
    lightMode: stored ?? profileMode,
    initialSync,
    withoutData,
  };
}

export async function runBootFlow(deps: BootDeps): Promise<BootOutcome> {
  try {
    return await signedIn(deps);
  } catch (error) {
    const outcome = await deps.recover(error);
    return outcome.kind === "recovered"
      ? { kind: "recovered", user: outcome.user }
      : { kind: "none", redirectToLanding: outcome.redirectToLanding };
  }
}
