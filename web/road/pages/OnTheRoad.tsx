import { useQuery, useQueryClient } from "@tanstack/react-query";
import { Component, useMemo, useState, type ReactNode } from "react";
import { useNavigate } from "react-router";
import { Button, getUrlParams } from "../../kit";
import { createLogger } from "../../data/logger";
import { api } from "../../sync";
import { CreateRoadTourDialog } from "../components/CreateRoadTourDialog";
import { RoadArtistGrid } from "../components/RoadArtistGrid";
import { RoadDebugPanel } from "../components/RoadDebugPanel";
import { RoadTourList } from "../components/RoadTourList";
import { offeredArtists, visibleRoadTours } from "../tourList";
import { useRoadSignIn } from "../useRoadSignIn";

const log = createLogger("OnTheRoad");
type Row = Record<string, unknown> & { id: string };

class ErrorBoundary extends Component<
  { name: string; children: ReactNode },
  { error: Error | null; stack: string }
> {
  state = { error: null as Error | null, stack: "" };
  static getDerivedStateFromError(error: Error) {
    return { error };
  }
  componentDidCatch(error: Error, info: { componentStack?: string | null }) {
    log.error("ErrorBoundary caught:", error);
    this.setState({ stack: info.componentStack ?? "" });
  }
  render() {
    if (!this.state.error) return this.props.children;
    return (
      <div className="p-6">
        <h2 className="text-xl font-semibold">{this.props.name} Crashed</h2>
        <p>{String(this.state.error.message)}</p>
        <details>
          <summary>Component Stack</summary>
          <pre className="text-xs">{this.state.stack}</pre>
        </details>
        <Button onClick={() => window.location.reload()}>Reload Page</Button>
      </div>
    );
  }
}

function useRetried<T>(key: string, enabled: boolean, fn: () => Promise<T[]>) {
  return useQuery({
    queryKey: ["road", "list", key],
    queryFn: fn,
    enabled,
    retry: 1,
    retryDelay: 500,
    networkMode: "offlineFirst",
  });
}

