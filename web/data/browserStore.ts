import { createDexieDb, BROWSER_STORE_NAME } from "./dexieDb";
import { isDesktopHost } from "./host";
import { log, messageOf } from "./logger";

/** The page's browser-side store (one per page). */
export const dexieDb = createDexieDb(BROWSER_STORE_NAME);

/** Time allowed for each question to the browser's storage manager, in ms. */
const STORAGE_API_TIMEOUT_MS = 3000;

function storageManager(): StorageManager | null {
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

async function openAtStart(): Promise<boolean> {
  const storage = storageManager();
  if (storage && typeof storage.persist === "function") {
    try {
      const granted = await storage.persist();
      log.info(
        "[OfflineDB] Persistent storage:",
        granted ? "granted" : "denied",
      );
    } catch {
      log.info("[OfflineDB] Persistent storage:", "denied");
    }
  }
  try {
    await dexieDb.open();
    log.info(
      "[OfflineDB] IndexedDB opened successfully, version:",
      dexieDb.verno,
    );
    log.info(
      "[OfflineDB] Available tables:",
      dexieDb.tables.map((t) => t.name),
    );
    if (!isDesktopHost()) {
      if (!(await requestPersistentStorage())) {
        log.warn(
          "[OfflineDB] NOTE: Without persistent storage, data may be cleared by browser",
        );
        log.warn(
          "[OfflineDB] The desktop app keeps its data natively and is not affected",
        );
      }
      await checkStorageQuota();
    }
    return true;
  } catch (error) {
    log.error("[OfflineDB] Failed to open IndexedDB:", messageOf(error));
    return false;
  }
}

/** The browser-side store's open at page load; always settles, true when it opened. */
export const dbReady: Promise<boolean> = openAtStart();

/** Waits for the browser-side store and reopens it when it was closed; a failed reopen throws. */
export async function ensureBrowserStoreReady(): Promise<void> {
  await dbReady;
  if (dexieDb.isOpen()) return;
  log.info("[OfflineDB] IndexedDB was closed, reopening...");
  try {
    await dexieDb.open();
    log.info("[OfflineDB] IndexedDB reopened successfully");
  } catch (error) {
    log.error("[OfflineDB] Failed to reopen IndexedDB:", messageOf(error));
    throw error;
  }
}
