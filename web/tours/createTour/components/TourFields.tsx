import { useId } from "react";
import { COUNTRIES, Input, Label, wideSelectClass } from "../../../kit";
import { TOUR_CURRENCIES } from "../../../money";
import { budgetCurrencyLabel } from "../../venueDeal";
import type { TourForm } from "../tourForm";

const SORTED_COUNTRIES = [...COUNTRIES].sort((a, b) =>
  a.name.localeCompare(b.name),
);

/** Name, dates, budget currency and home country of the new tour. */
export function TourFields({
  form,
  onChange,
}: {
  form: TourForm;
  onChange<K extends keyof TourForm>(key: K, value: TourForm[K]): void;
}) {
  const id = useId();
  const set = onChange;
  return (
    <>
      <div>
        <Label htmlFor={`${id}-name`}>Tour Name</Label>
        <Input
          id={`${id}-name`}
          required
          value={form.name}
          onChange={(e) => set("name", e.target.value)}
        />
      </div>
      <div className="grid grid-cols-2 gap-3">
        <div>
          <Label htmlFor={`${id}-start`}>Start Date</Label>
          <Input
            id={`${id}-start`}
            type="date"
            required
            value={form.start_date}
            onChange={(e) => set("start_date", e.target.value)}
          />
        </div>
        <div>
          <Label htmlFor={`${id}-end`}>End Date</Label>
          <Input
            id={`${id}-end`}
            type="date"
            required
            value={form.end_date}
            onChange={(e) => set("end_date", e.target.value)}
          />
        </div>
      </div>
      <div>
        <Label htmlFor={`${id}-currency`}>Budget Currency</Label>
        <select
          id={`${id}-currency`}
          className={wideSelectClass}
          value={form.budget_currency}
          onChange={(e) => set("budget_currency", e.target.value)}
        >
          {TOUR_CURRENCIES.map((c) => (
            <option key={c.code} value={c.code}>
              {budgetCurrencyLabel(c)}
            </option>
          ))}
        </select>
      </div>
      <div>
        <Label htmlFor={`${id}-home`}>Home Country</Label>
        <select
          id={`${id}-home`}
          className={wideSelectClass}
          value={form.home_country}
          onChange={(e) => set("home_country", e.target.value)}
        >
          <option value="">No default</option>
          {SORTED_COUNTRIES.map((c) => (
            <option key={c.code} value={c.code}>
              {c.name}
            </option>
          ))}
        </select>
        <p className="mt-1 text-xs text-muted-foreground">
          Used as the default country for new tour dates and venues on this
          tour.
        </p>
      </div>
    </>
  );
}