function OnTheRoadList() {
  const navigate = useNavigate();
  const qc = useQueryClient();
  const { init, initError, permsLoaded, user, perms, restart } =
    useRoadSignIn();
  const [artist, setArtist] = useState<string | null>(() =>
    getUrlParams().get("artist"),
  );
  const [creating, setCreating] = useState(false);
  const renderTime = new Date().toISOString();

  const ready = init === "ready";
  const tours = useRetried(
    "tours",
    ready,
    async () => (await api.entities.Tour.list("-created_date")) as Row[],
  );
  const artists = useRetried(
    "artists",
    ready,
    async () => (await api.entities.Artist.list()) as Row[],
  );
  const links = useRetried(
    "moduleLinks",
    ready,
    async () => (await api.entities.TourModuleLink.list()) as Row[],
  );
  const isAdmin = user?.role === "admin";
  const viewer = useMemo(
    () => ({ email: String(user?.email ?? ""), isAdmin, permissions: perms }),
    [user, isAdmin, perms],
  );
  const visible = useMemo(
    () =>
      visibleRoadTours(
        tours.data ?? [],
        artists.data ?? [],
        links.data ?? [],
        viewer,
      ),
    [tours.data, artists.data, links.data, viewer],
  );
  const offered = useMemo(
    () => offeredArtists(artists.data ?? [], viewer),
    [artists.data, viewer],
  );
  const editorOf = (name: unknown) =>
    isAdmin ||
    perms.some(
      (p) => p.artist_name === name && p.permission_level === "editor",
    );
  const creatable = isAdmin ? offered : offered.filter((a) => editorOf(a.name));
  const refreshAll = () =>
    void qc.invalidateQueries({ queryKey: ["road", "list"] });

  const queries = { tours, artists, moduleLinks: links };
  const diagnostics = () => ({
    timestamp: new Date().toISOString(),
    renderTime,
    initState: init,
    permissionsLoaded: permsLoaded,
    currentUser: user?.email ?? null,
    userRole: user?.role ?? null,
    selectedArtist: artist,
    queries: Object.fromEntries(
      Object.entries(queries).map(([k, q]) => [
        k,
        {
          status: q.status,
          error: q.error ? String(q.error) : null,
          count: q.data?.length ?? 0,
        },
      ]),
    ),
  });
  const queryError = Object.values(queries).find((q) => q.error)?.error;

  let body: ReactNode;
  if (init === "booting")
    body = (
      <div className="p-8 text-center">
        <p>Signing you in...</p>
        <p className="text-sm text-muted-foreground">
          This should take less than 8 seconds
        </p>
      </div>
    );
  else if (init === "error")
    body = (
      <div className="p-8 text-center">
        <h2 className="font-semibold">Authentication Error</h2>
        <p>{initError}</p>
        <Button onClick={() => window.location.reload()}>Retry</Button>
      </div>
    );
  else if (queryError)
    body = (
      <div className="p-8 text-center">
        <h2 className="font-semibold">Failed to Load Data</h2>
        <p>
          {queryError instanceof Error ? queryError.message : "Unknown error"}
        </p>
        <p>You may not have permission to access this data.</p>
        <Button onClick={refreshAll}>Retry Queries</Button>
        <Button variant="outline" onClick={() => window.location.reload()}>
          Full Reload
        </Button>
      </div>
    );
  else if (Object.values(queries).some((q) => q.isLoading))
    body = <p className="p-8 text-center">Loading your tours...</p>;
  else if (!artist)
    body =
      offered.length === 0 ? (
        <div className="p-8 text-center">
          <h2 className="text-lg font-semibold">No On The Road Tours</h2>
          {isAdmin ? (
            <>
              <p>
                Create a tour and enable On The Road to track cash and expenses
              </p>
              <Button onClick={() => setCreating(true)}>Create Tour</Button>
            </>
          ) : (
            <p>No tours available. Contact your admin for access.</p>
          )}
        </div>
      ) : (
        <RoadArtistGrid
          offered={offered}
          visible={visible}
          onPick={setArtist}
        />
      );
  else
    body = (
      <RoadTourList
        artist={artist}
        visible={visible}
        isAdmin={isAdmin}
        editorOf={editorOf}
        onCreate={() => setCreating(true)}
        onDeleted={refreshAll}
      />
    );

  return (
    <div className="mx-auto flex max-w-6xl flex-col gap-4 p-4">
      <header className="flex flex-wrap items-center justify-between gap-2">
        <div>
          <Button variant="ghost" size="sm" onClick={() => navigate("/")}>
            Back to Home
          </Button>
          <h1 className="text-2xl font-bold">ON THE ROAD</h1>
          <p className="text-sm text-muted-foreground">
            Cash &amp; Expense Tracker{artist ? ` • ${artist}` : ""}
          </p>
        </div>
        <div className="flex gap-2">
          {artist && (
            <Button variant="outline" size="sm" onClick={() => setArtist(null)}>
              ← Back to Artists
            </Button>
          )}
          {isAdmin && (
            <>
              <Button
                variant="outline"
                size="sm"
                onClick={() => navigate("/artist-management")}
              >
                Artists
              </Button>
              <Button size="sm" onClick={() => setCreating(true)}>
                New Tour
              </Button>
            </>
          )}
        </div>
      </header>
      {body}
      <RoadDebugPanel
        diagnostics={diagnostics}
        init={init}
        permsLoaded={permsLoaded}
        user={user}
        statuses={{
          tours: tours.status,
          artists: artists.status,
          links: links.status,
        }}
        onRetryInit={() => {
          restart();
          void qc.invalidateQueries();
          window.location.reload();
        }}
        onRetryQueries={refreshAll}
      />
      <CreateRoadTourDialog
        open={creating}
        onOpenChange={setCreating}
        artists={artists.data ?? []}
        creatable={creatable}
        onCreated={refreshAll}
      />
    </div>
  );
}

export default function OnTheRoad() {
  return (
    <ErrorBoundary name="OnTheRoad">
      <OnTheRoadList />
    </ErrorBoundary>
  );
}
