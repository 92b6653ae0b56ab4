// The router (react-router and the route table) is a chunk of its own: the main script starts
// fetching it while the store opens, so the main script is parsed and run without it.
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

export { RouterProvider } from "react-router";
export { hierarchyBack } from "./hierarchyBack";
