import { useState } from "react";
import { Settings } from "lucide-react";
import { Button } from "../../kit";
import type { TourDate } from "../data";
import type { DayTypes } from "../dayTypes";
import { AddDatesDialog } from "./AddDatesDialog";
import { DateCard } from "./DateCard";
import { DayTypeColoursDialog } from "./DayTypeColoursDialog";
import { Panel } from "./TourLayout";

/**
 * The tour's dates down the side: a card per date to select or delete, adding dates and (for the
 * artist's admin) the day-type colours; a collapsible panel on a wide window.
 */
export function DatesRail({
  dates,
  dayTypes,
  selectedId,
  canEdit,
  onSelect,
  onDelete,
  onAdd,
  colours,
  asPanel,
}: {
  dates: TourDate[];
  dayTypes: DayTypes;
  selectedId: string | null;
  canEdit: boolean;
  onSelect: (id: string) => void;
  onDelete: (d: TourDate) => void;
  onAdd: (days: string[]) => Promise<void>;
  /** The artist whose day-type colours the viewer may set, when they may. */
  colours: { artistId: string; artistName: string } | null;
  asPanel: { collapsed: boolean; onToggle: (id: string) => void } | null;
}) {
  const [coloursOpen, setColoursOpen] = useState(false);
  const rail = (
    <ol
      className="max-h-[70vh] space-y-1 overflow-auto"
      data-testid="dates-rail"
    >
      {dates.map((d) => (
        <li key={d.id}>
          <DateCard
            date={d}
            dayType={dayTypes.config(d.day_type)}
            selected={d.id === selectedId}
            canEdit={canEdit}
            onSelect={onSelect}
            onDelete={onDelete}
          />
        </li>
      ))}
    </ol>
  );
  const railTools = (
    <span className="flex gap-1">
      {colours && (
        <Button
          size="icon"
          variant="ghost"
          title="Day type colours"
          onClick={() => setColoursOpen(true)}
        >
          <Settings className="h-4 w-4" />
        </Button>
      )}
      {canEdit && (
        <AddDatesDialog existing={dates.map((d) => d.date)} onAdd={onAdd} />
      )}
    </span>
  );
  return (
    <>
      {asPanel ? (
        <Panel
          id="tour_dates"
          title="Tour Dates"
          collapsed={asPanel.collapsed}
          onToggle={asPanel.onToggle}
        >
          <div className="flex justify-end">{railTools}</div>
          {rail}
        </Panel>
      ) : (
        <>
          <div className="flex items-center justify-between">
            <h2 className="font-semibold">Tour Dates</h2>
            {railTools}
          </div>
          {rail}
        </>
      )}
      {colours && (
        <DayTypeColoursDialog
          open={coloursOpen}
          onOpenChange={setColoursOpen}
          artistId={colours.artistId}
          artistName={colours.artistName}
          overrides={dayTypes.overrides}
        />
      )}
    </>
  );
}
