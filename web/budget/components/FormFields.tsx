// The budget forms' own pieces over the kit's labelled fields: an amount to the penny, the
// Cancel and Add/Update buttons under a form, and the frame, state and closing fields the
// budget sections' line forms share.
import { useState, type ReactNode } from "react";
import {
  CancelSaveButtons,
  Card,
  SelectField,
  TextField,
  type TextFieldProps,
} from "../../kit";
import { formatGbp, VAT_TREATMENTS } from "../../money";
import type { Row } from "../data";

/** A labelled money input: a number to the penny. */
export function MoneyField(props: TextFieldProps & { id: string }) {
  return <TextField type="number" step="0.01" {...props} />;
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
      <CancelSaveButtons
        onCancel={onCancel}
        onSave={onSave}
        disabled={disabled}
      >
        {saveLabel ?? (editing ? "Update" : "Add")}
      </CancelSaveButtons>
    </div>
  );
}

/** A stored value as a form's text: empty for a missing one. */
export const asText = (v: unknown) =>
  v === null || v === undefined ? "" : String(v);

/**
 * A section's add/edit form state: the form's values (null while closed) and the line being
 * edited (null while adding).
 */
export function useLineForm<
  F extends object,
  E extends { id: string } = Row,
>() {
  const [form, setForm] = useState<F | null>(null);
  const [editing, setEditing] = useState<E | null>(null);
  const set =
    <K extends keyof F>(k: K) =>
    (v: F[K]) =>
      setForm((f) => (f ? { ...f, [k]: v } : f));
  return {
    form,
    editing,
    set,
    /** Opens the form on these values, editing `line` or adding when none is given. */
    open: (values: F, line: E | null = null) => {
      setEditing(line);
      setForm(values);
    },
    close: () => {
      setForm(null);
      setEditing(null);
    },
  };
}

/** A line's add/edit form: its fields two to a row, what goes above and below them, and its buttons. */
export function LineFormCard({
  editing,
  disabled,
  onCancel,
  onSave,
  above,
  below,
  children,
}: {
  editing: boolean;
  disabled?: boolean;
  onCancel: () => void;
  onSave: () => void;
  above?: ReactNode;
  below?: ReactNode;
  children: ReactNode;
}) {
  return (
    <Card className="flex flex-col gap-2 p-3">
      {above}
      <div className="grid grid-cols-2 gap-2">{children}</div>
      {below}
      <FormButtons
        editing={editing}
        disabled={disabled}
        onCancel={onCancel}
        onSave={onSave}
      />
    </Card>
  );
}

/** The "VAT Treatment" and "Notes" fields that close most line forms. */
export function VatAndNotesFields({
  idPrefix,
  form,
  set,
}: {
  idPrefix: string;
  form: { vat_treatment: string; notes: string };
  set: (key: "vat_treatment" | "notes") => (value: string) => void;
}) {
  return (
    <>
      <SelectField
        id={`${idPrefix}-vat`}
        label="VAT Treatment"
        value={form.vat_treatment}
        onValue={set("vat_treatment")}
        options={VAT_TREATMENTS}
      />
      <TextField
        id={`${idPrefix}-notes`}
        label="Notes"
        value={form.notes}
        onValue={set("notes")}
      />
    </>
  );
}

/** The keys of a form whose values are text. */
type TextKey<F> = {
  [K in keyof F]: F[K] extends string ? K : never;
}[keyof F];

/** One text field of a line form: its form key, input id and label, and what it holds. */
export interface FieldSpec<F> {
  key: TextKey<F>;
  id: string;
  label: string;
  /** A number (with `step`), an amount to the penny, a date, or text when none is given. */
  kind?: "number" | "money" | "date";
  step?: string;
  min?: string;
  placeholder?: string;
}

/** A line form's text fields, written as a table of what each holds. */
export function FieldList<F>({
  fields,
  form,
  set,
}: {
  fields: readonly FieldSpec<F>[];
  form: F;
  set: <K extends keyof F>(key: K) => (value: F[K]) => void;
}) {
  return (
    <>
      {fields.map(({ key, kind, ...f }) => {
        const props = {
          ...f,
          value: form[key] as string,
          onValue: set(key) as (value: string) => void,
        };
        return kind === "money" ? (
          <MoneyField key={f.id} {...props} />
        ) : (
          <TextField
            key={f.id}
            type={kind === "number" || kind === "date" ? kind : undefined}
            {...props}
          />
        );
      })}
    </>
  );
}

/** A form's running total, and its VAT when there is any: "Calculated Total: £120.00 · VAT Amount: £20.00". */
export function CostPreview({
  label,
  total,
  vat = 0,
}: {
  label: string;
  total: number;
  vat?: number;
}) {
  return (
    <p className="text-sm">
      {label}
      <strong>{formatGbp(total)}</strong>
      {vat > 0 && <> · VAT Amount: {formatGbp(vat)}</>}
    </p>
  );
}
