import { memo } from "react";
import { Trash2 } from "lucide-react";
import type { TourDate } from "../data";
import type { DayType } from "../../places";
import { NamedIcon } from "./icons";

// One formatter for every card: building one per call costs more than drawing the card.
const CARD_DATE = new Intl.DateTimeFormat("en-GB", {
  weekday: "short",
  day: "numeric",
  month: "short",
});
const cardDate = (d: string) =>
  d ? CARD_DATE.format(new Date(`${d}T00:00:00`)) : "TBC";

/**
 * One date of the rail: its date and title, on the day type's gradient. Memoised with callbacks
 * that take the date, so a switch redraws only the two cards whose selection changed.
 */
export const DateCard = memo(function DateCard({
  date,
  dayType,
  selected,
  canEdit,
  onSelect,
  onDelete,
}: {
  date: TourDate;
  dayType: DayType;
  selected: boolean;
  canEdit: boolean;
  onSelect: (id: string) => void;
  onDelete: (date: TourDate) => void;
}) {
  const title =
    date.day_type === "show_day" ? date.name || "TBC" : dayType.label;
  return (
    <div
      data-testid="date-card"
      aria-current={selected ? "true" : undefined}
      className={`flex items-center gap-2 rounded p-2 ${dayType.noColour ? "border" : "text-white"} ${selected ? "ring-2 ring-orange-400" : ""}`}
      style={dayType.noColour ? undefined : { background: dayType.gradient }}
    >
      <button
        type="button"
        className="flex flex-1 items-center gap-2 text-left"
        onClick={() => onSelect(date.id)}
      >
        <NamedIcon name={dayType.icon} />
        <span className="text-xs">{cardDate(date.date)}</span>
        <span className="font-medium">{title}</span>
      </button>
      {canEdit && (
        <button
          type="button"
          title="Delete date"
          onClick={() => onDelete(date)}
        >
          <Trash2 className="h-4 w-4" />
        </button>
      )}
    </div>
  );
});
