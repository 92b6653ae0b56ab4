import { Trash2 } from "lucide-react";
import { useCallback, useEffect, useMemo, useState } from "react";
import { useConfirm, useOnce, useUrlContext } from "../../kit";
import { auth } from "../../identity";
import { api, type EntityRecord } from "../../sync/index";
import { localDate } from "../calendarEntries";
import {
  byDueDate,
  dueToday,
  expiredDone,
  groupByTour,
  isDone,
  templateTasks,
} from "../tasks";

type Tab = "all" | "today" | "tour" | "done";
interface TaskEdit {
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

/** The signed-in user's to-do list, optionally tied to a tour. */
export function TasksPanel({
  open,
  onOpenChange,
  lightMode,
  currentUser,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  lightMode: boolean;
  currentUser: { id?: unknown } | null;
}) {
  const confirm = useConfirm();
  const url = useUrlContext();
  const [tasks, setTasks] = useState<EntityRecord[]>([]);
  const [tours, setTours] = useState<EntityRecord[]>([]);
  const [tab, setTab] = useState<Tab>("all");
  const [title, setTitle] = useState("");
  const [due, setDue] = useState("");
  const [tourId, setTourId] = useState(url.tourId ?? "");
  const [notes, setNotes] = useState("");
  const [extra, setExtra] = useState(false);
  const [clearing, setClearing] = useState(false);
  const [templates, setTemplates] = useState<EntityRecord[]>([]);
  const [templateId, setTemplateId] = useState("");
  const [editing, setEditing] = useState<TaskEdit | null>(null);
  const today = localDate(new Date());

  const read = useCallback(async () => {
    const [t, tr] = await Promise.all([
      api.entities.Task.list().catch(() => []),
      api.entities.Tour.list().catch(() => []),
    ]);
    setTasks(byDueDate(t));
    setTours(tr.filter((x) => x.status !== "deleted" && !x.deleted_at));
    return t;
  }, []);

  useEffect(() => {
    if (!open) return;
    setTitle("");
    setDue("");
    setNotes("");
    setExtra(false);
    setTourId(url.tourId ?? "");
    void (async () => {
      const all = await read();
      const old = expiredDone(all, Date.now());
      if (old.length === 0) return;
      for (const t of old)
        await api.entities.Task.delete(String(t.id)).catch(() => {});
      await read();
    })();
  }, [open, read, url.tourId]);

  // Templates are offered for the page's tour when its artist has active ones.
  const urlTour = tours.find((t) => String(t.id) === url.tourId) ?? null;
  const templateArtist = urlTour?.artist_id ? String(urlTour.artist_id) : "";
  useEffect(() => {
    setTemplateId("");
    if (!open || !templateArtist) {
      setTemplates([]);
      return;
    }
    void api.entities.TaskTemplate.filter({ artist_id: templateArtist })
      .then((all) => setTemplates(all.filter((t) => t.is_active === true)))
      .catch(() => setTemplates([]));
  }, [open, templateArtist]);

  const names = useMemo(
    () => new Map(tours.map((t) => [String(t.id), String(t.name ?? "")])),
    [tours],
  );
  // Applying a template runs once at a time: a second press while it runs adds nothing.
  const applying = useOnce((apply: () => Promise<void>) => apply());
  if (!open) return null;

  const add = async () => {
    const name = title.trim();
    if (!name) return;
    await api.entities.Task.create({
      title: name,
      notes: notes.trim() || null,
      due_date: due || null,
      tour_id: tourId || null,
      tour_date_id:
        tourId && tourId === url.tourId ? (url.tourDateId ?? null) : null,
      artist_id: url.artistId ?? null,
      created_by:
        currentUser?.id ?? (await auth.me().catch(() => null))?.id ?? null,
    });
    setTitle("");
    setDue("");
    setNotes("");
    setTourId(url.tourId ?? "");
    setExtra(false);
    await read();
  };
  const applyTemplate = async () => {
    if (!urlTour || !templateId) return;
    const tourName = String(urlTour.name ?? "") || "this tour";
    try {
      const [items, days, tourTasks] = await Promise.all([
        api.entities.TaskTemplateItem.filter({ template_id: templateId }),
        // Every day of the tour: the rule decides which are show days (a day without a day
        // type is one).
        api.entities.QuelvarTourDate.filter({ tour_id: String(urlTour.id) }),
        api.entities.Task.filter({ tour_id: String(urlTour.id) }),
      ]);
      const made = templateTasks(items, days, tourTasks, {
        tour_id: String(urlTour.id),
        artist_id: urlTour.artist_id,
        created_by:
          currentUser?.id ?? (await auth.me().catch(() => null))?.id ?? null,
      });
      for (const task of made) await api.entities.Task.create(task);
      window.alert(
        made.length === 0
          ? "No new tasks to add — they may already exist."
          : `Added ${made.length} ${made.length === 1 ? "task" : "tasks"} to ${tourName}.`,
      );
      await read();
    } catch (e) {
      window.alert(
        `Failed to apply template: ${e instanceof Error ? e.message : String(e)}`,
      );
    }
  };
  const toggle = async (t: EntityRecord) => {
    await api.entities.Task.update(String(t.id), {
      completed_at: isDone(t) ? null : new Date().toISOString(),
    });
    await read();
  };
  const remove = async (t: EntityRecord) => {
    await api.entities.Task.delete(String(t.id));
    await read();
  };
  const open_ = tasks.filter((t) => !isDone(t));
  const done = tasks
    .filter(isDone)
    .sort((a, b) =>
      String(b.completed_at).localeCompare(String(a.completed_at)),
    );
  const clearAll = async () => {
    const n = done.length;
    const yes = await confirm(
      `Permanently delete ${n} completed ${n === 1 ? "task" : "tasks"}?`,
    );
    if (!yes) return;
    setClearing(true);
    for (const t of done)
      await api.entities.Task.delete(String(t.id)).catch(() => {});
    setClearing(false);
    await read();
  };

  const tourOptions = (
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
  const startEdit = (t: EntityRecord) =>
    setEditing({
      id: String(t.id),
      title: String(t.title ?? ""),
      due: typeof t.due_date === "string" ? t.due_date.slice(0, 10) : "",
      tourId: t.tour_id ? String(t.tour_id) : "",
      notes: String(t.notes ?? ""),
    });
  const saveEdit = async (t: EntityRecord) => {
    if (!editing) return;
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
    await read();
  };
  const editForm = (t: EntityRecord) => {
    if (!editing) return null;
    const set = (k: keyof TaskEdit) => (value: string) =>
      setEditing({ ...editing, [k]: value });
    return (
      <li key={String(t.id)} className="py-1" data-testid="task-edit">
        <form
          className="flex flex-col gap-1 text-sm"
          onSubmit={(e) => {
            e.preventDefault();
            void saveEdit(t);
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
              {tourOptions}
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
  };

  const row = (t: EntityRecord, withTour = true) => {
    if (editing?.id === String(t.id)) return editForm(t);
    const d = typeof t.due_date === "string" ? t.due_date : "";
    return (
      <li
        key={String(t.id)}
        className="flex items-start gap-2 py-1"
        data-testid="task-row"
      >
        <button
          type="button"
          aria-label={isDone(t) ? "Mark incomplete" : "Mark complete"}
          className="mt-1 h-4 w-4 rounded border"
          onClick={() => void toggle(t)}
        >
          {isDone(t) ? "✓" : ""}
        </button>
        <div
          className={`flex-1 ${isDone(t) ? "" : "cursor-pointer"}`}
          data-testid="task-body"
          onClick={() => {
            if (!isDone(t)) startEdit(t);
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
            {withTour && t.tour_id
              ? ` · ${names.get(String(t.tour_id)) ?? "Unknown tour"}`
              : ""}
          </p>
          {t.notes ? (
            <p className="text-xs opacity-70">{String(t.notes)}</p>
          ) : null}
        </div>
        <button
          type="button"
          aria-label="Delete task"
          onClick={() => void remove(t)}
        >
          <Trash2 className="h-4 w-4" />
        </button>
      </li>
    );
  };
  const todays = dueToday(tasks, today);
  const tabs: [Tab, string][] = [
    ["all", `All (${open_.length})`],
    ["today", `Today (${todays.length})`],
    ["tour", "By tour"],
    ["done", `Done (${done.length})`],
  ];

  return (
    <aside
      data-testid="tasks-panel"
      aria-label="To-do list"
      className={`fixed right-0 top-0 z-40 flex h-full w-96 flex-col gap-3 overflow-y-auto border-l p-4 shadow-xl ${lightMode ? "border-slate-200 bg-white text-slate-900" : "border-slate-700 bg-slate-900 text-white"}`}
    >
      <div className="flex items-center justify-between">
        <h2 className="font-semibold">To-do list</h2>
        <button
          type="button"
          aria-label="Close"
          onClick={() => onOpenChange(false)}
        >
          ×
        </button>
      </div>
      <div className="space-y-2">
        <div className="flex gap-2">
          <input
            className="flex-1 rounded border px-2 py-1 text-black"
            placeholder="Add a task…"
            value={title}
            onFocus={() => setExtra(true)}
            onChange={(e) => {
              setTitle(e.target.value);
              setExtra(true);
            }}
            onKeyDown={(e) => e.key === "Enter" && void add()}
          />
          <button
            type="button"
            aria-label="Add task"
            disabled={!title.trim()}
            onClick={() => void add()}
          >
            +
          </button>
        </div>
        {extra && (
          <div className="grid gap-2 text-sm">
            <label className="flex items-center gap-2">
              Due
              <input
                type="date"
                className="rounded border px-1 text-black"
                value={due}
                onChange={(e) => setDue(e.target.value)}
              />
            </label>
            <label className="flex items-center gap-2">
              Tour
              <select
                className="flex-1 rounded border px-1 text-black"
                value={tourId}
                onChange={(e) => setTourId(e.target.value)}
              >
                {tourOptions}
              </select>
            </label>
            <textarea
              className="rounded border px-2 py-1 text-black"
              placeholder="Notes (optional)"
              value={notes}
              onChange={(e) => setNotes(e.target.value)}
            />
          </div>
        )}
      </div>
      {urlTour && templates.length > 0 && (
        <div className="flex gap-2 text-sm">
          <select
            aria-label="Task template"
            className="min-w-0 flex-1 rounded border px-1 text-black"
            value={templateId}
            onChange={(e) => setTemplateId(e.target.value)}
          >
            <option value="">
              Apply template to {String(urlTour.name ?? "") || "this tour"}…
            </option>
            {templates.map((t) => (
              <option key={String(t.id)} value={String(t.id)}>
                {String(t.name ?? "")}
              </option>
            ))}
          </select>
          <button
            type="button"
            className="shrink-0"
            disabled={!templateId || applying.busy}
            onClick={() => void applying.run(applyTemplate)}
          >
            Apply
          </button>
        </div>
      )}
      <div role="tablist" className="flex gap-1 text-sm">
        {tabs.map(([key, label]) => (
          <button
            key={key}
            type="button"
            role="tab"
            aria-selected={tab === key}
            className={`rounded px-2 py-1 ${tab === key ? "bg-purple-600 text-white" : ""}`}
            onClick={() => setTab(key)}
          >
            {label}
          </button>
        ))}
      </div>
      <ul className="text-sm">
        {tab === "all" &&
          (open_.length ? open_.map((t) => row(t)) : <li>No open tasks.</li>)}
        {tab === "today" &&
          (todays.length ? (
            todays.map((t) => row(t))
          ) : (
            <li>Nothing due today — nice.</li>
          ))}
        {tab === "tour" &&
          (open_.length ? (
            groupByTour(tasks, names).map(([name, list]) => (
              <li key={name}>
                <h3 className="mt-2 font-semibold">{name}</h3>
                <ul>{list.map((t) => row(t, false))}</ul>
              </li>
            ))
          ) : (
            <li>No open tasks.</li>
          ))}
        {tab === "done" &&
          (done.length ? (
            <>
              <li className="flex justify-between text-xs opacity-70">
                <span>Auto-clears after 21 days</span>
                <button
                  type="button"
                  disabled={clearing}
                  onClick={() => void clearAll()}
                >
                  {clearing ? "Clearing…" : "Clear all"}
                </button>
              </li>
              {done.map((t) => row(t))}
            </>
          ) : (
            <li>Nothing done yet — get to it.</li>
          ))}
      </ul>
    </aside>
  );
}

export default TasksPanel;
