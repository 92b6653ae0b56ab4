// The schedule of one tour date: sort order, durations, the "now" line and the record a form
// writes. Pure functions; the tab component calls them.
import {
  durationFromAbbreviations,
  durationFromTitle,
  minutesOfDay,
} from "../places";
import { offsetRank, type Row } from "./vocabulary";

const startKey = (item: Row) =>
  String(item.start_time ?? "")
    .split(" - ")[0]
    .trim();

/** Date-offset rank, then the start text (an item without a start sorts first). */
export function sortSchedule<T extends Row>(items: T[]): T[] {
  return [...items].sort(
    (a, b) =>
      offsetRank(a.date_offset) - offsetRank(b.date_offset) ||
      startKey(a).localeCompare(startKey(b)),
  );
}

export const hhmm = (t: unknown) => String(t ?? "").slice(0, 5);

/**
 * Whether two reads of a record carry the same values (nested values compared by content).
 * Each read of a date's list brings new objects for unchanged records; a row drawn from one
 * that equals the last is not drawn again.
 */
export function sameRecord(a: Row, b: Row): boolean {
  if (a === b) return true;
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  return keys.every((k) => {
    const x: unknown = a[k];
    const y: unknown = b[k];
    if (!(k in b)) return false;
    if (Object.is(x, y)) return true;
    if (typeof x !== "object" || typeof y !== "object") return false;
    return x !== null && y !== null && JSON.stringify(x) === JSON.stringify(y);
  });
}

/** Whether two reads of a list carry the same records in the same order. */
export const sameRecords = (a: Row[], b: Row[]) =>
  a === b || (a.length === b.length && a.every((r, i) => sameRecord(r, b[i]!)));

export function formatDuration(minutes: number): string {
  if (minutes < 60) return `${minutes} mins`;
  const h = Math.floor(minutes / 60);
  const m = minutes % 60;
  return m === 0 ? `${h}h` : `${h}h ${m}m`;
}

const positive = (v: unknown): number | null =>
  typeof v === "number" && v > 0 ? v : null;

/** The travel record linked to an item, and the first unlinked one departing at its start. */
export function legsOfItem(item: Row, travel: Row[]) {
  const linked = travel.find((t) => t.linked_schedule_item_id === item.id);
  const departing = travel.find(
    (t) =>
      !t.linked_schedule_item_id &&
      item.start_time &&
      hhmm(t.departure_time) === hhmm(item.start_time),
  );
  return { linked, departing };
}

export interface NavigationTarget {
  address: string;
  label: string;
  latitude?: number | null;
  longitude?: number | null;
}

/**
 * Where a row's navigation link leads: a travel item's destination (its linked leg's, else the
 * leg departing at its start), a pick-up's or drop-off's address, otherwise nowhere.
 */
export function navigationTarget(
  item: Row,
  travel: Row[],
): NavigationTarget | null {
  if (item.item_type === "travel") {
    const { linked, departing } = legsOfItem(item, travel);
    const leg = [linked, departing].find(
      (l) => l && (l.destination_address || l.destination_name),
    );
    if (!leg) return null;
    const address = String(leg.destination_address || leg.destination_name);
    return {
      address,
      label: String(leg.destination_name || address),
      latitude: leg.destination_latitude as number | null,
      longitude: leg.destination_longitude as number | null,
    };
  }
  const address = String(item.pickup_address ?? "").trim();
  if (
    (item.item_type === "bus_pickup" || item.item_type === "drop_off") &&
    address
  )
    return { address, label: String(item.title || address) };
  return null;
}

/** The minutes an item lasts, or null: its stated duration, its travel leg's, or end - start. */
export function itemDuration(item: Row, travel: Row[]): number | null {
  const own = positive(item.estimated_duration_minutes);
  if (own) return own;
  const { linked, departing } = legsOfItem(item, travel);
  const isTravel = item.item_type === "travel";
  const fromLinked = positive(linked?.estimated_duration_minutes);
  if (fromLinked) return fromLinked;
  if (isTravel && item.start_time) {
    const fromDeparting = positive(departing?.estimated_duration_minutes);
    if (fromDeparting) return fromDeparting;
  }
  const start = item.start_time as string | undefined;
  const end = item.end_time as string | undefined;
  if (isTravel && start && end) {
    const extra = item.date_offset === "day_after" ? 1 : 0;
    const zoned = (r?: Row) =>
      r
        ? durationFromAbbreviations(
            start,
            end,
            r.departure_timezone as string,
            r.arrival_timezone as string,
            extra,
          )
        : null;
    const found =
      zoned(item) ??
      zoned(linked) ??
      zoned(departing) ??
      durationFromTitle(item.title as string, start, end, extra);
    if (found) return found;
  }
  const s = minutesOfDay(start);
  const e = minutesOfDay(end);
  if (s === null || e === null) return null;
  let d = e - s;
  if (d < 0) d += 1440;
  return d === 0 ? null : d;
}

