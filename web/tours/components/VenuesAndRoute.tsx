// Tour detail's "Venues & Route" tab: the venue editor for editors (a plain list for readers)
// and, for everybody, the routing map, both over the same rows read once here.
import { useCallback, useEffect, useState } from "react";
import { RoutingMap } from "../../maps/RoutingMap";
import { placeLine } from "../../places";
import { api, type EntityRecord } from "../../sync/index";
import { VenueEditor, venueDate } from "./VenueEditor";

/** Date order, then the row's `order` (missing = 0). */
export function venueOrder(a: EntityRecord, b: EntityRecord): number {
  const byDate = String(a.date ?? "").localeCompare(String(b.date ?? ""));
  return byDate || Number(a.order ?? 0) - Number(b.order ?? 0);
}

export function VenuesAndRoute({
  tourId,
  homeCountry,
  canEdit,
}: {
  tourId: string;
  homeCountry: string;
  canEdit: boolean;
}) {
  const [rows, setRows] = useState<EntityRecord[] | null>(null);
  const read = useCallback(async () => {
    const r = await api.entities.Venue.filter({ tour_id: tourId }).catch(
      () => [],
    );
    setRows([...r].sort(venueOrder));
  }, [tourId]);
  useEffect(() => {
    void read();
  }, [read]);
  if (!rows) return null;
  return (
    <div className="space-y-4">
      {canEdit ? (
        <VenueEditor
          tourId={tourId}
          homeCountry={homeCountry}
          venues={rows}
          onChanged={read}
        />
      ) : (
        <VenueList rows={rows} />
      )}
      <RoutingMap
        rows={rows}
        savePlace={(id, at) => api.entities.Venue.update(id, at)}
        onPlaced={read}
      />
    </div>
  );
}

function VenueList({ rows }: { rows: EntityRecord[] }) {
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
              {placeLine(v.city, v.country)}
            </span>
          </span>
          <span>{venueDate(v.date)}</span>
        </li>
      ))}
    </ol>
  );
}
