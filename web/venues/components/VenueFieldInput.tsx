import { Input, Label, Textarea } from "../../kit";
import type { FormField } from "../venueFields";

/** One labelled input of a venue form (text areas have 2 rows). */
export function VenueFieldInput({
  field,
  idPrefix,
  value,
  onChange,
}: {
  field: FormField;
  idPrefix: string;
  value: string;
  onChange: (value: string) => void;
}) {
  const id = `${idPrefix}-${field.key}`;
  return (
    <div className={field.input === "textarea" ? "sm:col-span-2" : undefined}>
      <Label htmlFor={id}>
        {field.label}
        {field.required ? " *" : ""}
      </Label>
      {field.input === "textarea" ? (
        <Textarea
          id={id}
          rows={2}
          placeholder={field.placeholder}
          value={value}
          onChange={(e) => onChange(e.target.value)}
        />
      ) : (
        <Input
          id={id}
          type={field.input ?? "text"}
          placeholder={field.placeholder}
          value={value}
          onChange={(e) => onChange(e.target.value)}
        />
      )}
    </div>
  );
}
