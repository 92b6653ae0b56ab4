import { Plane, Route, Ship, TrainFront } from "lucide-react";
import { Button, formatDate, useConfirm } from "../../kit";
import { createLogger } from "../../data/logger";
import { drainSoon } from "../../road/index";
import { api } from "../../sync/index";
import { providerLine, route, timeOf, type TravelPlan } from "../travelPlans";

const logger = createLogger("TravelPlans");

function MethodIcon({ method }: { method: string }) {
  const Icon =
    method === "train"
      ? TrainFront
      : method === "boat"
        ? Ship
        : method === "other"
          ? Route
          : Plane;
  return <Icon className="h-4 w-4 text-purple-500" aria-label={method} />;
}

const at = (v: string | null | undefined) =>
  v ? formatDate(v, "MMM d, HH:mm") : "-";

/** One trip in its day: a line that opens to its details, with its edit and delete. */
export function TravelPlanRow({
  p,
  expanded,
  onToggle,
  onEdit,
  onChanged,
}: {
  p: TravelPlan;
  expanded: boolean;
  onToggle: () => void;
  onEdit: () => void;
  onChanged: () => Promise<void>;
}) {
  const confirm = useConfirm();
  const remove = async () => {
    const yes = await confirm({
      title: "Delete Travel Plan",
      message: "Delete this travel plan?",
      confirmText: "Delete",
      cancelText: "Cancel",
      destructive: true,
    });
    if (!yes) return;
    try {
      await api.entities.TravelPlan.delete(p.id);
      drainSoon();
      await onChanged();
    } catch (err) {
      logger.error("[TravelPlans] Delete failed:", err);
    }
  };
  return (
    <div className="border-t p-3 text-sm" data-testid="travel-plan">
      <button
        type="button"
        className="flex w-full flex-wrap items-center gap-3 text-left"
        onClick={onToggle}
      >
        <span className="font-mono">{timeOf(p.departs_at)}</span>
        {p.arrives_at && (
          <span className="text-xs text-slate-500">
            Arr: {timeOf(p.arrives_at)}
          </span>
        )}
        <MethodIcon method={p.travel_method || "flight"} />
        <span className="font-medium">{p.crew_name}</span>
        <span>{route(p)}</span>
        <span className="text-slate-500">{providerLine(p)}</span>
      </button>
      {expanded && (
        <div
          className="mt-3 grid gap-3 rounded bg-slate-50 p-3 text-slate-900 md:grid-cols-3"
          data-testid="travel-details"
        >
          <div>
            <p className="font-semibold">Booking Details</p>
            <p>Provider: {p.provider || "-"}</p>
            <p>Carrier: {p.carrier_number || "-"}</p>
            <p>Ref: {p.booking_ref || "-"}</p>
          </div>
          <div>
            <p className="font-semibold">Timing</p>
            <p>Departs: {at(p.departs_at)}</p>
            {p.arrives_at && <p>Arrives: {at(p.arrives_at)}</p>}
          </div>
          <div>
            <p className="font-semibold">Notes</p>
            <p>{p.notes || "No notes"}</p>
          </div>
          <div className="flex gap-2 md:col-span-3">
            <Button size="sm" onClick={onEdit}>
              Edit
            </Button>
            <Button size="sm" variant="destructive" onClick={() => remove()}>
              Delete
            </Button>
          </div>
        </div>
      )}
    </div>
  );
}
