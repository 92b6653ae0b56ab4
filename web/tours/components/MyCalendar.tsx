import type { ArtistRecord } from "../home/types";

export interface MyCalendarProps {
  artists: ArtistRecord[];
  lightMode?: boolean;
}

/** The Home page's calendar view; the calendar itself is not available in this version yet. */
export function MyCalendar({ lightMode = false }: MyCalendarProps) {
  return (
    <div
      data-testid="my-calendar"
      className={`rounded-xl border p-8 text-center text-sm ${
        lightMode
          ? "border-slate-200 bg-white text-slate-600"
          : "border-slate-700 bg-slate-900/60 text-slate-300"
      }`}
    >
      The calendar view is not available yet.
    </div>
  );
}

export default MyCalendar;
