// The tour's dates as venues for editors: add, edit and delete name, city, country, date and
// address. Every tour-date row is listed, travel days included.
import { MapPin, Pencil, Plus, Trash2 } from "lucide-react";
import { useState } from "react";
import {
  Button,
  COUNTRIES,
  Input,
  Label,
  parseLocalDate,
  toast,
  useConfirm,
  useOnceSubmit,
} from "../../kit";
import { createLogger, messageOf } from "../../data/logger";
import { placeLine } from "../../places";
import { drainSoon } from "../../road/index";
import { api, type EntityRecord } from "../../sync/index";

const logger = createLogger("VenueEditor");

const when = new Intl.DateTimeFormat("en-GB", {
  weekday: "short",
  day: "numeric",
  month: "short",
  year: "numeric",
});

export const venueDate = (date: unknown) => {
  const d =
    typeof date === "string" && date ? parseLocalDate(date.slice(0, 10)) : null;
  return d ? when.format(d) : "";
};

interface VenueFields {
  name: string;
  city: string;
  country: string;
  date: string;
  address: string;
}

const str = (v: unknown) => (typeof v === "string" ? v : "");

export function VenueEditor({
  tourId,
  homeCountry,
  venues,
  onChanged,
}: {
  tourId: string;
  homeCountry: string;
  venues: EntityRecord[];
  onChanged: () => Promise<void> | void;
}) {
  const confirm = useConfirm();
  const blank = (): VenueFields => ({
    name: "",
    city: "",
    country: homeCountry,
    date: "",
    address: "",
  });
  const [open, setOpen] = useState(false);
  const [editing, setEditing] = useState<string | null>(null);
  const [fields, setFields] = useState<VenueFields>(blank);
  const set = (k: keyof VenueFields) => (value: string) =>
    setFields((f) => ({ ...f, [k]: value }));

  const close = () => {
    setOpen(false);
    setEditing(null);
    setFields(blank());
  };
  const { onSubmit, busy } = useOnceSubmit(async () => {
    const record = {
      tour_id: tourId,
      name: fields.name.trim(),
      city: fields.city.trim(),
      country: fields.country,
      date: fields.date,
      address: fields.address.trim(),
    };
    try {
      if (editing) await api.entities.Venue.update(editing, record);
      else await api.entities.Venue.create(record);
      drainSoon();
      close();
      await onChanged();
    } catch (err) {
      // The form stays open with what was typed, so the user can save again.
      logger.error("[VenueEditor] Save failed:", err);
      toast({
        variant: "destructive",
        title: "Could not save the venue",
        description: messageOf(err),
      });
    }
  });
  const edit = (v: EntityRecord) => {
    setEditing(String(v.id));
    setFields({
      name: str(v.name),
      city: str(v.city),
      country: str(v.country),
      date: str(v.date).slice(0, 10),
      address: str(v.address),
    });
    setOpen(true);
  };
  const remove = async (v: EntityRecord) => {
    const yes = await confirm({
      title: "Delete Venue",
      message: `Delete venue "${str(v.name)}"?`,
      confirmText: "Delete",
      cancelText: "Cancel",
      destructive: true,
    });
    if (!yes) return;
    try {
      await api.entities.Venue.delete(String(v.id));
      drainSoon();
      await onChanged();
    } catch (err) {
      logger.error("[VenueEditor] Delete failed:", err);
      toast({
        title: "Could not delete the venue",
        description: messageOf(err),
        variant: "destructive",
      });
    }
  };

  return (
    <section
      className="space-y-3 rounded-lg border p-4"
      data-testid="venue-editor"
    >
      <div className="flex items-center justify-between">
        <h2 className="flex items-center gap-2 text-lg font-semibold">
          <MapPin className="h-5 w-5" /> Tour Venues
        </h2>
        {!open && (
          <Button
            size="sm"
            onClick={() => {
              // The tour's home country may have changed since the editor was drawn.
              setFields(blank());
              setOpen(true);
            }}
          >
            <Plus className="mr-1 h-4 w-4" /> Add Venue
          </Button>
        )}
      </div>
      {open && (
        <form
          className="grid gap-3 rounded border p-3 md:grid-cols-2"
          data-testid="venue-form"
          onSubmit={onSubmit}
        >
          <div>
            <Label htmlFor="venue-name">Venue Name *</Label>
            <Input
              id="venue-name"
              required
              value={fields.name}
              onChange={(e) => set("name")(e.target.value)}
            />
          </div>
          <div>
            <Label htmlFor="venue-city">City *</Label>
            <Input
              id="venue-city"
              required
              value={fields.city}
              onChange={(e) => set("city")(e.target.value)}
            />
          </div>
          <div>
            <Label htmlFor="venue-country">Country</Label>
            <select
              id="venue-country"
              className="h-9 w-full rounded border px-2 text-sm"
              value={fields.country}
              onChange={(e) => set("country")(e.target.value)}
            >
              <option value="" />
              {COUNTRIES.map((c) => (
                <option key={c.code} value={c.code}>
                  {c.name}
                </option>
              ))}
            </select>
          </div>
          <div>
            <Label htmlFor="venue-date">Show Date *</Label>
            <Input
              id="venue-date"
              type="date"
              required
              value={fields.date}
              onChange={(e) => set("date")(e.target.value)}
            />
          </div>
          <div className="md:col-span-2">
            <Label htmlFor="venue-address">
              Full Address (optional, for better routing)
            </Label>
            <Input
              id="venue-address"
              value={fields.address}
              onChange={(e) => set("address")(e.target.value)}
            />
          </div>
          <div className="flex justify-end gap-2 md:col-span-2">
            <Button type="button" variant="outline" onClick={close}>
              Cancel
            </Button>
            <Button type="submit" disabled={busy}>
              {editing ? "Update Venue" : "Add Venue"}
            </Button>
          </div>
        </form>
      )}
      {venues.length === 0 ? (
        <p className="text-sm text-slate-500">No venues added yet</p>
      ) : (
        <ol className="divide-y text-sm" data-testid="venue-list">
          {venues.map((v, i) => (
            <li
              key={String(v.id)}
              className="flex items-start gap-3 p-2"
              data-testid="venue-row"
            >
              <span className="w-6 text-slate-500">{i + 1}</span>
              <span className="flex-1">
                <span className="font-medium">{str(v.name)}</span>{" "}
                <span className="text-slate-500">
                  {placeLine(v.city, v.country)}
                </span>
                <span className="block text-xs text-slate-500">
                  {venueDate(v.date)}
                </span>
                {str(v.address) && (
                  <span className="block text-xs text-slate-500">
                    {str(v.address)}
                  </span>
                )}
              </span>
              <Button
                size="sm"
                variant="ghost"
                aria-label={`Edit ${str(v.name)}`}
                onClick={() => edit(v)}
              >
                <Pencil className="h-4 w-4" />
              </Button>
              <Button
                size="sm"
                variant="ghost"
                aria-label={`Delete ${str(v.name)}`}
                onClick={() => remove(v)}
              >
                <Trash2 className="h-4 w-4" />
              </Button>
            </li>
          ))}
        </ol>
      )}
    </section>
  );
}
