import { createClient } from "@supabase/supabase-js";
import { ANON_KEY, BACKEND_URL } from "./supabaseClient";

/**
 * Re-checks a user's password with the backend's password sign-in, for screens that ask for
 * it again before showing sensitive data. The check runs on its own client that neither stores
 * nor refreshes a session, so it never replaces the signed-in session; the session it obtains
 * is revoked at once. The password is not kept anywhere.
 *
 * Resolves to { ok: true } when the backend accepted the password, { ok: false, error } when it
 * refused it; rejects only when the request itself failed (network, unexpected answer).
 */
export async function checkPasswordSignIn(
  email: string,
  password: string,
): Promise<{ ok: boolean; error?: string }> {
  const client = createClient(
    BACKEND_URL || "http://127.0.0.1:54321",
    ANON_KEY || "missing-anon-key",
    {
      auth: {
        persistSession: false,
        autoRefreshToken: false,
        detectSessionInUrl: false,
        storageKey: "qvs-password-check",
      },
    },
  );
  const { data, error } = await client.auth.signInWithPassword({
    email,
    password,
  });
  if (error) {
    // A refusal of the credentials is an answer; anything without an HTTP status is a failure.
    const status = (error as { status?: number }).status ?? 0;
    if (status >= 400 && status < 500) {
      return { ok: false, error: error.message };
    }
    throw error;
  }
  if (!data.session) return { ok: false };
  // Revoke the session the check obtained, so it does not stay valid on the backend.
  await client.auth.signOut({ scope: "local" }).catch(() => undefined);
  return { ok: true };
}
