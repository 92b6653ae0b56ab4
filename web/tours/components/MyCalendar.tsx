import { Loader2, Pin, PinOff } from "lucide-react";
import {
  useCallback,
  useEffect,
  useMemo,
  useState,
  type CSSProperties,
} from "react";
import { Link } from "react-router";
import { Button, Popover, PopoverContent, PopoverTrigger } from "../../kit";
import { api } from "../../sync/index";
import {
  artistColours,
  byDate,
  clampMonth,
  COLOUR_HEX,
  COLOUR_HEX_ON_DARK,
  DAY_TYPES,
  dayTypeLabel,
  entryTitle,
  filterEntries,
  isClash,
  localDate,
  personalEntries,
  tourEntries,
  type CalendarEntry,
} from "../calendarEntries";
import type { ArtistRecord } from "../home/types";
import { CalendarExportDialog } from "./CalendarExportDialog";
import { CalendarMonth, entryHref } from "./CalendarMonth";
import { CalendarSubscribeDialog } from "./CalendarSubscribeDialog";
import {
  PersonalEventDialog,
  type PersonalEventTarget,
} from "./PersonalEventDialog";

export interface MyCalendarProps {
  artists: ArtistRecord[];
  lightMode?: boolean;
}

const MONTH = new Intl.DateTimeFormat("en-GB", {
  month: "long",
  year: "numeric",
});
const ROW_DAY = new Intl.DateTimeFormat("en-GB", { weekday: "short" });
const ROW_MONTH = new Intl.DateTimeFormat("en-GB", { month: "short" });
const readJson = <T,>(key: string, fallback: T): T => {
  try {
    return (JSON.parse(localStorage.getItem(key) ?? "null") as T) ?? fallback;
  } catch {
    return fallback;
  }
};
/** An artist's name in its colour: a lighter shade on the dark theme (see .artist-colour-text). */
const artistColour = (colour: string) =>
  ({
    "--artist-colour": COLOUR_HEX[colour],
    "--artist-colour-on-dark": COLOUR_HEX_ON_DARK[colour],
  }) as CSSProperties;
const asDate = (d: string) =>
  new Date(
    Number(d.slice(0, 4)),
    Number(d.slice(5, 7)) - 1,
    Number(d.slice(8, 10)),
  );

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
      <div className="flex flex-wrap items-center gap-2 text-sm">
        {artistList.length > 1 &&
          artistList.map((a) => (
            <span
              key={a.id}
              data-testid="artist-chip"
              className={`flex items-center gap-1 rounded-full border px-2 py-0.5 ${hidden.has(a.id) ? "opacity-40" : ""}`}
            >
              <ColourPicker
                name={a.name}
                colour={colours[a.id]!}
                onChoose={(c) => chooseColour(a.id, c)}
              />
              <button
                type="button"
                title={
                  hidden.has(a.id) ? "Show on calendar" : "Hide from calendar"
                }
                onClick={() => toggleArtist(a.id)}
              >
                {a.name}
              </button>
            </span>
          ))}
        {[
          ["", "All"] as const,
          ...DAY_TYPES.map(([k, , chip]) => [k, chip] as const),
        ].map(([key, label]) => (
          <button
            key={label}
            type="button"
            aria-pressed={key ? types.has(key) : types.size === 0}
            className={`rounded-full border px-2 py-0.5 ${(key ? types.has(key) : types.size === 0) ? "bg-purple-600 text-white" : ""}`}
            onClick={() => {
              if (!key) return setTypes(new Set());
              const next = new Set(types);
              if (next.has(key)) next.delete(key);
              else next.add(key);
              setTypes(next);
            }}
          >
            {label}
          </button>
        ))}
        <input
          className="rounded border px-2 py-0.5 text-black"
          placeholder="Search venue, city, artist…"
          value={search}
          onChange={(e) => setSearch(e.target.value)}
        />
        {search && (
          <button
            type="button"
            aria-label="Clear search"
            onClick={() => setSearch("")}
          >
            ×
          </button>
        )}
      </div>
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
        <ul
          className="divide-y rounded-lg border text-sm"
          data-testid="calendar-list"
        >
          {listed.map((e, i) => {
            const d = asDate(e.date);
            const heading = MONTH.format(d);
            const newMonth =
              i === 0 || MONTH.format(asDate(listed[i - 1]!.date)) !== heading;
            return (
              <li key={e.id}>
                {newMonth && (
                  <h3 className="bg-slate-100 px-2 py-1 font-semibold text-slate-800">
                    {heading}
                  </h3>
                )}
                {/* A past entry is dimmed, never the month's heading above it. */}
                <Link
                  to={entryHref(e)}
                  className={`flex gap-3 p-2 ${e.date === today ? "ring-2 ring-purple-500" : ""} ${e.date < today ? "opacity-60" : ""}`}
                >
                  <span className="w-20">
                    {ROW_DAY.format(d)} {d.getDate()} {ROW_MONTH.format(d)}
                  </span>
                  <span
                    className="artist-colour-text w-40 font-medium"
                    style={artistColour(colours[e.artistId] ?? "purple")}
                  >
                    {e.artistName}
                  </span>
                  <span className="w-20">{dayTypeLabel(e.dayType)}</span>
                  {e.date === today && <span>Today</span>}
                  {isClash(days.get(e.date)) && (
                    <span className="font-bold text-red-600">CLASH</span>
                  )}
                  <span className="flex-1">{entryTitle(e)}</span>
                  <span>{[e.city, e.country].filter(Boolean).join(", ")}</span>
                </Link>
              </li>
            );
          })}
        </ul>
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

/** The picker's order runs round the colour wheel, unlike the order colours are handed out. */
const PICKER_ORDER = [
  "red",
  "rose",
  "pink",
  "fuchsia",
  "purple",
  "violet",
  "indigo",
  "blue",
  "sky",
  "cyan",
  "teal",
  "emerald",
  "lime",
  "yellow",
  "amber",
  "orange",
] as const;

function ColourPicker({
  name,
  colour,
  onChoose,
}: {
  name: string;
  colour: string;
  onChoose: (colour: string) => void;
}) {
  const [open, setOpen] = useState(false);
  return (
    <Popover open={open} onOpenChange={setOpen}>
      <PopoverTrigger asChild>
        <button
          type="button"
          title="Change colour"
          aria-label={`Change colour for ${name}`}
          data-colour={colour}
          className="h-3 w-3 rounded-full"
          style={{ background: COLOUR_HEX[colour] }}
        />
      </PopoverTrigger>
      <PopoverContent className="grid w-auto grid-cols-8 gap-1 p-2">
        {PICKER_ORDER.map((c) => (
          <button
            key={c}
            type="button"
            aria-label={c}
            aria-pressed={c === colour}
            className={`h-6 w-6 rounded-full ${c === colour ? "ring-2 ring-offset-1" : ""}`}
            style={{ background: COLOUR_HEX[c] }}
            onClick={() => {
              onChoose(c);
              setOpen(false);
            }}
          />
        ))}
      </PopoverContent>
    </Popover>
  );
}

export default MyCalendar;
