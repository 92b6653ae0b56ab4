import {
  api,
  canReachNetwork,
  clearHydrationState,
  forceFullSync,
} from "../../sync";
import { ensureDbReady } from "../../data";
import {
  auth,
  signedInWithoutData,
  invalidateModuleAccessCache,
} from "../../identity";
import type { ArtistListDeps } from "./artistList";
import type { BootDeps } from "./bootFlow";
import type { DiagnosticsDeps } from "./diagnostics";
import { recoverUser, type RecoveryDeps } from "./recoveryChain";
import {
  fetchArtistsByIds,
  fetchMemberships,
  fetchOwnedArtists,
  fetchPermissions,
} from "./serverReads";
import {
  normalizedEmail,
  type ArtistLink,
  type ArtistRecord,
  type HomeLogger,
  type HomeUser,
  type KeyValueStore,
} from "./types";

/** Reading the backend client's session can wait on a token refresh; offline that must not stall recovery. */
const SESSION_READ_MS = 5_000;

function withTimeout<T>(
  work: Promise<T>,
  ms: number,
  what: string,
): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} timed out`)), ms);
  });
  return Promise.race([work, timeout]).finally(() => clearTimeout(timer));
}

function browserOnline(): boolean {
  return typeof navigator === "undefined" ? true : navigator.onLine !== false;
}

function storage(
  kind: "localStorage" | "sessionStorage",
): KeyValueStore | undefined {
  try {
    return globalThis[kind];
  } catch {
    return undefined;
  }
}

async function sessionUser(): Promise<HomeUser | null> {
  const { data } = await withTimeout(
    api.session.current(),
    SESSION_READ_MS,
    "session read",
  );
  const user = data.session?.user;
  return user ? ({ ...user } as unknown as HomeUser) : null;
}

export function recoveryDeps(log: HomeLogger): RecoveryDeps {
  return {
    sessionUser,
    getProfile: (id) => api.entities.User.get(id),
    readBackup: () =>
      storage("localStorage")?.getItem("qvs_auth_backup_v1") ?? null,
    listProfiles: () => api.entities.User.list(),
    canReachNetwork,
    browserOnline,
    log,
  };
}

export function bootDeps(log: HomeLogger): BootDeps {
  const recovery = recoveryDeps(log);
  return {
    isAuthenticated: () => auth.isAuthenticated(),
    me: () => auth.me(),
    canReachNetwork,
    invalidateModuleAccessCache,
    clearHydrationState,
    forceFullSync,
    signedInWithoutData,
    local: storage("localStorage"),
    session: storage("sessionStorage"),
    recover: (error) => recoverUser(error, recovery),
    log,
  };
}

export function artistListDeps(log: HomeLogger): ArtistListDeps {
  return {
    clearHydrationState,
    listLocalArtists: async () =>
      (await api.entities.Artist.list()) as ArtistRecord[],
    listLocalMemberships: async (userId) =>
      (await api.entities.ArtistMember.filter({
        user_id: userId,
      })) as ArtistLink[],
    listLocalPermissions: async (email) =>
      ((await api.entities.ArtistUserPermission.list()) as ArtistLink[]).filter(
        (p) => normalizedEmail(p.user_email) === email,
      ),
    canReachNetwork,
    browserOnline,
    hasSession: async () => {
      const { data } = await withTimeout(
        api.session.current(),
        SESSION_READ_MS,
        "session read",
      );
      return Boolean(data.session);
    },
    refreshSession: async () => {
      const { data } = await api.session.refresh();
      return Boolean(data.session);
    },
    fetchOwnedArtists: (email) => fetchOwnedArtists(api.remote.rows, email),
    fetchMemberships: (userId) => fetchMemberships(api.remote.rows, userId),
    fetchPermissions: (email) => fetchPermissions(api.remote.rows, email),
    fetchArtistsByIds: (ids) => fetchArtistsByIds(api.remote.rows, ids),
    sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
    log,
  };
}

export function diagnosticsDeps(): DiagnosticsDeps {
  return {
    now: () => new Date(),
    userAgent: typeof navigator === "undefined" ? "" : navigator.userAgent,
    online: browserOnline(),
    location: typeof window === "undefined" ? "" : window.location.href,
    openLocalStore: async () => {
      await ensureDbReady();
      return {
        authCacheRecord: () => api.local.get("_auth_cache", "current_session"),
        profiles: async () =>
          (await api.local.rows("profiles")).filter((r) => !r._deleted),
      };
    },
    localStorage: (() => {
      try {
        return globalThis.localStorage;
      } catch {
        return undefined;
      }
    })(),
  };
}

export { browserOnline, storage };
