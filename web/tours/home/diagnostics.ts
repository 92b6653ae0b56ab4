import { messageOf } from "./types";

/**
 * "Copy diagnostics to clipboard" on the no-user view: a snapshot of what the page could see
 * of the sign-in state, for support. It names where things are, never what they contain:
 * no token, no password, only presence, counts, e-mails and expiry times.
 */
export interface DiagnosticsDeps {
  now(): Date;
  userAgent: string;
  online: boolean;
  location: string;
  /** Loads the local store; a failure is reported as "import-failed: <message>". */
  openLocalStore(): Promise<LocalStoreReader>;
  localStorage: Pick<Storage, "getItem" | "key" | "length"> | undefined;
}

export interface LocalStoreReader {
  /** The "current_session" record of the local auth cache, or null/undefined. */
  authCacheRecord(): Promise<unknown>;
  /** Every local profile record. */
  profiles(): Promise<Record<string, unknown>[]>;
}

type AuthCacheInfo = {
  hasUser: boolean;
  email: string | null;
  expiresAt: string | null;
} | null;

export interface Diagnostics {
  capturedAt: string;
  userAgent: string;
  online: boolean;
  location: string;
  indexedDb: {
    authCache: AuthCacheInfo | string;
    profiles: { count: number; sample: string | null } | string;
  };
  localStorage: {
    authBackup: string;
    supabaseSession: string;
    explicitLogout: string | null;
  };
}

/** Prefixes of the local-storage keys under which the backend client keeps its session. */
export const BACKEND_SESSION_KEY_PREFIXES = ["sb-", "qvs-backend-session"];

type CachedSessionData = { user?: { id?: unknown; email?: unknown } } | null;

function parseCacheData(raw: unknown): CachedSessionData {
  try {
    return (
      typeof raw === "string" ? JSON.parse(raw) : raw
    ) as CachedSessionData;
  } catch {
    return null;
  }
}

function authCacheInfo(record: unknown): AuthCacheInfo {
  if (!record || typeof record !== "object") return null;
  const row = record as { data?: unknown; expires_at?: unknown };
  const user = parseCacheData(row.data)?.user;
  return {
    hasUser: Boolean(user?.id),
    email: typeof user?.email === "string" ? user.email : null,
    expiresAt: typeof row.expires_at === "string" ? row.expires_at : null,
  };
}

export async function collectDiagnostics(
  deps: DiagnosticsDeps,
): Promise<Diagnostics> {
  const result: Diagnostics = {
    capturedAt: deps.now().toISOString(),
    userAgent: deps.userAgent,
    online: deps.online,
    location: deps.location,
    indexedDb: { authCache: "read-failed", profiles: "read-failed" },
    localStorage: {
      authBackup: "ls-read-failed",
      supabaseSession: "ls-scan-failed",
      explicitLogout: "ls-read-failed",
    },
  };

  let store: LocalStoreReader | null = null;
  try {
    store = await deps.openLocalStore();
  } catch (e) {
    const failed = `import-failed: ${messageOf(e)}`;
    result.indexedDb = { authCache: failed, profiles: failed };
  }
  if (store) {
    try {
      result.indexedDb.authCache = authCacheInfo(await store.authCacheRecord());
    } catch {
      result.indexedDb.authCache = "read-failed";
    }
    try {
      const rows = await store.profiles();
      const first = rows[0];
      result.indexedDb.profiles = {
        count: rows.length,
        sample: first && typeof first.email === "string" ? first.email : null,
      };
    } catch {
      result.indexedDb.profiles = "read-failed";
    }
  }

  const ls = deps.localStorage;
  try {
    if (!ls) throw new Error("no local storage");
    result.localStorage.authBackup =
      ls.getItem("qvs_auth_backup_v1") !== null ? "present" : "missing";
    result.localStorage.explicitLogout = ls.getItem("explicit_logout");
  } catch {
    result.localStorage.authBackup = "ls-read-failed";
    result.localStorage.explicitLogout = "ls-read-failed";
  }
  try {
    if (!ls) throw new Error("no local storage");
    let count = 0;
    for (let i = 0; i < ls.length; i++) {
      const key = ls.key(i);
      if (key && BACKEND_SESSION_KEY_PREFIXES.some((p) => key.startsWith(p)))
        count++;
    }
    result.localStorage.supabaseSession =
      count > 0 ? `${count} sb-* keys` : "none";
  } catch {
    result.localStorage.supabaseSession = "ls-scan-failed";
  }
  return result;
}

export interface CopyDiagnosticsDeps extends DiagnosticsDeps {
  writeClipboard(text: string): Promise<void>;
  alert(message: string): void;
  supportEmail: string;
}

/** Collects, copies (two-space JSON) and tells the user; a failure is told, never thrown. */
export async function copyDiagnostics(
  deps: CopyDiagnosticsDeps,
): Promise<void> {
  try {
    const report = await collectDiagnostics(deps);
    await deps.writeClipboard(JSON.stringify(report, null, 2));
    deps.alert(
      `Diagnostics copied to clipboard — paste to ${deps.supportEmail}.`,
    );
  } catch (e) {
    deps.alert(`Could not copy diagnostics: ${messageOf(e)}`);
  }
}
