/**
 * Rules of task templates: offsets as shown and typed, item counts, grouping, and the tasks
 * that applying a template to a tour adds.
 */
import { addDays, isCalendarDate } from "../calendarDays";

export type Row = Record<string, unknown>;

/** An offset as typed: a whole number of days, 0 when missing or invalid. */
export function parseOffset(text: string | number | null | undefined): number {
  if (typeof text === "number")
    return Number.isFinite(text) ? Math.trunc(text) : 0;
  const n = Number.parseInt((text ?? "").trim(), 10);
  return Number.isFinite(n) ? n : 0;
}

/** An offset as shown: "+<n>" when positive, else the number ("0" when missing). */
export function formatOffset(offset: unknown): string {
  const n =
    typeof offset === "number" && Number.isFinite(offset)
      ? offset
      : typeof offset === "string"
        ? parseOffset(offset)
        : 0;
  return n > 0 ? `+${n}` : String(n);
}

export function itemCountLabel(n: number): string {
  return `${n} ${n === 1 ? "item" : "items"}`;
}

/** Items grouped by template id, each group ordered by `sort_order`. */
export function groupItems(items: readonly Row[]): Map<string, Row[]> {
  const groups = new Map<string, Row[]>();
  for (const item of items) {
    const key = String(item.template_id ?? "");
    const list = groups.get(key) ?? [];
    list.push(item);
    groups.set(key, list);
  }
  for (const list of groups.values())
    list.sort((a, b) => Number(a.sort_order ?? 0) - Number(b.sort_order ?? 0));
  return groups;
}

/** Fields of a new item of a template that already has `count` items. */
export function newItemRecord(
  templateId: string,
  title: string,
  offset: string,
  count: number,
): Row {
  return {
    template_id: templateId,
    title: title.trim(),
    days_offset: parseOffset(offset),
    sort_order: count,
  };
}

/** Fields written when an item is edited. */
export function editedItemChanges(
  title: string,
  offset: string,
  notes: string,
): Row {
  const trimmed = notes.trim();
  return {
    title: title.trim(),
    notes: trimmed ? trimmed : null,
    days_offset: parseOffset(offset),
  };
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

/** Key under which an open task already covers an item on a day. */
function taskKey(title: unknown, dueDate: unknown): string {
  return `${String(title ?? "").toLowerCase()}|${String(dueDate ?? "")}`;
}

/**
 * The tasks that applying a template to a tour adds: one per show day and item, due on the
 * show day's calendar date plus the item's offset, leaving out any title already open on that
 * due date (ignoring case) — so applying twice adds nothing the second time.
 */
export function plannedTemplateTasks(input: {
  items: readonly Row[];
  tourDays: readonly Row[];
  openTasks: readonly Row[];
  tourId: string;
  artistId: string | null;
  createdBy: string | null;
}): Row[] {
  const known = new Set(
    input.openTasks.map((t) => taskKey(t.title, t.due_date)),
  );
  const planned: Row[] = [];
  for (const day of input.tourDays) {
    if (!isShowDay(day) || !isCalendarDate(day.date)) continue;
    for (const item of input.items) {
      const dueDate = addDays(
        day.date,
        parseOffset(item.days_offset as number | string | null | undefined),
      );
      const key = taskKey(item.title, dueDate);
      if (known.has(key)) continue;
      known.add(key);
      planned.push({
        title: item.title,
        notes: item.notes ?? null,
        due_date: dueDate,
        tour_id: input.tourId,
        artist_id: input.artistId,
        created_by: input.createdBy,
      });
    }
  }
  return planned;
}
