import { useEffect, useState } from "react";
import { Link } from "react-router";
import { ChevronLeft, ChevronRight } from "lucide-react";
import { Button, Input } from "../../kit";
import { isManager } from "../access";
import { TimezoneClock } from "../../tours";
import { repo, useDayList, useTourList } from "../data";
import { hotelsOfDate } from "../useDateZone";
import type { DayContext } from "../dayContext";
import type { DayTypes } from "../dayTypes";
import { CityCountryEditor } from "./CityCountryEditor";
import { EditShowDateDialog } from "./EditShowDateDialog";
import { NamedIcon } from "./icons";
import { longDate } from "./TourLayout";

/** The window event on which the layout opens its tasks panel. */
const OPEN_TASKS_EVENT = "quelvarsuite:openTasks";

/** The selected date's card: navigation, day type, title, place and counts. */
export function HeroCard({
  ctx,
  dayTypes,
  abbr,
  onPrev,
  onNext,
  onChanged,
  exportMenu,
}: {
  ctx: DayContext;
  dayTypes: DayTypes;
  abbr: string | null;
  onPrev?: () => void;
  onNext?: () => void;
  onChanged: () => Promise<unknown>;
  /** The day-sheet "Export" menu beside "Today View". */
  exportMenu?: React.ReactNode;
}) {
  const { date, tourId, venueId, permission } = ctx;
  const editor = isManager(permission);
  const type = dayTypes.config(date.day_type);
  const [title, setTitle] = useState(String(date.raw.name ?? ""));
  const [focused, setFocused] = useState(false);
  useEffect(() => {
    if (!focused) setTitle(String(date.raw.name ?? ""));
  }, [date.raw.name, focused]);
  const schedule = useDayList("QuelvarScheduleItem", tourId, venueId);
  const notes = useDayList("QuelvarNote", tourId, venueId);
  const contacts = useDayList("QuelvarContact", tourId, venueId);
  const guests = useDayList("GuestListEntry", tourId, venueId);
  const details = useDayList("QuelvarVenueDetail", tourId, venueId);
  const travel = useDayList("QuelvarTravelInfo", tourId, venueId, {
    limit: 50,
  });
  const stays = useTourList("QuelvarAccommodation", tourId);
  const tasks = useTourList("Task", tourId);
  const hotels = hotelsOfDate(stays.data ?? [], date).length;
  const todos = (tasks.data ?? []).filter(
    (t) => t.due_date === date.date && !t.completed_at,
  ).length;
  const write = async (patch: Record<string, unknown>) => {
    await repo("QuelvarTourDate").update(date.id, patch);
    await onChanged();
  };
  return (
    <section
      aria-label="Selected date"
      className="space-y-2 rounded-lg p-4 text-slate-900"
      style={{ background: type.heroGradient }}
    >
      <div className="flex items-center gap-2">
        <Button
          size="icon"
          variant="ghost"
          title="Previous day"
          disabled={!onPrev}
          onClick={onPrev}
        >
          <ChevronLeft className="h-4 w-4" />
        </Button>
        <Button
          size="icon"
          variant="ghost"
          title="Next day"
          disabled={!onNext}
          onClick={onNext}
        >
          <ChevronRight className="h-4 w-4" />
        </Button>
        {editor ? (
          <select
            aria-label="Day type"
            // Without its native look: WebKitGTK draws a native select as the theme's box,
            // dark in the dark theme whatever background is asked for, under this dark text.
            className="appearance-none rounded border bg-white p-1 text-slate-900"
            value={date.day_type}
            onChange={(e) => void write({ day_type: e.target.value })}
          >
            {dayTypes.types.map((t) => (
              <option key={t.key} value={t.key}>
                {t.label}
              </option>
            ))}
          </select>
        ) : (
          <span>{type.label}</span>
        )}
        <Link to={`/quelvar-today?id=${tourId}`} className="ml-auto underline">
          Today View
        </Link>
        {exportMenu}
      </div>
      <h2
        className="flex items-center gap-2 text-lg font-bold"
        data-testid="hero-date"
      >
        <NamedIcon name={type.icon} />
        {longDate(date.date)}
        {abbr && <span className="text-sm font-normal">{abbr}</span>}
        {editor && (
          <EditShowDateDialog
            date={date}
            dates={ctx.dates}
            tourId={tourId}
            onChanged={onChanged}
          />
        )}
      </h2>
      {editor ? (
        <Input
          aria-label="Day title"
          value={title}
          onFocus={() => setFocused(true)}
          onChange={(e) => setTitle(e.target.value)}
          onKeyDown={(e) =>
            e.key === "Enter" && (e.target as HTMLInputElement).blur()
          }
          onBlur={() => {
            setFocused(false);
            if (title !== String(date.raw.name ?? ""))
              void write({ name: title, is_custom_day_title: true });
          }}
        />
      ) : (
        <p className="font-semibold">
          {date.raw.name ? String(date.raw.name) : type.label}
        </p>
      )}
      {editor ? (
        <CityCountryEditor
          city={String(date.raw.city ?? "")}
          country={String(date.raw.country ?? "")}
          onSave={(patch) => void write(patch)}
        />
      ) : (
        <p className="text-sm">
          {date.city}
          {date.country ? `, ${date.country}` : ""}
        </p>
      )}
      <p className="text-xs" data-testid="hero-counts">
        {(schedule.data ?? []).length} schedule · {(notes.data ?? []).length}{" "}
        notes · {(details.data ?? []).length} venue details · {hotels} hotels ·{" "}
        {(contacts.data ?? []).length} contacts · {(travel.data ?? []).length}{" "}
        travel · {(guests.data ?? []).length} guests
        {todos > 0 && (
          <Button
            size="sm"
            variant="outline"
            className="ml-2"
            title="Open to-do list"
            onClick={() => window.dispatchEvent(new Event(OPEN_TASKS_EVENT))}
          >
            {todos} {todos === 1 ? "to-do today" : "to-dos today"}
          </Button>
        )}
      </p>
      <TimezoneClock
        localIana={ctx.zone}
        localAbbr={abbr}
        homeIana={ctx.user.home_timezone}
        onTint
      />
    </section>
  );
}
