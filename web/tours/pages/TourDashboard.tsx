import { ArrowLeft, Loader2, Users } from "lucide-react";
import { useCallback, useEffect, useState } from "react";
import { Link, useLocation, useNavigate } from "react-router";
import { TourDates } from "../components/TourDates";
import { TourNameEditor } from "../components/TourNameEditor";
import { createPageUrl, getUrlParams, navigateToPage } from "../../kit";
import { createLogger } from "../../data/logger";
import {
  auth,
  checkModulesAccess,
  invalidateModuleAccessCache,
  isSuperAdminOrDeveloper,
  type CurrentUser,
} from "../../identity";
import { api, type EntityRecord } from "../../sync/index";
import { MODULE_KEYS, moduleQuery, visibleModules } from "../dashboard";
import { tourStatusLabel } from "../tourLists";

const logger = createLogger("TourDashboard");
const DENSITY_KEY = "tourDashboardDensity";
const STATUS_COLOURS: Record<string, string> = {
  active: "bg-green-600",
  planning: "bg-blue-600",
  offer: "bg-yellow-500",
};

function privileged(me: CurrentUser | null): boolean {
  if (!me) return false;
  if (isSuperAdminOrDeveloper(me) || me.role === "admin") return true;
  try {
    const cached = JSON.parse(sessionStorage.getItem("user_cache") ?? "null");
    return cached?.data?.isAdmin === true;
  } catch {
    return false;
  }
}

