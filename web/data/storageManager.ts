/** The browser's storage manager: persistence and quota, each question time-limited. */
import { log, messageOf } from "./logger";

/** Time allowed for each question to the browser's storage manager, in ms. */
const STORAGE_API_TIMEOUT_MS = 3000;

export function storageManager(): StorageManager | null {
  return typeof navigator !== "undefined" && navigator.storage
    ? navigator.storage
    : null;
}

function within<T>(
  promise: Promise<T>,
  ms: number,
  message: string,
): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error(message)), ms);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

/** Asks the browser to keep this page's storage; true when it is persistent. */
export async function requestPersistentStorage(): Promise<boolean> {
  const storage = storageManager();
  if (!storage || typeof storage.persist !== "function") {
    log.info("[OfflineDB] Persistent storage API not available");
    return false;
  }
  try {
    if (
      await within(
        storage.persisted(),
        STORAGE_API_TIMEOUT_MS,
        "Storage API timeout",
      )
    ) {
      log.info("[OfflineDB] Storage is already persistent");
      return true;
    }
    const granted = await within(
      storage.persist(),
      STORAGE_API_TIMEOUT_MS,
      "Storage API timeout",
    );
    if (granted)
      log.info(
        "[OfflineDB] Persistent storage GRANTED - data will survive browser cleanup",
      );
    else
      log.warn(
        "[OfflineDB] Persistent storage DENIED - data may be evicted by browser",
      );
    return granted;
  } catch (error) {
    log.warn(
      "[OfflineDB] Could not request persistent storage:",
      messageOf(error),
    );
    return false;
  }
}

/** The browser's storage estimate, logged in megabytes; null when it cannot be had. */
export async function checkStorageQuota(): Promise<StorageEstimate | null> {
  try {
    const storage = storageManager();
    if (!storage || typeof storage.estimate !== "function")
      throw new Error("Storage API not available");
    const estimate = await within(
      storage.estimate(),
      STORAGE_API_TIMEOUT_MS,
      "Storage estimate timeout",
    );
    const used = (estimate.usage ?? 0) / 1048576;
    const quota = (estimate.quota ?? 0) / 1048576;
    const percent = quota > 0 ? (used / quota) * 100 : 0;
    log.info(
      `[OfflineDB] Storage: ${used.toFixed(2)}MB used of ${quota.toFixed(2)}MB (${percent.toFixed(1)}%)`,
    );
    return estimate;
  } catch (error) {
    log.warn("[OfflineDB] Could not estimate storage:", messageOf(error));
    return null;
  }
}
