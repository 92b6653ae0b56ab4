import { Button, Input } from "../../kit";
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
  return (
    <div
      className="grid grid-cols-2 gap-1 rounded border p-2"
      data-testid="template-item"
    >
      <Input
        aria-label="Title"
        placeholder="e.g. Quelvar"
        value={item.title}
        onChange={(e) => onChange({ title: e.target.value })}
      />
      <select
        aria-label="Type"
        className={select}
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
      {item.item_type === "travel" && (
        <select
          aria-label="Travel Type"
          className={`${select} col-span-2`}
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
      )}
      <Input
        aria-label="Start *"
        type="time"
        value={item.start_time}
        onChange={(e) => onChange({ start_time: e.target.value })}
      />
      <Input
        aria-label="End"
        type="time"
        value={item.end_time ?? ""}
        onChange={(e) => onChange({ end_time: e.target.value || null })}
      />
      <select
        aria-label="Day"
        className={select}
        value={item.date_offset}
        onChange={(e) => onChange({ date_offset: e.target.value })}
      >
        {DATE_OFFSETS.map((o) => (
          <option key={o.value} value={o.value}>
            {o.label}
          </option>
        ))}
      </select>
      <Button size="sm" variant="ghost" disabled={onlyOne} onClick={onRemove}>
        Remove item
      </Button>
      <Input
        aria-label="Description"
        className="col-span-2"
        placeholder="Optional notes"
        value={item.description ?? ""}
        onChange={(e) => onChange({ description: e.target.value })}
      />
    </div>
  );
}
