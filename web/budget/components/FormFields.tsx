// The budget forms' own pieces over the kit's labelled fields: an amount to the penny, and the
// Cancel and Add/Update buttons under a form.
import { CancelSaveButtons, TextField, type TextFieldProps } from "../../kit";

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
