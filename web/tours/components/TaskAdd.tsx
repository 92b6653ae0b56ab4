import { useEffect, useState } from "react";
import { useOnce, useUrlContext } from "../../kit";
import { auth } from "../../identity";
import { api, type EntityRecord } from "../../sync/index";
import { templateTasks } from "../tasks";
import { TourOptions } from "./TaskRows";

type Me = { id?: unknown } | null;
const creator = async (currentUser: Me) =>
  currentUser?.id ?? (await auth.me().catch(() => null))?.id ?? null;

/**
 * The line adding a task; typing opens its due date, tour (the page's by default) and notes.
 */
export function TaskAddForm({
  tours,
  currentUser,
  onAdded,
}: {
  tours: EntityRecord[];
  currentUser: Me;
  onAdded: () => Promise<unknown>;
}) {
  const url = useUrlContext();
  const [title, setTitle] = useState("");
  const [due, setDue] = useState("");
  const [tourId, setTourId] = useState(url.tourId ?? "");
  const [notes, setNotes] = useState("");
  const [extra, setExtra] = useState(false);
  const reset = () => {
    setTitle("");
    setDue("");
    setNotes("");
    setExtra(false);
    setTourId(url.tourId ?? "");
  };
  // The page moving to another tour starts the form afresh with that tour.
  useEffect(reset, [url.tourId]);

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
      created_by: await creator(currentUser),
    });
    reset();
    await onAdded();
  };

  return (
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
              <TourOptions tours={tours} />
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
  );
}

/**
 * The page's tour's task templates (its artist's active ones), one of which adds its tasks to
 * the tour; nothing shows when there are none.
 */
export function TaskTemplatePicker({
  urlTour,
  currentUser,
  onApplied,
}: {
  urlTour: EntityRecord | null;
  currentUser: Me;
  onApplied: () => Promise<unknown>;
}) {
  const [templates, setTemplates] = useState<EntityRecord[]>([]);
  const [templateId, setTemplateId] = useState("");
  const templateArtist = urlTour?.artist_id ? String(urlTour.artist_id) : "";
  useEffect(() => {
    setTemplateId("");
    if (!templateArtist) {
      setTemplates([]);
      return;
    }
    void api.entities.TaskTemplate.filter({ artist_id: templateArtist })
      .then((all) => setTemplates(all.filter((t) => t.is_active === true)))
      .catch(() => setTemplates([]));
  }, [templateArtist]);
  // Applying a template runs once at a time: a second press while it runs adds nothing.
  const applying = useOnce((apply: () => Promise<void>) => apply());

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
        created_by: await creator(currentUser),
      });
      for (const task of made) await api.entities.Task.create(task);
      window.alert(
        made.length === 0
          ? "No new tasks to add — they may already exist."
          : `Added ${made.length} ${made.length === 1 ? "task" : "tasks"} to ${tourName}.`,
      );
      await onApplied();
    } catch (e) {
      window.alert(
        `Failed to apply template: ${e instanceof Error ? e.message : String(e)}`,
      );
    }
  };

  if (!urlTour || templates.length === 0) return null;
  return (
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
  );
}
