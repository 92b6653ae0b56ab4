/** The crew form's values and the record they become. */

export interface CrewForm {
  crew_name: string;
  role: string;
  show_day_rate: string;
  travel_day_rate: string;
  per_diem_rate: string;
  home_location: string;
  nearest_major_station: string;
  home_latitude: string;
  home_longitude: string;
  notes: string;
}

export const EMPTY_CREW_FORM: CrewForm = {
  crew_name: "",
  role: "",
  show_day_rate: "",
  travel_day_rate: "",
  per_diem_rate: "",
  home_location: "",
  nearest_major_station: "",
  home_latitude: "",
  home_longitude: "",
  notes: "",
};

/** A day rate as typed: a finite number, else 0 (empty or invalid). */
export function parseRate(text: string | number | null | undefined): number {
  if (typeof text === "number") return Number.isFinite(text) ? text : 0;
  const trimmed = (text ?? "").trim();
  if (!trimmed) return 0;
  const n = Number(trimmed);
  return Number.isFinite(n) ? n : 0;
}

/** A coordinate as typed: a finite number, else null. */
export function parseCoordinate(
  text: string | number | null | undefined,
): number | null {
  if (typeof text === "number") return Number.isFinite(text) ? text : null;
  const trimmed = (text ?? "").trim();
  if (!trimmed) return null;
  const n = Number(trimmed);
  return Number.isFinite(n) ? n : null;
}

/** The `CrewMember` fields written for the form, for the artist of that name. */
export function crewRecordFromForm(
  form: CrewForm,
  artistName: string,
): Record<string, unknown> {
  return {
    artist_name: artistName,
    crew_name: form.crew_name.trim(),
    role: form.role,
    show_day_rate: parseRate(form.show_day_rate),
    travel_day_rate: parseRate(form.travel_day_rate),
    per_diem_rate: parseRate(form.per_diem_rate),
    home_location: form.home_location,
    home_latitude: parseCoordinate(form.home_latitude),
    home_longitude: parseCoordinate(form.home_longitude),
    nearest_major_station: form.nearest_major_station,
    notes: form.notes,
  };
}

/** The form filled from a saved crew member, for editing. */
export function crewFormFromRecord(r: Record<string, unknown>): CrewForm {
  const text = (v: unknown) => (v === null || v === undefined ? "" : String(v));
  return {
    crew_name: text(r.crew_name),
    role: text(r.role),
    show_day_rate: text(r.show_day_rate),
    travel_day_rate: text(r.travel_day_rate),
    per_diem_rate: text(r.per_diem_rate),
    home_location: text(r.home_location),
    nearest_major_station: text(r.nearest_major_station),
    home_latitude: text(r.home_latitude),
    home_longitude: text(r.home_longitude),
    notes: text(r.notes),
  };
}
