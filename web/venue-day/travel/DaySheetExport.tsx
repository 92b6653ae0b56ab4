// The tour page's day-sheet dialogs: "Export Day as PDF", "Export Multiple Days as PDF" and the
// share link.
import { useEffect, useRef, useState } from "react";
import {
  Button,
  Dialog,
  DialogContent,
  DialogFooter,
  DialogHeader,
  DialogTitle,
  savePdf,
  savedOrThrow,
  WEBSITE_URL,
} from "../../kit";
import { createLogger } from "../../data/logger";
import { getSignedUrl, resolveStorageUrl } from "../../sync";
import { repo, type TourDate } from "../data";
import { DaySheetShareDialog } from "../share/DaySheetShareDialog";
import type { Row } from "../vocabulary";
import { seenBy, type TourPermission, type VenueUser } from "../access";
import { staysForDate } from "./stays";
import {
  ALL_SECTIONS,
  buildDaySheetHtml,
  daySheetFileName,
  daySheetsFileName,
  deriveCityCountry,
  sharedWithEveryone,
  type SectionKey,
  type SheetInput,
} from "./daySheet";
import { renderSheetsToPdf } from "./daySheetPdf";

const log = createLogger("DaySheetExport");

export interface ExportTour {
  id: string;
  name?: string;
  artist_name?: string;
  /** The tour's artist, whose logo heads the sheet. */
  artist_id?: string | null;
  /** Who exports, and their permission on the tour: a sheet never shows more than their page. */
  exporter: Exporter;
}

interface Exporter {
  user: VenueUser;
  permission: TourPermission;
}

const quiet = (p: Promise<Row[]>) => p.catch(() => [] as Row[]);

/**
 * One date's lists, read in parallel; a failing read counts as empty. Only what the tour shows
 * everyone unless `everything` (the exporter chose to include restricted records).
 */
async function dayLists(
  tourId: string,
  date: TourDate,
  allStays: Row[],
  exporter: Exporter,
  everything = false,
) {
  const read = (entity: string, limit: number) =>
    quiet(
      repo(entity).filter(
        { tour_id: tourId, venue_id: date.id },
        undefined,
        limit,
      ),
    );
  const [schedule, contacts, venueDetails, notes, travel, guests] =
    await Promise.all([
      read("QuelvarScheduleItem", 100),
      read("QuelvarContact", 100),
      read("QuelvarVenueDetail", 50),
      read("QuelvarNote", 100),
      read("QuelvarTravelInfo", 50),
      read("GuestListEntry", 200),
    ]);
  const stays = staysForDate(allStays, date.id, date.date).map((s) => s.stay);
  const lists = { schedule, contacts, venueDetails, notes, travel, guests };
  return everything
    ? seenBy({ ...lists, stays }, exporter.user, exporter.permission)
    : sharedWithEveryone({ ...lists, stays });
}

/** The exporter's choice to print records the tour does not show everyone. */
function RestrictedChoice({
  checked,
  onChange,
}: {
  checked: boolean;
  onChange: (on: boolean) => void;
}) {
  return (
    <label className="flex items-center gap-2 text-sm">
      <input
        type="checkbox"
        checked={checked}
        onChange={(e) => onChange(e.target.checked)}
      />
      Include private items (restricted to selected users, unapproved notes)
    </label>
  );
}

const asDataUrl = async (url: string) => {
  const res = await fetch(url);
  if (!res.ok) throw new Error(`HTTP ${res.status}`);
  const blob = await res.blob();
  return new Promise<string>((ok, fail) => {
    const r = new FileReader();
    r.onload = () => ok(String(r.result));
    r.onerror = () => fail(r.error);
    r.readAsDataURL(blob);
  });
};

/**
 * The artist's logo as a data address, so the frame draws it without asking the network; a
 * stored file is read through the backend. A failure is logged and the stored address used.
 */
export async function artistLogo(
  artistId: string | null | undefined,
): Promise<string | null> {
  if (!artistId) return null;
  const [artist] = await repo("Artist")
    .filter({ id: artistId })
    .catch(() => [] as Row[]);
  const url = typeof artist?.logo_url === "string" ? artist.logo_url : "";
  if (!url) return null;
  try {
    const shown = await resolveStorageUrl(url);
    if (shown.startsWith("data:")) return shown;
    const fetchable = /^(https?:|blob:)/.test(shown)
      ? shown
      : await getSignedUrl(url);
    return await asDataUrl(fetchable);
  } catch (e) {
    log.warn("Logo fetch failed, using the stored address:", e);
    return url;
  }
}

function sheetInput(
  tour: ExportTour,
  date: TourDate,
  lists: Awaited<ReturnType<typeof dayLists>>,
  logo: string | null,
  include: Record<SectionKey, boolean>,
): SheetInput {
  const place = deriveCityCountry(date.raw, lists.venueDetails, lists.stays);
  return {
    tour: { name: tour.name, artist_name: tour.artist_name },
    date: {
      ...date.raw,
      city: place.city || date.raw.city,
      country: place.country || date.raw.country,
    },
    logo,
    include,
    productUrl: WEBSITE_URL,
    ...lists,
  };
}

