// Small labelled form controls shared by the on-the-road dialogs: native selects keep long lists
// (155 currencies) quick to render and to pick from with the keyboard.
import { useId, type ReactNode } from "react";
import { Input, Label } from "../../kit";

export const PAYMENT_METHODS: readonly { value: string; label: string }[] = [
  { value: "cash", label: "Cash" },
  { value: "credit_card", label: "Credit Card" },
  { value: "debit_card", label: "Debit Card" },
  { value: "bank_transfer", label: "Bank Transfer" },
  { value: "company_card", label: "Company Card" },
  { value: "other", label: "Other" },
];

export const selectClass =
  "flex h-10 w-full rounded-md border border-input bg-background px-3 py-2 text-sm";

export function Field({
  label,
  children,
  note,
}: {
  label: ReactNode;
  children: (id: string) => ReactNode;
  note?: ReactNode;
}) {
  const id = useId();
  return (
    <div className="flex flex-col gap-1">
      <Label htmlFor={id}>{label}</Label>
      {children(id)}
      {note && <p className="text-xs text-muted-foreground">{note}</p>}
    </div>
  );
}

export function TextField({
  label,
  value,
  onChange,
  ...rest
}: {
  label: ReactNode;
  value: string;
  onChange: (v: string) => void;
  type?: string;
  step?: string;
  min?: string;
  placeholder?: string;
  required?: boolean;
  note?: ReactNode;
  onBlur?: () => void;
  disabled?: boolean;
}) {
  const { note, ...input } = rest;
  return (
    <Field label={label} note={note}>
      {(id) => (
        <Input
          id={id}
          value={value}
          onChange={(e) => onChange(e.target.value)}
          {...input}
        />
      )}
    </Field>
  );
}

export function SelectField({
  label,
  value,
  onChange,
  options,
  placeholder,
  groups,
}: {
  label: ReactNode;
  value: string;
  onChange: (v: string) => void;
  options: readonly { value: string; label: string }[];
  placeholder?: string;
  groups?: {
    label: string;
    options: readonly { value: string; label: string }[];
  }[];
}) {
  return (
    <Field label={label}>
      {(id) => (
        <select
          id={id}
          className={selectClass}
          value={value}
          onChange={(e) => onChange(e.target.value)}
        >
          {placeholder !== undefined && (
            <option value="" disabled>
              {placeholder}
            </option>
          )}
          {options.map((o) => (
            <option key={o.value} value={o.value}>
              {o.label}
            </option>
          ))}
          {groups
            ?.filter((g) => g.options.length > 0)
            .map((g) => (
              <optgroup key={g.label} label={g.label}>
                {g.options.map((o) => (
                  <option key={o.value} value={o.value}>
                    {o.label}
                  </option>
                ))}
              </optgroup>
            ))}
        </select>
      )}
    </Field>
  );
}
