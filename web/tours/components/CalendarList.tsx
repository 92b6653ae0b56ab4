import type { CSSProperties } from "react";
import { Link } from "react-router";
import {
  COLOUR_HEX,
  COLOUR_HEX_ON_DARK,
  dayTypeLabel,
  entryTitle,
  isClash,
  type CalendarEntry,
} from "../calendarEntries";
import { entryHref } from "./CalendarMonth";

export const MONTH = new Intl.DateTimeFormat("en-GB", {
  month: "long",
  year: "numeric",
});
const ROW_DAY = new Intl.DateTimeFormat("en-GB", { weekday: "short" });
const ROW_MONTH = new Intl.DateTimeFormat("en-GB", { month: "short" });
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

/** The list view: a year of tour dates from the shown month, under a heading per month. */
export function CalendarList({
  listed,
  today,
  days,
  colours,
}: {
  listed: CalendarEntry[];
  today: string;
  days: ReadonlyMap<string, readonly CalendarEntry[]>;
  colours: Record<string, string>;
}) {
  return (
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
  );
}
