// The hotel stays of a tour date: own and inherited stays with the distance to the venue, the
// form with Auto-Fill from the shared place lookup, copying to other dates, hiding and unhiding.
import { useState } from "react";
import { useQuery } from "@tanstack/react-query";
import {
  Button,
  Input,
  Label,
  RichTextDisplay,
  toast,
  useConfirm,
  useOnce,
} from "../../kit";
import { edgeFunctions } from "../../sync";
import { CachedInfoDialog } from "./CachedInfoDialog";
import { createLogger, messageOf } from "../../data/logger";
import { isManager, visibleByUser } from "../access";
import { repo, useDayList } from "../data";
import { CopyToDates } from "./CopyToDates";
import { coordinatesReset, keepCoordinates } from "./keepCoordinates";
import { useRereadStays, useTourStays } from "./data";
import type { DayContext } from "../dayContext";
import type { Row } from "../vocabulary";
import { PhoneLink } from "../components/PhoneLink";
import { NavigateButton } from "../../maps/NavigateButton";
import type { Coordinates } from "../../maps/navigation";
import {
  SELECT_SOMEONE,
  visibilityComplete,
  type Visibility,
} from "../components/VisibilitySelector";
import {
  copiedStayNights,
  distanceText,
  hiddenStaysForDate,
  newStayNights,
  staysForDate,
  withExcluded,
  type RouteAnswer,
} from "./stays";
import {
  CardActions,
  EditorTail,
  LabelledInput,
  TravelSection,
} from "./TravelCard";

const log = createLogger("QuelvarHotels");
const text = (v: unknown) => (v === null || v === undefined ? "" : String(v));
const DAY_MS = 86_400_000;

async function askRoute(hotel: string, venue: string): Promise<RouteAnswer> {
  const ask = (mode: string) =>
    edgeFunctions.getDirections({ origin: hotel, destination: venue, mode });
  const [walk, drive] = await Promise.all([ask("walking"), ask("driving")]);
  const minutesOf = (r: typeof walk) => {
    const v = (r.data as { duration_minutes?: unknown } | null)
      ?.duration_minutes;
    return typeof v === "number" ? v : null;
  };
  const kmOf = (r: typeof walk) => {
    const v = (r.data as { distance_km?: unknown } | null)?.distance_km;
    return typeof v === "number" ? v : null;
  };
  const answer = {
    walk: minutesOf(walk),
    drive: minutesOf(drive),
    km: kmOf(drive) ?? kmOf(walk),
  };
  if (answer.walk === null && answer.drive === null)
    throw new Error(
      walk.error?.message || drive.error?.message || "No route found",
    );
  return answer;
}

function HotelDistance({
  hotel,
  venue,
  currency,
}: {
  hotel: string;
  venue: string;
  currency: unknown;
}) {
  const route = useQuery({
    queryKey: ["hotelDistance", hotel, venue],
    queryFn: () => askRoute(hotel, venue),
    enabled: !!venue,
    staleTime: DAY_MS,
    gcTime: 7 * DAY_MS,
    retry: 1,
  });
  let line: string;
  if (!venue) line = "Set a venue address to see distance";
  else if (route.isPending) line = "Distance from venue…";
  else if (route.isError || !route.data) line = "Couldn't calculate distance";
  else line = distanceText(route.data, currency);
  return (
    <div data-testid="hotel-distance" className="text-muted-foreground">
      {line}
    </div>
  );
}

interface StayForm extends Visibility {
  property_name: string;
  address: string;
  city: string;
  country: string;
  phone: string;
  website: string;
  booking_reference: string;
  check_in_date: string;
  check_out_date: string;
  number_of_rooms: string;
  notes: string;
}
const FORM_TEXT = [
  "property_name",
  "address",
  "city",
  "country",
  "phone",
  "website",
  "booking_reference",
  "check_in_date",
  "check_out_date",
  "notes",
] as const;
const COPIED = [
  "property_name",
  "address",
  "phone",
  "website",
  "booking_reference",
  "notes",
  "check_in_date",
  "check_out_date",
  "number_of_rooms",
] as const;

const formOfStay = (s: Row | null, day: string): StayForm => ({
  ...(Object.fromEntries(FORM_TEXT.map((k) => [k, text(s?.[k])])) as Record<
    (typeof FORM_TEXT)[number],
    string
  >),
  // Only a new stay starts on the selected date: a stay saved without dates keeps none.
  ...(s ? {} : newStayNights(day)),
  number_of_rooms: text(s?.number_of_rooms),
  visibility_mode: text(s?.visibility_mode) || "everyone",
  visible_user_ids: Array.isArray(s?.visible_user_ids)
    ? (s.visible_user_ids as string[])
    : [],
});

type Lookup = { address?: string; phone?: string; website?: string };

