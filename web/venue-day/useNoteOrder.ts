import { useEffect, useState } from "react";
import { createLogger } from "../data/logger";
import { repo, useRefresh } from "./data";
import { moveSection, planNoteMove } from "./notesOrder";
import { NOTE_SECTIONS, type Row } from "./vocabulary";

const log = createLogger("QuelvarNotes");

const sectionOrderKey = (tourId: string, venueId: string) =>
  `notes-section-order-${tourId}-${venueId}`;

/** The stored section order, with unknown keys dropped and missing ones appended. */
export function sectionOrder(stored: string | null): string[] {
  const keys = NOTE_SECTIONS.map((s) => s.key);
  let list: string[] = [];
  try {
    const parsed: unknown = JSON.parse(stored ?? "[]");
    if (Array.isArray(parsed))
      list = parsed.filter((k): k is string => keys.includes(k as string));
  } catch {
    list = [];
  }
  return [...list, ...keys.filter((k) => !list.includes(k))];
}

/**
 * The order of the date's note sections (kept in this browser) and dragging: a note onto a
 * section or another note moves it there; a section's heading onto another section reorders them.
 */
export function useNoteOrder(tourId: string, venueId: string, notes: Row[]) {
  const refresh = useRefresh();
  const orderKey = sectionOrderKey(tourId, venueId);
  const [order, setOrder] = useState(() =>
    sectionOrder(localStorage.getItem(orderKey)),
  );
  useEffect(
    () => setOrder(sectionOrder(localStorage.getItem(orderKey))),
    [orderKey],
  );
  // What is being dragged ("note:<id>" or "section:<key>") and the section under the pointer.
  const [dragging, setDragging] = useState<string | null>(null);
  const [over, setOver] = useState<string | null>(null);
  const dropNote = async (
    draggedId: string,
    section: string,
    noteId?: string,
  ) => {
    const writes = planNoteMove(notes, draggedId, {
      section,
      noteId,
    });
    try {
      for (const w of writes) await repo("QuelvarNote").update(w.id, w.patch);
    } catch (e) {
      log.error("Failed to move note:", e);
    }
    await refresh("QuelvarNote");
  };
  const onDrop = (e: React.DragEvent, section: string, noteId?: string) => {
    e.preventDefault();
    e.stopPropagation();
    const what = e.dataTransfer.getData("text/plain") || dragging || "";
    setDragging(null);
    setOver(null);
    if (what.startsWith("note:")) void dropNote(what.slice(5), section, noteId);
    else if (what.startsWith("section:")) {
      const next = moveSection(order, what.slice(8), section);
      localStorage.setItem(orderKey, JSON.stringify(next));
      setOrder(next);
    }
  };
  const dragFrom = (what: string) => (e: React.DragEvent) => {
    e.stopPropagation();
    e.dataTransfer.setData("text/plain", what);
    e.dataTransfer.effectAllowed = "move";
    setDragging(what);
  };
  const dragEnd = () => setDragging(null);
  return { order, dragging, over, setOver, onDrop, dragFrom, dragEnd };
}
