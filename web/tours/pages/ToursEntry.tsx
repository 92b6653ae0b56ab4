import { Loader2 } from "lucide-react";
import { useCallback, useEffect, useMemo, useState } from "react";
import { Link, useLocation } from "react-router";
import { Button, createPageUrl, getUrlParams, navigateToPage } from "../../kit";
import { createLogger } from "../../data/logger";
import { auth, EnableModulesModal, type CurrentUser } from "../../identity";
import { api } from "../../sync/index";
import { BudgetTourCard } from "../components/BudgetTourCard";
import { CreateTourDialog } from "../createTour/index";
import { readBudgeting, type BudgetingSnapshot } from "../budgetingData";
import { createTourFromBudgetingList, type Payload } from "../pipelines";
import {
  budgetingTours,
  groupByArtist,
  isFinished,
  sortNewestFirst,
  statusDotClass,
  type TourRow,
} from "../tourLists";

const logger = createLogger("Tours");

/** The Budgeting tours list: the tours of the Budgeting module by artist, opening tour detail. */
export default function ToursEntry() {
  const location = useLocation();
  const [me, setMe] = useState<CurrentUser | null>(null);
  const [snap, setSnap] = useState<BudgetingSnapshot | null>(null);
  const [artist, setArtist] = useState<string | null>(null);
  const [newArtist, setNewArtist] = useState("");
  const [tab, setTab] = useState<"current" | "previous">("current");
  const [enabling, setEnabling] = useState<TourRow | null>(null);

  useEffect(() => {
    setArtist(getUrlParams().get("artist") || null);
  }, [location.search, location.hash]);

  const reload = useCallback(async (user: CurrentUser) => {
    setSnap(await readBudgeting(user));
  }, []);

  useEffect(() => {
    void (async () => {
      try {
        if (!(await auth.isAuthenticated())) {
          navigateToPage("Landing");
          return;
        }
        const user = await auth.me();
        setMe(user);
        await reload(user);
      } catch (e) {
        logger.error("[Tours] Failed to load:", e);
        navigateToPage("Landing");
      }
    })();
  }, [reload]);

  const groups = useMemo(
    () =>
      snap
        ? groupByArtist(
            budgetingTours(snap.tours, snap.viewer, snap.artists, snap.links),
          )
        : [],
    [snap],
  );

  if (!me || !snap) {
    return (
      <div className="flex min-h-[50vh] items-center justify-center">
        <Loader2 className="h-8 w-8 animate-spin text-purple-500" />
      </div>
    );
  }

  const { viewer } = snap;
  const isAdmin = viewer.role === "admin";
  const mayManage = viewer.privileged || isAdmin;
  if (!mayManage && viewer.permittedArtists.length === 0) {
    return (
      <div
        className="mx-auto max-w-md py-16 text-center"
        data-testid="tours-no-artists"
      >
        <h1 className="text-xl font-semibold">No Artists Assigned</h1>
        <p className="my-4 text-sm text-slate-500">
          You don&apos;t have access to any artists yet. Please contact your
          administrator to be assigned to an artist.
        </p>
        <Button onClick={() => navigateToPage("ContactAdmin")}>
          Contact Admin
        </Button>
      </div>
    );
  }

  // A failure is the dialog's to say: it keeps what was typed for the next press.
  const onCreateTour = async (payload: Payload) => {
    const tour = await createTourFromBudgetingList({
      ...payload,
      artist_name: payload.artist_name || artist || newArtist,
    });
    // The tour is made: a list that cannot be read again is no failed creation.
    await reload(me).catch((e: unknown) =>
      logger.error("[Tours] Reading the list after a creation failed:", e),
    );
    setEnabling(tour as TourRow);
    return tour;
  };

  const updateStatus = async (id: string, status: string) => {
    try {
      await api.entities.Tour.update(id, { status });
      await reload(me);
    } catch (e) {
      logger.error("[Tours] Status change failed:", e);
    }
  };

  const dialogArtist = artist ?? newArtist;
  const dialog = (
    <span className="inline-flex items-center gap-2">
      {!artist && (
        <select
          aria-label="Artist"
          className="h-9 rounded-md border px-2 text-sm"
          value={newArtist}
          onChange={(e) => setNewArtist(e.target.value)}
        >
          <option value="">Select an artist...</option>
          {[...new Set(snap.artists.map((a) => String(a.name ?? "")))]
            .filter(Boolean)
            .sort((a, b) => a.localeCompare(b))
            .map((n) => (
              <option key={n} value={n}>
                {n}
              </option>
            ))}
        </select>
      )}
      <CreateTourDialog
        defaultArtist={dialogArtist || null}
        onCreateTour={onCreateTour}
      />
    </span>
  );
  const selected = artist
    ? (groups.find(([n]) => n === artist)?.[1] ?? [])
    : [];
  const current = selected.filter((t) => !isFinished(t));
  const previous = sortNewestFirst(selected.filter((t) => isFinished(t)));
  const card = (t: TourRow, dimmed: boolean) => (
    <BudgetTourCard
      key={t.id}
      tour={t}
      data={snap.data}
      isAdmin={isAdmin}
      dimmed={dimmed}
      onStatus={(s) => void updateStatus(t.id, s)}
      onEnableModules={() => setEnabling(t)}
    />
  );

  return (
    <div
      className="mx-auto w-full max-w-6xl space-y-6 px-4 py-6"
      data-testid="budgeting-tours"
    >
      <div className="flex flex-wrap items-center justify-between gap-3">
        <div>
          <Link to={createPageUrl("Index")} className="text-sm underline">
            Back to Home
          </Link>
          <h1 className="text-2xl font-bold">Quelvar Tours Budgeting</h1>
          {artist ? (
            <>
              <button
                type="button"
                className="text-sm underline"
                onClick={() => setArtist(null)}
              >
                ← Back to Artists
              </button>
              <p className="text-sm text-slate-500">{artist} Tours</p>
            </>
          ) : (
            <p className="text-sm text-slate-500">
              Select an artist to view their tours
            </p>
          )}
        </div>
        <div className="flex flex-wrap items-center gap-2">
          <Button variant="outline" asChild>
            <Link to={createPageUrl("RapidBudget")}>Rapid Budget</Link>
          </Button>
          <Button
            variant="outline"
            onClick={() => navigateToPage("ArtistManagement")}
          >
            Artists
          </Button>
          {viewer.privileged && viewer.role !== "developer" && (
            <Button
              variant="outline"
              onClick={() => navigateToPage("UserManagement")}
            >
              Users
            </Button>
          )}
          {mayManage && (
            <>
              <Button
                variant="outline"
                onClick={() => navigateToPage("TourBin")}
              >
                Bin
              </Button>
              {dialog}
            </>
          )}
        </div>
      </div>

      {!artist &&
        (groups.length === 0 ? (
          <div className="py-12 text-center">
            <h2 className="text-lg font-semibold">No Budgeting Tours Yet</h2>
            <p className="text-sm text-slate-500">
              {mayManage
                ? "Create your first tour to start budgeting and financial planning"
                : "No tours available. Contact your admin to get started."}
            </p>
          </div>
        ) : (
          <div className="grid grid-cols-1 gap-4 md:grid-cols-2 lg:grid-cols-3">
            {groups.map(([name, list]) => (
              <button
                key={name}
                type="button"
                data-testid="artist-group"
                className="rounded-xl border bg-card p-4 text-left text-card-foreground shadow-sm"
                onClick={() => setArtist(name)}
              >
                <h3 className="font-semibold">{name}</h3>
                <p className="text-sm text-slate-500">
                  {list.length} {list.length === 1 ? "tour" : "tours"}
                </p>
                <ul className="mt-2 space-y-1 text-sm">
                  {list.slice(0, 3).map((t) => (
                    <li
                      key={t.id}
                      className="flex items-center gap-2"
                      data-testid="artist-group-tour"
                    >
                      <span
                        aria-hidden="true"
                        data-testid="status-dot"
                        className={`h-2 w-2 shrink-0 rounded-full ${statusDotClass(t.status)}`}
                      />
                      {String(t.name ?? "")}
                    </li>
                  ))}
                  {list.length > 3 && <li>+{list.length - 3} more</li>}
                </ul>
              </button>
            ))}
          </div>
        ))}

      {artist &&
        (selected.length === 0 ? (
          <div className="py-12 text-center">
            <h2 className="text-lg font-semibold">No Tours for {artist}</h2>
            <p className="text-sm text-slate-500">
              Create a tour to start budgeting and planning
            </p>
          </div>
        ) : (
          <div className="space-y-4">
            <div role="tablist" className="flex gap-2">
              {(["current", "previous"] as const).map((t) => (
                <button
                  key={t}
                  type="button"
                  role="tab"
                  aria-selected={tab === t}
                  className={`rounded-md px-3 py-1.5 text-sm ${tab === t ? "bg-purple-600 text-white" : "bg-slate-200 text-slate-700"}`}
                  onClick={() => setTab(t)}
                >
                  {t === "current" ? "Current" : "Previous"} (
                  {(t === "current" ? current : previous).length})
                </button>
              ))}
            </div>
            <div className="grid grid-cols-1 gap-4 md:grid-cols-2 lg:grid-cols-3">
              {tab === "current" && current.map((t) => card(t, false))}
              {tab === "previous" && previous.map((t) => card(t, true))}
            </div>
            {(tab === "current" ? current : previous).length === 0 && (
              <p className="text-center text-sm text-slate-500">
                {tab === "current"
                  ? "No current or upcoming tours."
                  : "No previous tours yet."}
              </p>
            )}
          </div>
        ))}

      <EnableModulesModal
        open={!!enabling}
        onOpenChange={(o) => !o && setEnabling(null)}
        tourId={enabling?.id ?? null}
        tourName={enabling ? String(enabling.name ?? "") : null}
        currentModule="budgeting"
        onSuccess={() => void reload(me)}
      />
    </div>
  );
}
