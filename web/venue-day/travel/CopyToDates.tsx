import { useState } from "react";
import {
  Button,
  Dialog,
  DialogContent,
  DialogFooter,
  DialogHeader,
  DialogTitle,
} from "../../kit";
import { repo, type TourDate } from "../data";
import type { DayContext } from "../dayContext";
import type { Row } from "../vocabulary";

const dateLabel = (d: TourDate) =>
  `${new Date(`${d.date}T12:00:00`).toLocaleDateString("en-GB", {
    weekday: "short",
    day: "numeric",
    month: "short",
  })} - ${d.name}, ${d.city}`;

/**
 * "Copy to Other Dates": one new record per ticked date with the source's `fields`, then what
 * `forDate` changes for that date.
 */
export function CopyToDates({
  ctx,
  entity,
  source,
  fields,
  forDate,
  onClose,
}: {
  ctx: DayContext;
  entity: string;
  source: Row;
  fields: readonly string[];
  forDate?: (date: TourDate) => Record<string, unknown>;
  onClose: () => Promise<void>;
}) {
  const [ticked, setTicked] = useState<string[]>([]);
  const others = ctx.dates.filter((d) => d.id !== source.venue_id);
  const copy = async () => {
    for (const date of others.filter((d) => ticked.includes(d.id)))
      await repo(entity).create({
        ...Object.fromEntries(fields.map((k) => [k, source[k] ?? null])),
        ...forDate?.(date),
        tour_id: ctx.tourId,
        venue_id: date.id,
      });
    await onClose();
  };
  return (
    <Dialog open onOpenChange={(o) => !o && void onClose()}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>Copy to Other Dates</DialogTitle>
        </DialogHeader>
        <ul className="max-h-80 space-y-1 overflow-auto text-sm">
          {others.map((d) => (
            <li key={d.id}>
              <label className="flex items-center gap-2">
                <input
                  type="checkbox"
                  checked={ticked.includes(d.id)}
                  onChange={(e) =>
                    setTicked((t) =>
                      e.target.checked
                        ? [...t, d.id]
                        : t.filter((x) => x !== d.id),
                    )
                  }
                />
                {dateLabel(d)}
              </label>
            </li>
          ))}
        </ul>
        <DialogFooter>
          <Button disabled={ticked.length === 0} onClick={() => copy()}>
            Copy to {ticked.length} {ticked.length === 1 ? "date" : "dates"}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