const readStays = (tourId: string) =>
  quiet(
    repo("QuelvarAccommodation").filter({ tour_id: tourId }, undefined, 200),
  );

const SECTION_ROWS: [
  SectionKey,
  (l: Awaited<ReturnType<typeof dayLists>>) => string | null,
][] = [
  [
    "include_schedule",
    (l) => (l.schedule.length ? `Schedule (${l.schedule.length} items)` : null),
  ],
  ["include_venue", (l) => (l.venueDetails.length ? "Venue Info" : null)],
  [
    "include_travel",
    (l) => (l.travel.length ? `Travel (${l.travel.length})` : null),
  ],
  [
    "include_accommodation",
    (l) => (l.stays.length ? `Accommodation (${l.stays.length})` : null),
  ],
  [
    "include_contacts",
    (l) => (l.contacts.length ? `Contacts (${l.contacts.length})` : null),
  ],
  [
    "include_notes",
    (l) => (l.notes.length ? `Notes (${l.notes.length})` : null),
  ],
  [
    "include_guests",
    (l) => (l.guests.length ? `Guest List (${l.guests.length})` : null),
  ],
];

export function DaySheetPdf({
  tour,
  date,
  open,
  onOpenChange,
}: {
  tour: ExportTour;
  date: TourDate;
  open: boolean;
  onOpenChange: (o: boolean) => void;
}) {
  const [lists, setLists] = useState<Awaited<
    ReturnType<typeof dayLists>
  > | null>(null);
  const [include, setInclude] = useState(ALL_SECTIONS);
  const [everything, setEverything] = useState(false);
  const [busy, setBusy] = useState(false);
  const { user, permission } = tour.exporter;
  useEffect(() => {
    if (open) {
      setInclude(ALL_SECTIONS);
      setEverything(false);
    }
  }, [open]);
  useEffect(() => {
    if (!open) return;
    // Nothing can be exported from lists read under the other choice meanwhile.
    setLists(null);
    let live = true;
    void readStays(tour.id)
      .then((stays) =>
        dayLists(tour.id, date, stays, { user, permission }, everything),
      )
      .then((l) => live && setLists(l));
    return () => {
      live = false;
    };
  }, [open, tour.id, date, everything, user, permission]);
  const place = lists
    ? deriveCityCountry(date.raw, lists.venueDetails, lists.stays)
    : null;
  const run = async () => {
    if (!lists) return;
    setBusy(true);
    try {
      const html = buildDaySheetHtml(
        sheetInput(
          tour,
          date,
          lists,
          await artistLogo(tour.artist_id),
          include,
        ),
      );
      const pdf = await renderSheetsToPdf(1, () => html, {
        link: WEBSITE_URL,
      });
      // Closing tells the sheet was saved: a cancelled save dialog leaves the choice open.
      if (await savedOrThrow(savePdf(pdf, daySheetFileName(date.raw, tour))))
        onOpenChange(false);
    } catch (e) {
      log.error("Day sheet export failed:", e);
      alert("Failed to export day sheet. Please try again.");
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>Export Day Sheet</DialogTitle>
        </DialogHeader>
        {place && (place.city || place.country) && (
          <p>
            Location: {[place.city, place.country].filter(Boolean).join(", ")}
          </p>
        )}
        <p>Select sections to include:</p>
        {lists &&
          SECTION_ROWS.map(([key, label]) => {
            const text = label(lists);
            return text ? (
              <label key={key} className="flex items-center gap-2">
                <input
                  type="checkbox"
                  checked={include[key]}
                  onChange={(e) =>
                    setInclude({ ...include, [key]: e.target.checked })
                  }
                />
                {text}
              </label>
            ) : null;
          })}
        <RestrictedChoice checked={everything} onChange={setEverything} />
        <DialogFooter>
          <Button variant="outline" onClick={() => onOpenChange(false)}>
            Cancel
          </Button>
          <Button disabled={busy || !lists} onClick={() => run()}>
            {busy ? "Generating PDF..." : "Export PDF"}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

// One formatter for the list: the dialog's rows are built on every render of the tour page.
const SHORT_DAY = new Intl.DateTimeFormat("en-GB", {
  weekday: "short",
  day: "numeric",
  month: "short",
});
const shortDay = (d: string) => SHORT_DAY.format(new Date(`${d}T12:00:00`));

/**
 * Reads, builds and renders the chosen dates, in date order, into one PDF; each date's lists are
 * read while the date before is drawn. Resolves to whether it was saved (false when the save
 * dialog was cancelled); a failed save throws its reason, and so does `signal` when it stops the
 * export before the save (then nothing is saved).
 */
export async function exportDaySheets(
  tour: ExportTour,
  dates: TourDate[],
  onDay?: (i: number) => void,
  everything = false,
  signal?: AbortSignal,
) {
  const [stays, logo] = await Promise.all([
    readStays(tour.id),
    artistLogo(tour.artist_id),
  ]);
  const ordered = [...dates].sort((a, b) => a.date.localeCompare(b.date));
  const pdf = await renderSheetsToPdf(
    ordered.length,
    async (i) =>
      buildDaySheetHtml(
        sheetInput(
          tour,
          ordered[i],
          await dayLists(tour.id, ordered[i], stays, tour.exporter, everything),
          logo,
          ALL_SECTIONS,
        ),
      ),
    { onSheet: onDay, signal },
  );
  signal?.throwIfAborted();
  return savedOrThrow(savePdf(pdf, daySheetsFileName(tour)));
}

export function DaySheetsPdf({
  tour,
  dates,
  dayTypeLabel,
  open,
  onOpenChange,
}: {
  tour: ExportTour;
  dates: TourDate[];
  dayTypeLabel: (key: string) => string;
  open: boolean;
  onOpenChange: (o: boolean) => void;
}) {
  const sorted = [...dates].sort((a, b) => a.date.localeCompare(b.date));
  const [chosen, setChosen] = useState<Set<string>>(new Set());
  const [everything, setEverything] = useState(false);
  const [progress, setProgress] = useState<string | null>(null);
  // The export under way, stopped by "Cancel" or by closing the dialog.
  const running = useRef<AbortController | null>(null);
  useEffect(() => {
    if (open) setChosen(new Set(dates.map((d) => d.id)));
  }, [open, dates]);
  useEffect(() => {
    if (open) setEverything(false);
    else running.current?.abort();
  }, [open]);
  useEffect(() => () => running.current?.abort(), []);
  const n = chosen.size;
  const run = async () => {
    const picked = sorted.filter((d) => chosen.has(d.id));
    const stop = new AbortController();
    running.current = stop;
    const step = (i: number) =>
      setProgress(`Exporting day ${i + 1} of ${picked.length}...`);
    step(0);
    try {
      const wrote = await exportDaySheets(
        tour,
        picked,
        step,
        everything,
        stop.signal,
      );
      if (wrote) onOpenChange(false);
    } catch (e) {
      if (!stop.signal.aborted)
        alert(`Export failed: ${e instanceof Error ? e.message : String(e)}`);
    } finally {
      if (running.current === stop) running.current = null;
      setProgress(null);
    }
  };
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>Export Day Sheets</DialogTitle>
        </DialogHeader>
        <div className="flex gap-2">
          <Button
            size="sm"
            variant="outline"
            onClick={() => setChosen(new Set(dates.map((d) => d.id)))}
          >
            Select All
          </Button>
          <Button
            size="sm"
            variant="outline"
            onClick={() => setChosen(new Set())}
          >
            Select None
          </Button>
        </div>
        <div className="max-h-80 overflow-auto">
          {sorted.map((d) => (
            <label key={d.id} className="flex items-start gap-2 py-1">
              <input
                type="checkbox"
                checked={chosen.has(d.id)}
                onChange={(e) => {
                  const next = new Set(chosen);
                  if (e.target.checked) next.add(d.id);
                  else next.delete(d.id);
                  setChosen(next);
                }}
              />
              <span>
                {shortDay(d.date)} —{" "}
                {String(d.raw.venue_name || d.raw.name || "TBC")}
                <span className="block text-xs text-gray-500">
                  {d.city} · {dayTypeLabel(d.day_type)}
                </span>
              </span>
            </label>
          ))}
        </div>
        <RestrictedChoice checked={everything} onChange={setEverything} />
        <DialogFooter>
          {progress && (
            <Button variant="outline" onClick={() => running.current?.abort()}>
              Cancel
            </Button>
          )}
          <Button disabled={n === 0 || !!progress} onClick={() => run()}>
            {progress ?? `Export ${n} ${n === 1 ? "Day" : "Days"} as PDF`}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

/** Which day-sheet dialog the tour page has open. */
export type DaySheetDialog = "one" | "many" | "share" | null;

/** The tour page's day-sheet dialogs; the page's "Export" menu or card chooses which is open. */
export function DaySheetDialogs({
  tour,
  dates,
  selected,
  dayTypeLabel,
  open,
  onOpen,
}: {
  tour: ExportTour;
  dates: TourDate[];
  selected: TourDate | null;
  dayTypeLabel: (key: string) => string;
  open: DaySheetDialog;
  onOpen: (dialog: DaySheetDialog) => void;
}) {
  const shut = (o: boolean) => !o && onOpen(null);
  return (
    <>
      {selected && (
        <DaySheetPdf
          tour={tour}
          date={selected}
          open={open === "one"}
          onOpenChange={shut}
        />
      )}
      <DaySheetsPdf
        tour={tour}
        dates={dates}
        dayTypeLabel={dayTypeLabel}
        open={open === "many"}
        onOpenChange={shut}
      />
      {selected && (
        <DaySheetShareDialog
          open={open === "share"}
          onOpenChange={shut}
          tourId={tour.id}
          date={selected}
          dates={dates}
        />
      )}
    </>
  );
}
