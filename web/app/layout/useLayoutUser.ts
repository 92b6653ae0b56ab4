import { createLogger } from "../../data/logger";
import { useCallback, useEffect, useRef, useState } from "react";
import { isSuperAdminEmail } from "../../identity";
import {
  countUnread,
  fetchMe,
  ownsTeam,
  startUserBackgroundWork,
  superAdmin,
  type LayoutUser,
} from "./layoutServices";
import {
  applyLightMode,
  readStoredLightMode,
  resolveLightMode,
} from "../../kit/theme";

const logger = createLogger("Layout");

export const USER_CACHE_KEY = "user_cache";
export const USER_CACHE_TTL_MS = 300_000;
export const LAST_MESSAGE_CHECK_KEY = "last_message_check";
export const UNREAD_COUNT_KEY = "unread_count";
export const UNREAD_FRESH_MS = 30_000;
export const UNREAD_POLL_MS = 60_000;

interface CachedUser {
  data: { user: LayoutUser; isAdmin: boolean; isTeamOwner: boolean };
  timestamp: number;
}

function readCache(now: number): CachedUser["data"] | null {
  try {
    const cached = JSON.parse(
      sessionStorage.getItem(USER_CACHE_KEY) ?? "null",
    ) as CachedUser | null;
    return cached &&
      now - cached.timestamp < USER_CACHE_TTL_MS &&
      cached.data?.user
      ? cached.data
      : null;
  } catch {
    return null;
  }
}

/**
 * The unread count at mount: recounted when the last count is missing or older than 30 s,
 * else the stored one. A fresh count is stored together with its time, so the stored time
 * always describes the stored number.
 */
export async function unreadAtMount(
  recount: () => Promise<number>,
  now: number,
): Promise<number> {
  const last = Number(sessionStorage.getItem(LAST_MESSAGE_CHECK_KEY) ?? NaN);
  const stored = sessionStorage.getItem(UNREAD_COUNT_KEY);
  if (Number.isFinite(last) && now - last <= UNREAD_FRESH_MS && stored !== null)
    return Number(stored) || 0;
  const count = await recount();
  sessionStorage.setItem(UNREAD_COUNT_KEY, String(count));
  sessionStorage.setItem(LAST_MESSAGE_CHECK_KEY, String(now));
  return count;
}

export interface LayoutUserState {
  user: LayoutUser | null;
  isAdmin: boolean;
  isTeamOwner: boolean;
  isSuperAdmin: boolean;
  unread: number;
  lightMode: boolean;
  setLightMode: (light: boolean) => void;
}

export function useLayoutUser(): LayoutUserState {
  const [user, setUser] = useState<LayoutUser | null>(null);
  const [isAdmin, setIsAdmin] = useState(false);
  const [isTeamOwner, setIsTeamOwner] = useState(false);
  const [isSuperAdmin, setIsSuperAdmin] = useState(false);
  const [unread, setUnread] = useState(0);
  const [lightMode, setLightModeState] = useState(
    () => readStoredLightMode() ?? false,
  );
  const userRef = useRef<LayoutUser | null>(null);
  const adminRef = useRef(false);

  const setLightMode = useCallback(
    (light: boolean) => setLightModeState(light),
    [],
  );

  useEffect(() => {
    let alive = true;
    (async () => {
      try {
        const now = Date.now();
        const cached = readCache(now);
        let u: LayoutUser | null;
        let admin: boolean;
        if (cached) {
          ({ user: u, isAdmin: admin } = cached);
          if (!alive) return;
          setUser(u);
          setIsAdmin(admin);
          setIsTeamOwner(cached.isTeamOwner);
        } else {
          u = await fetchMe();
          if (!alive) return;
          setUser(u);
          if (!u) {
            applyLightMode(resolveLightMode(undefined), "plain");
            return;
          }
          startUserBackgroundWork(u);
          admin = u.role === "admin" || isSuperAdminEmail(u.email);
          let owner = isSuperAdminEmail(u.email);
          try {
            owner = owner || (await ownsTeam(u));
          } catch {
            // a failed query leaves only the super-administrator test
          }
          if (!alive) return;
          setIsAdmin(admin);
          setIsTeamOwner(owner);
          sessionStorage.setItem(
            USER_CACHE_KEY,
            JSON.stringify({
              data: { user: u, isAdmin: admin, isTeamOwner: owner },
              timestamp: now,
            } satisfies CachedUser),
          );
        }
        userRef.current = u;
        adminRef.current = admin;
        void superAdmin(u).then(
          (s) => alive && setIsSuperAdmin(s),
          () => {},
        );
        const light = resolveLightMode(u.light_mode);
        setLightModeState(light);
        applyLightMode(light, "plain");
        const count = await unreadAtMount(() => countUnread(u!, admin), now);
        if (alive) setUnread(count);
      } catch (e) {
        logger.warn("[Layout] could not load the user:", e);
        const stored = readStoredLightMode();
        if (stored !== null) applyLightMode(stored, "plain");
        sessionStorage.removeItem(USER_CACHE_KEY);
        sessionStorage.removeItem(LAST_MESSAGE_CHECK_KEY);
      }
    })();

    const poll = setInterval(async () => {
      try {
        const u = userRef.current ?? (await fetchMe());
        if (!u) return;
        const count = await countUnread(u, adminRef.current);
        sessionStorage.setItem(UNREAD_COUNT_KEY, String(count));
        sessionStorage.setItem(LAST_MESSAGE_CHECK_KEY, String(Date.now()));
        if (alive) setUnread(count);
      } catch {
        // the next poll tries again
      }
    }, UNREAD_POLL_MS);
    return () => {
      alive = false;
      clearInterval(poll);
    };
  }, []);

  return {
    user,
    isAdmin,
    isTeamOwner,
    isSuperAdmin,
    unread,
    lightMode,
    setLightMode,
  };
}
