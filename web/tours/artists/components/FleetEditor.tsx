import { useQuery, useQueryClient } from "@tanstack/react-query";
import { Archive, Bus, Car, Pencil, Plus, Truck } from "lucide-react";
import { useState } from "react";
import { Button, toast } from "../../../kit";
import { failureText, repo } from "../artistData";
import {
  avoidsLine,
  listedVehicles,
  vehicleFormFromRecord,
  vehicleKind,
  vehicleRecordFromForm,
  vehicleSummary,
  type Row,
  type VehicleForm,
} from "../vehicles";
import { VehicleDialog } from "./VehicleDialog";

const FRESH_MS = 60_000;

function KindIcon({ kind }: { kind: unknown }) {
  const k = vehicleKind(kind);
  if (k === "coach") return <Bus className="h-5 w-5" />;
  if (k === "car") return <Car className="h-5 w-5" />;
  return <Truck className="h-5 w-5" />;
}

/** The artist's vehicles, selectable later on each tour's travel legs. */
export function FleetEditor({ artistId }: { artistId: string }) {
  const queryClient = useQueryClient();
  const key = ["artistVehicles", artistId];
  const { data } = useQuery({
    queryKey: key,
    queryFn: () => repo("ArtistVehicle").filter({ artist_id: artistId }),
    staleTime: FRESH_MS,
  });
  const [dialog, setDialog] = useState<{
    id: string | null;
    form: VehicleForm | null;
  } | null>(null);
  const refresh = () => void queryClient.invalidateQueries({ queryKey: key });
  const vehicles = listedVehicles(data ?? []);

  async function save(form: VehicleForm) {
    const editingId = dialog?.id ?? null;
    try {
      const record = vehicleRecordFromForm(form, artistId);
      if (editingId) await repo("ArtistVehicle").update(editingId, record);
      else
        await repo("ArtistVehicle").create({ ...record, is_archived: false });
      setDialog(null);
      toast({ title: editingId ? "Vehicle updated" : "Vehicle added" });
      refresh();
    } catch (e) {
      toast({
        title: "Could not save vehicle",
        description: failureText(e),
        variant: "destructive",
      });
    }
  }

  async function archive(v: Row) {
    await repo("ArtistVehicle").update(String(v.id), { is_archived: true });
    toast({ title: "Vehicle archived" });
    refresh();
  }

  return (
    <div className="space-y-3">
      <div className="flex items-start justify-between gap-2">
        <p className="text-sm text-muted-foreground">
          Vehicles saved here become selectable on each tour's travel legs. Edit
          a vehicle's dimensions and past tours keep the figures they were
          planned with.
        </p>
        <Button onClick={() => setDialog({ id: null, form: null })}>
          <Plus className="mr-1 h-4 w-4" />
          Add vehicle
        </Button>
      </div>
      {vehicles.length === 0 ? (
        <p className="text-sm text-muted-foreground">
          No vehicles yet. Add your first — a van, truck, coach, or just the
          TM's car.
        </p>
      ) : (
        vehicles.map((v) => {
          const avoids = avoidsLine(v);
          return (
            <div
              key={String(v.id)}
              className="flex items-start gap-3 rounded-md border p-3 text-sm"
              data-testid="vehicle"
            >
              <KindIcon kind={v.vehicle_type} />
              <div className="flex-1">
                <div className="font-medium">{String(v.name ?? "")}</div>
                {!!v.vehicle_reg && (
                  <div className="font-mono text-xs">
                    {String(v.vehicle_reg)}
                  </div>
                )}
                <div
                  className="text-xs text-muted-foreground"
                  data-testid="vehicle-summary"
                >
                  {vehicleSummary(v)}
                </div>
                {avoids && <div className="text-xs">{avoids}</div>}
              </div>
              <Button
                size="icon"
                variant="ghost"
                aria-label="Edit vehicle"
                title="Edit vehicle"
                onClick={() =>
                  setDialog({
                    id: String(v.id),
                    form: vehicleFormFromRecord(v),
                  })
                }
              >
                <Pencil className="h-4 w-4" />
              </Button>
              <Button
                size="icon"
                variant="ghost"
                aria-label="Archive vehicle"
                title="Archive vehicle"
                onClick={() => archive(v)}
              >
                <Archive className="h-4 w-4" />
              </Button>
            </div>
          );
        })
      )}
      <VehicleDialog
        open={!!dialog}
        initial={dialog?.form ?? null}
        editing={!!dialog?.id}
        onClose={() => setDialog(null)}
        onSave={(f) => void save(f)}
      />
    </div>
  );
}
