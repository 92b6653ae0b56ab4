import { Button, Input, Label, RichTextEditor, useOnceSubmit } from "../../kit";
import type { ScheduleForm as Form } from "../schedule";
import {
  DATE_OFFSETS,
  getItemTypeOptions,
  SCHEDULE_COLOURS,
  TRAVEL_SUB_TYPES,
  type Row,
} from "../vocabulary";
import { VisibilitySelector } from "./VisibilitySelector";

const select =
  "w-full rounded border border-input bg-background p-2 text-sm text-foreground";

export function ScheduleForm({
  form,
  setForm,
  editing,
  narrow = false,
  users,
  onCancel,
  onSave,
}: {
  form: Form;
  setForm: (f: Form) => void;
  editing: boolean;
  /** The narrow layout's edit form uses shorter labels. */
  narrow?: boolean;
  users: Row[];
  onCancel: () => void;
  onSave: () => Promise<unknown>;
}) {
  const set = (patch: Partial<Form>) => setForm({ ...form, ...patch });
  const id = editing ? "edit" : "add";
  const short = narrow && editing;
  const { onSubmit, busy } = useOnceSubmit(onSave);
  return (
    <form
      className="space-y-3 rounded border p-3"
      aria-label={editing ? "Edit schedule item" : "Add schedule item"}
      onSubmit={onSubmit}
    >
      <div>
        <Label htmlFor={`${id}-title`}>Title</Label>
        <Input
          id={`${id}-title`}
          required
          placeholder="Quelvar"
          value={form.title}
          onChange={(e) => set({ title: e.target.value })}
        />
      </div>
      <div>
        <Label htmlFor={`${id}-type`}>Type</Label>
        <select
          id={`${id}-type`}
          className={select}
          value={form.item_type}
          onChange={(e) => set({ item_type: e.target.value })}
        >
          {getItemTypeOptions().map((o) => (
            <option key={o.value} value={o.value}>
              {o.label}
            </option>
          ))}
        </select>
      </div>
      {["bus_pickup", "drop_off"].includes(form.item_type) && (
        <div>
          <Label htmlFor={`${id}-address`}>Address</Label>
          <Input
            id={`${id}-address`}
            placeholder="e.g. 123 Main St, Nottingham NG13 8HN"
            value={form.pickup_address}
            onChange={(e) => set({ pickup_address: e.target.value })}
          />
        </div>
      )}
      {form.item_type === "travel" && (
        <div>
          <Label htmlFor={`${id}-travel`}>Travel Type</Label>
          <select
            id={`${id}-travel`}
            className={select}
            value={form.travel_sub_type}
            onChange={(e) => set({ travel_sub_type: e.target.value })}
          >
            <option value="">Select travel type...</option>
            {TRAVEL_SUB_TYPES.map((t) => (
              <option key={t.key} value={t.key}>
                {t.label}
              </option>
            ))}
          </select>
        </div>
      )}
      {form.item_type === "travel" && !editing && (
        <fieldset className="text-sm">
          <legend>Duration (cross-timezone)</legend>
          <div className="flex items-center gap-2">
            <Input
              aria-label="hrs"
              type="number"
              min={0}
              max={48}
              className="w-20"
              value={form.hours}
              onChange={(e) => set({ hours: e.target.value })}
            />
            hrs
            <Input
              aria-label="mins"
              type="number"
              min={0}
              max={59}
              className="w-20"
              value={form.minutes}
              onChange={(e) => set({ minutes: e.target.value })}
            />
            mins
          </div>
          <p className="text-xs text-slate-500">
            Leave blank if start/end are same timezone.
          </p>
        </fieldset>
      )}
      <div className="grid grid-cols-3 gap-2">
        <div>
          <Label htmlFor={`${id}-start`}>
            {short ? "Start" : "Start Time"}
          </Label>
          <Input
            id={`${id}-start`}
            type="time"
            required
            value={form.start_time}
            onChange={(e) => set({ start_time: e.target.value })}
          />
        </div>
        <div>
          <Label htmlFor={`${id}-end`}>{short ? "End" : "End Time"}</Label>
          <Input
            id={`${id}-end`}
            type="time"
            value={form.end_time}
            onChange={(e) => set({ end_time: e.target.value })}
          />
        </div>
        <div>
          <Label htmlFor={`${id}-day`}>Day</Label>
          <select
            id={`${id}-day`}
            className={select}
            value={form.date_offset}
            onChange={(e) => set({ date_offset: e.target.value })}
          >
            {DATE_OFFSETS.map((o) => (
              <option key={o.value} value={o.value}>
                {short ? o.short : o.label}
              </option>
            ))}
          </select>
        </div>
      </div>
      <div>
        <Label>{short ? "Description" : "Description (Optional)"}</Label>
        <RichTextEditor
          placeholder="Additional details..."
          value={form.description}
          onChange={(description) => set({ description })}
        />
      </div>
      <div role="radiogroup" aria-label="Colour" className="flex gap-1">
        <span className="mr-2 text-sm">Colour</span>
        {SCHEDULE_COLOURS.map((c) => (
          <button
            key={c.label}
            type="button"
            title={c.label}
            aria-pressed={form.custom_color === c.value}
            onClick={() => set({ custom_color: c.value })}
            className={`h-6 w-6 rounded-full border ${form.custom_color === c.value ? "ring-2 ring-offset-1" : ""}`}
            style={{ background: c.value ?? "transparent" }}
          >
            {c.value === null ? "×" : ""}
          </button>
        ))}
      </div>
      <VisibilitySelector
        mode={form.visibility_mode}
        selected={form.visible_user_ids}
        users={users}
        onChange={(v) => set(v)}
      />
      <div className="flex justify-end gap-2">
        <Button type="button" variant="outline" onClick={onCancel}>
          Cancel
        </Button>
        <Button type="submit" disabled={busy}>
          {editing ? (short ? "Update" : "Update Item") : "Add Item"}
        </Button>
      </div>
    </form>
  );
}
