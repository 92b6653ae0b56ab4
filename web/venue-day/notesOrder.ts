// Where a dragged note or section lands: the writes a drop makes and the new section order.
import type { Row } from "./vocabulary";

export interface NoteWrite {
  id: string;
  patch: { section?: string; sort_order: number };
}

const sectionOf = (n: Row) => String(n.section ?? "general");
const byOrder = (a: Row, b: Row) =>
  Number(a.sort_order ?? 0) - Number(b.sort_order ?? 0);

/**
 * The writes that move a note onto another note (taking its place) or onto a section's area
 * (to its end). Every note of the receiving section is numbered 0, 1, 2 … in the new order;
 * only numbers that change are written.
 */
export function planNoteMove(
  notes: readonly Row[],
  draggedId: string,
  target: { section: string; noteId?: string },
): NoteWrite[] {
  const dragged = notes.find((n) => n.id === draggedId);
  if (!dragged || draggedId === target.noteId) return [];
  const list = notes
    .filter((n) => sectionOf(n) === target.section && n.id !== draggedId)
    .sort(byOrder);
  const at = target.noteId
    ? list.findIndex((n) => n.id === target.noteId)
    : list.length;
  if (at < 0) return [];
  const moved = sectionOf(dragged) !== target.section;
  // Within one section, a note dropped on a later one goes after it.
  const from = notes
    .filter((n) => sectionOf(n) === target.section)
    .sort(byOrder)
    .findIndex((n) => n.id === draggedId);
  const place = !moved && from >= 0 && from <= at ? at + 1 : at;
  list.splice(Math.min(place, list.length), 0, dragged);
  const writes: NoteWrite[] = [];
  list.forEach((n, i) => {
    if (n.id === draggedId && moved)
      writes.push({
        id: n.id,
        patch: { section: target.section, sort_order: i },
      });
    else if (n.sort_order !== i)
      writes.push({ id: n.id, patch: { sort_order: i } });
  });
  return writes;
}

/** The section order after dragging one section header onto another. */
export function moveSection(
  order: readonly string[],
  dragged: string,
  onto: string,
): string[] {
  if (dragged === onto || !order.includes(dragged) || !order.includes(onto))
    return [...order];
  const rest = order.filter((k) => k !== dragged);
  const at =
    order.indexOf(dragged) < order.indexOf(onto)
      ? rest.indexOf(onto) + 1
      : rest.indexOf(onto);
  rest.splice(at, 0, dragged);
  return rest;
}
