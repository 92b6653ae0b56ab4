import { useSyncExternalStore } from "react";

/**
 * The app's mode as the layout applied it to the document root (the device's switch, else the
 * profile's choice, else dark); the page follows every later change of it.
 */
const isLight = () => document.documentElement.classList.contains("light-mode");

function watchRoot(changed: () => void): () => void {
  const watcher = new MutationObserver(changed);
  watcher.observe(document.documentElement, {
    attributes: true,
    attributeFilter: ["class"],
  });
  return () => watcher.disconnect();
}

export const useLightMode = () => useSyncExternalStore(watchRoot, isLight);
