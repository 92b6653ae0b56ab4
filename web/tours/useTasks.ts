import { useCallback, useEffect, useState } from "react";
import { api, type EntityRecord } from "../sync/index";
import { byDueDate, expiredDone } from "./tasks";

/**
 * The user's tasks (by due date) and the live tours they may be tied to. Opening the panel, or
 * the page moving to another tour while it is open, reads them again and first deletes the
 * done tasks past their keeping time.
 */
export function useTasks(open: boolean, pageTourId: string | null | undefined) {
  const [tasks, setTasks] = useState<EntityRecord[]>([]);
  const [tours, setTours] = useState<EntityRecord[]>([]);
  const read = useCallback(async () => {
    const [t, tr] = await Promise.all([
      api.entities.Task.list().catch(() => []),
      api.entities.Tour.list().catch(() => []),
    ]);
    setTasks(byDueDate(t));
    setTours(tr.filter((x) => x.status !== "deleted" && !x.deleted_at));
    return t;
  }, []);

  useEffect(() => {
    if (!open) return;
    void (async () => {
      const all = await read();
      const old = expiredDone(all, Date.now());
      if (old.length === 0) return;
      for (const t of old)
        await api.entities.Task.delete(String(t.id)).catch(() => {});
      await read();
    })();
  }, [open, read, pageTourId]);

  return { tasks, tours, read };
}
