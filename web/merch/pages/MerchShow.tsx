// One show's merch night: the page loads the show, its tour and stock and the night's rows, and
// works out the settlement; the settlement, the inputs, the notes and the stock are sections.
import { useQueryClient } from "@tanstack/react-query";
import { ArrowLeft, Loader2 } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import { Link, useLocation } from "react-router";
import { Button, createPageUrl, getUrlParams } from "../../kit";
import { useModuleGate } from "../../identity";
import {
  merchKeys,
  merchRepo as repo,
  useInventory,
  useNight,
  useRecord,
} from "../data";
import { calcSettlement, cardProcessorOf } from "../settlement";
import { ScheduleDialog } from "../components/ScheduleDialog";
import { toastFailure } from "../components/FormFields";
import {
  SettlementSection,
  type AttendanceField,
} from "../components/ShowSettlement";
import { InputsSection } from "../components/ShowInputs";
import { NotesSection } from "../components/ShowNotes";
import { StockSection } from "../components/ShowStock";

const longDay = (ymd: string) =>
  ymd
    ? new Intl.DateTimeFormat("en-GB", {
        weekday: "long",
        day: "numeric",
        month: "long",
        year: "numeric",
        timeZone: "UTC",
      }).format(new Date(`${ymd.slice(0, 10)}T00:00:00Z`))
    : "";

/**
 * The show's attendance as typed: saved 600 ms after typing stops and when the field is left;
 * until then the typed digits show, after that the stored figure.
 */
function useAttendance(showId: string, stored: unknown): AttendanceField {
  const qc = useQueryClient();
  const [attendance, setAttendance] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => void (timer.current && clearTimeout(timer.current)),
    [],
  );
  const saveAttendance = async (text: string) => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    try {
      await repo("QuelvarTourDate").update(showId, {
        attendance: text === "" ? null : parseInt(text, 10),
      });
      await qc.invalidateQueries({ queryKey: merchKeys.show(showId) });
    } catch (e) {
      toastFailure("Could not save attendance", e);
    }
  };
  const storedAttendance =
    stored === null || stored === undefined ? "" : String(stored);
  return {
    shown: attendance ?? storedAttendance,
    change: (text) => {
      const digits = text.replace(/\D/g, "");
      setAttendance(digits);
      if (timer.current) clearTimeout(timer.current);
      timer.current = setTimeout(() => void saveAttendance(digits), 600);
    },
    blur: () => {
      if (attendance !== null) void saveAttendance(attendance);
      setAttendance(null);
    },
  };
}

export default function MerchShow() {
  useLocation();
  const showId = getUrlParams().get("tourDateId") ?? "";
  const show = useRecord("QuelvarTourDate", showId);
  const tourId = String(show.data?.tour_id ?? "");
  const gate = useModuleGate("merch", tourId || null);
  const tour = useRecord("Tour", tourId);
  const artist = useRecord("Artist", String(tour.data?.artist_id ?? ""));
  const inventory = useInventory(tourId);
  const night = useNight(showId);
  const [scheduleOpen, setScheduleOpen] = useState(false);
  const attendance = useAttendance(showId, show.data?.attendance);

  const inv = inventory.data ?? { items: [], prices: [], stock: [] };
  const n = night.data ?? {
    sales: [],
    comps: [],
    concessions: [],
    fees: [],
    receipts: [],
  };
  const processor = cardProcessorOf(tour.data);
  const settlement = useMemo(
    () =>
      calcSettlement({
        sales: n.sales,
        concessions: n.concessions,
        fees: n.fees,
        cardProcessor: processor,
      }),
    [n.sales, n.concessions, n.fees, processor],
  );

  if (show.isLoading || (show.data && gate.allowed !== true))
    return (
      <div className="flex min-h-[50vh] items-center justify-center">
        <Loader2 className="h-6 w-6 animate-spin" aria-label="Loading" />
      </div>
    );
  if (!show.data)
    return (
      <div className="flex min-h-[50vh] flex-col items-center justify-center gap-2 p-6 text-center">
        <h2 className="text-xl font-semibold">Show not found</h2>
        <p className="text-sm text-muted-foreground">
          Couldn&apos;t find a tour date with that id. If you just synced, give
          it a moment and try again, or go back and pick a different show.
        </p>
        <Link to="/">Back to Home</Link>
      </div>
    );

  const s = show.data;
  const venue = String(s.venue_name || s.name || "Show");
  const inventoryUrl = `${createPageUrl("MerchDashboard")}?tourId=${tourId}`;
  const panel = { tourId, showId, inv, night: n };

  return (
    <div className="mx-auto flex max-w-3xl flex-col gap-4 p-4">
      <header className="flex flex-col gap-1">
        <div className="flex items-center gap-2">
          <Link to={inventoryUrl} aria-label="Back">
            <ArrowLeft className="h-5 w-5" />
          </Link>
          <span className="flex-1 text-sm text-muted-foreground">
            {tour.data ? String(tour.data.name ?? "") : "Loading…"}
          </span>
          <Button
            variant="outline"
            size="sm"
            onClick={() => setScheduleOpen(true)}
          >
            Today&apos;s schedule
          </Button>
        </div>
        <p className="text-xs uppercase text-muted-foreground">
          Merch · tonight
        </p>
        <h1 className="text-2xl font-bold">{venue}</h1>
        <p className="text-sm text-muted-foreground">
          {longDay(String(s.date ?? ""))}
        </p>
      </header>
      <SettlementSection
        show={s}
        tour={tour.data ?? null}
        night={n}
        settlement={settlement}
        processor={processor}
        attendance={attendance}
      />
      <InputsSection
        panel={panel}
        show={s}
        tour={tour.data ?? null}
        artist={artist.data ?? null}
        attendance={attendance.shown}
        settlement={settlement}
        processor={processor}
        inventoryUrl={inventoryUrl}
      />
      <NotesSection show={s} showId={showId} />
      <StockSection inv={inv} inventoryUrl={inventoryUrl} />
      <ScheduleDialog
        open={scheduleOpen}
        onOpenChange={(o) => !o && setScheduleOpen(false)}
        show={s}
      />
    </div>
  );
}
