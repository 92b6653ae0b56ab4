import { useState } from "react";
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
import { repo, useRefresh } from "../data";
import type { DayContext } from "../dayContext";
import { NOTE_SECTIONS, type Row } from "../vocabulary";
import {
  SELECT_SOMEONE,
  VisibilitySelector,
  visibilityComplete,
  type Visibility,
} from "./VisibilitySelector";

const log = createLogger("QuelvarNotes");

interface NoteForm extends Visibility {
  section: string;
  content: string;
}
const formOf = (n: Row | null): NoteForm =>
  n
    ? {
        section: String(n.section ?? "general"),
        content: String(n.content ?? ""),
        visibility_mode: String(n.visibility_mode ?? "everyone"),
        visible_user_ids: Array.isArray(n.visible_user_ids)
          ? (n.visible_user_ids as string[])
          : [],
      }
    : {
        section: "general",
        content: "",
        visibility_mode: "everyone",
        visible_user_ids: [],
      };

/**
 * The form adding a note (a manager's, or a viewer's submission for approval) or changing one.
 * A failed write keeps the form and what was typed, and says so; it never closes silently.
 */
export function NoteEditor({
  ctx,
  note,
  manager,
  onClose,
}: {
  ctx: DayContext;
  /** The note being changed; null for a new one. */
  note: Row | null;
  manager: boolean;
  onClose: () => void;
}) {
  const { tourId, venueId, user, users } = ctx;
  const refresh = useRefresh();
  const [form, setForm] = useState(() => formOf(note));
  const [saving, setSaving] = useState(false);
  const editing = note?.id ?? null;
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
      onClose();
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
  return (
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
          This note will be sent to the tour admins for approval before everyone
          can see it.
        </p>
      )}
      <div className="flex justify-end gap-2">
        <Button type="button" variant="outline" onClick={onClose}>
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
  );
}

/**
 * One note: pending notice, a manager's selection tick, its content, and approving, rejecting,
 * withdrawing, editing or deleting it as the viewer may. A manager drags a stored note.
 */
export function NoteCard({
  n,
  manager,
  viewerEmail,
  selected,
  onSelect,
  onEdit,
  drag,
}: {
  n: Row;
  manager: boolean;
  viewerEmail: string | null | undefined;
  selected: boolean;
  onSelect: (checked: boolean) => void;
  onEdit: () => void;
  drag: {
    onDragStart: (e: React.DragEvent) => void;
    onDragEnd: () => void;
    onDrop: (e: React.DragEvent) => void;
  };
}) {
  const confirm = useConfirm();
  const refresh = useRefresh();
  const movable = manager && n.status !== "pending";
  const act = async (kind: "approve" | "reject" | "withdraw" | "delete") => {
    if (kind === "approve") {
      await repo("QuelvarNote").update(n.id, { status: "approved" });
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
      await repo("QuelvarNote").delete(n.id);
    }
    await refresh("QuelvarNote");
  };
  return (
    <article
      data-testid="note"
      className="rounded border p-2"
      draggable={movable}
      onDragStart={drag.onDragStart}
      onDragEnd={drag.onDragEnd}
      onDragOver={(e) => {
        if (movable) e.preventDefault();
      }}
      onDrop={movable ? drag.onDrop : undefined}
    >
      {n.status === "pending" && (
        <p className="text-xs text-amber-600">
          {String(n.submitted_by ?? "").toLowerCase() ===
          String(viewerEmail ?? "").toLowerCase()
            ? "Waiting for approval"
            : `Pending — submitted by ${String(n.submitted_by || "unknown")}`}
        </p>
      )}
      {movable && (
        <input
          type="checkbox"
          aria-label="Select note"
          checked={selected}
          onChange={(e) => onSelect(e.target.checked)}
        />
      )}
      <RichTextDisplay content={String(n.content ?? "")} />
      <div className="flex gap-1">
        {manager && n.status === "pending" && (
          <>
            <Button size="sm" onClick={() => act("approve")}>
              Approve
            </Button>
            <Button size="sm" variant="outline" onClick={() => act("reject")}>
              Reject
            </Button>
          </>
        )}
        {!manager && n.status === "pending" && (
          <Button size="sm" variant="outline" onClick={() => act("withdraw")}>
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
              <DropdownMenuItem onSelect={onEdit}>Edit</DropdownMenuItem>
              <DropdownMenuItem onSelect={() => void act("delete")}>
                Delete
              </DropdownMenuItem>
            </DropdownMenuContent>
          </DropdownMenu>
        )}
      </div>
    </article>
  );
}
