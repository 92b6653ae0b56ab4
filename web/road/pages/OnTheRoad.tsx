import { useQuery, useQueryClient } from "@tanstack/react-query";
import { Trash2 } from "lucide-react";
import { Component, useEffect, useMemo, useState, type ReactNode } from "react";
import { useNavigate } from "react-router";
import {
  Button,
  Card,
  Dialog,
  DialogContent,
  DialogHeader,
  DialogTitle,
  formatDate,
  getUrlParams,
  useConfirm,
  TextField,
} from "../../kit";
import { createLogger } from "../../data/logger";
import { auth, DuplicateArtistModal, EnableModulesModal } from "../../identity";
import { api } from "../../sync";
import { SelectField } from "../components/fields";
import {
  isPastTour,
  offeredArtists,
  sortRoadTours,
  visibleRoadTours,
} from "../tourList";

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

type Init = "booting" | "ready" | "error";
const NEW_ARTIST = "__new__";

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
  const confirm = useConfirm();
  const [init, setInit] = useState<Init>("booting");
  const [initError, setInitError] = useState("");
  const [permsLoaded, setPermsLoaded] = useState(false);
  const [user, setUser] = useState<{
    email?: string | null;
    role?: string;
  } | null>(null);
  const [perms, setPerms] = useState<Row[]>([]);
  const [artist, setArtist] = useState<string | null>(() =>
    getUrlParams().get("artist"),
  );
  const [creating, setCreating] = useState(false);
  const [enableFor, setEnableFor] = useState<Row | null>(null);
  const [duplicate, setDuplicate] = useState<{
    artist: Row | null;
    name: string;
  } | null>(null);
  const [form, setForm] = useState({
    name: "",
    artist: "",
    start: "",
    end: "",
  });
  const renderTime = new Date().toISOString();

  useEffect(() => {
    let done = false;
    const timer = setTimeout(() => {
      if (done) return;
      setInit("error");
      setInitError("Authentication timeout after 8 seconds");
      setPermsLoaded(true);
    }, 8_000);
    void (async () => {
      try {
        if (!(await auth.isAuthenticated())) {
          navigate("/landing");
          return;
        }
        const me = (await auth.me()) as { email?: string; role?: string };
        setUser(me);
        if (me?.role !== "admin")
          setPerms(
            (await api.entities.ArtistUserPermission.filter({
              user_email: me?.email,
            }).catch((e) => {
              log.error("permissions read failed", e);
              return [];
            })) as Row[],
          );
        setInit("ready");
      } catch (e) {
        log.error("Init error:", e);
        setInit("error");
        setInitError(
          e instanceof Error && e.message
            ? e.message
            : "Failed to authenticate",
        );
      } finally {
        done = true;
        clearTimeout(timer);
        setPermsLoaded(true);
      }
    })();
    return () => clearTimeout(timer);
  }, [navigate]);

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

  const deleteTour = async (t: Row) => {
    const yes = await confirm({
      title: "Delete Tour",
      message:
        "Are you sure you want to delete this tour and all its expenses? This cannot be undone.",
      confirmText: "Delete",
      cancelText: "Cancel",
      destructive: true,
    });
    if (!yes) return;
    const [expenses, cash] = await Promise.all([
      api.entities.Expense.filter({ tour_id: t.id }),
      api.entities.CashEntry.filter({ tour_id: t.id }),
    ]);
    await Promise.all([
      ...expenses.map((e) => api.entities.Expense.delete(String(e.id))),
      ...cash.map((c) => api.entities.CashEntry.delete(String(c.id))),
    ]);
    await api.entities.Tour.delete(t.id);
    refreshAll();
  };

  const createTour = async (e: React.FormEvent) => {
    e.preventDefault();
    try {
      const known = (artists.data ?? []).find((a) => a.name === form.artist);
      if (!known) await api.entities.Artist.create({ name: form.artist });
      const tour = (await api.entities.Tour.create({
        name: form.name,
        artist_name: form.artist,
        artist_id: known?.id ?? undefined,
        start_date: form.start,
        end_date: form.end || null,
        status: "active",
      })) as Row;
      refreshAll();
      setCreating(false);
      setForm({ name: "", artist: "", start: "", end: "" });
      setEnableFor(tour);
    } catch (err) {
      const message = err instanceof Error ? err.message : String(err);
      if (/unique/i.test(message) && /name/i.test(message)) {
        const found = (await api.entities.Artist.filter({
          name: form.artist,
        })) as Row[];
        setDuplicate({ artist: found[0] ?? null, name: form.artist });
      } else window.alert(message);
    }
  };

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
        <div className="grid gap-3 sm:grid-cols-2 lg:grid-cols-3">
          {offered.map((a) => {
            const mine = visible.filter((t) => t.artist_name === a.name);
            return (
              <Card
                key={a.id}
                role="button"
                tabIndex={0}
                className="cursor-pointer p-4"
                onClick={() => setArtist(String(a.name))}
              >
                <h3 className="font-semibold">{String(a.name)}</h3>
                <p className="text-sm text-muted-foreground">
                  {mine.length} {mine.length === 1 ? "tour" : "tours"}
                </p>
                {mine.length === 0 ? (
                  <p className="text-sm">No tours yet</p>
                ) : (
                  <ul className="text-sm">
                    {mine.slice(0, 3).map((t) => (
                      <li key={t.id} className="flex items-center gap-2">
                        <span
                          className={`h-2 w-2 rounded-full ${t.status === "active" ? "bg-green-500" : t.status === "planning" ? "bg-cyan-500" : "bg-gray-400"}`}
                        />
                        {String(t.name ?? "")}
                      </li>
                    ))}
                    {mine.length > 3 && <li>+{mine.length - 3} more</li>}
                  </ul>
                )}
              </Card>
            );
          })}
        </div>
      );
  else {
    const mine = sortRoadTours(
      visible.filter((t) => t.artist_name === artist && t.name),
    );
    const now = Date.now();
    const current = mine.filter((t) => !isPastTour(t, now));
    const past = mine
      .filter((t) => isPastTour(t, now))
      .sort((a, b) =>
        String(b.end_date || b.start_date).localeCompare(
          String(a.end_date || a.start_date),
        ),
      );
    const card = (t: Row, dim: boolean) => (
      <Card
        key={t.id}
        className={`flex items-center justify-between p-4 ${dim ? "opacity-60" : ""}`}
      >
        <button
          type="button"
          className="flex-1 text-left"
          onClick={() =>
            navigate(`/on-the-road-dashboard?id=${encodeURIComponent(t.id)}`)
          }
        >
          <div className="font-semibold">
            {String(t.name || "Untitled Tour")}
          </div>
          <div className="text-sm text-muted-foreground">
            {String(t.artist_name || "Unknown Artist")}
          </div>
          <div className="text-sm">
            {formatDate(t.start_date as string, "MMM d")} –{" "}
            {formatDate(t.end_date as string, "MMM d, yyyy")}
          </div>
        </button>
        {editorOf(t.artist_name) && (
          <Button
            size="sm"
            variant="ghost"
            title="Delete"
            onClick={() => void deleteTour(t)}
          >
            <Trash2 className="h-4 w-4" />
          </Button>
        )}
      </Card>
    );
    body =
      mine.length === 0 ? (
        <div className="p-8 text-center">
          <h2 className="text-lg font-semibold">No Tours for {artist}</h2>
          <p>Create a tour to start tracking finances on the road</p>
          {isAdmin && (
            <Button onClick={() => setCreating(true)}>Create Tour</Button>
          )}
        </div>
      ) : (
        <div className="grid gap-4">
          <section>
            <h2 className="mb-2 font-semibold">Current / Upcoming Tours</h2>
            <div className="grid gap-2">
              {current.map((t) => card(t, false))}
            </div>
          </section>
          {past.length > 0 && (
            <section>
              <h2 className="mb-2 font-semibold">Previous Tours</h2>
              <div className="grid gap-2">{past.map((t) => card(t, true))}</div>
            </section>
          )}
        </div>
      );
  }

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
      <details className="fixed bottom-2 right-2 z-40 max-w-xs rounded border bg-background p-2 text-xs">
        <summary>OnTheRoad Debug</summary>
        <pre>{JSON.stringify(diagnostics(), null, 2)}</pre>
        <div className="mt-1 grid gap-1">
          <div>Init Status: {init}</div>
          <div>Permissions: {permsLoaded ? "loaded" : "loading"}</div>
          <div>
            User: {user?.email ?? "not loaded"} ({user?.role ?? "no role"})
          </div>
          <div>Tours Query: {tours.status}</div>
          <div>Artists Query: {artists.status}</div>
          <div>Module Links Query: {links.status}</div>
        </div>
        <div className="mt-1 flex gap-1">
          <Button
            size="sm"
            variant="outline"
            onClick={() =>
              void navigator.clipboard
                .writeText(JSON.stringify(diagnostics(), null, 2))
                .then(() => window.alert("Diagnostics copied to clipboard"))
            }
          >
            Copy
          </Button>
          <Button
            size="sm"
            variant="outline"
            onClick={() => {
              setInit("booting");
              setUser(null);
              void qc.invalidateQueries();
              window.location.reload();
            }}
          >
            Retry Init
          </Button>
          <Button size="sm" variant="outline" onClick={refreshAll}>
            Retry Queries
          </Button>
        </div>
      </details>
      <Dialog open={creating} onOpenChange={setCreating}>
        <DialogContent>
          <DialogHeader>
            <DialogTitle>Create New Tour</DialogTitle>
          </DialogHeader>
          <form className="grid gap-3" onSubmit={(e) => void createTour(e)}>
            <TextField
              label="Tour Name"
              required
              value={form.name}
              onValue={(name) => setForm((f) => ({ ...f, name }))}
            />
            {creatable.length > 0 && (
              <SelectField
                label="Artist Name"
                placeholder="Select an artist"
                value={
                  creatable.some((a) => a.name === form.artist)
                    ? form.artist
                    : ""
                }
                onValue={(v) =>
                  setForm((f) => ({ ...f, artist: v === NEW_ARTIST ? "" : v }))
                }
                options={[
                  ...creatable.map((a) => ({
                    value: String(a.name),
                    label: String(a.name),
                  })),
                  { value: NEW_ARTIST, label: "+ Enter New Artist" },
                ]}
              />
            )}
            <TextField
              label={creatable.length > 0 ? "New artist" : "Artist Name"}
              placeholder={
                creatable.length > 0
                  ? "Or type new artist name..."
                  : "Enter artist name"
              }
              required
              value={form.artist}
              onValue={(a) => setForm((f) => ({ ...f, artist: a }))}
            />
            <TextField
              label="Start Date"
              type="date"
              required
              value={form.start}
              onValue={(start) => setForm((f) => ({ ...f, start }))}
            />
            <TextField
              label="End Date"
              type="date"
              value={form.end}
              onValue={(end) => setForm((f) => ({ ...f, end }))}
            />
            <Button type="submit">Create Tour</Button>
          </form>
        </DialogContent>
      </Dialog>
      <EnableModulesModal
        open={enableFor !== null}
        onOpenChange={(open) => !open && setEnableFor(null)}
        tourId={enableFor?.id ?? null}
        tourName={(enableFor?.name as string) ?? null}
        currentModule="on_the_road"
        onSuccess={refreshAll}
      />
      <DuplicateArtistModal
        open={duplicate !== null}
        onOpenChange={(open) => !open && setDuplicate(null)}
        existingArtist={duplicate?.artist ?? null}
        originalName={duplicate?.name ?? ""}
        onCreateNew={(name) => {
          setDuplicate(null);
          setForm((f) => ({ ...f, artist: name }));
        }}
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
