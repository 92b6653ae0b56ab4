import { createLogger } from "../data/logger";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { Suspense, lazy, useEffect, useState } from "react";
import {
  initializeSQLiteIfNeeded,
  isDesktopHost,
  logCacheDiagnostic,
  requestPersistentStorage,
  restoreBootstrapIfMissing,
} from "../data";
import { isAndroid } from "../data";
import { ConfirmProvider } from "../kit/confirm/ConfirmProvider";
import type { AppRouter } from "./routing/router";
import { startPhoneLifecycle } from "./startup/phoneLifecycle";
import { waitForDatabase } from "./startup/waitForDatabase";

const logger = createLogger("App");

// The layout's services (and the identity and sync code behind them) load with the layout's
// chunk; the back button asks for a tour's artist only once it is used.
const tourArtist = async (tourId: string) =>
  (await import("./layout/layoutServices")).tourArtist(tourId);

// The toasts' view and its styling helpers: a toast raised before it is in waits in the
// toast store, which the view reads when it mounts.
const Toaster = lazy(() =>
  import("../kit/ui/Toaster").then(({ Toaster }) => ({ default: Toaster })),
);

// The quick toasts' view: a toast raised before it is in waits in sonner's store and is shown
// once the view subscribes.
const QuickToaster = lazy(() =>
  import("sonner").then(({ Toaster }) => ({ default: Toaster })),
);

// The router's chunk, asked for as soon as the main script runs: it arrives while the store
// opens (the desktop host) or right after the main script (a browser).
const routing = import("./routing/router");
type Routing = Awaited<typeof routing>;
interface Routed {
  router: AppRouter;
  Provider: Routing["RouterProvider"];
  hierarchyBack: Routing["hierarchyBack"];
}

// The sync engine is a chunk of its own, fetched while the start screen shows.
const recheckReachability = () =>
  void import("../sync")
    .then(({ probeReachability }) => probeReachability({ force: true }))
    .catch(() => {});

/** The page's one query cache: local-first reads, one retry, kept for a day. */
export const queryClient = new QueryClient({
  defaultOptions: {
    queries: {
      refetchOnWindowFocus: false,
      retry: 1,
      networkMode: "offlineFirst",
      gcTime: 86_400_000,
    },
  },
});

function StartScreen() {
  return (
    <div
      data-testid="start-screen"
      className="flex min-h-screen flex-col items-center justify-center gap-4 bg-[#0a0a0f] text-slate-200"
    >
      <div className="h-10 w-10 animate-spin rounded-full border-4 border-orange-500 border-t-transparent" />
      <p>Initializing database...</p>
    </div>
  );
}

export function LoadingScreen() {
  return (
    <div className="flex min-h-[50vh] items-center justify-center text-slate-400">
      <p>Loading...</p>
    </div>
  );
}

const preventDefault = (e: Event) => e.preventDefault();

export default function App() {
  const [routed, setRouted] = useState<Routed | null>(null);
  const [ready, setReady] = useState(() => !isDesktopHost());
  const [dbError, setDbError] = useState<string | null>(null);

  useEffect(() => {
    let alive = true;
    routing.then(
      (m) => {
        if (alive)
          setRouted({
            router: m.createAppRouter(),
            Provider: m.RouterProvider,
            hierarchyBack: m.hierarchyBack,
          });
      },
      (e: unknown) => logger.error("[App] The router could not be loaded:", e),
    );
    return () => {
      alive = false;
    };
  }, []);
  useEffect(() => routed?.hierarchyBack(routed.router, tourArtist), [routed]);
  useEffect(() => {
    let stop: (() => void) | null = null;
    let alive = true;
    void import("./startup/rereadOnRefresh").then(({ rereadOnRefresh }) => {
      if (alive) stop = rereadOnRefresh(queryClient);
    });
    return () => {
      alive = false;
      stop?.();
    };
  }, []);

  useEffect(() => {
    if (!routed) return;
    const { router } = routed;
    return startPhoneLifecycle({
      navigate: (route) => void router.navigate(route),
      invalidateAll: () => void queryClient.invalidateQueries(),
      recheckReachability,
    });
  }, [routed]);

  useEffect(() => {
    recheckReachability();
    // A file dropped outside a drop zone must never navigate the window to the file.
    window.addEventListener("dragover", preventDefault);
    window.addEventListener("drop", preventDefault);
    void Promise.resolve()
      .then(requestPersistentStorage)
      .catch(() => {});
    void Promise.resolve()
      .then(logCacheDiagnostic)
      .catch(() => {});

    let wait: ReturnType<typeof waitForDatabase> | null = null;
    let alive = true;
    if (isDesktopHost()) {
      wait = waitForDatabase(initializeSQLiteIfNeeded);
      void wait.done.then((error) => {
        if (!alive) return;
        setDbError(error);
        setReady(true);
      });
    }

    void restoreBootstrapIfMissing()
      .then((outcome) => {
        if (outcome.restored) {
          logger.log(
            "[App] Restored bootstrap from Preferences:",
            outcome.restoredCounts,
          );
          void queryClient.invalidateQueries();
        } else if (outcome.reason === "error") {
          logger.warn("[App] Bootstrap restore failed:", outcome.error);
        }
      })
      .catch((e: unknown) =>
        logger.warn(
          "[App] Bootstrap restore failed:",
          e instanceof Error ? e.message : e,
        ),
      );

    return () => {
      alive = false;
      wait?.cancel();
      window.removeEventListener("dragover", preventDefault);
      window.removeEventListener("drop", preventDefault);
    };
  }, []);

  useEffect(() => {
    if (ready && dbError)
      logger.warn("[App] Database initialization warning:", dbError);
  }, [ready, dbError]);

  if (!ready) return <StartScreen />;
  if (!routed) return <LoadingScreen />;
  const { router, Provider: RouterProvider } = routed;

  return (
    <div style={isAndroid() ? { paddingTop: 16 } : undefined}>
      <QueryClientProvider client={queryClient}>
        <ConfirmProvider>
          <Suspense fallback={<LoadingScreen />}>
            <RouterProvider router={router} />
            <Suspense fallback={null}>
              <Toaster />
              <QuickToaster
                position="top-center"
                richColors
                closeButton
                theme="system"
              />
            </Suspense>
          </Suspense>
        </ConfirmProvider>
      </QueryClientProvider>
    </div>
  );
}
