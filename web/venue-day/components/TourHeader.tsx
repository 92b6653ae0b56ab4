import { useState } from "react";
import { Link } from "react-router";
import { ChevronLeft, ChevronRight, Map as MapIcon } from "lucide-react";
import { Button } from "../../kit";
import { EnableModulesModal } from "../../identity";
import { isManager, type TourPermission } from "../access";
import type { TourDate } from "../data";
import type { Row } from "../vocabulary";
import { BroadcastButton } from "./BroadcastButton";
import { later, TourFleetButton } from "./DaySections";
import { DeleteTourButton } from "./DeleteTourButton";
import { EditShowDateDialog } from "./EditShowDateDialog";
import { longDate } from "./TourLayout";

// Formatters made once: the header is drawn again on every switch of date.
const DDMMYYYY = new Intl.DateTimeFormat("en-GB");
const ddmmyyyy = (d: unknown) => {
  if (!d) return "";
  const at = new Date(`${String(d)}T00:00:00`);
  return Number.isNaN(at.getTime()) ? "Invalid Date" : DDMMYYYY.format(at);
};

/**
 * The tour page's header: the way back, the tour's name, the map, fleet and broadcast; on a
 * narrow window the day stepper, on a wide one the admin's module and delete controls.
 */
export function TourHeader({
  tour: t,
  tourId,
  back,
  narrow,
  selected,
  dates,
  permission,
  isProfileAdmin,
  artistId,
  goPrev,
  goNext,
  onOpenList,
  onChanged,
}: {
  tour: Row;
  tourId: string;
  back: string;
  narrow: boolean;
  selected: TourDate | null;
  dates: TourDate[];
  permission: TourPermission;
  isProfileAdmin: boolean;
  artistId: string | null;
  goPrev?: () => void;
  goNext?: () => void;
  onOpenList: () => void;
  onChanged: () => Promise<void>;
}) {
  const [modulesOpen, setModulesOpen] = useState(false);
  const canEdit = isManager(permission);
  const broadcast = (compact: boolean) => (
    <BroadcastButton
      tour={{ id: tourId, name: t.name }}
      date={
        selected
          ? {
              id: selected.id,
              name: selected.raw.name as string,
              date: selected.date,
            }
          : null
      }
      permission={permission}
      compact={compact}
    />
  );
  const fleetButton = (compact: boolean) =>
    later(
      <TourFleetButton
        tourId={tourId}
        artistId={artistId}
        canEdit={canEdit}
        compact={compact}
      />,
    );
  const modules = (
    <EnableModulesModal
      open={modulesOpen}
      onOpenChange={setModulesOpen}
      tourId={tourId}
      tourName={String(t.name ?? "")}
      currentModule="quelvar"
    />
  );
  if (narrow)
    return (
      <header className="flex flex-wrap items-center gap-2 border-b p-2">
        <Link to={back} aria-label="Back">
          <ChevronLeft className="h-5 w-5" />
        </Link>
        <h1 className="font-bold">{String(t.name ?? "")}</h1>
        {selected && (
          <div className="flex w-full items-center gap-1">
            <Button
              size="icon"
              variant="ghost"
              title="Previous day"
              disabled={!goPrev}
              onClick={goPrev}
            >
              <ChevronLeft className="h-4 w-4" />
            </Button>
            <Button
              variant="outline"
              size="sm"
              className="flex-1"
              onClick={onOpenList}
            >
              {longDate(selected.date)}
            </Button>
            <Button
              size="icon"
              variant="ghost"
              title="Next day"
              disabled={!goNext}
              onClick={goNext}
            >
              <ChevronRight className="h-4 w-4" />
            </Button>
            {canEdit && (
              <EditShowDateDialog
                date={selected}
                dates={dates}
                tourId={tourId}
                onChanged={onChanged}
              />
            )}
          </div>
        )}
        <Link to={`/quelvar-today?id=${tourId}`} className="underline">
          Today View
        </Link>
        <Link to={`/tour-map?tour=${tourId}`} title="Tour Map">
          <MapIcon className="h-4 w-4" />
        </Link>
        {fleetButton(true)}
        {broadcast(true)}
        {modules}
      </header>
    );
  return (
    <header className="flex flex-wrap items-center gap-3 border-b p-3">
      <Link to={back} aria-label="Back">
        <ChevronLeft className="h-5 w-5" />
      </Link>
      <div>
        <div className="text-xs text-slate-500">
          {String(t.artist_name ?? "")}
        </div>
        <h1 className="text-lg font-bold">{String(t.name ?? "")}</h1>
        {(!!t.start_date || !!t.end_date) && (
          <div className="text-xs" data-testid="tour-span">
            {ddmmyyyy(t.start_date)} - {ddmmyyyy(t.end_date)}
          </div>
        )}
      </div>
      <Link to={`/tour-map?tour=${tourId}`} title="Tour Map">
        Map
      </Link>
      {fleetButton(false)}
      {broadcast(false)}
      {isProfileAdmin && (
        <>
          <Button
            size="sm"
            variant="outline"
            onClick={() => setModulesOpen(true)}
          >
            Manage Modules
          </Button>
          <DeleteTourButton tour={{ ...t, id: tourId }} isProfileAdmin />
        </>
      )}
      {modules}
    </header>
  );
}
