/** Identity, access and teams: the only import point for other features. */
export {
  auth,
  prepareSignOut,
  forgetDeletedAccount,
  signedInWithoutData,
  buildCurrentUser,
  OFFLINE_LOGIN_FAILED,
  getValidSession,
} from "./auth";
export type { CurrentUser, IdentityAuth } from "./auth";
export { onSignOut } from "./signOutHooks";
export { permissions } from "./permissions";
export * from "./permissions";
export {
  ALL_MODULES,
  DEFAULT_ALLOWED_MODULES,
  effectivePermissions,
  artistCapabilities,
  normalizeEmail,
  escapeHtml,
  generateInviteToken,
  type EffectivePermissions,
  type Verdict,
  type ModuleKey,
} from "./accessRules";
export {
  storeOfflineCredentials,
  verifyOfflineCredentials,
  hashPassword,
  generateSalt,
  OFFLINE_CREDENTIAL_ITERATIONS,
} from "./offlineCredentials";
export {
  cacheSession,
  getCachedSession,
  SESSION_CACHE_DAYS,
  AUTH_BACKUP_KEY,
} from "./sessionCache";
export {
  sendAccessRequest,
  visibleAccessRequests,
  approveAccessRequest,
  denyAccessRequest,
  myAccessRequests,
  createdDateOf,
  DUPLICATE_REQUEST,
} from "./accessRequests";
export {
  checkModuleAccess,
  checkModulesAccess,
  invalidateModuleAccessCache,
  isSuperAdminOrDeveloper,
  clientSideResolve,
} from "./moduleAccess";
export { useModuleGate } from "./hooks/useModuleGate";
export { useModuleBackUrl } from "./hooks/useModuleBackUrl";
export { SignOutDialog } from "./components/SignOutDialog";
export { EnableModulesModal } from "./components/EnableModulesModal";
export { PermissionDebugDialog } from "./components/PermissionDebugDialog";
export { DuplicateArtistModal } from "./components/DuplicateArtistModal";
export { AccessRequestsPanel } from "./components/AccessRequestsPanel";
export { ConnectedEmailCard } from "./components/ConnectedEmailCard";
export { adoptSessionFromLink } from "./auth";
export { isSuperAdminEmail, webAppBaseUrl } from "./settings";
