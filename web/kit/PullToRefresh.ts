import { createLogger } from "../data/logger";
import { useEffect, useRef, useState } from "react";
import { isNativePlatform } from "../data";

const logger = createLogger("PullToRefresh");

const TRIGGER_PX = 80;
const MAX_PULL_PX = 120;
const HOLD_PX = 48;

/** The pull distance for a finger moved down by `d` px (half, at most 120). */
export function pullFor(d: number): number {
  return Math.min(d * 0.5, MAX_PULL_PX);
}

/**
 * Pull-to-refresh for pages on a phone; elsewhere it does nothing and reports
 * { refreshing: false }.
 */
export function PullToRefresh(refresh: () => Promise<unknown> | unknown): {
  refreshing: boolean;
} {
  const [refreshing, setRefreshing] = useState(false);
  const refreshRef = useRef(refresh);
  refreshRef.current = refresh;

  useEffect(() => {
    if (!isNativePlatform()) return;
    const bar = document.createElement("div");
    Object.assign(bar.style, {
      position: "fixed",
      top: "0",
      left: "0",
      right: "0",
      height: "0",
      overflow: "hidden",
      zIndex: "60",
      display: "flex",
      justifyContent: "center",
      alignItems: "center",
    });
    const icon = document.createElement("div");
    icon.textContent = "⟳";
    Object.assign(icon.style, {
      color: "#f97316",
      fontSize: "22px",
      opacity: "0",
    });
    bar.appendChild(icon);
    document.body.appendChild(bar);

    let startX = 0,
      startY = 0,
      pull = 0,
      tracking = false,
      running = false;
    const closeBar = () => {
      bar.style.height = "0";
      icon.style.animation = "";
      pull = 0;
    };
    const onStart = (e: TouchEvent) => {
      const target = e.target as Element | null;
      tracking =
        !running &&
        window.scrollY <= 5 &&
        !target?.closest?.("[data-sheet-drag]");
      startX = e.touches[0].clientX;
      startY = e.touches[0].clientY;
      pull = 0;
    };
    const onMove = (e: TouchEvent) => {
      if (!tracking) return;
      const d = e.touches[0].clientY - startY;
      const side = Math.abs(e.touches[0].clientX - startX);
      if (d < 20 && side > 0.7 * d) {
        tracking = false;
        closeBar();
        return;
      }
      if (d <= 0) return;
      pull = pullFor(d);
      bar.style.height = `${pull}px`;
      icon.style.transform = `rotate(${(pull / TRIGGER_PX) * 180}deg)`;
      icon.style.opacity = String(Math.min(pull / TRIGGER_PX, 1));
    };
    const onEnd = async () => {
      if (!tracking) return;
      tracking = false;
      if (pull < TRIGGER_PX || running) return closeBar();
      running = true;
      setRefreshing(true);
      bar.style.height = `${HOLD_PX}px`;
      icon.style.animation = "spin 0.8s linear infinite";
      try {
        await refreshRef.current();
      } catch (err) {
        logger.warn("[PullToRefresh] refresh failed:", err);
      } finally {
        running = false;
        setRefreshing(false);
        closeBar();
      }
    };
    window.addEventListener("touchstart", onStart, { passive: true });
    window.addEventListener("touchmove", onMove, { passive: true });
    window.addEventListener("touchend", onEnd);
    return () => {
      window.removeEventListener("touchstart", onStart);
      window.removeEventListener("touchmove", onMove);
      window.removeEventListener("touchend", onEnd);
      bar.remove();
    };
  }, []);

  return { refreshing };
}
