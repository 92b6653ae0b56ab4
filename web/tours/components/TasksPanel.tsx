import { useMemo, useState } from "react";
import { useConfirm, useUrlContext } from "../../kit";
import { api, type EntityRecord } from "../../sync/index";
import { localDate } from "../calendarEntries";
import { dueToday, groupByTour, isDone } from "../tasks";
import { useTasks } from "../useTasks";
import { TaskAddForm, TaskTemplatePicker } from "./TaskAdd";
import { TaskEditForm, taskEditOf, TaskRow, type TaskEdit } from "./TaskRows";

type Tab = "all" | "today" | "tour" | "done";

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
  const { tasks, tours, read } = useTasks(open, url.tourId);
  const [tab, setTab] = useState<Tab>("all");
  const [clearing, setClearing] = useState(false);
  const [editing, setEditing] = useState<TaskEdit | null>(null);
  const today = localDate(new Date());
  const names = useMemo(
    () => new Map(tours.map((t) => [String(t.id), String(t.name ?? "")])),
    [tours],
  );
  if (!open) return null;

  // Templates are offered for the page's tour.
  const urlTour = tours.find((t) => String(t.id) === url.tourId) ?? null;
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

  const row = (t: EntityRecord, withTour = true) =>
    editing?.id === String(t.id) ? (
      <TaskEditForm
        key={String(t.id)}
        t={t}
        editing={editing}
        setEditing={setEditing}
        tours={tours}
        onSaved={read}
      />
    ) : (
      <TaskRow
        key={String(t.id)}
        t={t}
        withTour={withTour}
        today={today}
        tourName={names.get(String(t.tour_id))}
        onEdit={() => setEditing(taskEditOf(t))}
        onChanged={read}
      />
    );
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
      <TaskAddForm tours={tours} currentUser={currentUser} onAdded={read} />
      <TaskTemplatePicker
        urlTour={urlTour}
        currentUser={currentUser}
        onApplied={read}
      />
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