export type NowState = "done" | "current" | "upcoming";
export interface NowLine {
  states: Map<string, NowState>;
  currentId: string | null;
  progress: number;
}

/** Which items are done, current and upcoming at `now` (minutes of the day). */
export function nowLine(sorted: Row[], now: number): NowLine {
  const candidates = sorted
    .filter((i) => !i.date_offset || i.date_offset === "day_of")
    .map((i) => ({ id: i.id, start: minutesOfDay(i.start_time as string) }))
    .filter((c): c is { id: string; start: number } => c.start !== null);
  const states = new Map<string, NowState>();
  if (candidates.length === 0) return { states, currentId: null, progress: 0 };
  let current = -1;
  for (let i = 0; i < candidates.length; i++) {
    if (candidates[i].start <= now) current = i;
    else break;
  }
  if (current < 0) {
    candidates.forEach((c, i) =>
      states.set(c.id, i === 0 ? "current" : "upcoming"),
    );
    return { states, currentId: candidates[0].id, progress: 0 };
  }
  const start = candidates[current].start;
  const end = candidates[current + 1]?.start ?? start + 60;
  if (now > end) {
    candidates.forEach((c) => states.set(c.id, "done"));
    return { states, currentId: null, progress: 0 };
  }
  candidates.forEach((c, i) =>
    states.set(
      c.id,
      i < current ? "done" : i === current ? "current" : "upcoming",
    ),
  );
  const progress = Math.min(
    1,
    Math.max(0, (now - start) / Math.max(1, end - start)),
  );
  return { states, currentId: candidates[current].id, progress };
}

export interface ScheduleForm {
  title: string;
  item_type: string;
  travel_sub_type: string;
  pickup_address: string;
  start_time: string;
  end_time: string;
  date_offset: string;
  description: string;
  custom_color: string | null;
  hours: string;
  minutes: string;
  visibility_mode: string;
  visible_user_ids: string[];
}

export const emptyScheduleForm = (): ScheduleForm => ({
  title: "",
  item_type: "general",
  travel_sub_type: "",
  pickup_address: "",
  start_time: "",
  end_time: "",
  date_offset: "day_of",
  description: "",
  custom_color: null,
  hours: "",
  minutes: "",
  visibility_mode: "everyone",
  visible_user_ids: [],
});

/**
 * The record a schedule form writes. A cleared end time is written as null: keeping the stored
 * end would show a time the user has just removed.
 */
export function scheduleRecord(
  f: ScheduleForm,
  tourId: string,
  venueId: string,
  editing: boolean,
): Record<string, unknown> {
  const h = f.hours === "" ? NaN : Number(f.hours);
  const m = f.minutes === "" ? NaN : Number(f.minutes);
  const total =
    Number.isFinite(h) || Number.isFinite(m)
      ? (Number.isFinite(h) ? h : 0) * 60 + (Number.isFinite(m) ? m : 0)
      : 0;
  const pickup = ["bus_pickup", "drop_off"].includes(f.item_type)
    ? f.pickup_address.trim() || null
    : null;
  const record: Record<string, unknown> = {
    tour_id: tourId,
    venue_id: venueId,
    title: f.title,
    start_time: f.start_time,
    time: f.start_time,
    activity: f.title,
    description: f.description.trim() ? f.description : null,
    item_type: f.item_type,
    travel_sub_type:
      f.item_type === "travel" ? f.travel_sub_type || null : null,
    pickup_address: pickup,
    date_offset: f.date_offset,
    visibility_mode: f.visibility_mode,
    visible_user_ids:
      f.visibility_mode === "selected_users" ? f.visible_user_ids : [],
    estimated_duration_minutes: total > 0 ? total : null,
    custom_color: f.custom_color,
  };
  if (f.end_time) record.end_time = f.end_time;
  else if (editing) record.end_time = null;
  return record;
}

export function formOfItem(item: Row): ScheduleForm {
  const d = positive(item.estimated_duration_minutes);
  return {
    title: String(item.title ?? ""),
    item_type: String(item.item_type ?? "general"),
    travel_sub_type: String(item.travel_sub_type ?? ""),
    pickup_address: String(item.pickup_address ?? ""),
    start_time: hhmm(item.start_time),
    end_time: hhmm(item.end_time),
    date_offset: String(item.date_offset ?? "day_of"),
    description: String(item.description ?? ""),
    custom_color: (item.custom_color as string) ?? null,
    hours: d ? String(Math.floor(d / 60)) : "",
    minutes: d ? String(d % 60) : "",
    visibility_mode: String(item.visibility_mode ?? "everyone"),
    visible_user_ids: Array.isArray(item.visible_user_ids)
      ? (item.visible_user_ids as string[])
      : [],
  };
}
