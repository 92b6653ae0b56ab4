/** The backend client library and its set-up; loaded only through `backendClient()`. */
import {
  createClient,
  type SupabaseClient,
  type SupportedStorage,
} from "@supabase/supabase-js";
import { browserOnline, readForcedOffline } from "./forcedOffline";
import { logger } from "./logger";

export interface BackendClientOptions {
  url: string;
  anonKey: string;
  fetch: typeof fetch;
  storage: SupportedStorage;
  storageKey: string;
  autoRefreshToken: boolean;
}

export function createBackendClient(
  options: BackendClientOptions,
): SupabaseClient {
  const client = createClient(options.url, options.anonKey, {
    global: { fetch: options.fetch },
    auth: {
      storage: options.storage,
      storageKey: options.storageKey,
      persistSession: true,
      autoRefreshToken: options.autoRefreshToken,
      detectSessionInUrl: false,
    },
  });
  /* The widget bridge and push registration serve the mobile shell; here they only log. */
  const seenAuthEvents = new Set<string>();
  client.auth.onAuthStateChange((event, session) => {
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
  client.auth.onAuthStateChange(() => {
    /* push registration: nothing to register in the desktop host */
  });
  return client;
}
