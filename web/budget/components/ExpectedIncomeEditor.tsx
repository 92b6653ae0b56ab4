import { useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { Button, TextField } from "../../kit";
import { api } from "../../sync";
import type { Row } from "../data";
import { MoneyField } from "./FormFields";

const asText = (v: unknown) => (v === null || v === undefined ? "" : String(v));

/**
 * The tour's expected income: the gross is saved with "Save" when it is a number ≥ 0; the tax and
 * commission rates are saved as they change.
 */
export function ExpectedIncomeEditor({
  tour,
  onClose,
}: {
  tour: Row;
  onClose: () => void;
}) {
  const qc = useQueryClient();
  const [gross, setGross] = useState(asText(tour.expected_income_gbp));
  const [tax, setTax] = useState(asText(tour.expected_tax_rate));
  const [commission, setCommission] = useState(
    asText(tour.expected_commission_rate),
  );
  const write = async (patch: Record<string, unknown>) => {
    await api.entities.Tour.update(tour.id, patch);
    void qc.invalidateQueries({ queryKey: ["tour", tour.id] });
  };
  const rate = (column: string, set: (v: string) => void) => (v: string) => {
    set(v);
    const n = Number(v);
    if (v.trim() !== "" && Number.isFinite(n)) void write({ [column]: n });
  };
  const grossNumber = Number(gross);
  const grossValid =
    gross.trim() !== "" && Number.isFinite(grossNumber) && grossNumber >= 0;
  return (
    <div
      className="flex flex-wrap items-end gap-2"
      data-testid="expected-income"
    >
      <MoneyField
        id="expected-gross"
        label="Gross Income (£)"
        min="0"
        value={gross}
        onValue={setGross}
      />
      <TextField
        id="expected-tax"
        label="Tax Rate (%)"
        type="number"
        step="0.1"
        value={tax}
        onValue={rate("expected_tax_rate", setTax)}
      />
      <TextField
        id="expected-commission"
        label="Commission (%)"
        type="number"
        step="0.1"
        value={commission}
        onValue={rate("expected_commission_rate", setCommission)}
      />
      <Button
        size="sm"
        disabled={!grossValid}
        onClick={() =>
          write({ expected_income_gbp: grossNumber }).then(onClose)
        }
      >
        Save
      </Button>
      <Button size="sm" variant="outline" onClick={onClose}>
        Cancel
      </Button>
    </div>
  );
}
