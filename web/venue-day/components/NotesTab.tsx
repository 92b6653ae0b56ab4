import { useEffect, useMemo, useState } from "react";
import { Button, useConfirm } from "../../kit";
import { isManager, visibleNote } from "../access";
import { repo, useDayList, useRefresh } from "../data";
import type { DayContext } from "../dayContext";
import { useNoteOrder } from "../useNoteOrder";
import { NOTE_SECTIONS, type Row } from "../vocabulary";
import { NoteCard, NoteEditor } from "./NoteParts";

export function NotesTab({ ctx }: { ctx: DayContext }) {
  const { tourId, venueId, user, permission } = ctx;
  const manager = isManager(permission);
  const viewer = permission === "viewer";
  const confirm = useConfirm();
  const refresh = useRefresh();
  const notes = useDayList("QuelvarNote", tourId, venueId, { live: true });
  const [editing, setEditing] = useState<Row | null>(null);
  const [open, setOpen] = useState(false);
  const [selected, setSelected] = useState<string[]>([]);
  useEffect(() => setSelected([]), [venueId]);
  const visible = useMemo(
    () => (notes.data ?? []).filter((n) => visibleNote(n, user, permission)),
    [notes.data, user, permission],
  );
  const pending = (notes.data ?? []).filter(
    (n) => n.status === "pending",
  ).length;
  const { order, dragging, over, setOver, onDrop, dragFrom, dragEnd } =
    useNoteOrder(tourId, venueId, notes.data ?? []);

  const close = () => {
    setOpen(false);
    setEditing(null);
  };
  const removeSelected = async () => {
    const ok = await confirm({
      title: "Delete Notes",
      message: `Delete ${selected.length} selected notes?`,
      confirmText: "Delete",
      destructive: true,
    });
    if (!ok) return;
    for (const id of selected) await repo("QuelvarNote").delete(id);
    setSelected([]);
    await refresh("QuelvarNote");
  };

  return (
    <section aria-label="Notes" className="space-y-2">
      <div className="flex items-center gap-2">
        {manager && pending > 0 && (
          <span
            className="rounded bg-amber-200 px-2 text-xs text-amber-900"
            title={`${pending} ${pending === 1 ? "note" : "notes"} awaiting approval`}
          >
            {pending} pending
          </span>
        )}
        {(manager || viewer) && !open && (
          <Button size="sm" onClick={() => setOpen(true)}>
            {manager ? "Add Note" : "Submit Note"}
          </Button>
        )}
        {manager && visible.length > 0 && (
          <Button
            size="sm"
            variant="outline"
            onClick={() =>
              setSelected(
                selected.length
                  ? []
                  : visible
                      .filter((n) => n.status !== "pending")
                      .map((n) => n.id),
              )
            }
          >
            {selected.length ? "Deselect" : "Select All"}
          </Button>
        )}
        {manager && selected.length > 0 && (
          <Button
            size="sm"
            variant="destructive"
            onClick={() => removeSelected()}
          >
            Delete ({selected.length})
          </Button>
        )}
      </div>
      {open && (
        <NoteEditor
          key={editing?.id ?? "new"}
          ctx={ctx}
          note={editing}
          manager={manager}
          onClose={close}
        />
      )}
      {visible.length === 0 && (
        <p className="text-sm text-slate-500">No notes yet</p>
      )}
      {order.map((key) => {
        const inSection = visible
          .filter((n) => (n.section ?? "general") === key)
          .sort(
            (a, b) => Number(a.sort_order ?? 0) - Number(b.sort_order ?? 0),
          );
        if (inSection.length === 0) return null;
        return (
          <div
            key={key}
            data-testid={`notes-${key}`}
            className={`space-y-1 rounded p-1 ${dragging === `section:${key}` ? "opacity-50" : ""} ${over === key ? "ring-2 ring-orange-400" : ""}`}
            onDragOver={
              manager
                ? (e) => {
                    e.preventDefault();
                    setOver(key);
                  }
                : undefined
            }
            onDragLeave={() => setOver((o) => (o === key ? null : o))}
            onDrop={manager ? (e) => onDrop(e, key) : undefined}
          >
            <h4
              className={`font-semibold ${manager ? "cursor-move" : ""}`}
              draggable={manager}
              onDragStart={manager ? dragFrom(`section:${key}`) : undefined}
              onDragEnd={dragEnd}
            >
              {NOTE_SECTIONS.find((s) => s.key === key)?.label}
            </h4>
            {inSection.map((n) => (
              <NoteCard
                key={n.id}
                n={n}
                manager={manager}
                viewerEmail={user.email}
                selected={selected.includes(n.id)}
                onSelect={(checked) =>
                  setSelected((s) =>
                    checked ? [...s, n.id] : s.filter((x) => x !== n.id),
                  )
                }
                onEdit={() => {
                  setEditing(n);
                  setOpen(true);
                }}
                drag={{
                  onDragStart: dragFrom(`note:${n.id}`),
                  onDragEnd: dragEnd,
                  onDrop: (e) => onDrop(e, key, n.id),
                }}
              />
            ))}
          </div>
        );
      })}
    </section>
  );
}
