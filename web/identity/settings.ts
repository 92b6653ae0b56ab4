/**
 * Build-time settings identity needs (VITE_* variables written by setup into var/web.env).
 * Each has a harmless default so a build without settings still runs.
 */
const env = (import.meta.env ?? {}) as Record<string, string | undefined>;

function pageOrigin(): string {
  return typeof window !== "undefined" &&
    window.location?.origin?.startsWith("http")
    ? window.location.origin
    : "";
}

/**
 * Base address of the web deployment: the targets of the confirmation, reset and join links
 * and of the mailbox consent redirect. Read at call time so tests can set it.
 */
export function webAppBaseUrl(): string {
  const configured = (import.meta.env as Record<string, string | undefined>)
    .VITE_WEB_APP_BASE_URL;
  return (
    configured ||
    env.VITE_SUPABASE_URL ||
    pageOrigin() ||
    "http://127.0.0.1:54321"
  ).replace(/\/+$/, "");
}

/** Lower-cased e-mail addresses of the configured super administrators. */
export function superAdminEmails(): string[] {
  const raw =
    (import.meta.env as Record<string, string | undefined>)
      .VITE_SUPER_ADMIN_EMAILS ?? "";
  return raw
    .split(",")
    .map((s) => s.trim().toLowerCase())
    .filter(Boolean);
}

/** Whether the address is one of the configured super administrators'. */
export function isSuperAdminEmail(email: string | null | undefined): boolean {
  return !!email && superAdminEmails().includes(email.trim().toLowerCase());
}

/** Address that contact-admin messages are e-mailed to. */
export function adminNotificationEmail(): string {
  const e = import.meta.env as Record<string, string | undefined>;
  return (
    e.VITE_ADMIN_NOTIFICATION_EMAIL ||
    e.VITE_SUPPORT_EMAIL ||
    superAdminEmails()[0] ||
    "support@quelvar.local"
  );
}

/** Client id of the mailbox provider's consent screen (empty when none is configured). */
export function gmailOAuthClientId(): string {
  return (
    (import.meta.env as Record<string, string | undefined>)
      .VITE_GMAIL_OAUTH_CLIENT_ID ?? ""
  );
}

/** Address of the provider's consent screen (a setting so tests can point it at a local page). */
export function gmailOAuthAuthorizeUrl(): string {
  return (
    (import.meta.env as Record<string, string | undefined>)
      .VITE_GMAIL_OAUTH_AUTHORIZE_URL ||
    "https://accounts.google.com/o/oauth2/v2/auth"
  );
}
