import { useEffect, useState } from "react";
import { api, type EntityRecord } from "../../sync/index";

const when = new Intl.DateTimeFormat("en-GB", {
  weekday: "short",
  day: "numeric",
  month: "short",
  year: "numeric",
});

/** The tour's dates as venues, in date order. */
export function VenuesAndRoute({ tourId }: { tourId: string }) {
  const [rows, setRows] = useState<EntityRecord[] | null>(null);
  useEffect(() => {
    let live = true;
    void api.entities.Venue.filter({ tour_id: tourId })
      .catch(() => [])
      .then((r) => {
        if (live)
          setRows(
            [...r].sort((a, b) =>
              String(a.date ?? "").localeCompare(String(b.date ?? "")),
            ),
          );
      });
    return () => {
      live = false;
    };
  }, [tourId]);
  if (!rows) return null;
  if (rows.length === 0)
    return <p className="text-sm text-slate-500">No venues added yet</p>;
  return (
    <ol className="divide-y text-sm" data-testid="venue-list">
      {rows.map((v, i) => (
        <li key={String(v.id)} className="flex gap-3 p-2">
          <span className="w-6 text-slate-500">{i + 1}</span>
          <span className="flex-1">
            <span className="font-medium">{String(v.name ?? "")}</span>{" "}
            <span className="text-slate-500">
              {String(v.city ?? "")}, {String(v.country ?? "")}
            </span>
          </span>
          <span>
            {typeof v.date === "string" && v.date
              ? when.format(new Date(`${v.date.slice(0, 10)}T00:00:00`))
              : ""}
          </span>
        </li>
      ))}
    </ol>
  );
}
