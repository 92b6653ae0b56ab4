/**
 * Build-time settings of the shell (VITE_* variables written by setup into var/web.env).
 * Every value has a harmless default so a build without settings still runs.
 */
const env = import.meta.env as Record<string, string | undefined>;

/** One build-time setting, trimmed; undefined when it is not set or blank. Read at call time. */
export function buildSetting(name: string): string | undefined {
  const all = (import.meta.env ?? {}) as Record<string, string | undefined>;
  const value = all[name]?.trim();
  return value ? value : undefined;
}

/** Address shown on the error page and in the support footer link. */
export const SUPPORT_EMAIL = env.VITE_SUPPORT_EMAIL || "support@quelvar.local";

/** Page opened by the footer's "Support" button for users who are not administrators. */
export const SUPPORT_URL = env.VITE_SUPPORT_URL || `mailto:${SUPPORT_EMAIL}`;

/** The address the tour's own sender mails from when the user has no mailbox connected. */
export const NO_REPLY_EMAIL =
  env.VITE_NO_REPLY_EMAIL || "no-reply@quelvar.local";

/** Contacts of the legal pages (the maker's settings). */
export const LEGAL_EMAIL = env.VITE_LEGAL_EMAIL || "legal@quelvar.local";
export const PRIVACY_EMAIL = env.VITE_PRIVACY_EMAIL || "privacy@quelvar.local";
export const WEBSITE_URL = env.VITE_WEBSITE_URL || "https://quelvar.local";
