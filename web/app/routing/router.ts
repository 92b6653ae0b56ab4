// The router (react-router and the route table) is a chunk of its own: the main script starts
// fetching it while the store opens, so the main script is parsed and run without it.
import { createBrowserRouter, createHashRouter } from "react-router";
import { isDesktopHost } from "../../data/host";
import { buildRoutes, preloadPage } from "./routes";

// The page the window opens on (with the layout around it) is fetched as soon as this chunk
// runs, while the start goes on (the store opening, the root's first render): waiting for the
// root to make the router put the page's chunks after all of that.
preloadPage(
  isDesktopHost()
    ? window.location.hash.replace(/^#/, "") || "/"
    : window.location.pathname,
);

/** Hash routing inside the desktop host (it serves only the start page), paths elsewhere. */
export function createAppRouter() {
  return isDesktopHost()
    ? createHashRouter(buildRoutes())
    : createBrowserRouter(buildRoutes());
}

export type AppRouter = ReturnType<typeof createAppRouter>;

export { RouterProvider } from "react-router";
export { hierarchyBack } from "./hierarchyBack";
