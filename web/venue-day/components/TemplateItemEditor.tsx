import { useId, type ReactNode } from "react";
import { Button, Input, Label } from "../../kit";
import type { TemplateItem } from "../templates";
import {
  DATE_OFFSETS,
  getItemTypeOptions,
  TRAVEL_SUB_TYPES,
} from "../vocabulary";

const select = "rounded border p-1 text-slate-900";

export const blankTemplateItem = (): TemplateItem => ({
  title: "",
  start_time: "",
  end_time: null,
  description: null,
  item_type: "general",
  travel_sub_type: null,
  date_offset: "day_of",
});

/** A field of the item under its visible label. */
function Field({
  id,
  label,
  className,
  children,
}: {
  id: string;
  label: string;
  className?: string;
  children: ReactNode;
}) {
  return (
    <div className={`space-y-1 ${className ?? ""}`}>
      <Label htmlFor={id} className="text-xs">
        {label}
      </Label>
      {children}
    </div>
  );
}

/** One schedule item of a template being edited. */
export function TemplateItemEditor({
  item,
  onlyOne,
  onChange,
  onRemove,
}: {
  item: TemplateItem;
  /** The last item cannot be removed. */
  onlyOne: boolean;
  onChange: (patch: Partial<TemplateItem>) => void;
  onRemove: () => void;
}) {
  const id = useId();
  return (
    <div
      className="grid grid-cols-2 items-end gap-2 rounded border p-2"
      data-testid="template-item"
    >
      <Field id={`${id}-title`} label="Title">
        <Input
          id={`${id}-title`}
          placeholder="e.g. Quelvar"
          value={item.title}
          onChange={(e) => onChange({ title: e.target.value })}
        />
      </Field>
      <Field id={`${id}-type`} label="Type">
        <select
          id={`${id}-type`}
          className={`${select} w-full`}
          value={item.item_type}
          onChange={(e) =>
            // Only travel items have a travel type.
            onChange({
              item_type: e.target.value,
              ...(e.target.value === "travel" ? {} : { travel_sub_type: null }),
            })
          }
        >
          {getItemTypeOptions().map((o) => (
            <option key={o.value} value={o.value}>
              {o.label}
            </option>
          ))}
        </select>
      </Field>
      {item.item_type === "travel" && (
        <Field id={`${id}-travel`} label="Travel Type" className="col-span-2">
          <select
            id={`${id}-travel`}
            className={`${select} w-full`}
            value={item.travel_sub_type ?? ""}
            onChange={(e) =>
              onChange({ travel_sub_type: e.target.value || null })
            }
          >
            <option value="">Select travel type…</option>
            {TRAVEL_SUB_TYPES.map((t) => (
              <option key={t.key} value={t.key}>
                {t.label}
              </option>
            ))}
          </select>
        </Field>
      )}
      <Field id={`${id}-start`} label="Start *">
        <Input
          id={`${id}-start`}
          type="time"
          value={item.start_time}
          onChange={(e) => onChange({ start_time: e.target.value })}
        />
      </Field>
      <Field id={`${id}-end`} label="End">
        <Input
          id={`${id}-end`}
          type="time"
          value={item.end_time ?? ""}
          onChange={(e) => onChange({ end_time: e.target.value || null })}
        />
      </Field>
      <Field id={`${id}-day`} label="Day">
        <select
          id={`${id}-day`}
          className={`${select} w-full`}
          value={item.date_offset}
          onChange={(e) => onChange({ date_offset: e.target.value })}
        >
          {DATE_OFFSETS.map((o) => (
            <option key={o.value} value={o.value}>
              {o.label}
            </option>
          ))}
        </select>
      </Field>
      <Button size="sm" variant="ghost" disabled={onlyOne} onClick={onRemove}>
        Remove item
      </Button>
      <Field
        id={`${id}-description`}
        label="Description"
        className="col-span-2"
      >
        <Input
          id={`${id}-description`}
          placeholder="Optional notes"
          value={item.description ?? ""}
          onChange={(e) => onChange({ description: e.target.value })}
        />
      </Field>
    </div>
  );
}
