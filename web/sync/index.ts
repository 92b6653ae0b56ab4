/** The backend client, entity layer and sync: the only import point for other features. */
export {
  api,
  default,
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
  startSync,
} from "./api";
export {
  backendFetch,
  discardStoredSession,
  ensureValidSession,
  getReachabilityVerdict,
  probeReachability,
  reportReachability,
} from "./supabaseClient";
export { getValidSession } from "./auth";
export {
  enqueueSyncItem,
  processQueue,
  subscribeSyncStatus,
  getSyncStatus,
  refreshSyncStatus,
  getSyncQueueItems,
  getFailedItems,
  clearSyncQueue,
  retryFailedItems,
  deleteFailedItems,
  clearOrphanedItems,
} from "./syncEngine";
export { startBackgroundSync } from "./backgroundSync";
export { namesOfTable, onLocalRowsRefreshed } from "./localReads";
export { pullSync, hydrateTable, reconcileDeletions } from "./pullSync";
export {
  syncAllUserData,
  hasCompletedInitialSync,
  markInitialSyncComplete,
  syncPermissionData,
  serializedWrite,
} from "./fullSync";
export { semanticallyEqual, prepareForServer } from "./queueRules";
export { invokeEdgeFunction } from "./edgeFunctions";
export { resolveConflict } from "./conflictResolution";
export {
  getSignedUrl,
  isStoredFileUrl,
  resolveStorageUrl,
} from "./storageUrls";
export { sanitizeUploadName, storedUrlFor } from "./integrations";
export { useSyncStatus } from "./hooks/useSyncStatus";
export { useReadAgainAfterSync } from "./hooks/useReadAgainAfterSync";
export { SyncQueueIndicator } from "./components/SyncQueueIndicator";
export { SyncStatusBanner } from "./components/SyncStatusBanner";
export { ConflictResolver } from "./components/ConflictResolver";
export { StorageImage } from "./components/StorageImage";
export { ENTITY_TABLES, type EntityName } from "./entities";
export { DuplicateRecordError, type CreateOptions } from "./entityRepository";
export { checkPasswordSignIn } from "./passwordCheck";
export type {
  Match,
  RemoteQuery,
  RemoteResult,
  RemoteError,
  FeedChange,
  FeedSubscription,
} from "./remote";
export { isForcedOffline, FORCE_OFFLINE_KEY } from "./forcedOffline";
export type {
  EntityRecord,
  SyncQueueEntry,
  SyncStatus,
  ConflictRecord,
} from "./types";
