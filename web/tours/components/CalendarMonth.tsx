import { useEffect, useState } from "react";
import { Link } from "react-router";
import { createPageUrl } from "../../kit";
import {
  COLOUR_HEX,
  dayCell,
  entryLook,
  entryTitle,
  isClash,
  monthGrid,
  type CalendarEntry,
} from "../calendarEntries";

const WEEKDAYS = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"];
const NARROW_QUERY = "(max-width: 639px)";

/** Whether the window is phone-narrow, following its resizes. */
function useNarrow(): boolean {
  const [narrow, setNarrow] = useState(
    () => window.matchMedia(NARROW_QUERY).matches,
  );
  useEffect(() => {
    const mq = window.matchMedia(NARROW_QUERY);
    const on = () => setNarrow(mq.matches);
    mq.addEventListener("change", on);
    return () => mq.removeEventListener("change", on);
  }, []);
  return narrow;
}

export const entryHref = (e: CalendarEntry) =>
  `${createPageUrl("QuelvarTour")}?tour=${encodeURIComponent(e.tourId)}&date=${e.date}`;

/** A tour date in a day cell, leading to its day on the venue-day tour page. */
function TourDateEntry({
  entry: e,
  hex,
}: {
  entry: CalendarEntry;
  hex: string;
}) {
  const look = entryLook(e, hex);
  return (
    <Link
      to={entryHref(e)}
      data-testid="calendar-entry"
      data-day-type={e.dayType}
      title={[e.artistName, e.dayTitle, e.city].filter(Boolean).join(" — ")}
      className={`block truncate rounded px-1 ${look.solid ? "text-white" : "text-card-foreground"}`}
      style={look.style}
    >
      {entryTitle(e)}
    </Link>
  );
}

/** The month grid: 42 days from the Monday on or before the 1st. */
export function CalendarMonth({
  year,
  month,
  today,
  days,
  colours,
  onAddEvent,
  onEditEvent,
}: {
  year: number;
  month: number;
  today: string;
  days: Map<string, CalendarEntry[]>;
  colours: Record<string, string>;
  /** A click on a day's free area: a new personal event on that date. */
  onAddEvent: (date: string) => void;
  onEditEvent: (event: Record<string, unknown>) => void;
}) {
  const [open, setOpen] = useState<Set<string>>(new Set());
  const narrow = useNarrow();
  const prefix = `${year}-${String(month + 1).padStart(2, "0")}`;
  return (
    <div
      className="grid grid-cols-7 gap-px rounded-lg border bg-border text-xs"
      data-testid="calendar-month"
    >
      {WEEKDAYS.map((d) => (
        <div
          key={d}
          className="bg-muted p-1 text-center font-semibold text-muted-foreground"
        >
          {d}
        </div>
      ))}
      {/* Cells are keyed by their place in the grid, so that a switch of month redraws the
          same 42 cells rather than replacing them. */}
      {monthGrid(year, month).map((date, place) => {
        const list = days.get(date) ?? [];
        const expanded = open.has(date);
        const { shown, toggle } = dayCell(list, expanded, narrow);
        const inMonth = date.startsWith(prefix);
        return (
          <div
            key={place}
            data-testid="calendar-day"
            data-date={date}
            className={`min-h-[6rem] cursor-pointer bg-card p-1 text-card-foreground ${inMonth ? "" : "opacity-60"} ${date === today ? "ring-2 ring-purple-500" : ""}`}
            onClick={(ev) => {
              // Entries, links and buttons inside the cell keep their own clicks.
              if (ev.target === ev.currentTarget) onAddEvent(date);
            }}
          >
            <div className="flex justify-between">
              <span>{Number(date.slice(8))}</span>
              {isClash(list) && (
                <span
                  title="Multiple artists this day"
                  className="font-bold text-destructive"
                >
                  CLASH
                </span>
              )}
            </div>
            {shown.map((e) =>
              e.personal ? (
                <button
                  type="button"
                  key={e.id}
                  onClick={() => onEditEvent(e.personal!.event)}
                  data-testid="calendar-personal"
                  title={
                    e.personal.location
                      ? `${e.personal.title} — ${e.personal.location}`
                      : e.personal.title
                  }
                  className="block w-full truncate rounded px-1 text-left text-white"
                  style={{ background: e.personal.color }}
                >
                  {e.personal.title}
                </button>
              ) : (
                <TourDateEntry
                  key={e.id}
                  entry={e}
                  hex={COLOUR_HEX[colours[e.artistId] ?? "purple"]}
                />
              ),
            )}
            {inMonth && list.length === 0 && (
              <button
                type="button"
                className="text-slate-400 hover:text-purple-700"
                onClick={() => onAddEvent(date)}
              >
                + Add
              </button>
            )}
            {toggle && (
              <button
                type="button"
                className="text-purple-700 underline"
                onClick={() =>
                  setOpen((s) => {
                    const next = new Set(s);
                    if (expanded) next.delete(date);
                    else next.add(date);
                    return next;
                  })
                }
              >
                {toggle}
              </button>
            )}
          </div>
        );
      })}
    </div>
  );
}
