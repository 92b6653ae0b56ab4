/**
 * Test support for identity's integration tests: a page (the real local store through the
 * host stand-in and the real backend client) plus a service client that reads what users
 * cannot (the e-mail outbox) and sets up roles.
 */
import { readFileSync } from "node:fs";
import path from "node:path";
import { createClient, type SupabaseClient } from "@supabase/supabase-js";
import {
  backendConfigured,
  BACKEND_URL,
  ANON_KEY,
  openPage,
  SKIP_MESSAGE,
  type Page,
} from "../../sync/testing/page";

export { backendConfigured, BACKEND_URL, ANON_KEY, SKIP_MESSAGE, type Page };

function serviceKey(): string {
  if (process.env.QUELVAR_SERVICE_ROLE_KEY)
    return process.env.QUELVAR_SERVICE_ROLE_KEY;
  const varDir =
    process.env.QUELVAR_VAR ?? path.resolve(__dirname, "../../../var");
  try {
    const line = readFileSync(path.join(varDir, "backend.env"), "utf8")
      .split("\n")
      .find((l) => l.startsWith("SERVICE_ROLE_KEY="));
    return line ? line.slice("SERVICE_ROLE_KEY=".length).trim() : "";
  } catch {
    return "";
  }
}

/** A client with the service role: bypasses row security, for setup and for reading the outbox. */
export function serviceClient(): SupabaseClient {
  return createClient(BACKEND_URL, serviceKey(), {
    auth: { persistSession: false, autoRefreshToken: false },
  });
}

export interface IdentityPage extends Page {
  identity: typeof import("../index");
}

/** A page with identity loaded on top of the sync layer (same module instances). */
export async function openIdentityPage(
  dataDir?: string,
): Promise<IdentityPage> {
  const page = await openPage(BACKEND_URL, dataDir);
  const identity = await import("../index");
  return Object.assign(page, { identity });
}

let counter = 0;
export function newAccount(tag: string) {
  return {
    email: `${tag}-${Date.now()}-${process.pid}-${counter++}@example.test`,
    password: `pw-${Math.random().toString(36).slice(2)}-Aa1`,
  };
}

/** Signs a fresh account up on a plain client and returns it with its id (no page involved). */
export async function createAccount(tag: string) {
  const a = newAccount(tag);
  const client = createClient(BACKEND_URL, ANON_KEY, {
    auth: { persistSession: false, autoRefreshToken: false },
  });
  const { data, error } = await client.auth.signUp({
    email: a.email,
    password: a.password,
  });
  if (error) throw error;
  if (!data.session) {
    const inn = await client.auth.signInWithPassword(a);
    if (inn.error) throw inn.error;
  }
  return { ...a, id: data.user!.id, client };
}
