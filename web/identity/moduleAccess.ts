/**
 * The module-access resolver: a verdict per (user, artist, tour, module), asked of the server
 * function `resolveModuleAccess` and answered by the client-side rule when the network is
 * unreachable or the function fails. Verdicts are cached per page load under a key that ends
 * with an epoch; invalidation moves the epoch, so older keys can never match again.
 */
import { api, canReachNetwork } from "../sync";
import { ALL_MODULES, clientVerdict, type Verdict } from "./accessRules";
import { auth } from "./auth";
import { logger, messageOf } from "./logger";
import { isSuperAdmin } from "./permissions";
import { superAdminEmails } from "./settings";

type Row = Record<string, unknown> & { id?: string };
type Repo = { filter(c?: Record<string, unknown>): Promise<Row[]> };
const repo = (name: string) =>
  (api.entities as unknown as Record<string, Repo>)[name]!;

const cache = new Map<string, Verdict>();
let epoch = Date.now();

export function invalidateModuleAccessCache(): void {
  cache.clear();
  epoch = Date.now();
  logger.log("[Permissions] Cache invalidated");
}

export function isSuperAdminOrDeveloper(
  user: { email?: unknown; role?: unknown } | null | undefined,
): boolean {
  return (
    !!user && (isSuperAdmin(user.email as string) || user.role === "developer")
  );
}

async function currentUserId(): Promise<string | null> {
  try {
    return (await auth.me()).id;
  } catch {
    try {
      return (await api.session.current()).data.session?.user?.id ?? null;
    } catch {
      return null;
    }
  }
}

/** The client-side rule for the current user (the caller's user id and the tour play no part). */
export async function clientSideResolve(
  artistName: string | null,
  module: string,
): Promise<Verdict> {
  try {
    const userId = await currentUserId();
    if (!userId)
      return clientVerdict(module, {
        userId: null,
        artistId: null,
        memberRole: undefined,
        granted: false,
      });
    let artist: Row | null = null;
    if (artistName) {
      try {
        artist = (await repo("Artist").filter({ name: artistName }))[0] ?? null;
      } catch (e) {
        logger.warn("[Permissions] Could not fetch artist:", messageOf(e));
      }
    }
    if (!artist?.id)
      return clientVerdict(module, {
        userId,
        artistId: null,
        memberRole: undefined,
        granted: false,
      });
    let member: Row | null = null;
    try {
      member =
        (
          await repo("ArtistMember").filter({
            artist_id: artist.id,
            user_id: userId,
          })
        )[0] ?? null;
    } catch (e) {
      logger.warn(
        "[Permissions] Could not fetch artist membership:",
        messageOf(e),
      );
    }
    let granted = false;
    if (member && member.role !== "admin") {
      try {
        granted =
          (
            await repo("UserModuleAccess").filter({
              artist_member_id: member.id,
              module,
            })
          ).length > 0;
      } catch (e) {
        logger.warn(
          "[Permissions] Could not fetch module access:",
          messageOf(e),
        );
      }
    }
    return clientVerdict(module, {
      userId,
      artistId: String(artist.id),
      memberRole: member ? String(member.role ?? "") : undefined,
      granted,
    });
  } catch (e) {
    logger.error("[Permissions] Error in client-side resolver:", messageOf(e));
    return {
      allowed: false,
      reason: "Permission check failed",
      module,
      error: messageOf(e),
    };
  }
}

export async function checkModuleAccess(
  userId: string,
  artistName: string | null,
  tourId: string | null,
  module: string,
  debug = false,
): Promise<Verdict> {
  const key = [
    userId,
    artistName || "none",
    tourId || "none",
    module,
    epoch,
  ].join(":");
  if (!debug) {
    const hit = cache.get(key);
    if (hit) return hit;
  }
  const store = (v: Verdict) => {
    if (!debug) cache.set(key, v);
    return v;
  };
  if (!canReachNetwork())
    return store(await clientSideResolve(artistName, module));
  let failure: unknown = null;
  try {
    const { data, error } = await api.functions.invoke("resolveModuleAccess", {
      artist_name: artistName,
      tour_id: tourId,
      module_key: module,
      debug,
    });
    if (data && !error) {
      const verdict = { module, ...(data as object) } as Verdict;
      const trace = verdict.debug as
        { inputs?: { userEmail?: string } } | undefined;
      if (trace) {
        const local =
          typeof window !== "undefined" &&
          window.location.hostname === "localhost";
        const email = trace.inputs?.userEmail?.toLowerCase();
        if (local || (email && superAdminEmails().includes(email))) {
          logger.log("[Permissions Debug]", {
            module,
            allowed: verdict.allowed,
            reason: verdict.reason,
            debug: verdict.debug,
          });
        }
      }
      return store(verdict);
    }
    failure = error;
  } catch (e) {
    failure = e;
    logger.warn(
      "[Permissions] Edge Function not available, using client-side fallback:",
      messageOf(e),
    );
  }
  void failure;
  const verdict = await clientSideResolve(artistName, module);
  if (debug)
    logger.log("[Permissions Client-Side]", {
      module,
      allowed: verdict.allowed,
      reason: verdict.reason,
    });
  return store(verdict);
}

export async function checkModulesAccess(
  userId: string,
  artistName: string | null,
  tourId: string | null,
  modules: readonly string[] = ALL_MODULES,
): Promise<Record<string, Verdict>> {
  const verdicts = await Promise.all(
    modules.map((m) => checkModuleAccess(userId, artistName, tourId, m)),
  );
  return Object.fromEntries(modules.map((m, i) => [m, verdicts[i]!]));
}
