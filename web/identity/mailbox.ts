/**
 * Connecting a mailbox (Gmail) through the provider's authorisation-code flow. The page only
 * obtains the code and hands it to the backend; tokens never reach the page.
 *
 * Desktop flow: start-oauth-flow (server makes the state) → consent in the system browser →
 * the web callback deposits the code under that state → this page polls its own pending row.
 */
import { api, edgeFunctions } from "../sync";
import {
  gmailOAuthAuthorizeUrl,
  gmailOAuthClientId,
  webAppBaseUrl,
} from "./settings";
import { logger, messageOf } from "./logger";

export const GMAIL_SCOPES = [
  "https://www.googleapis.com/auth/gmail.send",
  "https://www.googleapis.com/auth/gmail.readonly",
  "https://www.googleapis.com/auth/gmail.modify",
  "https://www.googleapis.com/auth/userinfo.email",
];
export const POLL_MS = 3_000;
export const POLL_LIMIT_MS = 600_000;
export const REDIRECT_KEY = "oauth_redirect_uri_auth";

export function redirectUri(desktop: boolean): string {
  return desktop
    ? `${webAppBaseUrl()}/oauth-callback`
    : `${window.location.origin}/oauth-callback`;
}

export function consentUrl(redirect: string, state?: string): string {
  const q = new URLSearchParams({
    client_id: gmailOAuthClientId(),
    redirect_uri: redirect,
    response_type: "code",
    scope: GMAIL_SCOPES.join(" "),
    access_type: "offline",
    prompt: "consent",
    include_granted_scopes: "true",
  });
  return `${gmailOAuthAuthorizeUrl()}?${q.toString()}${state ? `&state=${encodeURIComponent(state)}` : ""}`;
}

export async function startOAuthFlow(): Promise<string> {
  const { data, error } = await api.functions.invoke("start-oauth-flow", {
    provider: "gmail",
  });
  const state = (data as { state?: string } | null)?.state;
  if (error || !state)
    throw new Error(
      (error as { message?: string } | null)?.message ||
        "Failed to start OAuth flow",
    );
  return state;
}

/** The callback page's relay of a code under its state (works without a signed-in user). */
export async function depositOAuthCode(
  state: string,
  code: string,
): Promise<void> {
  const { error } = await api.functions.invoke("deposit-oauth-code", {
    state,
    code,
  });
  if (error)
    throw new Error(
      (error as { message?: string }).message ||
        "Failed to relay code to the app",
    );
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/**
 * Polls the pending row until a code arrives, the user cancels (`cancelled()` true: the row is
 * deleted and null returned), or the time limit passes (the row is deleted, then it throws).
 */
export async function waitForCode(
  state: string,
  cancelled: () => boolean,
  options: { pollMs?: number; limitMs?: number } = {},
): Promise<string | null> {
  const pollMs = options.pollMs ?? POLL_MS;
  const limitMs = options.limitMs ?? POLL_LIMIT_MS;
  const started = Date.now();
  const remove = () =>
    api.remote.delete("pending_oauth_authorizations", { id: state });
  for (;;) {
    if (cancelled()) {
      await remove();
      return null;
    }
    if (Date.now() - started > limitMs) {
      await remove();
      throw new Error("Sign-in timed out. Please try again.");
    }
    const { data, error } = await api.remote.row(
      "pending_oauth_authorizations",
      {
        columns: "oauth_code",
        match: { id: state },
      },
    );
    if (error) logger.warn("[OAuth] Poll failed:", error.message);
    const code = (data as { oauth_code?: string | null } | null)?.oauth_code;
    if (code) return code;
    await sleep(pollMs);
  }
}

export interface ConnectAnswer {
  success?: boolean;
  stage?: string;
  token_saved?: boolean;
  connected_email?: string;
  token_expires_at?: string;
  error?: string;
  error_message?: string;
}

/** Hands the code to the backend; deletes the pending row afterwards when there is one. */
export async function connectWithCode(
  code: string,
  redirect: string | undefined,
  state?: string,
): Promise<ConnectAnswer> {
  const { data, error } = await edgeFunctions.connectEmailProvider({
    provider: "gmail",
    code,
    ...(redirect ? { redirect_uri: redirect } : {}),
  });
  if (state)
    await api.remote.delete("pending_oauth_authorizations", { id: state });
  if (error) throw new Error(error.message || "Connection failed");
  return (data ?? {}) as ConnectAnswer;
}

export async function emailConnectionStatus(): Promise<
  Array<Record<string, unknown>>
> {
  try {
    const { data } = await edgeFunctions.getEmailConnectionStatus({});
    return ((data as { connections?: Array<Record<string, unknown>> } | null)
      ?.connections ?? []) as Array<Record<string, unknown>>;
  } catch (e) {
    logger.warn("[OAuth] Status failed:", messageOf(e));
    return [];
  }
}
