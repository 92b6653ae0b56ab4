// "Create New Tour" from the road list: the form, then the modules to enable on the new tour, or
// the existing artist to pick when the typed name is already taken.
import { useState } from "react";
import {
  Button,
  Dialog,
  DialogContent,
  DialogHeader,
  DialogTitle,
  TextField,
  useOnceSubmit,
} from "../../kit";
import { DuplicateArtistModal, EnableModulesModal } from "../../identity";
import { api } from "../../sync";
import { SelectField } from "./fields";

type Row = Record<string, unknown> & { id: string };
const NEW_ARTIST = "__new__";

export function CreateRoadTourDialog({
  open,
  onOpenChange,
  artists,
  creatable,
  onCreated,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  /** Every artist read, to find the typed one. */
  artists: Row[];
  /** The artists the user may create a tour for. */
  creatable: Row[];
  onCreated: () => void;
}) {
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

  const createTour = async () => {
    try {
      const known = artists.find((a) => a.name === form.artist);
      if (!known) await api.entities.Artist.create({ name: form.artist });
      const tour = (await api.entities.Tour.create({
        name: form.name,
        artist_name: form.artist,
        artist_id: known?.id ?? undefined,
        start_date: form.start,
        end_date: form.end || null,
        status: "active",
      })) as Row;
      onCreated();
      onOpenChange(false);
      setForm({ name: "", artist: "", start: "", end: "" });
      setEnableFor(tour);
    } catch (err) {
      const message = err instanceof Error ? err.message : String(err);
      if (/unique/i.test(message) && /name/i.test(message)) {
        const found = (await api.entities.Artist.filter({
          name: form.artist,
        })) as Row[];
        setDuplicate({ artist: found[0] ?? null, name: form.artist });
      } else
        window.alert(`Failed to create tour: ${message || "Unknown error"}`);
    }
  };
  // A double click or Enter pressed twice makes one tour.
  const submit = useOnceSubmit(createTour);

  return (
    <>
      <Dialog open={open} onOpenChange={onOpenChange}>
        <DialogContent>
          <DialogHeader>
            <DialogTitle>Create New Tour</DialogTitle>
          </DialogHeader>
          <form className="grid gap-3" onSubmit={submit.onSubmit}>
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
            <Button type="submit" disabled={submit.busy}>
              Create Tour
            </Button>
          </form>
        </DialogContent>
      </Dialog>
      <EnableModulesModal
        open={enableFor !== null}
        onOpenChange={(open) => !open && setEnableFor(null)}
        tourId={enableFor?.id ?? null}
        tourName={(enableFor?.name as string) ?? null}
        currentModule="on_the_road"
        onSuccess={onCreated}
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
    </>
  );
}
