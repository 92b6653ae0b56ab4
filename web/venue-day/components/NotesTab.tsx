import { useEffect, useMemo, useState } from "react";
import { MoreVertical } from "lucide-react";
import {
  Button,
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuTrigger,
  Label,
  RichTextDisplay,
  RichTextEditor,
  toast,
  useConfirm,
} from "../../kit";
import { createLogger } from "../../data/logger";
import { isManager, visibleNote } from "../access";
import { repo, useDayList, useRefresh } from "../data";
import type { DayContext } from "../dayContext";
import { moveSection, planNoteMove } from "../notesOrder";
import { NOTE_SECTIONS, type Row } from "../vocabulary";
import {
  SELECT_SOMEONE,
  VisibilitySelector,
  visibilityComplete,
  type Visibility,
} from "./VisibilitySelector";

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

interface NoteForm extends Visibility {
  section: string;
  content: string;
}
const emptyForm = (): NoteForm => ({
  section: "general",
  content: "",
  visibility_mode: "everyone",
  visible_user_ids: [],
});

export function NotesTab({ ctx }: { ctx: DayContext }) {
  const { tourId, venueId, user, users, permission } = ctx;
  const manager = isManager(permission);
  const viewer = permission === "viewer";
  const confirm = useConfirm();
  const refresh = useRefresh();
  const notes = useDayList("QuelvarNote", tourId, venueId, { live: true });
  const [editing, setEditing] = useState<string | null>(null);
  const [open, setOpen] = useState(false);
  const [form, setForm] = useState(emptyForm);
  const [saving, setSaving] = useState(false);
  const [selected, setSelected] = useState<string[]>([]);
  useEffect(() => setSelected([]), [venueId]);
  const visible = useMemo(
    () => (notes.data ?? []).filter((n) => visibleNote(n, user, permission)),
    [notes.data, user, permission],
  );
  const pending = (notes.data ?? []).filter(
    (n) => n.status === "pending",
  ).length;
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
    const writes = planNoteMove(notes.data ?? [], draggedId, {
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

  const close = () => {
    setOpen(false);
    setEditing(null);
    setForm(emptyForm());
  };
  // A failed write keeps the form and what was typed, and says so; it never closes silently.
  const save = async () => {
    if (manager && !visibilityComplete(form)) {
      window.alert(SELECT_SOMEONE);
      return;
    }
    const record: Record<string, unknown> = {
      tour_id: tourId,
      venue_id: venueId,
      tour_date_id: venueId,
      section: form.section,
      content: form.content,
      visibility_mode: manager ? form.visibility_mode : "everyone",
      visible_user_ids:
        manager && form.visibility_mode === "selected_users"
          ? form.visible_user_ids
          : [],
    };
    setSaving(true);
    try {
      if (editing) await repo("QuelvarNote").update(editing, record);
      else
        await repo("QuelvarNote").create({
          ...record,
          ...(manager
            ? { status: "approved" }
            : { status: "pending", submitted_by: user.email ?? null }),
        });
      close();
    } catch (e) {
      log.error(
        editing ? "Failed to update note:" : "Failed to create note:",
        e,
      );
      toast({
        variant: "destructive",
        title: "Could not save the note",
        description: (e as Error)?.message ?? String(e),
      });
    } finally {
      setSaving(false);
      await refresh("QuelvarNote");
    }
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
  const startEdit = (n: Row) => {
    setEditing(n.id);
    setForm({
      section: String(n.section ?? "general"),
      content: String(n.content ?? ""),
      visibility_mode: String(n.visibility_mode ?? "everyone"),
      visible_user_ids: Array.isArray(n.visible_user_ids)
        ? (n.visible_user_ids as string[])
        : [],
    });
    setOpen(true);
  };
  const act = async (
    note: Row,
    kind: "approve" | "reject" | "withdraw" | "delete",
  ) => {
    if (kind === "approve") {
      await repo("QuelvarNote").update(note.id, { status: "approved" });
    } else {
      const [title, message, confirmText] =
        kind === "reject"
          ? [
              "Reject Note",
              "Reject this submission? The note will be removed.",
              "Reject",
            ]
          : kind === "withdraw"
            ? [
                "Withdraw Note",
                "Withdraw this submission before it's approved?",
                "Withdraw",
              ]
            : ["Delete Note", "Delete this note?", "Delete"];
      if (!(await confirm({ title, message, confirmText, destructive: true })))
        return;
      await repo("QuelvarNote").delete(note.id);
    }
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
            onClick={() => void removeSelected()}
          >
            Delete ({selected.length})
          </Button>
        )}
      </div>
      {open && (
        <form
          aria-label="Note"
          className="space-y-2 rounded border p-3"
          onSubmit={(e) => {
            e.preventDefault();
            void save();
          }}
        >
          <Label htmlFor="note-section">Section</Label>
          <select
            id="note-section"
            className="w-full rounded border p-2 text-slate-900"
            value={form.section}
            onChange={(e) => setForm({ ...form, section: e.target.value })}
          >
            {NOTE_SECTIONS.map((s) => (
              <option key={s.key} value={s.key}>
                {s.label}
              </option>
            ))}
          </select>
          <Label>Note Content *</Label>
          <RichTextEditor
            value={form.content}
            onChange={(content) => setForm((f) => ({ ...f, content }))}
            placeholder="Enter your notes here..."
          />
          {manager ? (
            <VisibilitySelector
              mode={form.visibility_mode}
              selected={form.visible_user_ids}
              users={users}
              onChange={(v) => setForm({ ...form, ...v })}
            />
          ) : (
            <p className="text-sm">
              This note will be sent to the tour admins for approval before
              everyone can see it.
            </p>
          )}
          <div className="flex justify-end gap-2">
            <Button type="button" variant="outline" onClick={close}>
              Cancel
            </Button>
            <Button type="submit" disabled={saving}>
              {editing
                ? "Update Note"
                : manager
                  ? "Add Note"
                  : "Submit for Approval"}
            </Button>
          </div>
        </form>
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
              onDragEnd={() => setDragging(null)}
            >
              {NOTE_SECTIONS.find((s) => s.key === key)?.label}
            </h4>
            {inSection.map((n) => (
              <article
                key={n.id}
                data-testid="note"
                className="rounded border p-2"
                draggable={manager && n.status !== "pending"}
                onDragStart={dragFrom(`note:${n.id}`)}
                onDragEnd={() => setDragging(null)}
                onDragOver={(e) => {
                  if (manager && n.status !== "pending") e.preventDefault();
                }}
                onDrop={
                  manager && n.status !== "pending"
                    ? (e) => onDrop(e, key, n.id)
                    : undefined
                }
              >
                {n.status === "pending" && (
                  <p className="text-xs text-amber-600">
                    {String(n.submitted_by ?? "").toLowerCase() ===
                    String(user.email ?? "").toLowerCase()
                      ? "Waiting for approval"
                      : `Pending — submitted by ${String(n.submitted_by || "unknown")}`}
                  </p>
                )}
                {manager && n.status !== "pending" && (
                  <input
                    type="checkbox"
                    aria-label="Select note"
                    checked={selected.includes(n.id)}
                    onChange={(e) =>
                      setSelected((s) =>
                        e.target.checked
                          ? [...s, n.id]
                          : s.filter((x) => x !== n.id),
                      )
                    }
                  />
                )}
                <RichTextDisplay content={String(n.content ?? "")} />
                <div className="flex gap-1">
                  {manager && n.status === "pending" && (
                    <>
                      <Button size="sm" onClick={() => void act(n, "approve")}>
                        Approve
                      </Button>
                      <Button
                        size="sm"
                        variant="outline"
                        onClick={() => void act(n, "reject")}
                      >
                        Reject
                      </Button>
                    </>
                  )}
                  {!manager && n.status === "pending" && (
                    <Button
                      size="sm"
                      variant="outline"
                      onClick={() => void act(n, "withdraw")}
                    >
                      Withdraw
                    </Button>
                  )}
                  {manager && (
                    <DropdownMenu>
                      <DropdownMenuTrigger asChild>
                        <Button size="icon" variant="ghost" title="More">
                          <MoreVertical className="h-4 w-4" />
                        </Button>
                      </DropdownMenuTrigger>
                      <DropdownMenuContent align="end">
                        <DropdownMenuItem onSelect={() => startEdit(n)}>
                          Edit
                        </DropdownMenuItem>
                        <DropdownMenuItem
                          onSelect={() => void act(n, "delete")}
                        >
                          Delete
                        </DropdownMenuItem>
                      </DropdownMenuContent>
                    </DropdownMenu>
                  )}
                </div>
              </article>
            ))}
          </div>
        );
      })}
    </section>
  );
}
