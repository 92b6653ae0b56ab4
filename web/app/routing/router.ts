import { createBrowserRouter, createHashRouter } from "react-router";
import { isDesktopHost } from "../../data/host";
import { buildRoutes } from "./routes";

/** Hash routing inside the desktop host (it serves only the start page), paths elsewhere. */
export function createAppRouter() {
  return isDesktopHost()
    ? createHashRouter(buildRoutes())
    : createBrowserRouter(buildRoutes());
}

export type AppRouter = ReturnType<typeof createAppRouter>;
