/** Rules of the fleet editor: vehicle kinds, the summary line and the saved record. */

export type Row = Record<string, unknown>;

export type VehicleKind = "van" | "box_truck" | "artic" | "coach" | "car";

/** The kinds offered by the vehicle dialog, in this order, with the choice labels. */
export const VEHICLE_TYPES: readonly { key: VehicleKind; label: string }[] = [
  { key: "van", label: "Van" },
  { key: "box_truck", label: "Box truck" },
  { key: "artic", label: "Artic" },
  { key: "coach", label: "Coach" },
  { key: "car", label: "Car (consumer routing)" },
];

const SHORT_LABELS: Record<VehicleKind, string> = {
  van: "Van",
  box_truck: "Box truck",
  artic: "Artic",
  coach: "Coach",
  car: "Car",
};

/** A stored kind; anything unknown or missing reads as a van. */
export function vehicleKind(value: unknown): VehicleKind {
  return typeof value === "string" && value in SHORT_LABELS
    ? (value as VehicleKind)
    : "van";
}

export function vehicleLabel(value: unknown): string {
  return SHORT_LABELS[vehicleKind(value)];
}

function present(v: unknown): v is number | string {
  return (
    v !== null &&
    v !== undefined &&
    v !== "" &&
    !(typeof v === "number" && !Number.isFinite(v))
  );
}

/** "<label> · <h>m × <w>m × <l>m · <t>t · <n> ax · + trailer", leaving out missing parts. */
export function vehicleSummary(v: Row): string {
  const parts = [vehicleLabel(v.vehicle_type)];
  if (present(v.height_m) && present(v.width_m) && present(v.length_m)) {
    parts.push(`${v.height_m}m × ${v.width_m}m × ${v.length_m}m`);
  }
  if (present(v.weight_t)) parts.push(`${v.weight_t}t`);
  if (present(v.axles)) parts.push(`${v.axles} ax`);
  if (v.has_trailer === true) parts.push("+ trailer");
  return parts.join(" · ");
}

/** "Default avoids: tolls, ferries", or null when the vehicle avoids nothing. */
export function avoidsLine(v: Row): string | null {
  const avoided = [
    v.default_avoid_tolls === true ? "tolls" : null,
    v.default_avoid_motorways === true ? "motorways" : null,
    v.default_avoid_ferries === true ? "ferries" : null,
  ].filter((x): x is string => !!x);
  return avoided.length ? `Default avoids: ${avoided.join(", ")}` : null;
}

export interface VehicleForm {
  name: string;
  vehicle_reg: string;
  vehicle_type: VehicleKind;
  height_m: string;
  width_m: string;
  length_m: string;
  weight_t: string;
  axles: string;
  has_trailer: boolean;
  default_avoid_tolls: boolean;
  default_avoid_motorways: boolean;
  default_avoid_ferries: boolean;
}

export const EMPTY_VEHICLE_FORM: VehicleForm = {
  name: "",
  vehicle_reg: "",
  vehicle_type: "van",
  height_m: "",
  width_m: "",
  length_m: "",
  weight_t: "",
  axles: "",
  has_trailer: false,
  default_avoid_tolls: false,
  default_avoid_motorways: false,
  default_avoid_ferries: false,
};

function numberOrNull(text: string): number | null {
  const t = text.trim();
  if (!t) return null;
  const n = Number(t);
  return Number.isFinite(n) ? n : null;
}

/**
 * The `ArtistVehicle` fields written for the form. Dimensions typed before the kind became a
 * car are kept: the dialog only hides them.
 */
export function vehicleRecordFromForm(
  form: VehicleForm,
  artistId: string,
): Row {
  const reg = form.vehicle_reg.trim().toUpperCase();
  const axles = numberOrNull(form.axles);
  return {
    artist_id: artistId,
    name: form.name.trim(),
    vehicle_reg: reg ? reg : null,
    vehicle_type: form.vehicle_type,
    height_m: numberOrNull(form.height_m),
    width_m: numberOrNull(form.width_m),
    length_m: numberOrNull(form.length_m),
    weight_t: numberOrNull(form.weight_t),
    axles: axles === null ? null : Math.trunc(axles),
    has_trailer: form.has_trailer,
    default_avoid_tolls: form.default_avoid_tolls,
    default_avoid_motorways: form.default_avoid_motorways,
    default_avoid_ferries: form.default_avoid_ferries,
  };
}

export function vehicleFormFromRecord(v: Row): VehicleForm {
  const text = (x: unknown) => (x === null || x === undefined ? "" : String(x));
  return {
    name: text(v.name),
    vehicle_reg: text(v.vehicle_reg),
    vehicle_type: vehicleKind(v.vehicle_type),
    height_m: text(v.height_m),
    width_m: text(v.width_m),
    length_m: text(v.length_m),
    weight_t: text(v.weight_t),
    axles: text(v.axles),
    has_trailer: v.has_trailer === true,
    default_avoid_tolls: v.default_avoid_tolls === true,
    default_avoid_motorways: v.default_avoid_motorways === true,
    default_avoid_ferries: v.default_avoid_ferries === true,
  };
}

/** Vehicles listed: those not archived. */
export function listedVehicles(vehicles: readonly Row[]): Row[] {
  return vehicles.filter((v) => v.is_archived !== true);
}
