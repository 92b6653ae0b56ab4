import { createBrowserRouter, createHashRouter } from "react-router";
import { isDesktopHost } from "../../data/host";
import { buildRoutes, preloadPage } from "./routes";

/** Hash routing inside the desktop host (it serves only the start page), paths elsewhere. */
export function createAppRouter() {
  const desktop = isDesktopHost();
  // The page the window opens on is fetched while the start goes on (the store opening).
  preloadPage(
    desktop
      ? window.location.hash.replace(/^#/, "") || "/"
      : window.location.pathname,
  );
  return desktop
    ? createHashRouter(buildRoutes())
    : createBrowserRouter(buildRoutes());
}

export type AppRouter = ReturnType<typeof createAppRouter>;
