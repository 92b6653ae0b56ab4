import { useQueryClient } from "@tanstack/react-query";
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuTrigger,
  formatDate,
} from "../../kit";
import { api } from "../../sync";
import { DAY_TYPES } from "../../places";
import type { Row } from "../data";
import { routingCounts, routingTiles, type RoutingTile } from "../routing";

const labelOf = (key: string) =>
  DAY_TYPES.find((t) => t.key === key)?.label ?? null;
const tint = (dayType: string) => {
  const t = DAY_TYPES.find((d) => d.key === dayType);
  return t ? { background: t.gradient, color: "white" } : undefined;
};

/** Every date of the tour as a tile, with counts per day type; editors set a date's type. */
export function RoutingStrip({
  tour,
  tourDates,
  incomes,
  canEdit,
}: {
  tour: Row;
  tourDates: Row[];
  incomes: Row[];
  canEdit: boolean;
}) {
  const qc = useQueryClient();
  const tiles = routingTiles(tour, tourDates, incomes, labelOf);
  if (tiles.length === 0) return null;

  const setDayType = async (tile: RoutingTile, dayType: string) => {
    if (tile.tourDate)
      await api.entities.QuelvarTourDate.update(String(tile.tourDate.id), {
        day_type: dayType,
      });
    else
      await api.entities.QuelvarTourDate.create({
        tour_id: tour.id,
        date: tile.date,
        day_type: dayType,
        name: labelOf(dayType),
      });
    await qc.invalidateQueries({ queryKey: ["venues", tour.id] });
  };

  return (
    <section aria-label="Routing" className="flex flex-col gap-2">
      <div className="flex flex-wrap gap-1">
        {routingCounts(tiles, labelOf).map((c) => (
          <span
            key={c.dayType}
            data-testid="routing-count"
            className="rounded-full bg-muted px-2 py-0.5 text-xs"
            style={tint(c.dayType)}
          >
            {c.text}
          </span>
        ))}
      </div>
      <div className="flex gap-2 overflow-x-auto pb-1">
        {tiles.map((t) => {
          const label = labelOf(t.dayType);
          const day = formatDate(t.date, "d MMM");
          return (
            <div
              key={t.date}
              data-testid="routing-tile"
              className="min-w-36 rounded border bg-muted p-2 text-xs"
              style={tint(t.dayType)}
            >
              <div className="flex items-center justify-between gap-1">
                <span className="font-semibold">{t.number}</span>
                {canEdit && (
                  <DropdownMenu>
                    <DropdownMenuTrigger
                      className="rounded px-1 underline-offset-2 hover:underline"
                      title={label ? `Day type: ${label}` : "Set day type"}
                    >
                      {label ?? "Set"}
                    </DropdownMenuTrigger>
                    <DropdownMenuContent>
                      {DAY_TYPES.map((d) => (
                        <DropdownMenuItem
                          key={d.key}
                          onSelect={() => void setDayType(t, d.key)}
                        >
                          {d.label}
                        </DropdownMenuItem>
                      ))}
                    </DropdownMenuContent>
                  </DropdownMenu>
                )}
              </div>
              <div className="font-medium">{t.title}</div>
              <div>{t.subtitle ? `${t.subtitle} • ${day}` : day}</div>
            </div>
          );
        })}
      </div>
    </section>
  );
}
