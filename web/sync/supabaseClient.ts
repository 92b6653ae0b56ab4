import type { Session, SupabaseClient } from "@supabase/supabase-js";
import { createBackendFetch } from "./backendFetch";
import { EncryptedSessionStorage } from "./encryptedSessionStorage";
import { browserOnline, readForcedOffline } from "./forcedOffline";
import {
  HEALTH_PATH,
  PROBE_TIMEOUT_MS,
  Reachability,
  statusMeansReachable,
} from "./reachability";

/** Build-time settings of the backend project (written by setup into var/web.env). */
function setting(name: "VITE_SUPABASE_URL" | "VITE_SUPABASE_ANON_KEY"): string {
  const env = import.meta.env as Record<string, string | undefined>;
  return env[name] ?? "";
}

export const BACKEND_URL = setting("VITE_SUPABASE_URL").replace(/\/+$/, "");
export const ANON_KEY = setting("VITE_SUPABASE_ANON_KEY");
/** The address the backend client talks to. */
export const CLIENT_URL = BACKEND_URL || "http://127.0.0.1:54321";

/** One HEAD of the health path, cancelled after 3 s. */
async function healthProbe(): Promise<boolean> {
  if (!browserOnline()) return false;
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), PROBE_TIMEOUT_MS);
  try {
    const res = await fetch(`${BACKEND_URL}${HEALTH_PATH}`, {
      method: "HEAD",
      cache: "no-store",
      headers: { apikey: ANON_KEY },
      signal: controller.signal,
    });
    return res.ok || statusMeansReachable(res.status);
  } catch {
    return false;
  } finally {
    clearTimeout(timer);
  }
}

const reachability = new Reachability(healthProbe);

export function probeReachability(
  options: { force?: boolean } = {},
): Promise<boolean> {
  return reachability.probe(options.force ?? false);
}

export function getReachabilityVerdict(): boolean | null {
  return reachability.getVerdict();
}

export function reportReachability(ok: boolean): void {
  reachability.report(ok);
}

/** False when forced offline, when the browser says offline, or when the verdict says so. */
export function canReachNetwork(): boolean {
  if (readForcedOffline() !== null) return false;
  if (!browserOnline()) return false;
  return reachability.getVerdict() !== false;
}

export const backendFetch = createBackendFetch({ report: reportReachability });

if (typeof window !== "undefined") {
  window.addEventListener("online", () => {
    reachability.clear();
    void probeReachability({ force: true });
  });
  window.addEventListener("offline", () => reportReachability(false));
}

const forcedAtStart = readForcedOffline() !== null;

const SESSION_KEY = "qvs-backend-session";
const sessionStore = new EncryptedSessionStorage();

let client: Promise<SupabaseClient> | null = null;

/**
 * The page's one backend client. Its library is a chunk of its own, fetched on first use
 * (the start asks for it as soon as the sync engine is in); callers wait for it.
 */
export function backendClient(): Promise<SupabaseClient> {
  client ??= import("./backendClient").then(
    ({ createBackendClient }) =>
      createBackendClient({
        url: CLIENT_URL,
        anonKey: ANON_KEY || "missing-anon-key",
        fetch: backendFetch,
        storage: sessionStore,
        storageKey: SESSION_KEY,
        autoRefreshToken: !forcedAtStart,
      }),
    (error: unknown) => {
      client = null;
      throw error;
    },
  );
  return client;
}

/**
 * Forgets the backend session kept on this machine without asking the backend. The client
 * keeps its session when its own sign-out request fails (offline), and a session left behind
 * would let the next account signed in on this machine sync under the previous one's login.
 */
export async function discardStoredSession(): Promise<void> {
  await sessionStore.removeItem(SESSION_KEY);
}

const REFRESH_MARGIN_MS = 60_000;

/** The current session, refreshed when it expires within a minute; null when none. */
export async function ensureValidSession(): Promise<Session | null> {
  const supabase = await backendClient();
  const { data } = await supabase.auth.getSession();
  const session = data.session;
  if (readForcedOffline() !== null || !browserOnline()) return session ?? null;
  if (session) {
    const expiresMs = session.expires_at ? session.expires_at * 1000 : null;
    if (expiresMs !== null && expiresMs - Date.now() < REFRESH_MARGIN_MS) {
      const refreshed = await supabase.auth.refreshSession();
      if (refreshed.data.session) return refreshed.data.session;
    }
    return session;
  }
  const refreshed = await supabase.auth.refreshSession();
  return refreshed.data.session ?? null;
}
