import { createDexieDb, BROWSER_STORE_NAME } from "./dexieDb";
import { isDesktopHost } from "./host";
import { log, messageOf } from "./logger";
import {
  checkStorageQuota,
  requestPersistentStorage,
  storageManager,
} from "./storageManager";

/**
 * The page's browser-side store (one per page), opened when this module loads. Only
 * `loadBrowserStore` imports it, so the desktop page fetches its library only when needed.
 */
export const dexieDb = createDexieDb(BROWSER_STORE_NAME);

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
