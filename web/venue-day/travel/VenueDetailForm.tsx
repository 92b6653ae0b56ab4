// The venue detail form of a tour date: the directory's fields, the tour's own notes and who may
// see the card. The section around it owns the save.
import { Input, Label } from "../../kit";
import type { Visibility } from "../components/VisibilitySelector";
import type { Row } from "../vocabulary";
import { EditorTail, LabelledInput } from "./TravelCard";
import { AGE_RESTRICTIONS, VENUE_TYPES } from "./venueMatch";

const text = (v: unknown) => (v === null || v === undefined ? "" : String(v));
const TEXT_FIELDS = [
  "address",
  "phone",
  "website",
  "venue_type",
  "capacity",
  "age_restriction",
  "stage_dimensions",
  "production_office_phone",
  "box_office_phone",
  "parking_info",
  "wifi_info",
  "power_info",
  "loading_dock_info",
  "notes",
] as const;
export type DetailForm = Record<(typeof TEXT_FIELDS)[number], string> &
  Visibility;

export const formOf = (r: Row | null): DetailForm => ({
  ...(Object.fromEntries(TEXT_FIELDS.map((k) => [k, text(r?.[k])])) as Record<
    (typeof TEXT_FIELDS)[number],
    string
  >),
  venue_type: text(r?.venue_type) || "other",
  visibility_mode: text(r?.visibility_mode) || "everyone",
  visible_user_ids: Array.isArray(r?.visible_user_ids)
    ? (r.visible_user_ids as string[])
    : [],
});

export function VenueDetailForm({
  form,
  onChange,
  users,
  editing,
  busy,
  onSubmit,
  onCancel,
}: {
  form: DetailForm;
  onChange: (p: Partial<DetailForm>) => void;
  users: Row[];
  editing: boolean;
  busy: boolean;
  onSubmit: () => void;
  onCancel: () => void;
}) {
  const field = (
    key: keyof DetailForm,
    label: string,
    placeholder?: string,
  ) => (
    <LabelledInput
      id={`venue-${key}`}
      label={label}
      placeholder={placeholder}
      value={form[key] as string}
      onValue={(v) => onChange({ [key]: v })}
    />
  );

  return (
    <form
      aria-label="Venue Detail"
      className="space-y-2 rounded border p-3 text-sm"
      onSubmit={(e) => {
        e.preventDefault();
        onSubmit();
      }}
    >
      {field("address", "Address", "Full address")}
      {field("phone", "Phone", "Phone")}
      {field("website", "Website", "URL")}
      <Label htmlFor="venue-venue_type">Venue Type</Label>
      <select
        id="venue-venue_type"
        className="block rounded border p-1"
        value={form.venue_type}
        onChange={(e) => onChange({ venue_type: e.target.value })}
      >
        {VENUE_TYPES.map((t) => (
          <option key={t.key} value={t.key}>
            {t.label}
          </option>
        ))}
      </select>
      <Label htmlFor="venue-capacity">Capacity</Label>
      <Input
        id="venue-capacity"
        type="number"
        placeholder="e.g. 5000"
        value={form.capacity}
        onChange={(e) => onChange({ capacity: e.target.value })}
      />
      <Label htmlFor="venue-age_restriction">Age Restriction</Label>
      <select
        id="venue-age_restriction"
        className="block rounded border p-1"
        value={form.age_restriction}
        onChange={(e) => onChange({ age_restriction: e.target.value })}
      >
        <option value="">Select...</option>
        {AGE_RESTRICTIONS.map((a) => (
          <option key={a.key} value={a.key}>
            {a.label}
          </option>
        ))}
      </select>
      {field("stage_dimensions", "Stage Dimensions", "40ft x 30ft x 20ft")}
      {field("production_office_phone", "Production Office", "Phone")}
      {field("box_office_phone", "Box Office", "Phone")}
      {field("parking_info", "Parking Info", "Parking instructions")}
      {field("wifi_info", "WiFi Info", "Network name / password")}
      {field("power_info", "Power Info", "Available power (amps, etc.)")}
      {field(
        "loading_dock_info",
        "Loading Dock Info",
        "Loading dock location and access",
      )}
      <EditorTail
        notes={form.notes}
        onNotes={(notes) => onChange({ notes })}
        visibility={form}
        users={users}
        onVisibility={(v) => onChange(v)}
        editing={editing}
        onCancel={onCancel}
        busy={busy}
      />
    </form>
  );
}
