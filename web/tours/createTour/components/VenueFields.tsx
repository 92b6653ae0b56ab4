import { Loader2 } from "lucide-react";
import { useId, type ReactNode } from "react";
import {
  Button,
  COUNTRIES,
  Input,
  Label,
  Textarea,
  wideSelectClass,
} from "../../../kit";
import { TOUR_CURRENCIES } from "../../../money";
import {
  currencySymbol,
  dealCurrencyLabel,
  parseAmount,
} from "../../venueDeal";
import {
  canSaveVenue,
  suggestedWht,
  withCountry,
  withWhtSwitch,
  type VenueFormState,
} from "../venueForm";

const SORTED_COUNTRIES = [...COUNTRIES].sort((a, b) =>
  a.name.localeCompare(b.name),
);

/** A money field of a deal (0 or more, two decimals), with anything shown under it. */
function AmountField({
  id,
  label,
  value,
  onChange,
  children,
}: {
  id: string;
  label: string;
  value: string;
  onChange(value: string): void;
  children?: ReactNode;
}) {
  return (
    <div>
      <Label htmlFor={id}>{label}</Label>
      <Input
        id={id}
        type="number"
        min="0"
        step="0.01"
        value={value}
        onChange={(e) => onChange(e.target.value)}
      />
      {children}
    </div>
  );
}

/** The fields of one venue deal; the parent owns the state and the exchange-rate lookups. */
export function VenueFields({
  form,
  onChange,
  onCurrency,
  rateLoading,
  budgetCurrency,
  editing,
  onSave,
  onCancel,
}: {
  form: VenueFormState;
  onChange(next: VenueFormState): void;
  onCurrency(code: string): void;
  rateLoading: boolean;
  budgetCurrency: string;
  editing: boolean;
  onSave(): void;
  onCancel(): void;
}) {
  const id = useId();
  const set = <K extends keyof VenueFormState>(
    key: K,
    value: VenueFormState[K],
  ) => onChange({ ...form, [key]: value });
  const tableWht = form.country ? suggestedWht(form.country) : undefined;
  const symbol = currencySymbol(form.currency);

  return (
    <div
      data-testid="venue-form"
      className="grid grid-cols-2 gap-3 rounded-md border p-3"
    >
      <div>
        <Label htmlFor={`${id}-name`}>Venue Name</Label>
        <Input
          id={`${id}-name`}
          value={form.venue_name}
          onChange={(e) => set("venue_name", e.target.value)}
        />
      </div>
      <div>
        <Label htmlFor={`${id}-city`}>City</Label>
        <Input
          id={`${id}-city`}
          value={form.city}
          onChange={(e) => set("city", e.target.value)}
        />
      </div>
      <div>
        <Label htmlFor={`${id}-country`}>Country</Label>
        <select
          id={`${id}-country`}
          className={wideSelectClass}
          value={form.country}
          onChange={(e) => onChange(withCountry(form, e.target.value))}
        >
          <option value="">Select country...</option>
          {SORTED_COUNTRIES.map((c) => (
            <option key={c.code} value={c.code}>
              {c.name}
            </option>
          ))}
        </select>
        {tableWht !== undefined && (
          <p className="mt-1 text-xs text-amber-600">
            ⚠️ WHT applies: {tableWht}%
          </p>
        )}
      </div>
      <div>
        <Label htmlFor={`${id}-date`}>Date</Label>
        <Input
          id={`${id}-date`}
          type="date"
          value={form.date}
          onChange={(e) => set("date", e.target.value)}
        />
      </div>
      <AmountField
        id={`${id}-guaranteed`}
        label="✓ Guaranteed"
        value={form.guaranteed_amount}
        onChange={(v) => set("guaranteed_amount", v)}
      />
      <AmountField
        id={`${id}-potential`}
        label="⏳ Potential"
        value={form.potential_amount}
        onChange={(v) => set("potential_amount", v)}
      />
      <div>
        <Label htmlFor={`${id}-currency`}>Currency</Label>
        <div className="flex items-center gap-2">
          <select
            id={`${id}-currency`}
            className={wideSelectClass}
            value={form.currency}
            disabled={rateLoading}
            onChange={(e) => onCurrency(e.target.value)}
          >
            {TOUR_CURRENCIES.map((c) => (
              <option key={c.code} value={c.code}>
                {dealCurrencyLabel(c)}
              </option>
            ))}
          </select>
          {rateLoading && (
            <Loader2
              aria-label="Fetching rate"
              className="h-4 w-4 animate-spin"
            />
          )}
        </div>
        {form.currency !== budgetCurrency && !rateLoading && (
          <p
            className="mt-1 text-xs text-muted-foreground"
            data-testid="venue-rate"
          >
            Rate: 1 {form.currency} = {Number(form.exchange_rate).toFixed(4)}{" "}
            {budgetCurrency}
          </p>
        )}
      </div>
      <div className="space-y-1">
        <label className="flex items-center gap-2 text-sm">
          <input
            type="checkbox"
            checked={form.subject_to_agent_commission}
            onChange={(e) =>
              set("subject_to_agent_commission", e.target.checked)
            }
          />
          Subject to agent commission
        </label>
        <Input
          aria-label="Agent commission %"
          type="number"
          min="0"
          max="100"
          step="0.1"
          value={form.agent_commission_rate}
          onChange={(e) => set("agent_commission_rate", e.target.value)}
        />
      </div>
      <div className="space-y-1">
        <label className="flex items-center gap-2 text-sm">
          <input
            type="checkbox"
            checked={form.subject_to_withholding_tax}
            onChange={(e) => onChange(withWhtSwitch(form, e.target.checked))}
          />
          Subject to WHT
          {form.wht_suggested && (
            <span className="text-xs text-amber-600">(auto-suggested)</span>
          )}
        </label>
        <Input
          aria-label="WHT %"
          type="number"
          min="0"
          max="100"
          step="0.01"
          value={form.withholding_tax_rate}
          onChange={(e) =>
            onChange({
              ...form,
              withholding_tax_rate: e.target.value,
              wht_suggested: false,
            })
          }
        />
      </div>
      <AmountField
        id={`${id}-buyout`}
        label={`Buyout Amount (${symbol})`}
        value={form.buyout_amount}
        onChange={(v) => set("buyout_amount", v)}
      >
        {parseAmount(form.buyout_amount) > 0 && (
          <label className="mt-1 flex items-center gap-2 text-sm">
            <input
              type="checkbox"
              checked={form.buyout_commissioned}
              onChange={(e) => set("buyout_commissioned", e.target.checked)}
            />
            Agent commission applies to buyout
          </label>
        )}
      </AmountField>
      <div className="col-span-2">
        <Label htmlFor={`${id}-notes`}>Notes (Optional)</Label>
        <Textarea
          id={`${id}-notes`}
          rows={2}
          value={form.notes}
          onChange={(e) => set("notes", e.target.value)}
        />
      </div>
      <div className="col-span-2 flex gap-2">
        <Button
          type="button"
          disabled={!canSaveVenue(form) || rateLoading}
          onClick={onSave}
        >
          {editing ? "Update Venue" : "Add Venue"}
        </Button>
        {editing && (
          <Button type="button" variant="outline" onClick={onCancel}>
            Cancel
          </Button>
        )}
      </div>
    </div>
  );
}
