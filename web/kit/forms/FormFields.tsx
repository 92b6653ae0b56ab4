// Labelled form controls: one label bound to one control, so every form reads the same and tests
// can find each control by its label. Native selects keep long lists (155 currencies) quick to
// render and to pick from with the keyboard.
import { useId, type ComponentProps, type ReactNode } from "react";
import { Button } from "../ui/Button";
import { Input, Label, Textarea } from "../ui/Input";
import { selectClass } from "../ui/Select";

export type Choice = { value: string; label: string };

/**
 * A label over its control, with an optional note under it. The control gets `id` when one is
 * given (a form's own test hook), else an id of its own.
 */
export function Field({
  id,
  label,
  note,
  children,
}: {
  id?: string;
  label: ReactNode;
  note?: ReactNode;
  children: (id: string) => ReactNode;
}) {
  const ownId = useId();
  const controlId = id ?? ownId;
  return (
    <div className="flex flex-col gap-1">
      <Label htmlFor={controlId}>{label}</Label>
      {children(controlId)}
      {note && <p className="text-xs text-muted-foreground">{note}</p>}
    </div>
  );
}

export type TextFieldProps = Omit<
  ComponentProps<"input">,
  "id" | "value" | "onChange"
> & {
  id?: string;
  label: ReactNode;
  note?: ReactNode;
  value: string | number;
  onValue: (value: string) => void;
  /** Stand beside the input on its line (a currency, a unit), `gap` apart. */
  before?: ReactNode;
  after?: ReactNode;
  gap?: string;
};

/** A labelled text, number or date input. */
export function TextField({
  id,
  label,
  note,
  value,
  onValue,
  before,
  after,
  gap = "gap-2",
  ...rest
}: TextFieldProps) {
  return (
    <Field id={id} label={label} note={note}>
      {(controlId) => {
        const input = (
          <Input
            id={controlId}
            value={value}
            onChange={(e) => onValue(e.target.value)}
            {...rest}
          />
        );
        return before || after ? (
          <div className={`flex items-center ${gap}`}>
            {before}
            {input}
            {after}
          </div>
        ) : (
          input
        );
      }}
    </Field>
  );
}

/** A labelled free text of several lines. */
export function TextAreaField({
  id,
  label,
  value,
  onValue,
  placeholder,
}: {
  id?: string;
  label: ReactNode;
  value: string;
  onValue: (value: string) => void;
  placeholder?: string;
}) {
  return (
    <Field id={id} label={label}>
      {(controlId) => (
        <Textarea
          id={controlId}
          value={value}
          placeholder={placeholder}
          onChange={(e) => onValue(e.target.value)}
        />
      )}
    </Field>
  );
}

export type SelectFieldProps = {
  id?: string;
  label: ReactNode;
  value: string;
  onValue: (value: string) => void;
  options: readonly Choice[];
  /** Shown, and not choosable, while nothing is chosen. */
  placeholder?: string;
  /** An empty first option that can be chosen ("none chosen"). */
  noneLabel?: string;
  /** Options under headings after `options`; a group with no options is left out. */
  groups?: readonly { label: string; options: readonly Choice[] }[];
  autoFocus?: boolean;
  className?: string;
};

const optionsOf = (options: readonly Choice[]) =>
  options.map((o) => (
    <option key={o.value} value={o.value}>
      {o.label}
    </option>
  ));

/** A labelled choice among fixed options. */
export function SelectField({
  id,
  label,
  value,
  onValue,
  options,
  placeholder,
  noneLabel,
  groups,
  autoFocus,
  className = selectClass,
}: SelectFieldProps) {
  return (
    <Field id={id} label={label}>
      {(controlId) => (
        <select
          id={controlId}
          autoFocus={autoFocus}
          className={className}
          value={value}
          onChange={(e) => onValue(e.target.value)}
        >
          {placeholder !== undefined && (
            <option value="" disabled>
              {placeholder}
            </option>
          )}
          {noneLabel !== undefined && <option value="">{noneLabel}</option>}
          {optionsOf(options)}
          {groups
            ?.filter((g) => g.options.length > 0)
            .map((g) => (
              <optgroup key={g.label} label={g.label}>
                {optionsOf(g.options)}
              </optgroup>
            ))}
        </select>
      )}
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
  label: ReactNode;
  checked: boolean;
  onChecked: (checked: boolean) => void;
  hint?: ReactNode;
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

/** A form's Cancel and its saving button (named by `children`). */
export function CancelSaveButtons({
  onCancel,
  onSave,
  disabled,
  children,
}: {
  onCancel: () => void;
  /** A save that gives a promise takes no second press until it settles. */
  onSave: () => unknown;
  disabled?: boolean;
  children: ReactNode;
}) {
  return (
    <>
      <Button variant="outline" onClick={onCancel}>
        Cancel
      </Button>
      <Button disabled={disabled} onClick={onSave}>
        {children}
      </Button>
    </>
  );
}
