import { useSyncExternalStore } from "react";

/**
 * The application's light or dark mode. The stored choice (`light_mode`: "true" | "false")
 * wins; without one the profile decides; without that, dark.
 */
export const LIGHT_MODE_KEY = "light_mode";
export const THEME_CHANGE_EVENT = "themeChange";

const PLAIN = { light: "#F5F6F8", dark: "#0a0a0f" };
const GRADIENT = {
  light: "linear-gradient(135deg, #f1f5f9 0%, #f8fafc 50%, #faf5ff 100%)",
  dark: "linear-gradient(135deg, #0f172a 0%, #1e293b 50%, rgba(88, 28, 135, 0.15) 100%)",
};

/** A "true"/"false" text kept in a storage of the page; null when absent or unreadable. */
function readFlag(storage: () => Storage, key: string): boolean | null {
  try {
    const v = storage().getItem(key);
    return v === "true" ? true : v === "false" ? false : null;
  } catch {
    return null;
  }
}

export const readStoredLightMode = () =>
  readFlag(() => localStorage, LIGHT_MODE_KEY);

// The mode last applied in this window, so a page loaded afresh in it (the sign-in page after
// signing out) opens in the mode the user was just shown, the profile's included.
const SHOWN_KEY = "shown_light_mode";

export const readShownLightMode = () =>
  readFlag(() => sessionStorage, SHOWN_KEY);

export function resolveLightMode(profileLightMode: unknown): boolean {
  return readStoredLightMode() ?? profileLightMode === true;
}

/**
 * Root classes plus body background: plain at start, the gradient after a switch. "dark" switches
 * the kit's colour variables, so dialogs, cards, alerts and buttons follow the mode too.
 */
export function applyLightMode(
  light: boolean,
  background: "plain" | "gradient",
): void {
  try {
    sessionStorage.setItem(SHOWN_KEY, String(light));
  } catch {
    // storage blocked: a fresh page starts from the stored choice alone
  }
  const root = document.documentElement;
  root.classList.toggle("light-mode", light);
  root.classList.toggle("dark", !light);
  // Native controls (select lists, date pickers, scroll bars) draw in the mode's colours too.
  root.style.colorScheme = light ? "light" : "dark";
  const plain = light ? PLAIN.light : PLAIN.dark;
  // The root carries the plain colour, so whatever the gradient leaves translucent (its dark end
  // is a tint) shows the mode's own colour, never the browser's white.
  root.style.backgroundColor = plain;
  const body = document.body.style;
  if (background === "plain") {
    body.background = plain;
    body.backgroundAttachment = "";
  } else {
    body.background = light ? GRADIENT.light : GRADIENT.dark;
    body.backgroundColor = plain;
    body.backgroundAttachment = "fixed";
  }
}

/** Stores the mode and tells every listener; the caller saves it on the profile. */
export function storeAndAnnounceLightMode(light: boolean): void {
  try {
    localStorage.setItem(LIGHT_MODE_KEY, String(light));
  } catch {
    // storage full or blocked: the mode still applies to this page
  }
  window.dispatchEvent(
    new CustomEvent(THEME_CHANGE_EVENT, { detail: { lightMode: light } }),
  );
}

/**
 * The app's mode as the layout applied it to the document root (the device's switch, else the
 * profile's choice, else dark); a component using it follows every later change of it.
 */
const rootIsLight = () =>
  document.documentElement.classList.contains("light-mode");

function watchRoot(changed: () => void): () => void {
  const watcher = new MutationObserver(changed);
  watcher.observe(document.documentElement, {
    attributes: true,
    attributeFilter: ["class"],
  });
  return () => watcher.disconnect();
}

export const useLightMode = () => useSyncExternalStore(watchRoot, rootIsLight);
