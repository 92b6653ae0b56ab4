import { Loader2, LogOut } from "lucide-react";
import type { MouseEvent } from "react";
import { Link } from "react-router";
import { createPageUrl } from "../../kit";
import { StorageImage } from "../../sync";
import { artistGradient, artistInitial } from "../artistTile";
import type { ArtistRecord } from "./types";

export interface ArtistTileProps {
  artist: ArtistRecord;
  lightMode: boolean;
  canLeave: boolean;
  leaving: boolean;
  onLeave(artist: ArtistRecord): void;
}

/** Address of an artist's tours; artists with the same name share it. */
export function artistToursUrl(name: string | null | undefined): string {
  return `${createPageUrl("ArtistTours")}?artist=${encodeURIComponent(name ?? "")}`;
}

export function ArtistTile({
  artist,
  lightMode,
  canLeave,
  leaving,
  onLeave,
}: ArtistTileProps) {
  const name = typeof artist.name === "string" ? artist.name : "";
  const leave = (e: MouseEvent) => {
    // The button sits inside the tile's link: leaving must not open the artist.
    e.preventDefault();
    e.stopPropagation();
    if (!leaving) onLeave(artist);
  };
  return (
    <Link
      to={artistToursUrl(name)}
      data-testid="artist-tile"
      data-artist-id={artist.id}
      className={`group relative flex flex-col overflow-hidden rounded-xl border transition hover:-translate-y-0.5 hover:shadow-lg ${
        lightMode
          ? "border-slate-200 bg-white"
          : "border-slate-700/60 bg-slate-900/70"
      }`}
    >
      <div className="flex aspect-square items-center justify-center overflow-hidden">
        {artist.logo_url ? (
          <StorageImage
            src={artist.logo_url}
            alt={name}
            className="h-full w-full object-cover"
          />
        ) : (
          <div
            data-testid="artist-initial"
            className="flex h-full w-full items-center justify-center text-5xl font-bold text-white"
            style={{ background: artistGradient(name) }}
          >
            {artistInitial(name)}
          </div>
        )}
      </div>
      <div className="p-3">
        <div
          data-testid="artist-name"
          className={`truncate font-semibold ${lightMode ? "text-slate-900" : "text-white"}`}
        >
          {name}
        </div>
        <div
          className={`text-xs ${lightMode ? "text-slate-500" : "text-slate-400"}`}
        >
          View tours →
        </div>
      </div>
      {canLeave && (
        <button
          type="button"
          title={`Remove yourself from ${name}`}
          aria-label={`Remove yourself from ${name}`}
          disabled={leaving}
          onClick={leave}
          className="absolute right-2 top-2 rounded-full bg-black/50 p-1.5 text-white opacity-80 hover:bg-red-600 hover:opacity-100 disabled:opacity-60"
        >
          {leaving ? (
            <Loader2 className="h-4 w-4 animate-spin" />
          ) : (
            <LogOut className="h-4 w-4" />
          )}
        </button>
      )}
    </Link>
  );
}
