// The tour's fleet: which of the artist's library vehicles travel on this tour, each with the
// snapshot its legs are routed with, and the run that routes every leg still missing a route.
import { useState } from "react";
import { Loader2, Plus, RefreshCw, Route, Trash2 } from "lucide-react";
import {
  Button,
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuTrigger,
  toast,
} from "../../../kit";
import { messageOf } from "../../../data/logger";
import { api } from "../../../sync";
import { repo } from "../../data";
import type { Row } from "../../vocabulary";
import { VehicleIcon } from "./VehicleIcon";
import { useArtistVehicles, useFleet, useRereadFleet } from "./data";
import {
  makeVehicleSnapshot,
  refreshSnapshot,
  routeAllLegs,
  routeAllNotice,
  snapshotIsStale,
  vehicleAvoids,
  vehicleSummary,
} from "./fleet";

/**
 * Removes a fleet entry only as far as the backend confirms it: a removal the backend's rules
 * refuse deletes no row there, and the entry must then stay on the page too.
 */
async function removeFromFleet(id: string): Promise<void> {
  const { data, error } = await api.remote.delete(
    "tour_fleet",
    { id },
    { returning: "id" },
  );
  if (error) throw new Error(error.message);
  if (!data?.length)
    throw new Error("You don't have permission to change this tour's fleet.");
  await api.local.forget("tour_fleet", id);
}

function FleetCard({
  entry,
  library,
  canEdit,
  onChanged,
}: {
  entry: Row;
  library: Row | undefined;
  canEdit: boolean;
  onChanged: () => Promise<unknown>;
}) {
  const [busy, setBusy] = useState(false);
  const s = (entry.snapshot ?? {}) as Row;
  const name = String(s.name ?? "").trim() || "(unnamed)";
  const avoids = vehicleAvoids(s);
  const refresh = async () => {
    setBusy(true);
    try {
      const { rerouted, total } = await refreshSnapshot(entry);
      toast({
        title: "Snapshot refreshed",
        description:
          total > 0 ? `${rerouted}/${total} legs rerouted` : undefined,
      });
    } catch (e) {
      toast({
        title: "Refresh failed",
        description: messageOf(e),
        variant: "destructive",
      });
    } finally {
      setBusy(false);
      await onChanged();
    }
  };
  const remove = async () => {
    try {
      await removeFromFleet(String(entry.id));
      toast({ title: "Vehicle removed from tour" });
    } catch (e) {
      toast({
        title: "Could not remove vehicle",
        description: messageOf(e),
        variant: "destructive",
      });
    }
    await onChanged();
  };
  return (
    <li
      data-testid="fleet-entry"
      className="flex items-start gap-2 rounded border p-2 text-sm"
    >
      <VehicleIcon kind={s.vehicle_type} />
      <div className="min-w-0 flex-1 space-y-0.5">
        <div className="font-medium">
          {name}
          {!!s.vehicle_reg && (
            <span className="ml-2 font-mono text-xs text-slate-500">
              {String(s.vehicle_reg)}
            </span>
          )}
        </div>
        <div className="text-xs text-slate-600">{vehicleSummary(s)}</div>
        {avoids && <div className="text-xs text-slate-600">{avoids}</div>}
        {canEdit && snapshotIsStale(entry, library) && (
          <div className="flex items-center gap-1 text-xs text-amber-700">
            Artist library has been edited since — refresh to apply.
            <Button
              size="icon"
              variant="ghost"
              title="Refresh snapshot from artist library"
              aria-label="Refresh snapshot from artist library"
              disabled={busy}
              onClick={() => refresh()}
            >
              {busy ? (
                <Loader2 className="h-4 w-4 animate-spin" />
              ) : (
                <RefreshCw className="h-4 w-4" />
              )}
            </Button>
          </div>
        )}
      </div>
      {canEdit && (
        <Button
          size="icon"
          variant="ghost"
          title="Remove from tour"
          aria-label="Remove from tour"
          onClick={() => remove()}
        >
          <Trash2 className="h-4 w-4" />
        </Button>
      )}
    </li>
  );
}

