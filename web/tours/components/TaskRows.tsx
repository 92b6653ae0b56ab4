import { Trash2 } from "lucide-react";
import { api, type EntityRecord } from "../../sync/index";
import { isDone } from "../tasks";

export interface TaskEdit {
  id: string;
  title: string;
  due: string;
  tourId: string;
  notes: string;
}
const DAY_MONTH = new Intl.DateTimeFormat("en-GB", {
  day: "numeric",
  month: "short",
});

/** The tours a task may be tied to, by name, after "No tour". */
export function TourOptions({ tours }: { tours: EntityRecord[] }) {
  return (
    <>
      <option value="">No tour</option>
      {[...tours]
        .sort((a, b) =>
          String(a.name ?? "").localeCompare(String(b.name ?? "")),
        )
        .map((t) => (
          <option key={String(t.id)} value={String(t.id)}>
            {String(t.name ?? "")}
          </option>
        ))}
    </>
  );
}

export const taskEditOf = (t: EntityRecord): TaskEdit => ({
  id: String(t.id),
  title: String(t.title ?? ""),
  due: typeof t.due_date === "string" ? t.due_date.slice(0, 10) : "",
  tourId: t.tour_id ? String(t.tour_id) : "",
  notes: String(t.notes ?? ""),
});

/** One task: its tick, title, due day, tour and notes; pressing an open one edits it. */
export function TaskRow({
  t,
  withTour,
  today,
  tourName,
  onEdit,
  onChanged,
}: {
  t: EntityRecord;
  withTour: boolean;
  today: string;
  tourName: string | undefined;
  onEdit: () => void;
  onChanged: () => Promise<unknown>;
}) {
  const toggle = async () => {
    await api.entities.Task.update(String(t.id), {
      completed_at: isDone(t) ? null : new Date().toISOString(),
    });
    await onChanged();
  };
  const remove = async () => {
    await api.entities.Task.delete(String(t.id));
    await onChanged();
  };
  const d = typeof t.due_date === "string" ? t.due_date : "";
  return (
    <li className="flex items-start gap-2 py-1" data-testid="task-row">
      <button
        type="button"
        aria-label={isDone(t) ? "Mark incomplete" : "Mark complete"}
        className="mt-1 h-4 w-4 rounded border"
        onClick={() => void toggle()}
      >
        {isDone(t) ? "✓" : ""}
      </button>
      <div
        className={`flex-1 ${isDone(t) ? "" : "cursor-pointer"}`}
        data-testid="task-body"
        onClick={() => {
          if (!isDone(t)) onEdit();
        }}
      >
        <p className={isDone(t) ? "line-through opacity-60" : ""}>
          {String(t.title ?? "")}
        </p>
        <p className="text-xs opacity-70">
          {d && (
            <span className={d < today && !isDone(t) ? "text-red-500" : ""}>
              {d === today
                ? "Today"
                : DAY_MONTH.format(new Date(`${d}T00:00:00`))}
            </span>
          )}
          {withTour && t.tour_id ? ` · ${tourName ?? "Unknown tour"}` : ""}
        </p>
        {t.notes ? (
          <p className="text-xs opacity-70">{String(t.notes)}</p>
        ) : null}
      </div>
      <button
        type="button"
        aria-label="Delete task"
        onClick={() => void remove()}
      >
        <Trash2 className="h-4 w-4" />
      </button>
    </li>
  );
}

/** A task being edited in its place: title, due day, tour and notes; Escape leaves it. */
export function TaskEditForm({
  t,
  editing,
  setEditing,
  tours,
  onSaved,
}: {
  t: EntityRecord;
  editing: TaskEdit;
  setEditing: (e: TaskEdit | null) => void;
  tours: EntityRecord[];
  onSaved: () => Promise<unknown>;
}) {
  const saveEdit = async () => {
    const name = editing.title.trim();
    if (!name) return;
    const tour = editing.tourId || null;
    await api.entities.Task.update(editing.id, {
      title: name,
      notes: editing.notes.trim() || null,
      due_date: editing.due || null,
      tour_id: tour,
      // The day a task was tied to belongs to its tour; a move to another tour drops it.
      tour_date_id:
        tour && tour === (t.tour_id ? String(t.tour_id) : null)
          ? (t.tour_date_id ?? null)
          : null,
    });
    setEditing(null);
    await onSaved();
  };
  const set = (k: keyof TaskEdit) => (value: string) =>
    setEditing({ ...editing, [k]: value });
  return (
    <li className="py-1" data-testid="task-edit">
      <form
        className="flex flex-col gap-1 text-sm"
        onSubmit={(e) => {
          e.preventDefault();
          void saveEdit();
        }}
        onKeyDown={(e) => {
          if (e.key !== "Escape") return;
          e.stopPropagation();
          setEditing(null);
        }}
      >
        <label className="flex items-center gap-2">
          Title
          <input
            className="flex-1 rounded border px-1 text-black"
            autoFocus
            value={editing.title}
            onChange={(e) => set("title")(e.target.value)}
          />
        </label>
        <label className="flex items-center gap-2">
          Due
          <input
            type="date"
            className="rounded border px-1 text-black"
            value={editing.due}
            onChange={(e) => set("due")(e.target.value)}
          />
        </label>
        <label className="flex items-center gap-2">
          Tour
          <select
            className="flex-1 rounded border px-1 text-black"
            value={editing.tourId}
            onChange={(e) => set("tourId")(e.target.value)}
          >
            <TourOptions tours={tours} />
          </select>
        </label>
        <textarea
          aria-label="Notes (optional)"
          className="rounded border px-2 py-1 text-black"
          placeholder="Notes (optional)"
          value={editing.notes}
          onChange={(e) => set("notes")(e.target.value)}
        />
        <div className="flex justify-end gap-2">
          <button
            type="button"
            className="rounded border px-2"
            onClick={() => setEditing(null)}
          >
            Cancel
          </button>
          <button
            type="submit"
            className="rounded bg-purple-600 px-2 text-white"
          >
            Save
          </button>
        </div>
      </form>
    </li>
  );
}
