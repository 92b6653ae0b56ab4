import { createLogger } from "../../data/logger";
import { useEffect } from "react";
import { supabase, type LayoutUser } from "./layoutServices";
import { USER_CACHE_KEY } from "./useLayoutUser";

const logger = createLogger("Layout");

export const MEMBERSHIP_EVENT = "artistMembershipChanged";

type Change = { eventType: string; new?: Record<string, unknown>; old?: Record<string, unknown> };

/** Live membership changes of the signed-in user, re-opened when the network returns. */
export function useMembershipFeed(user: LayoutUser | null): void {
  const userId = user?.id;
  const email = user?.email?.toLowerCase();
  useEffect(() => {
    if (!userId) return;
    let channel: ReturnType<typeof supabase.channel> | null = null;

    const announce = (change: Change) => {
      const record = change.new && Object.keys(change.new).length ? change.new : change.old;
      window.dispatchEvent(
        new CustomEvent(MEMBERSHIP_EVENT, { detail: { eventType: change.eventType, record, userId } }),
      );
      sessionStorage.removeItem(USER_CACHE_KEY);
    };

    const open = () => {
      if (!navigator.onLine) {
        logger.log("[Layout] Skipping realtime subscribe — offline");
        return;
      }
      try {
        channel = supabase
          .channel("artist_members_realtime")
          .on("postgres_changes", { event: "*", schema: "public", table: "artist_members", filter: `user_id=eq.${userId}` }, (p) =>
            announce(p as unknown as Change),
          )
          .on("postgres_changes", { event: "INSERT", schema: "public", table: "artist_members" }, (p) => {
            const invited = String((p.new as Record<string, unknown>)?.invited_email ?? "").toLowerCase();
            if (email && invited === email) announce(p as unknown as Change);
          })
          .subscribe();
      } catch (e) {
        logger.warn("[Layout] realtime subscribe failed:", e);
      }
    };
    const close = () => {
      if (channel) void supabase.removeChannel(channel);
      channel = null;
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