/** The panel; without `canEdit` (the tour's administrators and editors) it only shows the fleet. */
export function TourFleetPanel({
  tourId,
  artistId,
  canEdit,
}: {
  tourId: string;
  artistId: string | null;
  canEdit: boolean;
}) {
  const fleet = useFleet(tourId).data ?? [];
  const vehicles = useArtistVehicles(artistId).data ?? [];
  // Archived vehicles are offered no more, but their entries still follow their edits.
  const library = vehicles.filter((v) => v.is_archived !== true);
  const reread = useRereadFleet(tourId);
  const [routing, setRouting] = useState(false);
  const inFleet = new Set(fleet.map((f) => String(f.artist_vehicle_id)));
  const addable = library.filter((v) => !inFleet.has(String(v.id)));

  const add = async (vehicle: Row) => {
    try {
      await repo("TourFleet").create({
        tour_id: tourId,
        artist_vehicle_id: vehicle.id,
        snapshot: makeVehicleSnapshot(vehicle),
      });
      toast({ title: "Vehicle added to tour" });
    } catch (e) {
      toast({
        title: "Could not add vehicle",
        description: messageOf(e),
        variant: "destructive",
      });
    }
    await reread();
  };
  const routeAll = async () => {
    setRouting(true);
    try {
      toast(routeAllNotice(await routeAllLegs(tourId)));
    } catch (e) {
      toast({
        title: "Route-all failed",
        description: messageOf(e),
        variant: "destructive",
      });
    } finally {
      setRouting(false);
      await reread();
    }
  };

  const addMenu = !canEdit ? null : library.length === 0 ? (
    <span className="text-xs text-slate-500">
      No vehicles in artist library yet
    </span>
  ) : addable.length === 0 ? (
    <span className="text-xs text-slate-500">All artist vehicles added</span>
  ) : (
    <DropdownMenu>
      <DropdownMenuTrigger asChild>
        <Button size="sm" variant="outline">
          <Plus className="mr-1 h-4 w-4" />
          Add vehicle
        </Button>
      </DropdownMenuTrigger>
      <DropdownMenuContent>
        {addable.map((v) => (
          <DropdownMenuItem key={v.id} onSelect={() => void add(v)}>
            <VehicleIcon kind={v.vehicle_type} />
            <span className="ml-2">
              {String(v.name ?? "").trim() || "(unnamed)"}
            </span>
          </DropdownMenuItem>
        ))}
      </DropdownMenuContent>
    </DropdownMenu>
  );

  return (
    <section aria-label="Fleet for this tour" className="space-y-3">
      <div className="flex flex-wrap items-center gap-2">
        <h3 className="mr-auto font-semibold">Fleet for this tour</h3>
        {canEdit && fleet.length > 0 && (
          <Button
            size="sm"
            variant="outline"
            title="Calculate HERE routes for every leg on this tour that's missing one"
            disabled={routing}
            onClick={() => routeAll()}
          >
            {routing ? (
              <Loader2 className="mr-1 h-4 w-4 animate-spin" />
            ) : (
              <Route className="mr-1 h-4 w-4" />
            )}
            Route all
          </Button>
        )}
        {addMenu}
      </div>
      {fleet.length === 0 ? (
        <div className="rounded border border-dashed p-4 text-sm text-slate-500">
          {library.length === 0
            ? "Add vehicles in Artist settings, then pick which are on this tour."
            : "No vehicles on this tour yet. Add one to start assigning per-leg routes."}
        </div>
      ) : (
        <ul className="space-y-2">
          {fleet.map((f) => (
            <FleetCard
              key={f.id}
              entry={f}
              library={vehicles.find((v) => v.id === f.artist_vehicle_id)}
              canEdit={canEdit}
              onChanged={reread}
            />
          ))}
        </ul>
      )}
    </section>
  );
}
