// The module landing's "Create New Tour": a tour (and, when its artist is new, the artist), then
// the question of which other modules list it.
import { useState } from "react";
import { Loader2 } from "lucide-react";
import {
  Button,
  Dialog,
  DialogContent,
  DialogHeader,
  DialogTitle,
  Input,
  Label,
  useOnceSubmit,
} from "../../kit";
import { DuplicateArtistModal, EnableModulesModal } from "../../identity";
import { repo } from "../data";
import type { Row } from "../vocabulary";

const NEW_ARTIST = "__new_artist__";
const EMPTY = { name: "", artist: "", start: "", end: "" };

export function NewTourDialog({
  open,
  onOpenChange,
  artists,
  onCreated,
  onModulesClosed,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  /** Artist names offered in the drop-down; none hides it. */
  artists: string[];
  /** A tour was made: the page reads its tours again. */
  onCreated: () => unknown;
  /** The modules question was closed: the page reads its module links again. */
  onModulesClosed: () => unknown;
}) {
  const [form, setForm] = useState(EMPTY);
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const [created, setCreated] = useState<Row | null>(null);
  const [clash, setClash] = useState<{
    artist: Row | null;
    name: string;
  } | null>(null);
  const set = (field: keyof typeof EMPTY) => (value: string) =>
    setForm((f) => ({ ...f, [field]: value }));

  const create = async () => {
    const artist = form.artist.trim();
    if (!form.name.trim() || !artist || !form.start) return;
    setBusy(true);
    setFailure(null);
    try {
      const known = await repo("Artist").filter({ name: artist });
      if (!known.some((a) => a.name === artist))
        await repo("Artist").create({ name: artist });
      const tour = await repo("Tour").create({
        name: form.name.trim(),
        artist_name: artist,
        start_date: form.start,
        end_date: form.end || null,
        status: "active",
      });
      await onCreated();
      setForm(EMPTY);
      onOpenChange(false);
      setCreated(tour);
    } catch (err) {
      const message = err instanceof Error ? err.message : String(err);
      if (/unique/i.test(message) && /name/i.test(message)) {
        const [existing] = await repo("Artist")
          .filter({ name: artist })
          .catch(() => []);
        onOpenChange(false);
        setClash({ artist: existing ?? null, name: artist });
      } else setFailure(`Failed to create tour: ${message || "Unknown error"}`);
    } finally {
      setBusy(false);
    }
  };

  // A double click or Enter pressed twice makes one tour.
  const submit = useOnceSubmit(create);
  const offered = artists.length > 0;
  return (
    <>
      <Dialog open={open} onOpenChange={onOpenChange}>
        <DialogContent data-testid="new-tour-dialog">
          <DialogHeader>
            <DialogTitle>Create New Tour</DialogTitle>
          </DialogHeader>
          <form className="grid gap-3" onSubmit={submit.onSubmit}>
            <Label className="grid gap-1">
              Tour Name
              <Input
                required
                value={form.name}
                onChange={(e) => set("name")(e.target.value)}
              />
            </Label>
            <div className="grid gap-1">
              <Label htmlFor="new-tour-artist">Artist Name</Label>
              {offered && (
                <select
                  aria-label="Select an artist"
                  className="h-9 rounded border bg-transparent px-2 text-sm"
                  value={artists.includes(form.artist) ? form.artist : ""}
                  onChange={(e) =>
                    set("artist")(
                      e.target.value === NEW_ARTIST ? "" : e.target.value,
                    )
                  }
                >
                  <option value="" disabled>
                    Select an artist
                  </option>
                  {artists.map((a) => (
                    <option key={a} value={a}>
                      {a}
                    </option>
                  ))}
                  <option value={NEW_ARTIST}>+ Enter New Artist</option>
                </select>
              )}
              <Input
                id="new-tour-artist"
                required
                placeholder={
                  offered ? "Or type new artist name..." : "Enter artist name"
                }
                value={form.artist}
                onChange={(e) => set("artist")(e.target.value)}
              />
            </div>
            <Label className="grid gap-1">
              Start Date
              <Input
                type="date"
                required
                value={form.start}
                onChange={(e) => set("start")(e.target.value)}
              />
            </Label>
            <Label className="grid gap-1">
              End Date
              <Input
                type="date"
                value={form.end}
                onChange={(e) => set("end")(e.target.value)}
              />
            </Label>
            {failure && (
              <p role="alert" className="text-sm text-red-600">
                {failure}
              </p>
            )}
            <Button type="submit" disabled={busy || submit.busy}>
              {busy && <Loader2 className="mr-2 h-4 w-4 animate-spin" />}
              Create Tour
            </Button>
          </form>
        </DialogContent>
      </Dialog>
      <EnableModulesModal
        open={created !== null}
        onOpenChange={(o) => {
          if (o) return;
          setCreated(null);
          void onModulesClosed();
        }}
        tourId={created ? String(created.id) : null}
        tourName={created ? String(created.name ?? "") : null}
        currentModule="quelvar"
      />
      <DuplicateArtistModal
        open={clash !== null}
        onOpenChange={(o) => !o && setClash(null)}
        existingArtist={clash?.artist ?? null}
        originalName={clash?.name ?? ""}
        onCreateNew={(name) => {
          setClash(null);
          setForm((f) => ({ ...f, artist: name }));
          onOpenChange(true);
        }}
      />
    </>
  );
}
