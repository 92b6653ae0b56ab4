/**
 * Rules of task templates: offsets as shown and typed, item counts and grouping. The tasks that
 * applying a template adds are `templateTasks` of the to-do list's rules.
 */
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
