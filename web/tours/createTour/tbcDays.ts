/**
 * Placeholder days of a tour created without venues: one "TBC" show day per calendar date of
 * the tour, written straight to the backend unless the tour already has days there.
 */
import { eachDate, isCalendarDate } from "../calendarDays";

export interface TbcDay {
  tour_id: string;
  date: string;
  name: "TBC";
  city: "TBC";
  country: string;
  day_type: "show_day";
}

/**
 * One day per calendar date from `start` to `end` (the start alone without an end), counted on
 * calendar dates so a daylight-saving change neither adds nor drops a day. A malformed start
 * yields nothing; an end before the start yields the start alone.
 */
export function tbcDays(
  tourId: string,
  start: string | null | undefined,
  end: string | null | undefined,
  homeCountry: string | null | undefined,
): TbcDay[] {
  if (!isCalendarDate(start)) return [];
  const last = isCalendarDate(end) && end >= start ? end : start;
  return eachDate(start, last).map((date) => ({
    tour_id: tourId,
    date,
    name: "TBC",
    city: "TBC",
    country: homeCountry ?? "",
    day_type: "show_day",
  }));
}
