// The merchandise dialogs' labelled inputs and buttons: one label bound to one control (tests find
// each control by its label), money typed beside its currency, and a dialog's Cancel and save.
import type { ComponentProps, ReactNode } from "react";
import { Button, Input, toast } from "../../kit";
import { byName, variantsOf, type Row } from "../inventory";
import { CurrencySelect, Field, messageOf, selectClass } from "./ui";

type InputProps = Omit<ComponentProps<"input">, "id" | "value" | "onChange"> & {
  label: ReactNode;
  note?: ReactNode;
  value: string;
  onValue: (value: string) => void;
};

/**
 * A labelled input; `before` and `after` stand beside it on its line (a currency, a unit), with
 * `gap` between them.
 */
function InputField({
  label,
  note,
  value,
  onValue,
  before,
  after,
  gap = "gap-2",
  ...rest
}: InputProps & { before?: ReactNode; after?: ReactNode; gap?: string }) {
  return (
    <Field label={label} note={note}>
      {(id) => {
        const input = (
          <Input
            id={id}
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

/** A labelled text or number input. */
export const TextField = (props: InputProps) => <InputField {...props} />;

/** A labelled amount to the penny, typed beside the currency it is in. */
export function MoneyField({
  currency,
  onCurrency,
  ...props
}: InputProps & { currency: string; onCurrency: (c: string) => void }) {
  return (
    <InputField
      type="number"
      step="0.01"
      before={<CurrencySelect value={currency} onChange={onCurrency} />}
      {...props}
    />
  );
}

/** A labelled percentage from 0 to 100. */
export const PercentField = (props: InputProps) => (
  <InputField
    type="number"
    min="0"
    max="100"
    after="%"
    gap="gap-1"
    {...props}
  />
);

/** Options that read as their own values. */
export const choices = (values: readonly string[]) =>
  values.map((v) => ({ value: v, label: v }));

/** The tour's items as options, by name. */
export const itemChoices = (items: readonly Row[]) =>
  [...items]
    .sort(byName)
    .map((i) => ({ value: i.id, label: String(i.name ?? "") }));

/** A labelled choice; `placeholder` is the empty first option ("none chosen"). */
export function ChoiceField({
  label,
  value,
  onValue,
  options,
  placeholder,
  autoFocus,
}: {
  label: ReactNode;
  value: string;
  onValue: (value: string) => void;
  options: readonly { value: string; label: string }[];
  placeholder?: string;
  autoFocus?: boolean;
}) {
  return (
    <Field label={label}>
      {(id) => (
        <select
          id={id}
          autoFocus={autoFocus}
          className={selectClass}
          value={value}
          onChange={(e) => onValue(e.target.value)}
        >
          {placeholder !== undefined && <option value="">{placeholder}</option>}
          {options.map((o) => (
            <option key={o.value} value={o.value}>
              {o.label}
            </option>
          ))}
        </select>
      )}
    </Field>
  );
}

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

/** A dialog's Cancel and its saving button. */
export function DialogButtons({
  onCancel,
  onSave,
  disabled,
  children,
}: {
  onCancel: () => void;
  onSave: () => void;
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

/** Tells the user that `title` failed, and why. */
export function toastFailure(title: string, e: unknown) {
  toast({ title, description: messageOf(e), variant: "destructive" });
}
