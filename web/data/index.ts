/**
 * The local data store: the only import point for other parts of the front end.
 *
 * - `db` (default export of the offline-database module): the facade over every table.
 * - `getStorageAdapter` / `getAdapterType`: the page's one `StorageAdapter`.
 * - Sync-queue operations live on the adapter (`addToSyncQueue`, `getPendingSyncItems`,
 *   `getSyncQueueItemsByStatus`, `getAllSyncQueueItems`, `updateSyncQueueItem`,
 *   `removeSyncQueueItem`); they pass failures on. Queue reads are ordered by
 *   `timestamp`, then `localId`.
 */
export {
  db,
  browserStoreDb,
  loadBrowserStore,
  dbReady,
  ensureDbReady,
  initializeSQLiteIfNeeded,
  requestPersistentStorage,
  checkStorageQuota,
  verifyOfflineCredentialsTable,
  SWITCH_TIMEOUT_MS,
  type LocalDb,
} from "./offlineDb";
export { default } from "./offlineDb";
export {
  isDesktopHost,
  isNativePlatform,
  isMobile,
  isAndroid,
} from "./platform";
export {
  getStorageAdapter,
  getAdapterType,
  StorageAdapter,
  SQLiteAdapter,
  IndexedDBAdapter,
  SCHEMA_VERSION,
  TABLE_SCHEMAS,
  INTERNAL_TABLE_SCHEMAS,
  getDataTableNames,
  getInternalTableNames,
} from "./storage";
export {
  buildSchemaStatements,
  isDataTable,
  isInternalTable,
  indexedFieldsOf,
} from "./schema";
export {
  migrateIndexedDBToSQLite,
  isMigrationComplete,
  markMigrationComplete,
  readMigrationProgress,
  type MigrationResult,
  type MigrationProgress,
  type MigrationProgressReport,
} from "./migration";
export {
  cacheImage,
  getCachedImage,
  isImageCached,
  clearImageCache,
  getImageCacheStats,
  fetchImageWithCache,
  precacheImages,
  imageCache,
  IMAGE_CACHE_MAX_BYTES,
  IMAGE_CACHE_MAX_AGE_MS,
} from "./imageCache";
export {
  backupBootstrap,
  loadBootstrapBackup,
  restoreBootstrapIfMissing,
  logCacheDiagnostic,
  requestPersistentStorage as requestBootstrapPersistentStorage,
  BOOTSTRAP_TABLES,
  type RestoreOutcome,
} from "./bootstrapBackup";
export { AdapterTable, AdapterQuery } from "./AdapterTable";
export { createLogger, setLogSink, type Logger, type LogLine } from "./logger";
export { compareQueueEntries, recordKeyOf } from "./StorageAdapter";
export type {
  StoredRecord,
  RecordKey,
  SyncQueueEntry,
  SyncMeta,
  Criteria,
} from "./types";
