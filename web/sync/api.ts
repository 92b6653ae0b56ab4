/**
 * The `api` object: the only way feature pages read and write data, call server functions
 * and use the integrations.
 */
import "./localBinding";
import { auth } from "./auth";
import {
  applyForcedOfflineAtStart,
  setUploadQueueProcessor,
  startBackgroundSync,
} from "./backgroundSync";
import { edgeFunctions, functionErrorMessage } from "./edgeFunctions";
import { ENTITY_TABLES, type EntityName } from "./entities";
import {
  createEntityRepository,
  type EntityRepository,
} from "./entityRepository";
import { fileUploadQueue, setUploadTargetWriter } from "./fileUploadQueue";
import { browserOnline } from "./forcedOffline";
import {
  clearTableCacheForVenue,
  forceFullSync,
  hasCompletedInitialSync,
  hydratePermissionTables,
  isSyncInProgress,
  onInitialSyncProgress,
  syncAllUserData,
  syncPermissionData,
  waitForSync,
} from "./fullSync";
import { clearHydrationState } from "./hydration";
import { Core } from "./integrations";
import { logger } from "./logger";
import { hydrateTable, pullSync } from "./pullSync";
import { feeds, local, remote, session, storage } from "./remote";
import { backendClient, canReachNetwork } from "./supabaseClient";
import {
  clearOrphanedItems,
  clearSyncQueue,
  deleteFailedItems,
  getFailedItems,
  getSyncQueueItems,
  getSyncStatus,
  processQueue,
  retryFailedItems,
} from "./syncEngine";

const repositories = new Map<string, EntityRepository>();
function repositoryFor(table: string): EntityRepository {
  let r = repositories.get(table);
  if (!r) {
    r = createEntityRepository(table);
    repositories.set(table, r);
  }
  return r;
}

const entities = Object.fromEntries(
  Object.entries(ENTITY_TABLES).map(([name, table]) => [
    name,
    repositoryFor(table),
  ]),
) as Record<EntityName, EntityRepository>;

/**
 * Calls a server function; never rejects. A refusal comes back as an Error carrying the
 * function's own message, with the client's `context` (the answer, body unread) and name kept.
 */
async function invoke(name: string, body: Record<string, unknown> = {}) {
  if (!browserOnline()) {
    return {
      data: null,
      error: new Error("Offline — edge functions require internet"),
    };
  }
  try {
    const supabase = await backendClient();
    const { data, error } = await supabase.functions.invoke(name, { body });
    if (error) {
      logger.error(`Error invoking ${name}:`, error);
      const { message } = await functionErrorMessage(name, error);
      const refused = Object.assign(new Error(message), {
        name: (error as Error).name,
        context: (error as { context?: unknown }).context,
      });
      return { data: null, error: refused };
    }
    return { data, error: null };
  } catch (e) {
    logger.error(`Exception invoking ${name}:`, e);
    return { data: null, error: e instanceof Error ? e : new Error(String(e)) };
  }
}

setUploadTargetWriter((table, id, field, url) =>
  repositoryFor(table).update(id, { [field]: url }),
);
setUploadQueueProcessor(() => fileUploadQueue.processQueue());

export const api = {
  entities,
  auth,
  functions: { invoke },
  remote,
  local,
  session,
  storage,
  feeds,
  integrations: { Core },
  fileUploadQueue,
  forceFullSync,
};

export default api;

declare global {
  var __syncEngine: Record<string, unknown> | undefined;
}

/** Whether a test driver (WebDriver, Playwright) runs this page: only then is the engine exposed. */
function underAutomation(): boolean {
  return typeof navigator !== "undefined" && navigator.webdriver === true;
}

if (underAutomation())
  globalThis.__syncEngine = {
    getSyncStatus,
    getSyncQueueItems,
    getFailedItems,
    clearSyncQueue,
    retryFailedItems,
    deleteFailedItems,
    clearOrphanedItems,
    processQueue,
    pullSync,
    hydrateTable,
    syncAllUserData,
    hasCompletedInitialSync,
    onInitialSyncProgress,
    syncPermissionData,
  };

/** Page start: forced-offline start effects and the engine's background work. */
export function startSync(): void {
  applyForcedOfflineAtStart();
  startBackgroundSync();
}

export {
  backendClient,
  canReachNetwork,
  clearHydrationState,
  clearTableCacheForVenue,
  fileUploadQueue,
  forceFullSync,
  hydratePermissionTables,
  isSyncInProgress,
  onInitialSyncProgress,
  waitForSync,
  edgeFunctions,
};
