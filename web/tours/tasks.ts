/**
 * The to-do list's rules: open and done tasks, what is due today, grouping by tour and the
 * automatic clearing of tasks done more than 21 days ago.
 */
import { parseOffset } from "./artists/templateItems";
import { addDays, isCalendarDate } from "./calendarDays";

type Row = Record<string, unknown>;

export const CLEAR_AFTER_MS = 504 * 3_600_000;

export const isDone = (t: Row) => !!t.completed_at;

export function byDueDate<T extends Row>(tasks: readonly T[]): T[] {
  const key = (t: Row) =>
    (typeof t.due_date === "string" && t.due_date) || "9999-12-31";
  return [...tasks].sort((a, b) =>
    key(a) < key(b) ? -1 : key(a) > key(b) ? 1 : 0,
  );
}

/** Open tasks due today or earlier. */
export function dueToday<T extends Row>(
  tasks: readonly T[],
  today: string,
): T[] {
  return tasks.filter(
    (t) =>
      !isDone(t) &&
      typeof t.due_date === "string" &&
      !!t.due_date &&
      t.due_date <= today,
  );
}

/** Done tasks whose completion lies more than 21 days back. */
export function expiredDone<T extends Row>(
  tasks: readonly T[],
  now: number,
): T[] {
  return tasks.filter((t) => {
    const at = Date.parse(String(t.completed_at ?? ""));
    return !Number.isNaN(at) && now - at > CLEAR_AFTER_MS;
  });
}

/** Open tasks grouped by tour name; tasks without a tour last under "No tour". */
export function groupByTour<T extends Row>(
  tasks: readonly T[],
  tourNames: ReadonlyMap<string, string>,
): [string, T[]][] {
  const groups = new Map<string, T[]>();
  const none: T[] = [];
  for (const t of byDueDate(tasks.filter((x) => !isDone(x)))) {
    const id = typeof t.tour_id === "string" ? t.tour_id : "";
    if (!id) {
      none.push(t);
      continue;
    }
    const name = tourNames.get(id) ?? "Unknown tour";
    groups.set(name, [...(groups.get(name) ?? []), t]);
  }
  const out = [...groups.entries()].sort(([a], [b]) => a.localeCompare(b));
  return none.length ? [...out, ["No tour", none]] : out;
}

/**
 * Whether a tour day counts as a show day for placing template items: a day without a day
 * type is a show day, like everywhere else days are read.
 */
export function isShowDay(day: Row): boolean {
  const type = day.day_type;
  return (
    type === undefined || type === null || type === "" || type === "show_day"
  );
}

/**
 * The tasks a template adds to a tour: one per show day (of the tour's days) and item, due on
 * the show day moved by the item's offset, skipping any whose lower-cased title and due date an
 * open task of the tour (or an earlier one of this run) already has — so applying twice adds
 * nothing the second time. The to-do list and the artist's templates both apply it.
 */
export function templateTasks(
  items: readonly Row[],
  tourDays: readonly Row[],
  tourTasks: readonly Row[],
  base: { tour_id: string; artist_id: unknown; created_by: unknown },
): Row[] {
  const key = (title: unknown, due: unknown) =>
    `${String(title ?? "").toLowerCase()}|${String(due ?? "")}`;
  const known = new Set(
    tourTasks.filter((t) => !isDone(t)).map((t) => key(t.title, t.due_date)),
  );
  const out: Row[] = [];
  for (const day of tourDays) {
    const date = String(day.date ?? "").slice(0, 10);
    if (!isShowDay(day) || !isCalendarDate(date)) continue;
    for (const item of items) {
      const due = addDays(
        date,
        parseOffset(item.days_offset as number | string | null | undefined),
      );
      const k = key(item.title, due);
      if (known.has(k)) continue;
      known.add(k);
      out.push({
        title: item.title,
        notes: item.notes || null,
        due_date: due,
        tour_id: base.tour_id,
        artist_id: base.artist_id ?? null,
        created_by: base.created_by ?? null,
      });
    }
  }
  return out;
}
