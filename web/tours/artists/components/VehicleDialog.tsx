import { useEffect, useState } from "react";
import {
  Button,
  Checkbox,
  Dialog,
  DialogContent,
  DialogFooter,
  DialogHeader,
  DialogTitle,
  Input,
  Label,
} from "../../../kit";
import {
  EMPTY_VEHICLE_FORM,
  VEHICLE_TYPES,
  vehicleKind,
  type VehicleForm,
} from "../vehicles";

const DIMENSIONS: {
  key: "height_m" | "width_m" | "length_m" | "weight_t" | "axles";
  label: string;
  step: string;
}[] = [
  { key: "height_m", label: "Height (m)", step: "0.01" },
  { key: "width_m", label: "Width (m)", step: "0.01" },
  { key: "length_m", label: "Length (m)", step: "0.01" },
  { key: "weight_t", label: "Gross weight (t)", step: "0.01" },
  { key: "axles", label: "Axles", step: "1" },
];
const FLAGS: {
  key:
    | "has_trailer"
    | "default_avoid_tolls"
    | "default_avoid_motorways"
    | "default_avoid_ferries";
  label: string;
}[] = [
  { key: "default_avoid_tolls", label: "Avoid tolls" },
  { key: "default_avoid_motorways", label: "Avoid motorways" },
  { key: "default_avoid_ferries", label: "Avoid ferries" },
];

/** Add or edit one vehicle. A car hides the dimension fields but keeps what was typed in them. */
export function VehicleDialog(props: {
  open: boolean;
  initial: VehicleForm | null;
  editing: boolean;
  onClose(): void;
  onSave(form: VehicleForm): void;
}) {
  const { open, initial, editing, onClose, onSave } = props;
  const [form, setForm] = useState<VehicleForm>(initial ?? EMPTY_VEHICLE_FORM);
  useEffect(() => setForm(initial ?? EMPTY_VEHICLE_FORM), [initial, open]);
  const set = <K extends keyof VehicleForm>(k: K, v: VehicleForm[K]) =>
    setForm((f) => ({ ...f, [k]: v }));
  const isCar = form.vehicle_type === "car";
  return (
    <Dialog open={open} onOpenChange={(o) => !o && onClose()}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>{editing ? "Edit vehicle" : "Add vehicle"}</DialogTitle>
        </DialogHeader>
        <div className="grid grid-cols-2 gap-3">
          <div className="space-y-1">
            <Label htmlFor="vehicle-name">Name</Label>
            <Input
              id="vehicle-name"
              value={form.name}
              onChange={(e) => set("name", e.target.value)}
            />
          </div>
          <div className="space-y-1">
            <Label htmlFor="vehicle-reg">Registration</Label>
            <Input
              id="vehicle-reg"
              value={form.vehicle_reg}
              onChange={(e) => set("vehicle_reg", e.target.value.toUpperCase())}
            />
          </div>
          <div className="col-span-2 space-y-1">
            <Label htmlFor="vehicle-type">Type</Label>
            <select
              id="vehicle-type"
              className="h-9 w-full rounded-md border bg-transparent px-2"
              value={form.vehicle_type}
              onChange={(e) => set("vehicle_type", vehicleKind(e.target.value))}
            >
              {VEHICLE_TYPES.map((t) => (
                <option key={t.key} value={t.key}>
                  {t.label}
                </option>
              ))}
            </select>
          </div>
          {isCar ? (
            <p className="col-span-2 text-sm text-muted-foreground">
              Cars use consumer routing — no dimensions needed and no HERE call
              is made for them.
            </p>
          ) : (
            <>
              {DIMENSIONS.map((d) => (
                <div key={d.key} className="space-y-1">
                  <Label htmlFor={`vehicle-${d.key}`}>{d.label}</Label>
                  <Input
                    id={`vehicle-${d.key}`}
                    type="number"
                    step={d.step}
                    min="0"
                    value={form[d.key]}
                    onChange={(e) => set(d.key, e.target.value)}
                  />
                </div>
              ))}
              <div className="flex items-center gap-2">
                <Checkbox
                  id="vehicle-has_trailer"
                  checked={form.has_trailer}
                  onCheckedChange={(c) => set("has_trailer", c === true)}
                />
                <Label htmlFor="vehicle-has_trailer">Has trailer</Label>
              </div>
              <div className="col-span-2 space-y-2">
                <div className="text-sm font-medium">
                  Default avoidances (per-leg overridable)
                </div>
                <div className="flex flex-wrap gap-3">
                  {FLAGS.map((f) => (
                    <div key={f.key} className="flex items-center gap-1">
                      <Checkbox
                        id={`vehicle-${f.key}`}
                        checked={form[f.key]}
                        onCheckedChange={(c) => set(f.key, c === true)}
                      />
                      <Label htmlFor={`vehicle-${f.key}`}>{f.label}</Label>
                    </div>
                  ))}
                </div>
              </div>
            </>
          )}
        </div>
        <DialogFooter>
          <Button variant="outline" onClick={onClose}>
            Cancel
          </Button>
          <Button disabled={!form.name.trim()} onClick={() => onSave(form)}>
            {editing ? "Save changes" : "Add vehicle"}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
