import {
  createClient,
  type Session,
  type SupabaseClient,
} from "@supabase/supabase-js";
import { createBackendFetch } from "./backendFetch";
import { EncryptedSessionStorage } from "./encryptedSessionStorage";
import { browserOnline, readForcedOffline } from "./forcedOffline";
import { logger } from "./logger";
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

export const supabase: SupabaseClient = createClient(
  BACKEND_URL || "http://127.0.0.1:54321",
  ANON_KEY || "missing-anon-key",
  {
    global: { fetch: backendFetch },
    auth: {
      storage: sessionStore,
      storageKey: SESSION_KEY,
      persistSession: true,
      autoRefreshToken: !forcedAtStart,
      detectSessionInUrl: false,
    },
  },
);

export default supabase;

/**
 * Forgets the backend session kept on this machine without asking the backend. The client
 * keeps its session when its own sign-out request fails (offline), and a session left behind
 * would let the next account signed in on this machine sync under the previous one's login.
 */
export async function discardStoredSession(): Promise<void> {
  await sessionStore.removeItem(SESSION_KEY);
}

/* The widget bridge and push registration serve the mobile shell; here they only log. */
const seenAuthEvents = new Set<string>();
supabase.auth.onAuthStateChange((event, session) => {
  if (
    (event === "SIGNED_OUT" || !session) &&
    (readForcedOffline() !== null || !browserOnline())
  ) {
    logger.log(
      "[SharedAppGroup] ignoring signed-out event while offline — likely a failed refresh, not a real sign-out",
    );
    return;
  }
  const tail = session?.access_token?.slice(-16) ?? "";
  const key = `${event}|${session?.user?.id ?? ""}|${tail}`;
  if (seenAuthEvents.has(key)) return;
  seenAuthEvents.add(key);
});
supabase.auth.onAuthStateChange(() => {
  /* push registration: nothing to register in the desktop host */
});

const REFRESH_MARGIN_MS = 60_000;

/** The current session, refreshed when it expires within a minute; null when none. */
export async function ensureValidSession(): Promise<Session | null> {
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
