import { useEffect, useRef, useState } from "react";
import { createPageUrl, navigateToPage } from "../../kit";
import { canReachNetwork } from "../../sync";
import { auth, type CurrentUser } from "../auth";
import { logger, messageOf } from "../logger";
import { canAccessModule, tourExists } from "../permissions";

const FAILSAFE_MS = 3_000;

/**
 * The guard every module page runs before showing anything.
 * States: pending (allowed null) → allowed (true) | denied (false, or sent elsewhere).
 * Offline it always allows (the local data hold only what the user may see); it never
 * blocks longer than the 3 s failsafe.
 */
export function useModuleGate(
  module: string,
  tourId: string | null | undefined,
  /**
   * A page's own further right, asked only when the module check refuses an existing tour
   * (the venue-day tour page opens for profile administrators and older per-artist rights).
   */
  alsoAdmits?: (user: CurrentUser) => Promise<boolean>,
) {
  const [allowed, setAllowed] = useState<boolean | null>(null);
  const admitsRef = useRef(alsoAdmits);
  admitsRef.current = alsoAdmits;
  useEffect(() => {
    if (!tourId) return;
    let abandoned = false;
    setAllowed(null);
    const failsafe = setTimeout(() => {
      if (abandoned) return;
      logger.warn(
        `[ModuleGate] Failsafe: force-allowing ${module} after 3s spinner`,
      );
      setAllowed(true);
    }, FAILSAFE_MS);
    const settle = (value: boolean) => {
      clearTimeout(failsafe);
      if (!abandoned) setAllowed(value);
    };
    logger.log(`[ModuleGate] Checking access to ${module} for tour ${tourId}`);
    void (async () => {
      try {
        const user = await auth.me().catch(() => null);
        if (abandoned) return;
        if (!user) {
          if (!canReachNetwork()) {
            logger.log("[ModuleGate] Offline with no user — allowing anyway");
            settle(true);
          } else {
            clearTimeout(failsafe);
            navigateToPage("Landing");
          }
          return;
        }
        if (!canReachNetwork()) {
          logger.log(
            "[ModuleGate] Offline — bypassing canAccessModule (RLS enforces on data)",
          );
          settle(true);
          return;
        }
        const ok = await canAccessModule(user.id, tourId, module);
        clearTimeout(failsafe);
        if (abandoned) return;
        if (!ok) {
          // An unknown tour stays on the page, which says that it was not found.
          if (!(await tourExists(tourId))) {
            if (!abandoned) setAllowed(false);
            return;
          }
          const admits = admitsRef.current;
          if (admits && (await admits(user).catch(() => false))) {
            if (abandoned) return;
            logger.log(`[ModuleGate] Access granted to ${module}`);
            setAllowed(true);
            return;
          }
          if (!abandoned) navigateToPage("Index");
          return;
        }
        logger.log(`[ModuleGate] Access granted to ${module}`);
        settle(true);
      } catch (e) {
        logger.warn("[ModuleGate] Error checking access:", messageOf(e));
        if (!canReachNetwork()) {
          logger.log("[ModuleGate] Offline after error — allowing");
          settle(true);
        } else settle(false);
      }
    })();
    return () => {
      abandoned = true;
      clearTimeout(failsafe);
    };
  }, [module, tourId]);
  return { allowed, pending: allowed === null };
}

export { createPageUrl };
