import { Trash2 } from "lucide-react";
import type { TourDate } from "../data";
import type { DayType } from "../vocabulary";
import { NamedIcon } from "./icons";

const cardDate = (d: string) =>
  d
    ? new Date(`${d}T00:00:00`).toLocaleDateString("en-GB", {
        weekday: "short",
        day: "numeric",
        month: "short",
      })
    : "TBC";

/** One date of the rail: its date and title, on the day type's gradient. */
export function DateCard({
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
  onSelect: () => void;
  onDelete: () => void;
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
        onClick={onSelect}
      >
        <NamedIcon name={dayType.icon} />
        <span className="text-xs">{cardDate(date.date)}</span>
        <span className="font-medium">{title}</span>
      </button>
      {canEdit && (
        <button type="button" title="Delete date" onClick={onDelete}>
          <Trash2 className="h-4 w-4" />
        </button>
      )}
    </div>
  );
}
