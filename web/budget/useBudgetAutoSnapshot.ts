// Automatic versions for the life of the budget page: a "Baseline" when the newest version is
// older than half an hour, one version three minutes after the last change to the budget's
// data, taken at once when the window is hidden or closed, dropped when the page is left.
import { useQueryClient } from "@tanstack/react-query";
import { useEffect, useRef } from "react";
import { api } from "../sync";
import {
  AutoSnapshotTimer,
  isBudgetChange,
  needsBaseline,
  realClock,
  type SnapshotClock,
} from "./autoSnapshot";
import { createLogger } from "../data/logger";

const log = createLogger("useBudgetAutoSnapshot");

export async function takeVersion(
  tourId: string,
  note: string | null,
  isAuto: boolean,
) {
  const { data, error } = await api.remote.rpc("create_tour_budget_snapshot", {
    p_tour_id: tourId,
    p_change_note: note,
    p_is_auto: isAuto,
  });
  if (error) throw new Error(error.message);
  return data;
}

export function useBudgetAutoSnapshot({
  tourId,
  enabled = true,
  clock = realClock,
}: {
  tourId: string | null;
  enabled?: boolean;
  clock?: SnapshotClock;
}) {
  const qc = useQueryClient();
  const baselineDone = useRef<string | null>(null);

  useEffect(() => {
    if (!enabled || !tourId || baselineDone.current === tourId) return;
    baselineDone.current = tourId;
    void (async () => {
      try {
        await api.local.refresh("budget_snapshots");
        const newest = await api.entities.BudgetSnapshot.filter(
          { tour_id: tourId },
          "-created_at",
          1,
        );
        const at = newest[0]?.created_at as string | undefined;
        if (needsBaseline(at, clock.now()))
          await takeVersion(tourId, "Baseline", true);
      } catch (e) {
        log.warn("baseline check failed", e);
      }
    })();
  }, [enabled, tourId, clock]);

  useEffect(() => {
    if (!enabled || !tourId) return;
    const timer = new AutoSnapshotTimer(
      () => takeVersion(tourId, null, true),
      clock,
      (e) => log.warn("snapshot failed", e),
    );
    const unsubscribe = qc.getQueryCache().subscribe((event) => {
      if (isBudgetChange(event as Parameters<typeof isBudgetChange>[0]))
        timer.changed();
    });
    const onHide = () => {
      if (document.visibilityState === "hidden") timer.flush();
    };
    const onUnload = () => timer.flush();
    document.addEventListener("visibilitychange", onHide);
    window.addEventListener("beforeunload", onUnload);
    return () => {
      unsubscribe();
      document.removeEventListener("visibilitychange", onHide);
      window.removeEventListener("beforeunload", onUnload);
      timer.cancel();
    };
  }, [enabled, tourId, qc, clock]);
}
