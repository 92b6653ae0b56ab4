// The venue details of a tour date: the tour's own detail cards, or the shared directory card
// when the tour has none, with hiding, restoring and overriding it; the form with Auto-Fill from
// the directory, the shared cache or the place lookup. Saving feeds the shared cache and seeds
// the directory with a venue it does not know yet.
import { useRef, useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import {
  Button,
  ExternalLink,
  RichTextDisplay,
  openStoredFile,
  toast,
  useConfirm,
  useOnce,
} from "../../kit";
import { edgeFunctions } from "../../sync";
import { CachedInfoDialog } from "./CachedInfoDialog";
import { createLogger, messageOf } from "../../data/logger";
import { isManager, visibleByUser } from "../access";
import { repo, useDayList, useRefresh } from "../data";
import type { DayContext } from "../dayContext";
import type { Row } from "../vocabulary";
import { PhoneLink } from "../components/PhoneLink";
import { NavigateButton } from "../../maps/NavigateButton";
import type { Coordinates } from "../../maps/navigation";
import {
  SELECT_SOMEONE,
  visibilityComplete,
} from "../components/VisibilitySelector";
import { CopyToDates } from "./CopyToDates";
import { formOf, VenueDetailForm, type DetailForm } from "./VenueDetailForm";
import { coordinatesReset, keepCoordinates } from "./keepCoordinates";
import { seedDirectoryVenue, useDirectoryMatch } from "./directoryMatch";
import {
  DIRECTORY_FIELDS,
  ageLabel,
  isShowDay,
  matchCanonicalVenue,
  venueTypeLabel,
} from "./venueMatch";
import { CardActions, TravelSection } from "./TravelCard";

const log = createLogger("QuelvarVenue");
const text = (v: unknown) => (v === null || v === undefined ? "" : String(v));
const HIDDEN = "canonical_hidden";
/** The form filled from a directory row. */
function formOfDirectory(v: Row, notes = ""): DetailForm {
  const form = formOf(null);
  for (const k of DIRECTORY_FIELDS)
    if (v[k] !== null && v[k] !== undefined && v[k] !== "")
      form[k] = text(v[k]);
  return {
    ...form,
    address: text(v.address),
    phone: text(v.phone),
    website: text(v.website),
    notes,
  };
}

/** The text field that has the focus, if any. */
function focusedTextInput(): HTMLInputElement | null {
  const el = document.activeElement;
  return el instanceof HTMLInputElement && ["text", "search"].includes(el.type)
    ? el
    : null;
}

const tbc = (v: unknown) =>
  !text(v).trim() || text(v).trim().toLowerCase() === "tbc";
const grouped = (n: unknown) => Number(n).toLocaleString("en-GB");

async function seedCanonicalVenue(date: Row, fields: Record<string, unknown>) {
  const name = text(date.name).split(",")[0].trim();
  const city = text(date.city).trim();
  // A placeholder title ("TBC") names no venue: the shared directory never gets one.
  if (tbc(name) || !city || !isShowDay(date)) return false;
  const existing = matchCanonicalVenue(
    { ...date, name, city },
    await repo("CanonicalVenue").filter(
      date.country ? { country: date.country } : {},
    ),
  );
  if (existing) return false;
  const cap = parseInt(text(fields.capacity), 10);
  const { row, error } = await seedDirectoryVenue(text(date.id), {
    google_place_id: date.google_place_id,
    ...fields,
    capacity: Number.isFinite(cap) ? cap : null,
  }).catch((e: unknown) => ({ row: null, error: e }));
  if (!row) {
    log.info("[canonical-write] no-op (probably conflict):", error);
    return false;
  }
  log.info(`[canonical-write] seeded canonical row for ${name} / ${city}`);
  return true;
}

function Field({
  label,
  children,
}: {
  label: string;
  children: React.ReactNode;
}) {
  return (
    <div>
      <span className="font-medium">{label}: </span>
      {children}
    </div>
  );
}

/** An address with the button that opens it in a navigation app. */
function AddressField({
  address,
  name,
  latitude,
  longitude,
  onLocated,
}: {
  address: string;
  name: string;
  latitude: unknown;
  longitude: unknown;
  onLocated?: (c: Coordinates) => Promise<void>;
}) {
  return (
    <Field label="Address">
      {address}
      <NavigateButton
        compact
        address={address}
        label={name || undefined}
        title={`Navigate to ${name || address}`}
        latitude={latitude}
        longitude={longitude}
        onCoordsResolved={onLocated}
      />
    </Field>
  );
}

async function openTechSpec(url: string) {
  try {
    await openStoredFile(url, "Venue tech spec.pdf");
  } catch (e) {
    toast({
      title: `Could not open venue tech spec: ${(e as Error)?.message || String(e)}`,
      variant: "destructive",
    });
  }
}

function SharedCard({ venue }: { venue: Row }) {
  const t = (k: string) => text(venue[k]).trim();
  return (
    <div data-testid="shared-venue" className="space-y-1">
      <div className="font-medium">{t("name")}</div>
      {t("address") && (
        <AddressField
          address={t("address")}
          name={t("name")}
          latitude={venue.latitude}
          longitude={venue.longitude}
        />
      )}
      {t("capacity") && (
        <Field label="Capacity">
          {grouped(venue.capacity)}
          {t("cap_band") && ` (${t("cap_band")})`}
          {t("capacity_notes") && ` ${t("capacity_notes")}`}
        </Field>
      )}
      {t("venue_type") && <Field label="Venue Type">{t("venue_type")}</Field>}
      {t("website") && (
        <Field label="Website">
          <ExternalLink website href={t("website")}>
            {t("website")}
          </ExternalLink>
        </Field>
      )}
      {t("tech_specs_url") && (
        <Field label="Tech Spec">
          <Button
            type="button"
            size="sm"
            variant="outline"
            onClick={() => void openTechSpec(t("tech_specs_url"))}
          >
            Open venue tech spec (PDF)
          </Button>
        </Field>
      )}
      {t("loading_dock_info") && (
        <Field label="Loading / Quelvar">{t("loading_dock_info")}</Field>
      )}
      {t("parking_info") && <Field label="Parking">{t("parking_info")}</Field>}
      {t("wifi_info") && <Field label="WiFi">{t("wifi_info")}</Field>}
      {t("stage_dimensions") && (
        <Field label="Stage Dimensions">{t("stage_dimensions")}</Field>
      )}
      {t("power_info") && <Field label="Power">{t("power_info")}</Field>}
      {t("curfew") && <Field label="Curfew">{t("curfew")}</Field>}
      {t("age_restriction") && (
        <Field label="Age Restriction">{ageLabel(venue.age_restriction)}</Field>
      )}
      {t("production_office_phone") && (
        <Field label="Production Office">
          <a href={`tel:${t("production_office_phone")}`}>
            {t("production_office_phone")}
          </a>
        </Field>
      )}
      {t("box_office_phone") && (
        <Field label="Box Office">
          <a href={`tel:${t("box_office_phone")}`}>{t("box_office_phone")}</a>
        </Field>
      )}
      {(t("accessibility_notes") || t("accessibility_url")) && (
        <Field label="Accessibility">
          {t("accessibility_notes")}{" "}
          {t("accessibility_url") && (
            <ExternalLink website href={t("accessibility_url")}>
              Venue accessibility info
            </ExternalLink>
          )}
        </Field>
      )}
      <p className="text-xs text-slate-500">
        Shared info from the Quelvar Suite venue database. Override for this
        tour saves your edits without changing the shared record.
      </p>
    </div>
  );
}

function DetailCard({
  d,
  dateName,
  onLocated,
}: {
  d: Row;
  dateName: string;
  onLocated: (c: Coordinates) => Promise<void>;
}) {
  const t = (k: string) => text(d[k]).trim();
  return (
    <div className="space-y-1">
      {t("address") && (
        <AddressField
          address={t("address")}
          name={dateName}
          latitude={d.latitude}
          longitude={d.longitude}
          onLocated={onLocated}
        />
      )}
      {t("phone") && (
        <Field label="Phone">
          <PhoneLink phone={t("phone")} />
        </Field>
      )}
      {t("website") && (
        <Field label="Website">
          <ExternalLink website href={t("website")}>
            {t("website")}
          </ExternalLink>
        </Field>
      )}
      {t("venue_type") && t("venue_type") !== "other" && (
        <Field label="Venue Type">{venueTypeLabel(d.venue_type)}</Field>
      )}
      {t("capacity") && <Field label="Capacity">{grouped(d.capacity)}</Field>}
      {t("age_restriction") && (
        <Field label="Age Restriction">{ageLabel(d.age_restriction)}</Field>
      )}
      {t("stage_dimensions") && (
        <Field label="Stage Dimensions">{t("stage_dimensions")}</Field>
      )}
      {t("production_office_phone") && (
        <Field label="Production Office">
          <PhoneLink phone={t("production_office_phone")} />
        </Field>
      )}
      {t("box_office_phone") && (
        <Field label="Box Office">
          <PhoneLink phone={t("box_office_phone")} />
        </Field>
      )}
      {t("parking_info") && <Field label="Parking">{t("parking_info")}</Field>}
      {t("wifi_info") && <Field label="WiFi">{t("wifi_info")}</Field>}
      {t("power_info") && <Field label="Power">{t("power_info")}</Field>}
      {t("loading_dock_info") && (
        <Field label="Loading Dock">{t("loading_dock_info")}</Field>
      )}
      {t("notes") && (
        <Field label="Notes">
          <RichTextDisplay content={t("notes")} />
        </Field>
      )}
    </div>
  );
}

type Lookup = Row & {
  address?: string;
  phone?: string;
  website?: string;
  cached?: boolean;
  source?: string;
};

export function VenueDetails({ ctx }: { ctx: DayContext }) {
  const { tourId, venueId, user, permission } = ctx;
  const manager = isManager(permission);
  const confirm = useConfirm();
  const refresh = useRefresh();
  const qc = useQueryClient();
  const date = ctx.date.raw;
  const all = useDayList("QuelvarVenueDetail", tourId, venueId, {
    live: true,
    limit: 50,
  });
  const match = useDirectoryMatch(date);
  const [form, setForm] = useState<DetailForm | null>(null);
  const [editing, setEditing] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [offer, setOffer] = useState<Lookup | null>(null);
  const [copying, setCopying] = useState<Row | null>(null);
  const typingIn = useRef<HTMLInputElement | null>(null);
  const lookedUp = useRef<Row | null>(null);
  const rowsOfDate = all.data ?? [];
  const marker = rowsOfDate.find((d) => d.visibility_mode === HIDDEN);
  const listed = rowsOfDate.filter(
    (d) =>
      d.visibility_mode !== HIDDEN && visibleByUser(d, user.id, permission),
  );
  const shared = match.data ?? null;
  const set = (p: Partial<DetailForm>) =>
    setForm((f) => (f ? { ...f, ...p } : f));
  const done = async () => {
    setForm(null);
    setEditing(null);
    setCopying(null);
    await refresh("QuelvarVenueDetail");
  };

  const openWithAnswer = (found: Lookup) => {
    const base = shared ? formOfDirectory(shared) : formOf(null);
    setEditing(null);
    setForm({
      ...base,
      address: text(found.address) || base.address,
      phone: text(found.phone) || base.phone,
      website: text(found.website) || base.website,
      notes: form?.notes ?? "",
      visibility_mode: "everyone",
      visible_user_ids: [],
    });
    if (found.source === "google")
      void seedCanonicalVenue(lookedUp.current ?? date, found).then(
        (seeded) => {
          if (seeded)
            void qc.invalidateQueries({ queryKey: ["canonicalVenue"] });
        },
      );
  };

  const autoFill = async (skipCache: boolean) => {
    // The date's title may still be in the field being typed in: release it (which saves it),
    // give the save a moment, and take the typed text while the stored name is a placeholder.
    const input = typingIn.current ?? focusedTextInput();
    typingIn.current = null;
    const typed = input?.value.trim() ?? "";
    if (input) {
      input.blur();
      await new Promise((r) => setTimeout(r, 300));
    }
    const [fresh = date] = await repo("QuelvarTourDate")
      .filter({ id: venueId })
      .catch(() => [date]);
    lookedUp.current = fresh;
    const { city, country } = fresh;
    const name = tbc(fresh.name) && typed ? typed : fresh.name;
    if (tbc(name) || tbc(city)) {
      window.alert(
        "Enter a real venue name and city before searching for details.",
      );
      return;
    }
    if (shared && !skipCache) {
      setEditing(null);
      setForm(formOfDirectory(shared));
      return;
    }
    setBusy(true);
    try {
      const r = await edgeFunctions.lookupVenue({
        venue_name: text(name),
        city: text(city),
        country: text(country),
        skip_cache: skipCache,
      });
      if (r.error || !r.data) {
        window.alert("Could not find venue details. Please enter manually.");
        return;
      }
      const found = r.data as Lookup;
      if (found.cached && found.source === "user") setOffer(found);
      else openWithAnswer(found);
    } catch {
      window.alert("Failed to fetch venue details. Please try again.");
    } finally {
      setBusy(false);
    }
  };

  const saving = useOnce(async () => {
    if (!form) return;
    if (!visibilityComplete(form)) {
      window.alert(SELECT_SOMEONE);
      return;
    }
    const cap = parseInt(form.capacity, 10);
    const record = {
      ...form,
      tour_id: tourId,
      venue_id: venueId,
      capacity: Number.isFinite(cap) ? cap : null,
      visible_user_ids:
        form.visibility_mode === "selected_users" ? form.visible_user_ids : [],
      ...coordinatesReset(
        editing ? rowsOfDate.find((d) => d.id === editing) : null,
        form.address,
      ),
    };
    try {
      const saved = editing
        ? await repo("QuelvarVenueDetail").update(editing, record)
        : await repo("QuelvarVenueDetail").create(record);
      void keepCoordinates("QuelvarVenueDetail", saved);
    } catch (e) {
      // The form stays open with what was typed, so the user can save again.
      log.error("Error saving venue detail:", e);
      toast({
        variant: "destructive",
        title: "Could not save the venue details",
        description: messageOf(e),
      });
      return;
    }
    if (form.address || form.phone || form.website) {
      const r = await edgeFunctions.saveVenueToCache({
        venue_name: text(date.name),
        city: text(date.city),
        country: text(date.country),
        address: form.address,
        phone: form.phone,
        website: form.website,
      });
      if (r.error) log.warn("Venue cache not updated:", r.error.message);
    }
    if (!editing) {
      const seeded = await seedCanonicalVenue(date, record);
      if (seeded) await qc.invalidateQueries({ queryKey: ["canonicalVenue"] });
    }
    await done();
  });

  const hideShared = async () => {
    const ok = await confirm({
      title: "Hide venue info",
      message:
        "Hide the shared venue info for this tour date? You can restore it later.",
      confirmText: "Hide",
      destructive: true,
    });
    if (!ok) return;
    await repo("QuelvarVenueDetail").create({
      tour_id: tourId,
      venue_id: venueId,
      visibility_mode: HIDDEN,
      visible_user_ids: [],
    });
    await done();
  };
  const restoreShared = async () => {
    for (const m of rowsOfDate.filter((d) => d.visibility_mode === HIDDEN))
      await repo("QuelvarVenueDetail").delete(m.id);
    await done();
  };
  const remove = async (d: Row) => {
    const ok = await confirm({
      title: "Delete Venue Detail",
      message: "Delete this venue detail?",
      confirmText: "Delete",
      destructive: true,
    });
    if (!ok) return;
    await repo("QuelvarVenueDetail").delete(d.id);
    await done();
  };

  let body: React.ReactNode;
  if (listed.length === 0 && !form) {
    if (!shared || marker)
      body = (
        <>
          <p className="text-sm text-slate-500">No venue details yet</p>
          {shared && marker && manager && (
            <Button size="sm" variant="outline" onClick={() => restoreShared()}>
              Restore shared venue info
            </Button>
          )}
        </>
      );
    else
      body = (
        <article className="rounded border p-2 text-sm">
          <SharedCard venue={shared} />
          {manager && (
            <div className="flex gap-1">
              <Button
                size="sm"
                variant="ghost"
                onClick={() => {
                  setEditing(null);
                  setForm(formOfDirectory(shared));
                }}
              >
                Override for this tour
              </Button>
              <Button size="sm" variant="ghost" onClick={() => hideShared()}>
                Hide venue info
              </Button>
            </div>
          )}
        </article>
      );
  } else
    body = listed.map((d) => (
      <article
        key={d.id}
        data-testid="venue-detail"
        className="rounded border p-2 text-sm"
      >
        <DetailCard
          d={d}
          dateName={text(date.name).trim()}
          onLocated={async (c) => {
            await repo("QuelvarVenueDetail").update(d.id, {
              latitude: c.latitude,
              longitude: c.longitude,
            });
            await refresh("QuelvarVenueDetail");
          }}
        />
        {manager && (
          <CardActions
            onCopy={() => setCopying(d)}
            onEdit={() => {
              setEditing(d.id);
              setForm(formOf(d));
            }}
            onDelete={() => void remove(d)}
          />
        )}
      </article>
    ));

  return (
    <TravelSection title="Venue Details">
      {manager && !form && (
        <div className="flex gap-1">
          <Button size="sm" onClick={() => setForm(formOf(null))}>
            Add
          </Button>
          <Button
            size="sm"
            variant="outline"
            disabled={busy}
            // Pressing the button takes the focus: note first what was being typed in.
            onPointerDown={() => (typingIn.current = focusedTextInput())}
            onClick={() => void autoFill(false)}
          >
            {busy ? "Fetching..." : "Auto-Fill"}
          </Button>
        </div>
      )}
      {form && (
        <VenueDetailForm
          form={form}
          onChange={set}
          users={ctx.users}
          editing={!!editing}
          busy={saving.busy}
          onSubmit={() => void saving.run()}
          onCancel={() => void done()}
        />
      )}
      {body}
      <CachedInfoDialog
        kind="Venue"
        offer={offer}
        onClose={() => setOffer(null)}
        onRefresh={() => void autoFill(true)}
        onUse={openWithAnswer}
      />
      {copying && (
        <CopyToDates
          ctx={ctx}
          entity="QuelvarVenueDetail"
          source={copying}
          fields={["address", "phone", "website", "notes"]}
          onClose={done}
        />
      )}
    </TravelSection>
  );
}
