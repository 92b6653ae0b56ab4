import { useDayList } from "../data";
import type { DayContext } from "../dayContext";
import type { DayTypes } from "../dayTypes";
import { NamedIcon } from "./icons";
import { NavigateButton } from "../../maps/NavigateButton";

/** The selected date above the narrow layout's tabs: title, place, day type and address. */
export function NarrowDateCard({
  ctx,
  dayTypes,
}: {
  ctx: DayContext;
  dayTypes: DayTypes;
}) {
  const details = useDayList("QuelvarVenueDetail", ctx.tourId, ctx.venueId);
  const first = details.data?.[0];
  const address = String(first?.address ?? "").trim();
  const place = address
    .split(",")
    .map((p) => p.trim())
    .filter(Boolean)
    .slice(-2)
    .join(", ");
  const type = dayTypes.config(ctx.date.day_type);
  return (
    <section
      aria-label="Selected date"
      className="space-y-1 rounded-lg border p-3"
    >
      <div className="flex items-center gap-2">
        <h2 className="flex-1 font-bold">
          {String(ctx.date.raw.name || "TBC")}
        </h2>
        <span
          className="flex items-center gap-1 rounded px-2 py-0.5 text-xs text-white"
          style={{ background: type.gradient }}
        >
          <NamedIcon name={type.icon} />
          {type.label}
        </span>
      </div>
      {place && <p className="text-sm text-slate-500">{place}</p>}
      {address && (
        <div className="flex items-center gap-2 text-xs">
          <span className="flex-1">{address}</span>
          <NavigateButton
            compact
            address={address}
            latitude={first?.latitude as number | null}
            longitude={first?.longitude as number | null}
            label={String(ctx.date.raw.name || address)}
            title={`Navigate to ${String(ctx.date.raw.name || address)}`}
          />
        </div>
      )}
    </section>
  );
}
