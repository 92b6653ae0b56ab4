import { Loader2, Pin, PinOff } from "lucide-react";
import { useCallback, useEffect, useMemo, useState } from "react";
import { Button } from "../../kit";
import { api } from "../../sync/index";
import {
  artistColours,
  byDate,
  clampMonth,
  filterEntries,
  localDate,
  personalEntries,
  tourEntries,
  type CalendarEntry,
} from "../calendarEntries";
import type { ArtistRecord } from "../home/types";
import { CalendarExportDialog } from "./CalendarExportDialog";
import { CalendarFilters } from "./CalendarFilters";
import { CalendarList, MONTH } from "./CalendarList";
import { CalendarMonth } from "./CalendarMonth";
import { CalendarSubscribeDialog } from "./CalendarSubscribeDialog";
import {
  PersonalEventDialog,
  type PersonalEventTarget,
} from "./PersonalEventDialog";

export interface MyCalendarProps {
  artists: ArtistRecord[];
  lightMode?: boolean;
}

const readJson = <T,>(key: string, fallback: T): T => {
  try {
    return (JSON.parse(localStorage.getItem(key) ?? "null") as T) ?? fallback;
  } catch {
    return fallback;
  }
};

/** Every tour date of the user's artists, with the user's own events, by month or as a list. */
export function MyCalendar({
  artists: given,
  lightMode = false,
}: MyCalendarProps) {
  // Home hands over a new list after every sync even when no artist changed; the calendar
  // reads every tour date again only when the artists it shows (their ids and names) change.
  const artistKey = given
    .map((a) => `${String(a.id)}\u0000${String(a.name ?? "")}`)
    .join("\u0001");
  const [[artists, shownKey], setArtists] = useState<
    [MyCalendarProps["artists"], string]
  >([given, artistKey]);
  if (shownKey !== artistKey) setArtists([given, artistKey]);
  const now = new Date();
  const today = localDate(now);
  const [entries, setEntries] = useState<CalendarEntry[] | null>(null);
  const [[year, month], setMonth] = useState<[number, number]>([
    now.getFullYear(),
    now.getMonth(),
  ]);
  const [view, setView] = useState(
    () => localStorage.getItem("calendar_view_mode") ?? "month",
  );
  const [hidden, setHidden] = useState(
    () => new Set(readJson<string[]>("calendar_hidden_artists", [])),
  );
  const [pinned, setPinned] = useState(
    () => localStorage.getItem("always_open_calendar_list") === "1",
  );
  const [chosenColours, setChosenColours] = useState(() =>
    readJson<Record<string, string>>("calendar_artist_colors", {}),
  );
  const [types, setTypes] = useState<Set<string>>(new Set());
  const [search, setSearch] = useState("");
  const [exporting, setExporting] = useState(false);
  const [subscribing, setSubscribing] = useState(false);
  const [eventTarget, setEventTarget] = useState<PersonalEventTarget | null>(
    null,
  );

  const read = useCallback(async () => {
    if (artists.length === 0) {
      setEntries([]);
      return;
    }
    const [tours, dates, events] = await Promise.all([
      api.entities.Tour.list().catch(() => []),
      api.entities.QuelvarTourDate.list().catch(() => []),
      api.entities.PersonalEvent.list().catch(() => []),
    ]);
    setEntries([
      ...tourEntries(artists, tours, dates),
      ...personalEntries(events),
    ]);
  }, [artists]);

  useEffect(() => {
    void read();
    const again = () => void read();
    window.addEventListener("syncComplete", again);
    window.addEventListener("offlineDataRefreshed", again);
    return () => {
      window.removeEventListener("syncComplete", again);
      window.removeEventListener("offlineDataRefreshed", again);
    };
  }, [read]);

  const artistList = useMemo(
    () =>
      artists.map((a) => ({ id: String(a.id), name: String(a.name ?? "") })),
    [artists],
  );
  const colours = useMemo(
    () =>
      artistColours(
        artistList.map((a) => a.id),
        chosenColours,
      ),
    [artistList, chosenColours],
  );
  const tourOnly = useMemo(
    () => (entries ?? []).filter((e) => !e.personal),
    [entries],
  );
  const shown = useMemo(() => {
    const filtered = filterEntries(tourOnly, {
      hiddenArtists: hidden,
      dayTypes: types,
      search,
    });
    return [...filtered, ...(entries ?? []).filter((e) => e.personal)];
  }, [entries, tourOnly, hidden, types, search]);
  const days = useMemo(() => byDate(shown), [shown]);

  if (entries === null)
    return (
      <div className="flex justify-center p-8">
        <Loader2 className="h-6 w-6 animate-spin text-purple-500" />
      </div>
    );

  const text = lightMode ? "text-slate-900" : "text-white";
  const go = (delta: number) => setMonth(clampMonth(year, month + delta, now));
  const setMode = (mode: string) => {
    localStorage.setItem("calendar_view_mode", mode);
    if (mode === "month") {
      localStorage.removeItem("always_open_calendar_list");
      setPinned(false);
    }
    setView(mode);
  };
  const togglePin = () => {
    if (pinned) localStorage.removeItem("always_open_calendar_list");
    else {
      localStorage.setItem("always_open_calendar_list", "1");
      localStorage.setItem("home_view", "calendar");
      localStorage.setItem("calendar_view_mode", "list");
    }
    setPinned(!pinned);
  };
  const chooseColour = (artistId: string, colour: string) => {
    const next = { ...chosenColours, [artistId]: colour };
    localStorage.setItem("calendar_artist_colors", JSON.stringify(next));
    setChosenColours(next);
  };
  const toggleArtist = (id: string) => {
    const next = new Set(hidden);
    if (next.has(id)) next.delete(id);
    else next.add(id);
    localStorage.setItem("calendar_hidden_artists", JSON.stringify([...next]));
    setHidden(next);
  };
  const first = `${year}-${String(month + 1).padStart(2, "0")}-01`;
  const until = `${year + 1}-${String(month + 1).padStart(2, "0")}-01`;
  // Only the list view reads the year's entries: the month grid does not pay for the filter.
  const listed =
    view === "list"
      ? shown.filter((e) => !e.personal && e.date >= first && e.date < until)
      : [];

  return (
    <div className={`space-y-3 ${text}`} data-testid="my-calendar">
      <div className="flex flex-wrap items-center gap-2">
        <Button
          size="sm"
          variant="outline"
          aria-label="Previous month"
          onClick={() => go(-1)}
        >
          ‹
        </Button>
        <h2
          className="min-w-[10rem] text-center text-lg font-semibold"
          data-testid="calendar-title"
        >
          {MONTH.format(new Date(year, month, 1))}
        </h2>
        <Button
          size="sm"
          variant="outline"
          aria-label="Next month"
          onClick={() => go(1)}
        >
          ›
        </Button>
        <Button
          size="sm"
          variant="outline"
          onClick={() => setMonth([now.getFullYear(), now.getMonth()])}
        >
          Today
        </Button>
        <span className="flex-1" />
        <Button
          size="sm"
          variant="outline"
          title="Export calendar as a spreadsheet"
          onClick={() => setExporting(true)}
        >
          Export
        </Button>
        <Button
          size="sm"
          variant="outline"
          title="Subscribe to this calendar in Apple/Google Calendar"
          onClick={() => setSubscribing(true)}
        >
          Subscribe
        </Button>
        <Button
          size="sm"
          variant={view === "month" ? "default" : "outline"}
          onClick={() => setMode("month")}
        >
          Month
        </Button>
        <Button
          size="sm"
          variant={view === "list" ? "default" : "outline"}
          onClick={() => setMode("list")}
        >
          List
        </Button>
        {view === "list" && (
          <Button
            size="sm"
            variant={pinned ? "default" : "outline"}
            title={
              pinned
                ? "App always opens on this list view — tap to unpin"
                : "Pin: always open the app on this list view"
            }
            aria-label={
              pinned
                ? "Unpin as default launch view"
                : "Pin as default launch view"
            }
            aria-pressed={pinned}
            onClick={togglePin}
          >
            {pinned ? (
              <PinOff className="h-4 w-4" />
            ) : (
              <Pin className="h-4 w-4" />
            )}
          </Button>
        )}
      </div>
      <CalendarFilters
        artistList={artistList}
        colours={colours}
        hidden={hidden}
        onChooseColour={chooseColour}
        onToggleArtist={toggleArtist}
        types={types}
        setTypes={setTypes}
        search={search}
        setSearch={setSearch}
      />
      {tourOnly.length === 0 && (
        <p className="text-sm" data-testid="calendar-empty">
          No tour dates yet. Add dates in any artist&apos;s Quelvar to see them
          here.
        </p>
      )}
      {view === "month" ? (
        <CalendarMonth
          year={year}
          month={month}
          today={today}
          days={days}
          colours={colours}
          onAddEvent={(date) => setEventTarget({ date })}
          onEditEvent={(event) => setEventTarget({ event })}
        />
      ) : listed.length === 0 ? (
        <p className="text-sm">No dates in this period.</p>
      ) : (
        <CalendarList
          listed={listed}
          today={today}
          days={days}
          colours={colours}
        />
      )}
      {exporting && (
        <CalendarExportDialog
          open
          onOpenChange={setExporting}
          entries={entries}
          artists={artistList}
          visibleArtists={artistList
            .filter((a) => !hidden.has(a.id))
            .map((a) => a.id)}
          dayTypes={[...types]}
        />
      )}
      <CalendarSubscribeDialog
        open={subscribing}
        onOpenChange={setSubscribing}
      />
      {eventTarget && (
        <PersonalEventDialog
          target={eventTarget}
          onClose={() => setEventTarget(null)}
          onSaved={() => void read()}
        />
      )}
    </div>
  );
}

export default MyCalendar;
