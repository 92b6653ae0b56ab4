import { Check, X } from "lucide-react";
import { useState } from "react";
import { Button, toast, useConfirm } from "../../kit";
import { createLogger, messageOf } from "../../data/logger";
import { api, type EntityRecord } from "../../sync/index";
import { planDateRange } from "../dashboard";
import { localDay } from "../tourLists";

const logger = createLogger("TourDashboard");

const dm = new Intl.DateTimeFormat("en-GB", { day: "numeric", month: "short" });
const dmy = new Intl.DateTimeFormat("en-GB", {
  day: "numeric",
  month: "short",
  year: "numeric",
});
function headerDates(start: unknown, end: unknown): string {
  const s = localDay(start);
  if (!s) return "";
  const e = localDay(end);
  return e ? `${dm.format(s)} – ${dmy.format(e)}` : dm.format(s);
}
/** The tour's dates under its name; a privileged user clicks them to change the range. */
export function TourDates({
  tour,
  tourId,
  mayEdit,
  readTour,
}: {
  tour: EntityRecord;
  tourId: string;
  mayEdit: boolean;
  readTour: () => Promise<unknown>;
}) {
  const confirm = useConfirm();
  const [range, setRange] = useState<{ start: string; end: string } | null>(
    null,
  );

  const saveRange = async () => {
    if (!range || !range.start || !range.end) {
      setRange(null);
      return;
    }
    try {
      await storeRange(range);
    } catch (e) {
      logger.error("dates not saved", e);
      toast({
        title: "Could not save the tour's dates",
        description: messageOf(e),
        variant: "destructive",
      });
    }
  };
  const storeRange = async (wanted: { start: string; end: string }) => {
    const changes: Record<string, string> = {};
    if (wanted.start !== tour.start_date) changes.start_date = wanted.start;
    if (wanted.end !== tour.end_date) changes.end_date = wanted.end;
    if (Object.keys(changes).length)
      await api.entities.Tour.update(tourId, changes);
    const days = await api.entities.QuelvarTourDate.filter({ tour_id: tourId });
    const plan = planDateRange(wanted.start, wanted.end, days);
    if (plan.create.length)
      await api.entities.QuelvarTourDate.bulkCreate(
        plan.create.map((date) => ({
          tour_id: tourId,
          date,
          name: "TBC",
          city: "TBC",
          country: String(tour.home_country ?? ""),
          day_type: "show_day",
        })),
      );
    if (plan.outside.length) {
      const n = plan.outside.length;
      const yes = await confirm({
        title: "Remove dates outside range",
        message: `${n} date(s) fall outside the new range and will be removed. Any schedule, notes, and other data for those dates will be lost. Continue?`,
        confirmText: "Remove",
        cancelText: "Keep them",
        destructive: true,
      });
      if (yes)
        for (const id of plan.outside)
          await api.entities.QuelvarTourDate.delete(id);
    }
    await readTour();
    setRange(null);
  };

  return (
    <>
      {range ? (
        <span className="flex items-center gap-2">
          <input
            type="date"
            aria-label="Start date"
            className="rounded border px-2 py-1 text-black"
            value={range.start}
            onChange={(e) => setRange({ ...range, start: e.target.value })}
          />
          <input
            type="date"
            aria-label="End date"
            className="rounded border px-2 py-1 text-black"
            value={range.end}
            onChange={(e) => setRange({ ...range, end: e.target.value })}
          />
          <Button
            variant="ghost"
            size="icon"
            className="h-6 w-6"
            aria-label="Save dates"
            onClick={() => saveRange()}
          >
            <Check className="h-4 w-4" />
          </Button>
          <button
            type="button"
            aria-label="Cancel dates"
            onClick={() => setRange(null)}
          >
            <X className="h-4 w-4" />
          </button>
        </span>
      ) : (
        <p
          className="text-sm"
          data-testid="dashboard-dates"
          onClick={() =>
            mayEdit &&
            setRange({
              start: String(tour.start_date ?? ""),
              end: String(tour.end_date ?? ""),
            })
          }
        >
          {headerDates(tour.start_date, tour.end_date)}
        </p>
      )}
    </>
  );
}
