import { useState } from "react";
import { exchangeRateService, num } from "../money";
import type { Row } from "./data";
import { incomeRate } from "./incomeDeal";

/** Only the service's own answer counts: a failed lookup rejects instead of becoming 1:1. */
const latestRate = (from: string, to: string) =>
  exchangeRateService.fetchRate(from, to);

/**
 * The income form's rate to the budget currency: the one "Calculate" found (with whether it
 * was typed), the rates fetched in this form, and the rate a save uses.
 */
export function useIncomeRate({
  editing,
  currency,
  budgetCurrency,
  customRate,
  setError,
}: {
  editing: Row | null;
  currency: string;
  budgetCurrency: string;
  customRate: string;
  setError: (message: string) => void;
}) {
  const e: Record<string, unknown> = editing ?? {};
  const storedRate = num(e.exchange_rate_to_gbp);
  const [preview, setPreview] = useState<{
    rate: number;
    custom: boolean;
  } | null>(
    editing &&
      storedRate > 0 &&
      (num(e.guaranteed_amount) > 0 ||
        num(e.potential_amount) > 0 ||
        num(e.amount) > 0)
      ? { rate: storedRate, custom: e.exchange_rate_is_custom === true }
      : null,
  );
  const [fetched, setFetched] = useState<Record<string, number>>({});
  const [busy, setBusy] = useState(false);
  const foreign = currency !== budgetCurrency;

  const calculate = async () => {
    setBusy(true);
    setError("");
    try {
      if (!foreign) {
        setPreview({ rate: 1, custom: false });
        return;
      }
      if (num(customRate) > 0) {
        setPreview({ rate: num(customRate), custom: true });
        return;
      }
      const got = await incomeRate(latestRate, currency, budgetCurrency);
      if ("error" in got) {
        setError(got.error);
        return;
      }
      setFetched((f) => ({ ...f, [currency]: got.rate }));
      setPreview({ rate: got.rate, custom: false });
    } catch {
      setError("Failed to calculate exchange rate");
    } finally {
      setBusy(false);
    }
  };

  /** The rate a save stores, or null while a foreign income has none yet. */
  const rateToSave = (): { rate: number; custom: boolean } | null => {
    if (!foreign) return { rate: 1, custom: false };
    if (num(customRate) > 0) return { rate: num(customRate), custom: true };
    if (preview && !preview.custom)
      return { rate: preview.rate, custom: false };
    if (fetched[currency]) return { rate: fetched[currency], custom: false };
    return null;
  };

  return {
    preview,
    clearPreview: () => setPreview(null),
    busy,
    calculate,
    rateToSave,
  };
}
