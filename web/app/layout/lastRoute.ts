import { isNativePlatform } from "../../data";

const KEY = "lastRoute";
const NOT_REMEMBERED = [
  "/landing",
  "/oauth-callback",
  "/reset-password",
  "/advance-form",
  "/venues",
  "/invites",
  "/join-team",
  "/shared-receipts",
];

/** The route remembered in the phone app for resuming at a cold start, or null. */
export function getLastRoute(): string | null {
  try {
    return localStorage.getItem(KEY);
  } catch {
    return null;
  }
}

export function shouldRememberRoute(route: string): boolean {
  const path = route.split("?")[0];
  return (
    path !== "/" &&
    path !== "" &&
    !NOT_REMEMBERED.some((p) => path.startsWith(p))
  );
}

export function rememberRoute(route: string): void {
  if (!isNativePlatform() || !shouldRememberRoute(route)) return;
  try {
    localStorage.setItem(KEY, route);
  } catch {
    // ignored: resuming is a convenience
  }
}