/** One tour's module launcher, with renaming and re-dating for privileged users. */
export default function TourDashboard() {
  const location = useLocation();
  const navigate = useNavigate();
  const params = getUrlParams();
  const tourId = params.get("id") ?? params.get("tourId") ?? "";
  const stay = params.get("stay") === "true";
  const [me, setMe] = useState<CurrentUser | null>(null);
  const [tour, setTour] = useState<EntityRecord | null>(null);
  const [merch, setMerch] = useState(false);
  const [access, setAccess] = useState<Record<string, { allowed?: boolean }>>(
    {},
  );
  // The tour read has answered and found nothing (unknown id, or one the user may not read).
  const [missing, setMissing] = useState(false);
  const [density, setDensity] = useState(
    () => localStorage.getItem(DENSITY_KEY) ?? "compact",
  );

  const readTour = useCallback(async () => {
    const rows = await api.entities.Tour.filter({ id: tourId }).catch(() => []);
    const t = rows[0] ?? null;
    setTour(t);
    return t;
  }, [tourId]);

  useEffect(() => {
    let live = true;
    void (async () => {
      let user: CurrentUser;
      try {
        user = await auth.me();
        invalidateModuleAccessCache();
      } catch (e) {
        logger.error("[TourDashboard] Auth error:", e);
        invalidateModuleAccessCache();
        if (navigator.onLine) navigateToPage("Landing");
        return;
      }
      if (!live) return;
      if (!tourId) {
        setMissing(true);
        return;
      }
      setMe(user);
      const t = await readTour();
      if (!live) return;
      setMissing(!t);
      if (!t) return;
      if (typeof t.artist_id === "string" && t.artist_id) {
        const a = await api.entities.Artist.get(t.artist_id).catch(() => null);
        if (live) setMerch(a?.merch_module_enabled === true);
      }
      const answers = await checkModulesAccess(
        user.id,
        String(t.artist_name ?? "") || null,
        tourId,
        MODULE_KEYS,
      );
      if (live) setAccess(answers);
    })();
    return () => {
      live = false;
    };
  }, [tourId, readTour, location.search]);

  const tiles = visibleModules(access, merch);
  const artistName = String(tour?.artist_name ?? "");
  const answered = Object.keys(access).length > 0;
  const only = answered && !stay && tiles.length === 1 ? tiles[0] : null;

  useEffect(() => {
    if (only)
      navigate(
        createPageUrl(only.page) + moduleQuery(only.key, tourId, artistName),
        { replace: true },
      );
  }, [only, navigate, tourId, artistName]);

  if (missing) {
    return (
      <div
        className="flex min-h-[50vh] flex-col items-center justify-center gap-3 text-center"
        data-testid="dashboard-not-found"
      >
        <h1 className="text-2xl font-bold">Tour Not Found</h1>
        <p className="text-sm text-slate-400">This tour could not be found.</p>
        <Link
          to={createPageUrl("Index")}
          className="rounded bg-purple-600 px-4 py-2 text-sm text-white"
        >
          Back to Home
        </Link>
      </div>
    );
  }

  if (!tourId || !tour || !me) {
    return (
      <div
        className="flex min-h-[50vh] items-center justify-center"
        data-testid="dashboard-loading"
      >
        <Loader2 className="h-8 w-8 animate-spin text-purple-500" />
      </div>
    );
  }

  const mayEdit = privileged(me);
  const status = String(tour.status ?? "");

  return (
    <div
      className="mx-auto w-full max-w-6xl space-y-6 px-4 py-6"
      data-testid="tour-dashboard"
    >
      <div className="flex flex-wrap items-start gap-4">
        <Link
          aria-label="Back"
          to={`${createPageUrl("ArtistTours")}?artist=${encodeURIComponent(artistName)}`}
          className="rounded p-2 hover:bg-slate-200"
        >
          <ArrowLeft className="h-5 w-5" />
        </Link>
        <div className="flex-1 space-y-1">
          <TourNameEditor
            tourId={tourId}
            name={String(tour.name ?? "")}
            mayEdit={mayEdit}
            onSaved={readTour}
          />
          <p className="text-sm text-slate-500">{artistName}</p>
          <TourDates
            tour={tour}
            tourId={tourId}
            mayEdit={mayEdit}
            readTour={readTour}
          />
          {status && (
            <span
              data-testid="tour-status"
              className={`inline-block rounded px-2 py-0.5 text-xs text-white ${STATUS_COLOURS[status] ?? "bg-slate-500"}`}
            >
              {tourStatusLabel(status)}
            </span>
          )}
        </div>
        {mayEdit && (
          <Link
            to={`${createPageUrl("TourUsers")}?id=${encodeURIComponent(tourId)}`}
            className="flex items-center gap-1 rounded px-3 py-1 text-sm underline"
          >
            <Users className="h-4 w-4" aria-hidden /> Members
          </Link>
        )}
        {tiles.length > 1 && (
          <div className="hidden gap-1 md:flex">
            {[
              ["comfort", "Comfort", "Larger tiles, 3 per row"],
              ["compact", "Compact", "Smaller tiles, more per row"],
            ].map(([value, label, hint]) => (
              <button
                key={value}
                type="button"
                title={hint}
                aria-pressed={density === value}
                className={`rounded px-3 py-1 text-sm ${density === value ? "bg-purple-600 text-white" : "bg-slate-200 text-slate-700"}`}
                onClick={() => {
                  localStorage.setItem(DENSITY_KEY, value!);
                  setDensity(value!);
                }}
              >
                {label}
              </button>
            ))}
          </div>
        )}
      </div>
      {answered && tiles.length === 0 ? (
        <p className="py-12 text-center text-sm text-slate-400">
          No module of this tour is open to you. Ask the tour&apos;s
          administrator for access.
        </p>
      ) : tiles.length === 0 ? (
        <div
          className="flex flex-col items-center gap-2 py-12"
          data-testid="modules-loading"
        >
          <Loader2 className="h-8 w-8 animate-spin text-purple-500" />
          <p className="text-sm text-slate-500">Fetching your modules…</p>
        </div>
      ) : (
        <div
          className={`grid grid-cols-1 gap-4 sm:grid-cols-2 ${density === "comfort" ? "lg:grid-cols-3" : "lg:grid-cols-4 xl:grid-cols-6"}`}
        >
          {tiles.map((m) => (
            <Link
              key={m.key}
              data-testid="module-tile"
              to={
                createPageUrl(m.page) + moduleQuery(m.key, tourId, artistName)
              }
              className="block min-h-[8rem] rounded-xl p-4 text-white shadow"
              style={{ background: m.gradient }}
            >
              <h3 className="text-lg font-semibold">{m.title}</h3>
              <p className="text-sm opacity-90">{m.description}</p>
            </Link>
          ))}
        </div>
      )}
    </div>
  );
}
