import { Trash2 } from "lucide-react";
import { Link } from "react-router";
import { createPageUrl } from "../../kit";
import {
  localDay,
  tileDates,
  TOUR_STATUSES,
  tourStatusLabel,
  type TourTile,
} from "../tourLists";

const TILE_BACKGROUNDS: Record<string, string> = {
  active: "linear-gradient(135deg, #CA8A04 0%, #FACC15 100%)",
  planning: "linear-gradient(135deg, #0E7490 0%, #22D3EE 100%)",
  offer: "linear-gradient(135deg, #C2410C 0%, #FB923C 100%)",
  completed: "linear-gradient(135deg, #047857 0%, #34D399 100%)",
};

/** One tile of the artist's tours page: a link to the tour dashboard of its first tour. */
export function TourTileCard({
  tile,
  canDelete,
  onStatus,
  onDelete,
}: {
  tile: TourTile;
  canDelete: boolean;
  onStatus: (status: string) => void;
  onDelete: () => void;
}) {
  const status = String(tile.tour.status ?? "") || "planning";
  const name = String(tile.tour.name ?? "");
  const year = localDay(tile.start)?.getFullYear();
  const stop = (e: { preventDefault(): void; stopPropagation(): void }) => {
    e.preventDefault();
    e.stopPropagation();
  };
  return (
    <Link
      to={`${createPageUrl("TourDashboard")}?id=${encodeURIComponent(tile.tour.id)}`}
      data-testid="tour-tile"
      className="relative block min-h-[9rem] overflow-hidden rounded-xl p-4 text-white shadow"
      style={{
        background: TILE_BACKGROUNDS[status] ?? TILE_BACKGROUNDS.planning,
      }}
    >
      {year !== undefined && (
        <span className="pointer-events-none absolute -right-2 bottom-0 text-6xl font-black opacity-20">
          &apos;{String(year).slice(-2)}
        </span>
      )}
      <div className="flex items-start justify-between gap-2">
        {canDelete ? (
          <select
            aria-label={`Status of ${name}`}
            // Without appearance none WebKitGTK draws the theme's own (white) box under the
            // white text and ignores the tint.
            className="appearance-none rounded bg-black/30 px-2 py-1 text-xs"
            value={status}
            onClick={stop}
            onChange={(e) => onStatus(e.target.value)}
          >
            {TOUR_STATUSES.map(([v, l]) => (
              <option key={v} value={v} className="text-black">
                {l}
              </option>
            ))}
          </select>
        ) : (
          <span className="rounded bg-black/30 px-2 py-1 text-xs">
            {tourStatusLabel(status)}
          </span>
        )}
        {canDelete && (
          <button
            type="button"
            title={`Delete ${name}`}
            aria-label={`Delete ${name}`}
            className="rounded p-1 hover:bg-black/30"
            onClick={(e) => {
              stop(e);
              onDelete();
            }}
          >
            <Trash2 className="h-4 w-4" />
          </button>
        )}
      </div>
      <h3 className="mt-4 text-lg font-semibold">{name}</h3>
      <p className="text-sm opacity-90">{tileDates(tile.start, tile.end)}</p>
    </Link>
  );
}
