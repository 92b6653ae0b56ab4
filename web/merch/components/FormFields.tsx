// The merchandise dialogs' own fields over the kit's labelled ones: money typed beside its currency,
// percentages, and the item and variant choices.
import {
  SelectField,
  TextField,
  toast,
  type SelectFieldProps,
  type TextFieldProps,
} from "../../kit";
import { byName, variantsOf, type Row } from "../inventory";
import { CurrencySelect, messageOf, selectClass } from "./ui";

/** A labelled amount to the penny, typed beside the currency it is in. */
export function MoneyField({
  currency,
  onCurrency,
  ...props
}: TextFieldProps & { currency: string; onCurrency: (c: string) => void }) {
  return (
    <TextField
      type="number"
      step="0.01"
      before={<CurrencySelect value={currency} onChange={onCurrency} />}
      {...props}
    />
  );
}

/** A labelled percentage from 0 to 100. */
export const PercentField = (props: TextFieldProps) => (
  <TextField type="number" min="0" max="100" after="%" gap="gap-1" {...props} />
);

/** Options that read as their own values. */
export const choices = (values: readonly string[]) =>
  values.map((v) => ({ value: v, label: v }));

/** The tour's items as options, by name. */
export const itemChoices = (items: readonly Row[]) =>
  [...items]
    .sort(byName)
    .map((i) => ({ value: i.id, label: String(i.name ?? "") }));

/** A labelled choice in the merchandise look; `placeholder` is the empty first option ("none chosen"). */
export const ChoiceField = ({
  placeholder,
  ...props
}: Omit<SelectFieldProps, "noneLabel" | "className">) => (
  <SelectField className={selectClass} noneLabel={placeholder} {...props} />
);

/**
 * The item and, when the chosen item has variants, its variant. `pick` names the empty choices
 * ("Pick an item" / "Pick a variant" are worded by the dialog).
 */
export function ItemVariantFields({
  items,
  itemId,
  onItem,
  variant,
  onVariant,
  pick,
  autoFocus,
}: {
  items: readonly Row[];
  itemId: string;
  onItem: (id: string) => void;
  variant: string;
  onVariant: (variant: string) => void;
  pick: { item: string; variant: string };
  autoFocus?: boolean;
}) {
  const variants = variantsOf(items.find((i) => i.id === itemId));
  return (
    <>
      <ChoiceField
        label="Item"
        autoFocus={autoFocus}
        value={itemId}
        onValue={onItem}
        placeholder={pick.item}
        options={itemChoices(items)}
      />
      {variants.length > 0 && (
        <ChoiceField
          label="Variant"
          value={variant}
          onValue={onVariant}
          placeholder={pick.variant}
          options={choices(variants)}
        />
      )}
    </>
  );
}

/** Tells the user that `title` failed, and why. */
export function toastFailure(title: string, e: unknown) {
  toast({ title, description: messageOf(e), variant: "destructive" });
}
