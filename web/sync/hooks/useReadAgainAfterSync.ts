import { useQueryClient, type QueryKey } from "@tanstack/react-query";
import { useEffect } from "react";

/**
 * Reads the queries under `queryKey` (every query without one) again once a full sync has
 * finished or the offline copy was refreshed: both write the local copy without a word per
 * table, so a page that answered before them would keep showing the older answer.
 */
export function useReadAgainAfterSync(queryKey?: QueryKey): void {
  const qc = useQueryClient();
  const key = JSON.stringify(queryKey ?? null);
  useEffect(() => {
    const filter = JSON.parse(key) as QueryKey | null;
    const again = () =>
      void qc.invalidateQueries(filter ? { queryKey: filter } : undefined);
    window.addEventListener("syncComplete", again);
    window.addEventListener("offlineDataRefreshed", again);
    return () => {
      window.removeEventListener("syncComplete", again);
      window.removeEventListener("offlineDataRefreshed", again);
    };
  }, [qc, key]);
}
