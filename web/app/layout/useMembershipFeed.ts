import { createLogger } from "../../data/logger";
import { useEffect } from "react";
import { api, type FeedChange } from "../../sync";
import type { LayoutUser } from "./layoutServices";
import { USER_CACHE_KEY } from "./useLayoutUser";

const logger = createLogger("Layout");

export const MEMBERSHIP_EVENT = "artistMembershipChanged";

/** Live membership changes of the signed-in user, re-opened when the network returns. */
export function useMembershipFeed(user: LayoutUser | null): void {
  const userId = user?.id;
  const email = user?.email?.toLowerCase();
  useEffect(() => {
    if (!userId) return;
    let closeFeed: (() => void) | null = null;

    const announce = (change: FeedChange) => {
      const record =
        change.new && Object.keys(change.new).length ? change.new : change.old;
      window.dispatchEvent(
        new CustomEvent(MEMBERSHIP_EVENT, {
          detail: { eventType: change.eventType, record, userId },
        }),
      );
      sessionStorage.removeItem(USER_CACHE_KEY);
    };

    const open = () => {
      if (!navigator.onLine) {
        logger.log("[Layout] Skipping realtime subscribe — offline");
        return;
      }
      try {
        closeFeed = api.feeds.open("artist_members_realtime", [
          {
            table: "artist_members",
            event: "*",
            filter: `user_id=eq.${userId}`,
            onChange: announce,
          },
          {
            table: "artist_members",
            event: "INSERT",
            onChange: (change) => {
              const invited = String(
                change.new?.invited_email ?? "",
              ).toLowerCase();
              if (email && invited === email) announce(change);
            },
          },
        ]);
      } catch (e) {
        logger.warn("[Layout] realtime subscribe failed:", e);
      }
    };
    const close = () => {
      closeFeed?.();
      closeFeed = null;
    };
    const reopen = () => {
      close();
      open();
    };

    open();
    window.addEventListener("online", reopen);
    return () => {
      window.removeEventListener("online", reopen);
      close();
    };
  }, [userId, email]);
}
