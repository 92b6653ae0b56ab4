/**
 * The personal-event dialog's rules: a form's starting values, the values of a stored event,
 * and the record a form saves. Times are the user's local wall-clock times; an all-day event
 * ends (exclusively) at local midnight after its last day.
 */
import { addDays } from "./calendarDays";
import { localDate } from "./calendarEntries";

type Row = Record<string, unknown>;

export const PERSONAL_COLOURS: readonly [string, string][] = [
  ["Orange", "#F97316"],
  ["Red", "#EF4444"],
  ["Pink", "#EC4899"],
  ["Purple", "#A855F7"],
  ["Indigo", "#6366F1"],
  ["Blue", "#3B82F6"],
  ["Cyan", "#06B6D4"],
  ["Emerald", "#10B981"],
  ["Lime", "#84CC16"],
  ["Yellow", "#EAB308"],
  ["Slate", "#64748B"],
  ["Stone", "#78716C"],
];

export interface PersonalEventForm {
  title: string;
  allDay: boolean;
  /** All-day dates ("YYYY-MM-DD"); the end may be empty. */
  start: string;
  end: string;
  /** Timed values as local "YYYY-MM-DDTHH:mm"; the end may be empty. */
  startsAt: string;
  endsAt: string;
  location: string;
  color: string;
  notes: string;
}

const text = (v: unknown) => (v === null || v === undefined ? "" : String(v));
const pad = (n: number) => String(n).padStart(2, "0");
const localDateTime = (d: Date) =>
  `${localDate(d)}T${pad(d.getHours())}:${pad(d.getMinutes())}`;
const valid = (v: unknown) => {
  const d = new Date(text(v));
  return text(v) && !Number.isNaN(d.getTime()) ? d : null;
};
/** Local midnight of a calendar date, as an ISO time. */
const midnight = (date: string) => new Date(`${date}T00:00`).toISOString();

/** A new event: all day on the given date, with a 09:00–10:00 slot ready for a timed one. */
export function newEventForm(date: string): PersonalEventForm {
  return {
    title: "",
    allDay: true,
    start: date,
    end: "",
    startsAt: `${date}T09:00`,
    endsAt: `${date}T10:00`,
    location: "",
    color: "#F97316",
    notes: "",
  };
}

/** The form of a stored event; an all-day event shows the day before its exclusive end. */
export function eventForm(event: Row): PersonalEventForm {
  const starts = valid(event.starts_at);
  const ends = valid(event.ends_at);
  const day = starts ? localDate(starts) : localDate(new Date());
  const form = newEventForm(day);
  return {
    ...form,
    title: text(event.title),
    allDay: event.all_day === true,
    end: event.all_day === true && ends ? addDays(localDate(ends), -1) : "",
    startsAt: starts ? localDateTime(starts) : form.startsAt,
    endsAt: ends ? localDateTime(ends) : event.all_day ? form.endsAt : "",
    location: text(event.location),
    color: text(event.color) || form.color,
    notes: text(event.notes),
  };
}

/** The fields a form saves, or the message that stops it. */
export function eventRecord(
  form: PersonalEventForm,
): { record: Row } | { error: string } {
  const title = form.title.trim();
  if (!title) return { error: "Title is required" };
  const optional = (v: string) => v.trim() || null;
  const common = {
    title,
    all_day: form.allDay,
    location: optional(form.location),
    notes: optional(form.notes),
    color: form.color,
  };
  if (form.allDay) {
    if (!form.start) return { error: "Start date is required" };
    return {
      record: {
        ...common,
        starts_at: midnight(form.start),
        ends_at: midnight(addDays(form.end || form.start, 1)),
      },
    };
  }
  if (!form.startsAt) return { error: "Start time is required" };
  return {
    record: {
      ...common,
      starts_at: new Date(form.startsAt).toISOString(),
      ends_at: form.endsAt ? new Date(form.endsAt).toISOString() : null,
    },
  };
}
