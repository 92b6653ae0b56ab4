import {
  ImagePlus,
  Music,
  Pencil,
  Plus,
  Search,
  Trash2,
  Users,
} from "lucide-react";
import { useRef, useState } from "react";
import { Button, Card, CardContent, Input } from "../../../kit";
import { StorageImage } from "../../../sync";
import { artistGradient, artistInitial } from "../../artistTile";
import {
  rosterFigures,
  searchArtists,
  tileCaption,
  type Row,
} from "../artistRoster";

interface Props {
  artists: Row[];
  /** Why the artists could not be read (online, with no local copy); null when they were. */
  loadError?: string | null;
  onRetry?(): void;
  crew: Row[];
  tours: Row[];
  onOpen(artist: Row): void;
  onNew(): void;
  onRename(artist: Row): void;
  onDelete(artist: Row): void;
  onLogo(artist: Row, file: File): void;
}

/** The figures, the search and one tile per owned artist. */
export function ArtistRoster({
  artists,
  loadError = null,
  onRetry,
  crew,
  tours,
  onOpen,
  onNew,
  onRename,
  onDelete,
  onLogo,
}: Props) {
  const [search, setSearch] = useState("");
  const [logoFor, setLogoFor] = useState<Row | null>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  const figures = rosterFigures(artists, crew, tours);
  const shown = searchArtists(artists, search);

  const stop = (e: { stopPropagation(): void }) => e.stopPropagation();
  return (
    <div className="space-y-4">
      <div className="grid grid-cols-3 gap-3" data-testid="roster-figures">
        {[
          ["Artists", figures.artists],
          ["Crew", figures.crew],
          ["Active tours", figures.activeTours],
        ].map(([label, value]) => (
          <Card key={label as string}>
            <CardContent className="p-4">
              <div
                className="text-2xl font-bold"
                data-testid={`figure-${String(label).toLowerCase().replace(" ", "-")}`}
              >
                {value}
              </div>
              <div className="text-sm text-muted-foreground">{label}</div>
            </CardContent>
          </Card>
        ))}
      </div>
      <div className="flex items-center gap-2">
        <div className="relative flex-1">
          <Search className="absolute left-2 top-2.5 h-4 w-4 opacity-50" />
          <Input
            className="pl-8"
            placeholder="Search artists..."
            value={search}
            onChange={(e) => setSearch(e.target.value)}
          />
        </div>
        <Button onClick={onNew}>
          <Plus className="mr-1 h-4 w-4" />
          New artist
        </Button>
      </div>
      {loadError !== null ? (
        <div
          role="alert"
          className="flex items-center gap-3 text-sm text-destructive"
        >
          <span>Could not load your artists: {loadError}</span>
          {onRetry && (
            <Button size="sm" variant="outline" onClick={onRetry}>
              Retry
            </Button>
          )}
        </div>
      ) : artists.length === 0 ? (
        <p className="text-sm text-muted-foreground">
          No artists yet — click "+ New artist" to add one.
        </p>
      ) : (
        <div className="grid grid-cols-2 gap-3 md:grid-cols-4">
          {shown.map((a) => {
            const name = String(a.name ?? "");
            const crewCount = crew.filter((c) => c.artist_name === name).length;
            const tourCount = tours.filter(
              (t) => t.artist_name === name,
            ).length;
            return (
              <div
                key={String(a.id)}
                role="button"
                tabIndex={0}
                data-testid="artist-tile"
                data-artist={name}
                className="cursor-pointer rounded-lg border p-3 hover:shadow"
                onClick={() => onOpen(a)}
                onKeyDown={(e) => e.key === "Enter" && onOpen(a)}
              >
                <div
                  className="mb-2 flex h-24 items-center justify-center overflow-hidden rounded-md"
                  style={
                    a.logo_url
                      ? undefined
                      : { background: artistGradient(name) }
                  }
                >
                  {a.logo_url ? (
                    <StorageImage
                      src={String(a.logo_url)}
                      alt={name}
                      className="h-full w-full object-cover"
                    />
                  ) : (
                    <span className="text-3xl font-bold text-white">
                      {artistInitial(name)}
                    </span>
                  )}
                </div>
                <div className="font-semibold">{name}</div>
                <div className="flex items-center gap-1 text-xs text-muted-foreground">
                  <Users className="h-3 w-3" />
                  {tileCaption(crewCount, tourCount)}
                </div>
                <div
                  className="mt-2 flex gap-1"
                  onClick={stop}
                  onKeyDown={stop}
                >
                  <Button
                    size="icon"
                    variant="ghost"
                    title="Update logo"
                    aria-label="Update logo"
                    onClick={() => {
                      setLogoFor(a);
                      fileInput.current?.click();
                    }}
                  >
                    <ImagePlus className="h-4 w-4" />
                  </Button>
                  <Button
                    size="icon"
                    variant="ghost"
                    title="Rename"
                    aria-label="Rename"
                    onClick={() => onRename(a)}
                  >
                    <Pencil className="h-4 w-4" />
                  </Button>
                  <Button
                    size="icon"
                    variant="ghost"
                    title="Delete"
                    aria-label="Delete"
                    onClick={() => onDelete(a)}
                  >
                    <Trash2 className="h-4 w-4" />
                  </Button>
                </div>
              </div>
            );
          })}
          <button
            type="button"
            className="flex flex-col items-center justify-center rounded-lg border border-dashed p-3 text-muted-foreground"
            onClick={onNew}
          >
            <Music className="mb-1 h-6 w-6" />
            Add artist
          </button>
        </div>
      )}
      <input
        ref={fileInput}
        type="file"
        accept="image/*"
        className="hidden"
        data-testid="logo-input"
        onChange={(e) => {
          const file = e.target.files?.[0];
          if (file && logoFor) onLogo(logoFor, file);
          e.target.value = "";
        }}
      />
    </div>
  );
}
