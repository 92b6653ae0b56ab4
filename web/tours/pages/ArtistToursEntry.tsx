import { Loader2 } from "lucide-react";
import { useCallback, useEffect, useMemo, useState } from "react";
import { Link, useLocation } from "react-router";
import {
  createPageUrl,
  getUrlParams,
  navigateToPage,
  toast,
  useConfirm,
} from "../../kit";
import { createLogger, messageOf } from "../../data/logger";
import {
  auth,
  canCreateTourForArtist,
  canDeleteTourForArtist,
  canEditArtist,
  isSuperAdmin,
  type CurrentUser,
} from "../../identity";
import { api, type EntityRecord } from "../../sync/index";
import { TourTileCard } from "../components/TourTileCard";
import { CreateTourDialog } from "../createTour/index";
import { createTourForArtist, type Payload } from "../pipelines";
import {
  mergeTiles,
  normName,
  splitArtistTours,
  type ArtistTab,
  type TourRow,
} from "../tourLists";

const logger = createLogger("ArtistTours");

interface Rights {
  create: boolean;
  del: boolean;
  edit: boolean;
}
const NO_RIGHTS: Rights = { create: false, del: false, edit: false };

const EMPTY: Record<ArtistTab, [string, string]> = {
  current: ["No Tours Yet", "Create your first tour to get started"],
  previous: [
    "No previous tours",
    "Tours that finished more than a week ago will appear here.",
  ],
  offers: ["No offers", "Tours marked as an offer will appear here."],
  archived: [
    "No archived tours",
    "Set a tour’s status to Archived to move it here.",
  ],
};

async function signedInUser(): Promise<CurrentUser | null> {
  try {
    return await auth.me();
  } catch (e) {
    logger.error("[ArtistTours] Auth error:", e);
    try {
      return await auth.me();
    } catch {
      return null;
    }
  }
}

/** The page's artist: by `artist` (a name) or by `artist_id`, so Back from a dashboard returns. */
function useArtistParam(): { name: string; id: string } {
  const location = useLocation();
  return useMemo(() => {
    const p = getUrlParams();
    return { name: p.get("artist") ?? "", id: p.get("artist_id") ?? "" };
    // The router's location is what changes; the parameters are read from the address.
  }, [location.search, location.hash]); // eslint-disable-line react-hooks/exhaustive-deps
}

