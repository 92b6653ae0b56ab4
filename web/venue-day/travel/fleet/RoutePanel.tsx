// The vehicles of a leg with their routes: one chip each with its time and distance, its route
// warnings, and a button that routes that vehicle again.
import { useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { AlertTriangle, Loader2, RefreshCw } from "lucide-react";
import {
  Button,
  Popover,
  PopoverContent,
  PopoverTrigger,
  toast,
} from "../../../kit";
import { messageOf } from "../../../data/logger";
import type { Row } from "../../vocabulary";
import { legEndpoints, routeLegVehicle } from "../routing";
import { legVehiclesKey, useLegVehicles } from "./data";
import { VehicleIcon } from "./VehicleIcon";

/** "<h>h <m>m" (hours floored, minutes rounded), or "<m>m" under an hour. */
export function routeDuration(seconds: number): string {
  const h = Math.floor(seconds / 3600);
  const m = Math.round((seconds - h * 3600) / 60);
  return h > 0 ? `${h}h ${m}m` : `${m}m`;
}

/** A route warning as listed: its heading and the lines of its details. */
export function warningLines(w: Row): { heading: string; details: string[] } {
  const severity = String(w.severity ?? "");
  const heading =
    (String(w.title ?? "") || String(w.code ?? "") || "Route warning") +
    (severity && severity !== "info" ? ` · ${severity}` : "");
  const details = (Array.isArray(w.details) ? (w.details as Row[]) : []).map(
    (d) => String(d?.cause ?? "") || String(d?.type ?? "") || JSON.stringify(d),
  );
  return { heading, details };
}

export const fleetName = (f: Row | undefined) =>
  String((f?.snapshot as Row | undefined)?.name ?? "") || "Vehicle";
export const fleetKind = (f: Row | undefined) =>
  (f?.snapshot as Row | undefined)?.vehicle_type;

function Warnings({ warnings }: { warnings: Row[] }) {
  return (
    <Popover>
      <PopoverTrigger asChild>
        <Button
          size="icon"
          variant="ghost"
          className="h-5 w-5 text-amber-600"
          title="View route warnings"
          aria-label="View route warnings"
        >
          <AlertTriangle className="h-3 w-3" />
        </Button>
      </PopoverTrigger>
      <PopoverContent className="w-72 text-xs">
        <ul aria-label="Route warnings" className="space-y-1">
          {warnings.map((w, i) => {
            const { heading, details } = warningLines(w);
            return (
              <li key={i}>
                <div className="font-medium">{heading}</div>
                {details.map((d, j) => (
                  <div key={j} className="text-slate-600">
                    {d}
                  </div>
                ))}
              </li>
            );
          })}
        </ul>
      </PopoverContent>
    </Popover>
  );
}

function VehicleChip({
  leg,
  row,
  fleetEntry,
}: {
  leg: Row;
  row: Row;
  fleetEntry: Row | undefined;
}) {
  const qc = useQueryClient();
  const [busy, setBusy] = useState(false);
  const seconds = Number(row.route_duration_sec);
  const warnings = Array.isArray(row.route_warnings)
    ? (row.route_warnings as Row[])
    : [];
  const label = row.route_polyline ? "Recalculate route" : "Calculate route";
  // One vehicle only: the leg's times follow the slowest vehicle on the next save or "Route all".
  const recalculate = async () => {
    const { origin, destination } = legEndpoints(leg);
    if (!origin || !destination) {
      toast({
        title: "Need an origin and destination address",
        description: "Add both to the leg, then try again.",
        variant: "destructive",
      });
      return;
    }
    setBusy(true);
    try {
      await routeLegVehicle({ legVehicleId: row.id, origin, destination });
      toast({ title: "Route calculated" });
    } catch (e) {
      toast({
        title: "Routing failed",
        description: messageOf(e),
        variant: "destructive",
      });
    } finally {
      setBusy(false);
      await qc.invalidateQueries({ queryKey: legVehiclesKey(leg.id) });
    }
  };
  return (
    <span
      data-testid="route-chip"
      className="mr-2 inline-flex items-center gap-1 rounded bg-secondary px-1 text-secondary-foreground"
    >
      <VehicleIcon kind={fleetKind(fleetEntry)} className="h-3 w-3" />
      {fleetName(fleetEntry)}
      {seconds > 0 &&
        ` · ${routeDuration(seconds)} · ${Math.round(Number(row.route_distance_m) / 1000)} km`}
      {warnings.length > 0 && <Warnings warnings={warnings} />}
      <Button
        size="icon"
        variant="ghost"
        className="h-5 w-5"
        title={label}
        aria-label={label}
        disabled={busy}
        onClick={() => recalculate()}
      >
        {busy ? (
          <Loader2 className="h-3 w-3 animate-spin" />
        ) : (
          <RefreshCw className="h-3 w-3" />
        )}
      </Button>
    </span>
  );
}

/** The route panel under a leg; nothing when the leg has no vehicles. */
export function RoutePanel({ leg, fleet }: { leg: Row; fleet: Row[] }) {
  const vehicles = useLegVehicles(leg.id).data ?? [];
  if (vehicles.length === 0) return null;
  const first = vehicles[0];
  const avoiding = (["tolls", "motorways", "ferries"] as const).filter(
    (k) => !!first[`avoid_${k}`],
  );
  return (
    <div data-testid="route-panel" className="text-xs">
      <span>Vehicles: </span>
      {vehicles.map((v) => (
        <VehicleChip
          key={v.id}
          leg={leg}
          row={v}
          fleetEntry={fleet.find((x) => x.id === v.tour_fleet_id)}
        />
      ))}
      {avoiding.length > 0 && <div>Avoiding {avoiding.join(", ")}</div>}
    </div>
  );
}
