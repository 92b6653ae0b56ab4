import { useEffect, useRef, useState } from "react";
import type { VenueDeal } from "../../venueDeal";
import type { RateLookup } from "../importedVenues";
import {
  dealToForm,
  emptyVenueForm,
  formToDeal,
  type VenueFormState,
} from "../venueForm";
import { VenueDealCard } from "./VenueDealCard";
import { VenueFields } from "./VenueFields";

/**
 * The venue list of the create-tour dialog with its form: above the list for a new deal, or in
 * place of the row being edited.
 */
export function VenueIncomeForm({
  venues,
  onChange,
  budgetCurrency,
  getRate,
}: {
  venues: VenueDeal[];
  onChange(next: VenueDeal[]): void;
  budgetCurrency: string;
  getRate: RateLookup;
}) {
  const [form, setForm] = useState<VenueFormState>(emptyVenueForm);
  const [editingId, setEditingId] = useState<string | null>(null);
  const [rateLoading, setRateLoading] = useState(false);
  // Only the latest lookup may set the rate: a slow answer for an earlier choice is dropped.
  const lookup = useRef(0);

  const fetchRate = async (currency: string, state: VenueFormState) => {
    const ticket = ++lookup.current;
    if (currency === budgetCurrency) {
      setRateLoading(false);
      setForm({ ...state, currency, exchange_rate: 1 });
      return;
    }
    setForm({ ...state, currency });
    setRateLoading(true);
    let rate = 1;
    try {
      const r = await getRate(currency, budgetCurrency);
      if (Number.isFinite(r) && r > 0) rate = r;
    } catch {
      // A failed rate is 1, without a message.
    }
    if (ticket !== lookup.current) return;
    setRateLoading(false);
    setForm((f) => ({ ...f, exchange_rate: rate }));
  };

  // A changed budget currency makes the form's rate stale.
  const firstBudget = useRef(budgetCurrency);
  useEffect(() => {
    if (firstBudget.current === budgetCurrency) return;
    firstBudget.current = budgetCurrency;
    void fetchRate(form.currency, form);
    // Only the budget currency triggers this; the form is read as it is then.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [budgetCurrency]);

  const reset = () => {
    lookup.current++;
    setRateLoading(false);
    setEditingId(null);
    const empty = emptyVenueForm();
    if (empty.currency === budgetCurrency) setForm(empty);
    else void fetchRate(empty.currency, empty);
  };

  const save = () => {
    const deal = formToDeal(form, editingId ?? String(Date.now()));
    onChange(
      editingId
        ? venues.map((v) => (v.id === editingId ? deal : v))
        : [...venues, deal],
    );
    reset();
  };

  const edit = (deal: VenueDeal) => {
    lookup.current++;
    setRateLoading(false);
    setEditingId(deal.id ?? null);
    setForm(dealToForm(deal));
  };

  const fields = (
    <VenueFields
      form={form}
      onChange={setForm}
      onCurrency={(code) => void fetchRate(code, form)}
      rateLoading={rateLoading}
      budgetCurrency={budgetCurrency}
      editing={editingId !== null}
      onSave={save}
      onCancel={reset}
    />
  );

  return (
    <section className="space-y-3">
      <h3 className="font-semibold">Tour Venues &amp; Expected Income</h3>
      {editingId === null && fields}
      <div className="space-y-2" data-testid="venue-list">
        {venues.map((v) =>
          v.id === editingId ? (
            <div key={v.id}>{fields}</div>
          ) : (
            <VenueDealCard
              key={v.id}
              deal={v}
              budgetCurrency={budgetCurrency}
              onEdit={() => edit(v)}
              onDelete={() => {
                if (v.id === editingId) reset();
                onChange(venues.filter((x) => x !== v));
              }}
            />
          ),
        )}
      </div>
    </section>
  );
}
