// The budget forms' labelled inputs: one label bound to one control, so every form reads the same
// and tests can find each control by its label.
import type { ReactNode } from "react";
import { Button, Input, Label, Textarea, selectClass } from "../../kit";

export function Field({
  id,
  label,
  children,
}: {
  id: string;
  label: string;
  children: ReactNode;
}) {
  return (
    <div className="flex flex-col gap-1">
      <Label htmlFor={id}>{label}</Label>
      {children}
    </div>
  );
}

type InputProps = Omit<React.ComponentProps<"input">, "onChange" | "value"> & {
  id: string;
  label: string;
  value: string | number;
  onValue: (value: string) => void;
};

/** A labelled text, number or date input. */
export function TextField({ id, label, value, onValue, ...rest }: InputProps) {
  return (
    <Field id={id} label={label}>
      <Input
        id={id}
        value={value}
        onChange={(e) => onValue(e.target.value)}
        {...rest}
      />
    </Field>
  );
}

/** A labelled money input: a number to the penny. */
export function MoneyField(props: InputProps) {
  return <TextField type="number" step="0.01" {...props} />;
}

export function TextAreaField({
  id,
  label,
  value,
  onValue,
  placeholder,
}: {
  id: string;
  label: string;
  value: string;
  onValue: (value: string) => void;
  placeholder?: string;
}) {
  return (
    <Field id={id} label={label}>
      <Textarea
        id={id}
        value={value}
        placeholder={placeholder}
        onChange={(e) => onValue(e.target.value)}
      />
    </Field>
  );
}

/** A labelled choice among fixed options. */
export function SelectField({
  id,
  label,
  value,
  onValue,
  options,
  placeholder,
}: {
  id: string;
  label: string;
  value: string;
  onValue: (value: string) => void;
  options: readonly { value: string; label: string }[];
  /** Shown, and not choosable, while nothing is chosen. */
  placeholder?: string;
}) {
  return (
    <Field id={id} label={label}>
      <select
        id={id}
        className={selectClass}
        value={value}
        onChange={(e) => onValue(e.target.value)}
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
      </select>
    </Field>
  );
}

/** A labelled tick box with an optional hint under it. */
export function TickField({
  id,
  label,
  checked,
  onChecked,
  hint,
  disabled,
}: {
  id: string;
  label: string;
  checked: boolean;
  onChecked: (checked: boolean) => void;
  hint?: string;
  disabled?: boolean;
}) {
  return (
    <div className="flex items-start gap-2">
      <input
        id={id}
        type="checkbox"
        className="mt-1"
        checked={checked}
        disabled={disabled}
        onChange={(e) => onChecked(e.target.checked)}
      />
      <div>
        <Label htmlFor={id}>{label}</Label>
        {hint && <p className="text-xs text-muted-foreground">{hint}</p>}
      </div>
    </div>
  );
}

/** A form's Cancel and Add (Update while editing, or its own save label) buttons. */
export function FormButtons({
  editing = false,
  saveLabel,
  disabled,
  onCancel,
  onSave,
}: {
  editing?: boolean;
  saveLabel?: string;
  disabled?: boolean;
  onCancel: () => void;
  onSave: () => void;
}) {
  return (
    <div className="flex justify-end gap-2">
      <Button variant="outline" onClick={onCancel}>
        Cancel
      </Button>
      <Button disabled={disabled} onClick={onSave}>
        {saveLabel ?? (editing ? "Update" : "Add")}
      </Button>
    </div>
  );
}
