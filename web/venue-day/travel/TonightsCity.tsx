// Tonight's City: the places around the date's venue, kept on its shared directory entry so
// every tour playing the venue sees the same list. A venue the directory does not know yet is
// looked up and added once; a never-refreshed list is filled once automatically; super
// administrators may refresh it (the server allows one refresh per venue per day) and remove
// places users added; anyone playing the venue may add a place. The list is read from the
// local copy, so it stays readable without a network.
import { useEffect, useRef, useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import {
  Car,
  Coffee,
  Cross,
  Landmark,
  Music,
  Pill,
  Plus,
  RefreshCw,
  ShoppingCart,
  Shirt,
  Train,
  Utensils,
} from "lucide-react";
import {
  Button,
  Dialog,
  DialogContent,
  DialogHeader,
  DialogTitle,
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuTrigger,
  Input,
  Label,
  toast,
  openExternal,
} from "../../kit";
import { createLogger } from "../../data/logger";
import { isSuperAdminAsync } from "../../identity";
import { api, edgeFunctions } from "../../sync";
import type { DayContext } from "../dayContext";
import type { Row } from "../vocabulary";
import {
  DIRECTORY_MATCH_KEY,
  linkDateToVenue,
  seedLookedUpVenue,
  useDirectoryMatch,
  useRereadVenue,
} from "./directoryMatch";
import {
  NEARBY_CATEGORIES,
  directionLinks,
  formatDistance,
  groupPlaces,
  isStale,
  placesOf,
  tbcText,
  type NearbyCategory,
  type NearbyPlace,
} from "./nearby";
import { isShowDay, matchCanonicalVenue } from "./venueMatch";

const log = createLogger("TonightsCity");

const ICONS: Record<NearbyCategory, typeof Coffee> = {
  food: Utensils,
  coffee: Coffee,
  grocery: ShoppingCart,
  pharmacy: Pill,
  parking: Car,
  atm: Landmark,
  hospital: Cross,
  music_shop: Music,
  laundry: Shirt,
  train_station: Train,
};

const text = (v: unknown) => (v === null || v === undefined ? "" : String(v));

/** The message of a failed function call: the body's error or message, else its own. */
const failureText = (error: {
  message?: string;
  bodyJson?: unknown;
}): string => {
  const j = (error.bodyJson ?? {}) as { error?: unknown; message?: unknown };
  return (
    (typeof j.error === "string" && j.error) ||
    (typeof j.message === "string" && j.message) ||
    error.message ||
    "Edge function failed"
  );
};

function Directions({
  place,
  venue,
}: {
  place: NearbyPlace;
  venue: Row | null;
}) {
  const links = directionLinks(place, venue);
  const open = (url: string) => openExternal(url);
  return (
    <DropdownMenu>
      <DropdownMenuTrigger asChild>
        <Button size="sm" variant="ghost">
          Directions
        </Button>
      </DropdownMenuTrigger>
      <DropdownMenuContent>
        <DropdownMenuItem onSelect={() => open(links.google)}>
          Google Maps
        </DropdownMenuItem>
        <DropdownMenuItem onSelect={() => open(links.apple)}>
          Apple Maps
        </DropdownMenuItem>
        <DropdownMenuItem onSelect={() => open(links.waze)}>
          Waze
        </DropdownMenuItem>
      </DropdownMenuContent>
    </DropdownMenu>
  );
}

function AddPlaceDialog({
  dateId,
  venueId,
  category,
  onClose,
  onAdded,
}: {
  dateId: string;
  venueId: string;
  category: NearbyCategory | null;
  onClose: () => void;
  onAdded: () => Promise<void>;
}) {
  const [name, setName] = useState("");
  const [address, setAddress] = useState("");
  const [notes, setNotes] = useState("");
  const [saving, setSaving] = useState(false);
  const label = NEARBY_CATEGORIES.find((c) => c.key === category)?.label ?? "";
  const clear = () => {
    setName("");
    setAddress("");
    setNotes("");
  };
  const add = async () => {
    setSaving(true);
    try {
      await linkDateToVenue(dateId, venueId);
      const { error } = await api.remote.rpc("append_venue_nearby_place", {
        p_venue_id: venueId,
        p_place: {
          name: name.trim(),
          address: address.trim(),
          category,
          notes: notes.trim(),
        },
      });
      if (error) throw new Error(error.message);
      await onAdded();
      toast({ title: "Place added" });
      clear();
      onClose();
    } catch (e) {
      toast({
        variant: "destructive",
        title: `Add failed: ${e instanceof Error ? e.message : String(e)}`,
      });
    } finally {
      setSaving(false);
    }
  };
  return (
    <Dialog open={category !== null} onOpenChange={(o) => !o && onClose()}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>Add a place · {label}</DialogTitle>
        </DialogHeader>
        <Label htmlFor="nearby-name">Name</Label>
        <Input
          id="nearby-name"
          required
          placeholder="e.g. 24hr Dennys"
          value={name}
          onChange={(e) => setName(e.target.value)}
        />
        <Label htmlFor="nearby-address">
          Address / cross-street (optional)
        </Label>
        <Input
          id="nearby-address"
          placeholder="e.g. On the corner of X and Y, 2 blocks north"
          value={address}
          onChange={(e) => setAddress(e.target.value)}
        />
        <Label htmlFor="nearby-notes">Notes (optional)</Label>
        <Input
          id="nearby-notes"
          placeholder="e.g. Best late-night option"
          value={notes}
          onChange={(e) => setNotes(e.target.value)}
        />
        <p className="text-xs text-slate-500">
          Adds to the shared venue database — everyone playing this venue will
          see it.
        </p>
        <div className="flex justify-end gap-2">
          <Button variant="outline" onClick={onClose}>
            Cancel
          </Button>
          <Button disabled={!name.trim() || saving} onClick={() => add()}>
            Add
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}

/**
 * One place. A place another account added says so, since what one team adds is shown to
 * every team playing the venue; the directory's moderators may remove any added place.
 */
function PlaceRow({
  place,
  venue,
  viewerId,
  onRemove,
}: {
  place: NearbyPlace;
  venue: Row;
  viewerId: string;
  onRemove?: () => void;
}) {
  const byOther =
    place.source === "user" && !!place.added_by && place.added_by !== viewerId;
  return (
    <li data-testid="nearby-place" className="rounded border p-2 text-sm">
      <div className="flex items-center gap-2">
        <span className="flex-1 font-medium" data-testid="place-name">
          {place.name}
        </span>
        {place.source === "user" && (
          <span className="text-xs text-slate-500">
            {byOther ? "Added by another contributor" : "Added by user"}
          </span>
        )}
        {typeof place.distance_m === "number" && (
          <span className="text-xs">{formatDistance(place.distance_m)}</span>
        )}
        {typeof place.rating === "number" && (
          <span className="text-xs">★ {place.rating.toFixed(1)}</span>
        )}
        <Directions place={place} venue={venue} />
        {onRemove && place.source === "user" && (
          <Button size="sm" variant="ghost" onClick={onRemove}>
            Remove
          </Button>
        )}
      </div>
      {place.address && <div className="text-xs">{place.address}</div>}
      {place.notes && <div className="text-xs italic">“{place.notes}”</div>}
    </li>
  );
}

export function TonightsCity({ ctx }: { ctx: DayContext }) {
  const date = ctx.date.raw;
  const qc = useQueryClient();
  const match = useDirectoryMatch(date);
  const reread = useRereadVenue();
  const venue = match.data ?? null;
  const [seeding, setSeeding] = useState<"idle" | "busy" | "failed">("idle");
  const [refreshing, setRefreshing] = useState(false);
  const [open, setOpen] = useState<NearbyCategory | null>(null);
  const [adding, setAdding] = useState<NearbyCategory | null>(null);
  const [admin, setAdmin] = useState(false);
  const seededFor = useRef<string | null>(null);
  const autoRefreshed = useRef<string | null>(null);
  const name = text(date.name);
  const city = text(date.city);
  const real = isShowDay(date) && !tbcText(name) && !tbcText(city);

  useEffect(() => {
    let current = true;
    void isSuperAdminAsync(ctx.user.email).then((v) => current && setAdmin(v));
    return () => {
      current = false;
    };
  }, [ctx.user.email]);

  const refresh = async (asked: boolean) => {
    if (!venue) return;
    setRefreshing(true);
    try {
      await linkDateToVenue(text(date.id), String(venue.id));
      const r = await edgeFunctions.venueFetchNearby({ venue_id: venue.id });
      if (r.error) throw new Error(failureText(r.error));
      await reread(String(venue.id));
    } catch (e) {
      const message = e instanceof Error ? e.message : String(e);
      log.warn("Refresh failed:", message);
      if (message.includes("venue_not_found")) {
        // The row exists only in this machine's copy: drop it and match again.
        await api.local.forget("venues", String(venue.id));
        await qc.invalidateQueries({ queryKey: [DIRECTORY_MATCH_KEY] });
        await qc.invalidateQueries({ queryKey: ["quelvarTourDates"] });
      } else if (asked) {
        toast({
          variant: "destructive",
          title: `Couldn't fetch nearby places: ${message}`,
        });
      }
    } finally {
      setRefreshing(false);
    }
  };

  // A venue the directory lacks is looked up and added once per date name and city. The server
  // adds it from the place service's answer it kept for this lookup, named as the service names
  // the place: a date's title (perhaps a temporary or private one) never names a public row.
  useEffect(() => {
    const key = `${name}|${city}`;
    if (!match.isSuccess || venue || !real || seededFor.current === key) return;
    seededFor.current = key;
    setSeeding("busy");
    void (async () => {
      try {
        const r = await edgeFunctions.lookupVenue({
          venue_name: name,
          city,
          country: text(date.country),
        });
        if (r.error || !r.data)
          throw new Error(r.error?.message ?? "no answer");
        const { row, error } = await seedLookedUpVenue(text(date.id));
        // A row another user added meanwhile comes with the next pull of the table.
        if (!row && error?.code === "23505") await api.local.refresh("venues");
        else if (!row) throw new Error(error?.message ?? "not added");
        // The place the service named may not be the venue the date's text names.
        setSeeding(
          !row || matchCanonicalVenue(date, [row]) ? "idle" : "failed",
        );
        await qc.invalidateQueries({ queryKey: [DIRECTORY_MATCH_KEY] });
      } catch (e) {
        log.warn("Could not add the venue to the directory:", e);
        setSeeding("failed");
      }
    })();
  }, [match.isSuccess, venue, real, name, city, date, qc]);

  // A never-refreshed list is filled once, without a notice when it fails.
  useEffect(() => {
    if (!venue || venue.nearby_places_fetched_at) return;
    if (autoRefreshed.current === venue.id) return;
    autoRefreshed.current = String(venue.id);
    void refresh(false);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- once per venue
  }, [venue?.id, venue?.nearby_places_fetched_at]);

  const remove = async (placeId: string) => {
    if (!venue) return;
    try {
      const { error } = await api.remote.rpc(
        "admin_remove_venue_nearby_place",
        { p_venue_id: venue.id, p_place_id: placeId },
      );
      if (error) throw new Error(error.message);
      await reread(String(venue.id));
      toast({ title: "Place removed" });
    } catch (e) {
      toast({
        variant: "destructive",
        title: `Remove failed: ${e instanceof Error ? e.message : String(e)}`,
      });
    }
  };

  if (!real)
    return (
      <p className="text-sm">
        Add a venue name + city to see nearby amenities.
      </p>
    );
  if (!venue) {
    if (seeding === "failed")
      return (
        <p className="text-sm">
          Couldn't find this venue via Google. Add details via Auto-Fill in the
          Venue Details section — Nearby will appear once it's in the database.
        </p>
      );
    return (
      <p className="text-sm text-slate-500">
        {seeding === "busy"
          ? "Looking up this venue…"
          : "Preparing Tonight’s City…"}
      </p>
    );
  }

  const groups = groupPlaces(placesOf(venue));
  const fetchedAt = text(venue.nearby_places_fetched_at);
  const stale = isStale(fetchedAt);
  const header = refreshing
    ? "Fetching nearby places…"
    : fetchedAt
      ? `Nearby ${text(venue.name)} · updated ${fetchedAt.slice(0, 10)}`
      : "Tap Refresh to load nearby places";
  const chosen = open ? groups[open] : [];
  return (
    <section aria-label="Tonight's City" className="space-y-2">
      <div className="flex items-center gap-2">
        <span
          className="flex-1 text-sm font-medium"
          data-testid="nearby-header"
        >
          {header}
        </span>
        {admin && (
          <Button
            size="icon"
            variant="ghost"
            disabled={refreshing}
            title={
              stale
                ? "Last fetched more than 14 days ago — click to refresh (admin only, 24h rate limit server-side)"
                : "Refresh from Google (admin only, 24h rate limit server-side)"
            }
            onClick={() => refresh(true)}
          >
            <RefreshCw
              className={`h-4 w-4 ${refreshing ? "animate-spin" : ""}`}
            />
          </Button>
        )}
      </div>
      <div className="flex flex-wrap gap-1">
        {NEARBY_CATEGORIES.map((c) => {
          const Icon = ICONS[c.key];
          const count = groups[c.key].length;
          return (
            <button
              key={c.key}
              type="button"
              aria-pressed={open === c.key}
              className={`flex items-center gap-1 rounded-full border px-2 py-0.5 text-xs ${
                count ? "" : "opacity-50"
              } ${open === c.key ? "ring-2 ring-orange-400" : ""}`}
              onClick={() => setOpen(open === c.key ? null : c.key)}
            >
              <Icon className="h-3 w-3" aria-hidden />
              {c.label} {count}
            </button>
          );
        })}
      </div>
      {open && (
        <div className="space-y-1">
          <div className="flex items-center justify-between">
            <span className="font-medium">
              {NEARBY_CATEGORIES.find((c) => c.key === open)?.label}
            </span>
            <Button size="sm" variant="outline" onClick={() => setAdding(open)}>
              <Plus className="mr-1 h-3 w-3" />
              Add
            </Button>
          </div>
          {chosen.length ? (
            <ul className="space-y-1">
              {chosen.map((p, i) => (
                <PlaceRow
                  key={`${p.id}-${i}`}
                  place={p}
                  venue={venue}
                  viewerId={ctx.user.id}
                  onRemove={admin ? () => remove(p.id) : undefined}
                />
              ))}
            </ul>
          ) : (
            <p className="text-sm">
              Nothing found within 5km.{" "}
              {refreshing ? "Refreshing…" : "Try Refresh or Add your own."}
            </p>
          )}
        </div>
      )}
      <AddPlaceDialog
        dateId={text(date.id)}
        venueId={String(venue.id)}
        category={adding}
        onClose={() => setAdding(null)}
        onAdded={async () => {
          await reread(String(venue.id));
        }}
      />
    </section>
  );
}