/** One artist's tours as tiles in tabs, each opening the tour dashboard. */
export default function ArtistToursEntry() {
  const confirm = useConfirm();
  const param = useArtistParam();
  const [user, setUser] = useState<CurrentUser | null>(null);
  const [artist, setArtist] = useState<EntityRecord | null>(null);
  const [artistName, setArtistName] = useState(param.name);
  const [rights, setRights] = useState<Rights>(NO_RIGHTS);
  const [tours, setTours] = useState<TourRow[] | null>(null);
  const [tab, setTab] = useState<ArtistTab>("current");

  const loadTours = useCallback(async (name: string) => {
    const all = (await api.entities.Tour.list().catch(() => [])) as TourRow[];
    setTours(all.filter((t) => normName(t.artist_name) === normName(name)));
  }, []);

  useEffect(() => {
    let live = true;
    void (async () => {
      const me = await signedInUser();
      if (!live) return;
      if (!me) {
        if (navigator.onLine) navigateToPage("Landing");
        return;
      }
      setUser(me);
      const artists = await api.entities.Artist.list().catch(() => []);
      const hit = param.id
        ? artists.find((a) => a.id === param.id)
        : artists.find((a) => a.name === param.name);
      const name = param.name || String(hit?.name ?? "");
      if (!name) {
        navigateToPage("Index");
        return;
      }
      const id = typeof hit?.id === "string" ? hit.id : "";
      const [create, del, edit] = id
        ? await Promise.all([
            canCreateTourForArtist(id),
            canDeleteTourForArtist(id),
            canEditArtist(id),
          ])
        : [false, false, false];
      if (!live) return;
      setArtist(hit ?? null);
      setArtistName(name);
      setRights({ create, del, edit });
      await loadTours(name);
    })();
    return () => {
      live = false;
    };
  }, [param, loadTours]);

  const split = useMemo(() => splitArtistTours(tours ?? []), [tours]);
  const email = normName(user?.email);
  const seesOffers =
    user?.role === "admin" ||
    user?.role === "developer" ||
    isSuperAdmin(user?.email ?? null) ||
    (!!email && normName(artist?.owner_email) === email);
  const tabs: ArtistTab[] = [
    "current",
    "previous",
    ...(seesOffers ? (["offers"] as const) : []),
    ...(rights.edit ? (["archived"] as const) : []),
  ];
  const shown = tabs.includes(tab) ? tab : "current";
  const tiles = mergeTiles(split[shown], shown === "previous");
  const count = split[shown].length;

  const onCreateTour = async (payload: Payload) => {
    const created = await createTourForArtist(payload, {
      artist: {
        id: typeof artist?.id === "string" ? artist.id : null,
        name: artistName,
      },
      confirm: (message) => confirm(message),
    });
    await loadTours(artistName);
    return created;
  };

  const update = async (id: string, status: string) => {
    try {
      await api.entities.Tour.update(id, { status });
      await loadTours(artistName);
    } catch (e) {
      logger.error("[ArtistTours] Status change failed:", e);
    }
  };

  const remove = async (tour: TourRow) => {
    const name = String(tour.name ?? "");
    const yes = await confirm({
      title: "Delete Tour",
      message: `Are you sure you want to delete "${name}"? This action cannot be undone.`,
      confirmText: "Delete",
      cancelText: "Cancel",
      destructive: true,
    });
    if (!yes) return;
    try {
      await api.entities.Tour.delete(tour.id);
      await loadTours(artistName);
    } catch (e) {
      logger.error("[ArtistTours] Delete failed:", e);
      toast({
        title: "Could not delete the tour",
        description: messageOf(e),
        variant: "destructive",
      });
    }
  };

  if (!user || tours === null) {
    return (
      <div className="flex min-h-[50vh] items-center justify-center">
        <Loader2 className="h-8 w-8 animate-spin text-purple-500" />
      </div>
    );
  }

  const dialog = rights.create ? (
    <CreateTourDialog defaultArtist={artistName} onCreateTour={onCreateTour} />
  ) : null;
  const [emptyTitle, emptyText] = EMPTY[shown];

  return (
    <div
      className="mx-auto w-full max-w-6xl space-y-6 px-4 py-6"
      data-testid="artist-tours"
    >
      <Link to={createPageUrl("Index")} className="text-sm underline">
        Back to artists
      </Link>
      <div className="flex flex-wrap items-center justify-between gap-4">
        <div>
          <h1 className="text-2xl font-bold">{artistName}</h1>
          <p className="text-sm text-slate-500" data-testid="tour-count">
            {count} {count === 1 ? "tour" : "tours"}
            {rights.del && split.binCount > 0 && (
              <>
                {" · "}
                <Link to={createPageUrl("TourBin")} className="underline">
                  {split.binCount} in bin
                </Link>
              </>
            )}
          </p>
        </div>
        {count > 0 && dialog}
      </div>
      <div role="tablist" className="flex gap-2">
        {tabs.map((t) => (
          <button
            key={t}
            type="button"
            role="tab"
            aria-selected={t === shown}
            className={`rounded-md px-3 py-1.5 text-sm ${t === shown ? "bg-purple-600 text-white" : "bg-slate-200 text-slate-700"}`}
            onClick={() => setTab(t)}
          >
            {t[0]!.toUpperCase() + t.slice(1)} ({split[t].length})
          </button>
        ))}
      </div>
      {tiles.length === 0 ? (
        <div className="py-12 text-center" data-testid="tours-empty">
          {shown === "current" && !rights.create ? (
            <p>No tours available for this artist</p>
          ) : (
            <>
              <h2 className="text-lg font-semibold">{emptyTitle}</h2>
              <p className="text-sm text-slate-500">{emptyText}</p>
              {shown === "current" && (
                <div className="mt-4 flex justify-center">{dialog}</div>
              )}
            </>
          )}
        </div>
      ) : (
        <div className="grid grid-cols-1 gap-4 sm:grid-cols-2 lg:grid-cols-3">
          {tiles.map((tile) => (
            <TourTileCard
              key={tile.tour.id}
              tile={tile}
              canDelete={rights.del}
              onStatus={(s) => void update(tile.tour.id, s)}
              onDelete={() => remove(tile.tour)}
            />
          ))}
        </div>
      )}
    </div>
  );
}