function StayEditor({
  ctx,
  stay,
  onDone,
}: {
  ctx: DayContext;
  stay: Row | null;
  onDone: () => Promise<void>;
}) {
  const [form, setForm] = useState(() => formOfStay(stay, ctx.date.date));
  const [busy, setBusy] = useState(false);
  const [offer, setOffer] = useState<Lookup | null>(null);
  const set = (p: Partial<StayForm>) => setForm((f) => ({ ...f, ...p }));
  const applyLookup = (found: Lookup) =>
    setForm((f) => ({
      ...f,
      address: found.address || f.address,
      phone: found.phone || f.phone,
      website: found.website || f.website,
    }));

  const autoFill = async (skipCache: boolean) => {
    if (!form.property_name.trim()) {
      window.alert("Please enter a hotel name first");
      return;
    }
    setBusy(true);
    try {
      const r = await edgeFunctions.lookupVenue({
        venue_name: form.property_name.trim(),
        city: ctx.date.city,
        country: ctx.date.country,
        skip_cache: skipCache,
        type: "lodging",
      });
      if (r.error || !r.data) {
        window.alert("Could not find hotel details. Please enter manually.");
        return;
      }
      const found = r.data as Lookup & { cached?: boolean; source?: string };
      if (found.cached && found.source === "user") setOffer(found);
      else applyLookup(found);
    } catch {
      window.alert("Failed to fetch hotel details. Please try again.");
    } finally {
      setBusy(false);
    }
  };

  const saving = useOnce(async () => {
    if (!visibilityComplete(form)) {
      window.alert(SELECT_SOMEONE);
      return;
    }
    const rooms = parseInt(form.number_of_rooms, 10);
    const record = {
      ...form,
      tour_id: ctx.tourId,
      venue_id: stay ? stay.venue_id : ctx.venueId,
      check_in_date: form.check_in_date || null,
      check_out_date: form.check_out_date || null,
      number_of_rooms: Number.isFinite(rooms) ? rooms : null,
      visible_user_ids:
        form.visibility_mode === "selected_users" ? form.visible_user_ids : [],
      ...coordinatesReset(stay, form.address),
    };
    try {
      const saved = stay
        ? await repo("QuelvarAccommodation").update(stay.id, record)
        : await repo("QuelvarAccommodation").create(record);
      void keepCoordinates("QuelvarAccommodation", saved);
      await onDone();
    } catch (e) {
      // The form stays open with what was typed, so the user can save again.
      log.error("Error saving accommodation:", e);
      toast({
        variant: "destructive",
        title: "Could not save the hotel",
        description: messageOf(e),
      });
    }
  });

  const field = (
    key: keyof StayForm,
    label: string,
    placeholder?: string,
    type = "text",
  ) => (
    <LabelledInput
      id={`stay-${key}`}
      label={label}
      type={type}
      placeholder={placeholder}
      value={form[key] as string}
      onValue={(v) => set({ [key]: v })}
    />
  );

  return (
    <form
      aria-label="Accommodation"
      className="space-y-2 rounded border p-3 text-sm"
      onSubmit={(e) => {
        e.preventDefault();
        void saving.run();
      }}
    >
      <Label htmlFor="stay-property_name">Property Name</Label>
      <div className="flex gap-1">
        <Input
          id="stay-property_name"
          placeholder="Hotel name"
          value={form.property_name}
          onChange={(e) => set({ property_name: e.target.value })}
        />
        <Button
          type="button"
          size="sm"
          disabled={!form.property_name.trim() || busy}
          onClick={() => autoFill(false)}
        >
          Auto-Fill
        </Button>
      </div>
      {field("address", "Address", "Full address")}
      {field("city", "City", "e.g. Montreal")}
      {field("country", "Country", "e.g. Canada or CA")}
      {field("phone", "Phone")}
      {field("booking_reference", "Booking Ref", "Reference")}
      <div className="flex gap-2">
        <span>{field("check_in_date", "Check-in", undefined, "date")}</span>
        <span>{field("check_out_date", "Check-out", undefined, "date")}</span>
        <span>
          <Label htmlFor="stay-rooms">Rooms</Label>
          <Input
            id="stay-rooms"
            type="number"
            min={1}
            placeholder="#"
            value={form.number_of_rooms}
            onChange={(e) => set({ number_of_rooms: e.target.value })}
          />
        </span>
      </div>
      <EditorTail
        notes={form.notes}
        onNotes={(notes) => set({ notes })}
        visibility={form}
        users={ctx.users}
        onVisibility={(v) => set(v)}
        editing={!!stay}
        onCancel={() => void onDone()}
        busy={saving.busy}
      />
      <CachedInfoDialog
        kind="Hotel"
        offer={offer}
        onClose={() => setOffer(null)}
        onRefresh={() => void autoFill(true)}
        onUse={applyLookup}
      />
    </form>
  );
}

