import { useEffect, useState } from "react";
import { browserOnline } from "../forcedOffline";
import { processQueue, subscribeSyncStatus } from "../syncEngine";
import { syncStatus } from "../syncStatus";
import type { SyncStatus } from "../types";

/** The browser's online flag and the queue's status, kept current. */
export function useSyncStatus(): SyncStatus & { isOnline: boolean } {
  const [isOnline, setOnline] = useState(browserOnline());
  const [status, setStatus] = useState<SyncStatus>(syncStatus.get());
  useEffect(() => {
    const unsubscribe = subscribeSyncStatus(setStatus);
    const online = () => {
      setOnline(true);
      void processQueue();
    };
    const offline = () => setOnline(false);
    window.addEventListener("online", online);
    window.addEventListener("offline", offline);
    return () => {
      unsubscribe();
      window.removeEventListener("online", online);
      window.removeEventListener("offline", offline);
    };
  }, []);
  return { ...status, isOnline };
}
