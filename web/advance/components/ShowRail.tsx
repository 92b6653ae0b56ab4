// The advance page's rail of shows: each show's date, name and city with a dot per category
// (submitted, sent or not yet), and for editors the button that adds a show day.
import { Plus } from "lucide-react";
import { Button } from "../../kit";
import {
  CATEGORIES,
  capitalise,
  isSubmittedOrBeyond,
  type CategoryStatus,
  type Row,
} from "../model";

const railDate = (d: string) =>
  new Date(`${d.slice(0, 10)}T00:00:00`).toLocaleDateString("en-GB", {
    weekday: "short",
    day: "numeric",
    month: "short",
  });

export function ShowRail({
  list,
  selectedId,
  setSelectedId,
  statusOf,
  fullScreen,
  editor,
  onAdd,
}: {
  list: Row[];
  selectedId: string | null;
  setSelectedId: (id: string) => void;
  statusOf: (showId: string, category: string) => CategoryStatus;
  /** Hidden while the conversation takes the whole page. */
  fullScreen: boolean;
  editor: boolean;
  onAdd: () => void;
}) {
  return (
    <nav
      aria-label="Shows"
      className={`w-64 shrink-0 space-y-1 ${fullScreen ? "hidden" : ""}`}
    >
      {list.length === 0 && (
        <p className="text-sm">
          No confirmed shows yet. Add one in Quelvar to start advancing.
        </p>
      )}
      {list.map((s) => (
        <button
          key={s.id}
          type="button"
          onClick={() => setSelectedId(s.id)}
          aria-pressed={s.id === selectedId}
          className={`w-full rounded border p-2 text-left ${s.id === selectedId ? "border-blue-500" : ""}`}
        >
          <div className="text-xs text-slate-500">
            {railDate(String(s.date))}
          </div>
          <div className="font-medium">{String(s.name)}</div>
          <div className="text-xs">{String(s.city ?? "")}</div>
          <div className="mt-1 flex gap-1">
            {CATEGORIES.map((c) => {
              const st = statusOf(s.id, c);
              const colour = isSubmittedOrBeyond(st)
                ? "bg-green-500"
                : st === "Sent" || st === "Queued"
                  ? "bg-amber-500"
                  : "bg-slate-400";
              return (
                <span
                  key={c}
                  title={`${capitalise(c)}: ${st}`}
                  className={`h-2 w-2 rounded-full ${colour}`}
                />
              );
            })}
          </div>
        </button>
      ))}
      {editor && (
        <Button variant="outline" size="sm" onClick={onAdd}>
          <Plus className="mr-1 h-4 w-4" /> Add show day
        </Button>
      )}
    </nav>
  );
}