export function Hotels({ ctx }: { ctx: DayContext }) {
  const { tourId, venueId, user, permission } = ctx;
  const manager = isManager(permission);
  const confirm = useConfirm();
  const day = ctx.date.date;
  const stays = useTourStays(tourId);
  const details = useDayList("QuelvarVenueDetail", tourId, venueId);
  const [editing, setEditing] = useState<Row | "new" | null>(null);
  const [copying, setCopying] = useState<Row | null>(null);
  const visible = (stays.data ?? []).filter((s) =>
    visibleByUser(s, user.id, permission),
  );
  const shown = staysForDate(visible, venueId, day);
  const hidden = hiddenStaysForDate(visible, venueId, day);
  const venueAddress =
    text(details.data?.[0]?.address).trim() ||
    text(ctx.date.raw.address).trim();
  const reread = useRereadStays(tourId);
  const done = async () => {
    setEditing(null);
    setCopying(null);
    await reread();
  };
  const setHidden = async (stay: Row, hide: boolean) => {
    await repo("QuelvarAccommodation").update(stay.id, {
      excluded_dates: withExcluded(stay, day, hide),
    });
    await reread();
  };
  const remove = async (stay: Row) => {
    const ok = await confirm({
      title: "Delete Accommodation",
      message:
        "This will remove the accommodation from all dates in the stay. Continue?",
      confirmText: "Delete",
      destructive: true,
    });
    if (!ok) return;
    await repo("QuelvarAccommodation").delete(stay.id);
    await reread();
  };
  // Coordinates a navigation app needed are kept on the stay for the maps and the next trip.
  const located = async (stay: Row, c: Coordinates) => {
    await repo("QuelvarAccommodation").update(stay.id, {
      latitude: c.latitude,
      longitude: c.longitude,
    });
    await reread();
  };
  const when = (d: unknown) =>
    d ? new Date(`${text(d)}T12:00:00`).toLocaleDateString() : "";

  return (
    <TravelSection title="Hotels">
      {manager && !editing && (
        <Button size="sm" onClick={() => setEditing("new")}>
          Add
        </Button>
      )}
      {editing && (
        <StayEditor
          ctx={ctx}
          stay={editing === "new" ? null : editing}
          onDone={done}
        />
      )}
      {shown.length === 0 && (
        <p className="text-sm text-slate-500">No accommodation yet</p>
      )}
      {shown.map(({ stay, inherited }) => (
        <article
          key={stay.id}
          data-testid="hotel"
          className="space-y-1 rounded border p-2 text-sm"
        >
          <div className="font-medium">
            {text(stay.property_name) || "Accommodation"}
          </div>
          {!!text(stay.address).trim() && (
            <>
              <div className="flex items-center gap-1">
                <span>{text(stay.address)}</span>
                <NavigateButton
                  compact
                  address={text(stay.address)}
                  label={text(stay.property_name) || undefined}
                  title={`Navigate to ${text(stay.property_name) || "Accommodation"}`}
                  latitude={stay.latitude}
                  longitude={stay.longitude}
                  onCoordsResolved={(c) => located(stay, c)}
                />
              </div>
              <HotelDistance
                hotel={text(stay.address)}
                venue={venueAddress}
                currency={ctx.tour.budget_currency}
              />
            </>
          )}
          <PhoneLink phone={stay.phone as string} />
          {!!stay.booking_reference && (
            <div>Ref: {text(stay.booking_reference)}</div>
          )}
          {!!stay.check_in_date && (
            <div>
              {when(stay.check_in_date)} → {when(stay.check_out_date)}
            </div>
          )}
          {Number(stay.number_of_rooms) > 0 && (
            <div>
              {Number(stay.number_of_rooms)}{" "}
              {Number(stay.number_of_rooms) === 1 ? "room" : "rooms"}
            </div>
          )}
          {inherited && <div>(Staying here from previous date)</div>}
          {!!stay.notes && <RichTextDisplay content={text(stay.notes)} />}
          {manager && (
            <div className="flex gap-1">
              {inherited ? (
                <Button
                  size="sm"
                  variant="ghost"
                  onClick={() => setHidden(stay, true)}
                >
                  Hide from this date
                </Button>
              ) : (
                <CardActions
                  onCopy={() => setCopying(stay)}
                  onEdit={() => setEditing(stay)}
                  onDelete={() => remove(stay)}
                />
              )}
            </div>
          )}
        </article>
      ))}
      {hidden.map((stay) => (
        <div key={stay.id} className="flex items-center gap-2 text-sm">
          <span>
            {text(stay.property_name) || "Accommodation"} (hidden from this
            date)
          </span>
          {manager && (
            <Button
              size="sm"
              variant="ghost"
              onClick={() => setHidden(stay, false)}
            >
              Unhide
            </Button>
          )}
        </div>
      ))}
      {copying && (
        <CopyToDates
          ctx={ctx}
          entity="QuelvarAccommodation"
          source={copying}
          fields={COPIED}
          forDate={(date) => copiedStayNights(copying, date.date)}
          onClose={done}
        />
      )}
    </TravelSection>
  );
}
