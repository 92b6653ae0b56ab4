import { useEffect, useRef } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { toast } from "../kit";
import { createLogger } from "../data/logger";
import { visibleByEmail } from "./access";
import { dayListKey, repo, useDayList, useRefresh } from "./data";
import type { DayContext } from "./dayContext";
import { guestFigures } from "./guestList";
import type { Row } from "./vocabulary";

const log = createLogger("GuestList");

/** How long after an addition the list is read again, so the backend's copy replaces ours. */
const REREAD_AFTER_ADD_MS = 1_500;

/**
 * The date's guest list as the viewer may see it, its cap and figures, and the writes that show
 * at once and put the list back when they fail.
 */
export function useGuestEntries(ctx: DayContext) {
  const { tourId, venueId, user } = ctx;
  const refresh = useRefresh();
  const queryClient = useQueryClient();
  const entries = useDayList("GuestListEntry", tourId, venueId, { live: true });
  const rereadTimer = useRef<ReturnType<typeof setTimeout>>();
  useEffect(() => () => clearTimeout(rereadTimer.current), []);
  const limits = useDayList("GuestListLimit", tourId, venueId);
  const limit = limits.data?.[0] ?? null;
  const all = entries.data ?? [];
  const visible = all.filter((g) => visibleByEmail(g, user.email));
  // Counted over the entries shown: a figure must not reveal guests listed for other people.
  const figures = guestFigures(visible, limit);

  /**
   * A new guest shows at once under a temporary id, which the created record's id replaces;
   * a failed write puts back the list shown before. The list is read again a moment after the
   * write ends. Says whether the guest was stored.
   */
  const add = async (record: Record<string, unknown>) => {
    const key = dayListKey("GuestListEntry", tourId, venueId);
    const before = queryClient.getQueryData<Row[]>(key);
    const tempId = `temp-${Date.now()}`;
    queryClient.setQueryData<Row[]>(key, (list) => [
      ...(list ?? []),
      { ...record, id: tempId },
    ]);
    let stored = false;
    try {
      const created = await repo("GuestListEntry").create(record);
      queryClient.setQueryData<Row[]>(key, (list) =>
        (list ?? []).map((g) => (g.id === tempId ? created : g)),
      );
      stored = true;
    } catch (e) {
      log.error("Failed to save guest:", e);
      queryClient.setQueryData(key, before);
    }
    clearTimeout(rereadTimer.current);
    rereadTimer.current = setTimeout(
      () => void refresh("GuestListEntry"),
      REREAD_AFTER_ADD_MS,
    );
    return stored;
  };
  /**
   * Shows a change of one guest (`next`, or null for its removal) at once, then writes it; a
   * failed write puts that guest back as it was, in its place, and says so. Only this guest is
   * put back, so other changes made meanwhile stay on screen.
   */
  const changeAtOnce = async (
    g: Row,
    next: Row | null,
    write: () => Promise<unknown>,
    failed: string,
  ): Promise<boolean> => {
    const key = dayListKey("GuestListEntry", tourId, venueId);
    // A read already under way must not land over the change with what it read before it.
    await queryClient.cancelQueries({ queryKey: key });
    let at = -1;
    queryClient.setQueryData<Row[]>(key, (list) => {
      if (!list) return list;
      at = list.findIndex((x) => x.id === g.id);
      if (next) return list.map((x) => (x.id === g.id ? next : x));
      return list.filter((x) => x.id !== g.id);
    });
    try {
      await write();
    } catch (e) {
      log.error(`${failed}:`, e);
      queryClient.setQueryData<Row[]>(key, (list) => {
        const rest = (list ?? []).filter((x) => x.id !== g.id);
        const place = at < 0 ? rest.length : Math.min(at, rest.length);
        return [...rest.slice(0, place), g, ...rest.slice(place)];
      });
      toast({
        variant: "destructive",
        title: failed,
        description: e instanceof Error ? e.message : String(e),
      });
      return false;
    }
    await refresh("GuestListEntry");
    return true;
  };
  return { all, visible, limit, figures, add, changeAtOnce };
}
