// Shared set-up of the contract suites: the backend's settings, clients of the real pinned
// client library, unique test identities and a recorder of the requests the client sends.
import { readFileSync } from "node:fs";
import { randomUUID } from "node:crypto";
import { execFileSync } from "node:child_process";
import { createClient } from "@supabase/supabase-js";

function loadEnv() {
  const varDir =
    process.env.QUELVAR_VAR ?? new URL("../../var", import.meta.url).pathname;
  const file = `${varDir}/backend.env`;
  const env = {};
  for (const line of readFileSync(file, "utf8").split("\n")) {
    const m = line.match(/^([A-Z0-9_]+)=(.*)$/);
    if (m) env[m[1]] = m[2];
  }
  return env;
}

export const env = loadEnv();
export const baseUrl = `http://127.0.0.1:${env.QUELVAR_GATEWAY_PORT}`;
export const anonKey = env.ANON_KEY;
export const serviceKey = env.SERVICE_ROLE_KEY;

const noSession = {
  persistSession: false,
  autoRefreshToken: false,
  detectSessionInUrl: false,
};

// A client that records every request it sends: [{method, url, headers, body}].
export function recordingClient(key = anonKey) {
  const requests = [];
  const fetchRecorder = async (input, init = {}) => {
    const headers = Object.fromEntries(
      new Headers(init.headers ?? {}).entries(),
    );
    requests.push({
      method: init.method ?? "GET",
      url: new URL(String(input)),
      headers,
      body: init.body,
    });
    return fetch(input, init);
  };
  const client = createClient(baseUrl, key, {
    auth: noSession,
    global: { fetch: fetchRecorder },
  });
  return { client, requests };
}

export function anonClient() {
  return createClient(baseUrl, anonKey, { auth: noSession });
}

export function serviceClient() {
  return createClient(baseUrl, serviceKey, { auth: noSession });
}

export const runId = randomUUID().slice(0, 8);
let counter = 0;
export function uniqueEmail(label) {
  counter += 1;
  return `${label}-${runId}-${counter}@contract.test`;
}

// Signs up a fresh user and gives a client signed in as that user.
export async function signedInUser(label, password = "contract-pass-1") {
  const email = uniqueEmail(label);
  const client = createClient(baseUrl, anonKey, { auth: noSession });
  const { data, error } = await client.auth.signUp({ email, password });
  if (error) throw error;
  if (!data.session)
    throw new Error("sign-up gave no session (confirmation mails are on)");
  return { client, email, password, user: data.user, session: data.session };
}

// A JWT signed with the backend's secret, for forged and expired token cases.
import { createHmac } from "node:crypto";
export function signJwt(payload, secret = env.JWT_SECRET) {
  const b64 = (o) => Buffer.from(JSON.stringify(o)).toString("base64url");
  const head = `${b64({ alg: "HS256", typ: "JWT" })}.${b64(payload)}`;
  const sig = createHmac("sha256", secret).update(head).digest("base64url");
  return `${head}.${sig}`;
}

// One statement on the backend's own login, for what no client may reach through the gateway.
// Values are passed as psql variables, never spliced into the text.
export function adminSql(sql, vars = {}) {
  const args = [env.ADMIN_DB_URL, "-X", "-At", "-v", "ON_ERROR_STOP=1"];
  for (const [k, v] of Object.entries(vars)) args.push("-v", `${k}=${v}`);
  return execFileSync("psql", args, { input: sql, encoding: "utf8" })
    .trim()
    .split("\n")
    .filter(Boolean);
}
