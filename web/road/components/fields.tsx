// The on-the-road dialogs' choices and their full-width select over the kit's labelled fields.
import {
  SelectField as KitSelectField,
  type SelectFieldProps,
} from "../../kit";

export const PAYMENT_METHODS: readonly { value: string; label: string }[] = [
  { value: "cash", label: "Cash" },
  { value: "credit_card", label: "Credit Card" },
  { value: "debit_card", label: "Debit Card" },
  { value: "bank_transfer", label: "Bank Transfer" },
  { value: "company_card", label: "Company Card" },
  { value: "other", label: "Other" },
];

const selectClass =
  "flex h-10 w-full rounded-md border border-input bg-background px-3 py-2 text-sm";

/** A labelled choice as wide as the inputs around it. */
export const SelectField = (props: SelectFieldProps) => (
  <KitSelectField className={selectClass} {...props} />
);
