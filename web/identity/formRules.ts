/** The pure rules of the sign-in, sign-up and reset forms. */

export const MIN_PASSWORD_LENGTH = 6;

/** Sign-up and reset validation: a message, or null when the passwords may go to the backend. */
export function passwordProblem(
  password: string,
  confirmation: string,
): string | null {
  if (password !== confirmation) return "Passwords do not match";
  if (password.length < MIN_PASSWORD_LENGTH)
    return "Password must be at least 6 characters";
  return null;
}

export type LandingMode = "signin" | "signup" | "forgot";

/** What an offline submit is refused with (sign-in goes on to the stored credential). */
export function offlineRefusal(mode: LandingMode): string | null {
  if (mode === "signup")
    return "You need an internet connection to create an account.";
  if (mode === "forgot")
    return "You need an internet connection to reset your password.";
  return null;
}

/** The line shown for a thrown failure. */
export function thrownMessage(error: unknown, browserOnline: boolean): string {
  const message =
    error instanceof Error
      ? error.message
      : typeof error === "string"
        ? error
        : "";
  if (/fetch|network|Failed to fetch/.test(message)) {
    return browserOnline
      ? "Network error. Check your internet connection."
      : "Unable to sign in offline. Make sure you've logged in at least once while online.";
  }
  return message || "An error occurred.";
}

/** Splits a full name into the first word and the rest. */
export function splitFullName(fullName: string | null | undefined): {
  first: string;
  last: string;
} {
  const words = (fullName ?? "").trim().split(/\s+/).filter(Boolean);
  return { first: words[0] ?? "", last: words.slice(1).join(" ") };
}

export function joinFullName(first: string, last: string): string {
  return [first.trim(), last.trim()].filter(Boolean).join(" ");
}
