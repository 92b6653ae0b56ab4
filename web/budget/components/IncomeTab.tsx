import { useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { Button, Card } from "../../app/kit";
import { MoneyField, TextField } from "./FormFields";
import { api } from "../../sync";
import type { Row } from "../data";
import { incomeFigures } from "../income";
import { formatGbp, num } from "../money";

/** The scenario's incomes, newest first, and a GBP entry form. */
export function IncomeTab({
  tourId,
  scenarioId,
  incomes,
  canEdit,
}: {
  tourId: string;
  scenarioId: string | null;
  incomes: Row[];
  canEdit: boolean;
}) {
  const qc = useQueryClient();
  const [open, setOpen] = useState(false);
  const [description, setDescription] = useState("");
  const [date, setDate] = useState("");
  const [gross, setGross] = useState("");
  const [net, setNet] = useState("");
  const sorted = [...incomes].sort((a, b) =>
    String(b.date ?? "").localeCompare(String(a.date ?? "")),
  );
  const save = async () => {
    await api.entities.Income.create({
      tour_id: tourId,
      scenario_id: scenarioId,
      description: description.trim(),
      date: date || null,
      currency: "GBP",
      exchange_rate_to_gbp: 1,
      guaranteed_amount: num(gross),
      guaranteed_amount_gbp: num(gross),
      amount: num(gross),
      amount_gbp: num(gross),
      guaranteed_net_gbp: num(net),
      net_income_gbp: num(net),
      income_status: "guaranteed",
    });
    void qc.invalidateQueries({ queryKey: ["incomes", tourId] });
    setOpen(false);
    setDescription("");
    setDate("");
    setGross("");
    setNet("");
  };
  return (
    <div className="flex flex-col gap-2">
      <div className="flex items-center justify-between">
        <h3 className="font-semibold">Show Income</h3>
        {canEdit && !open && (
          <Button size="sm" onClick={() => setOpen(true)}>
            Add Show Income
          </Button>
        )}
      </div>
      {open && (
        <Card className="grid grid-cols-2 gap-2 p-3">
          <TextField
            id="income-description"
            label="Description"
            value={description}
            onValue={setDescription}
          />
          <TextField
            id="income-date"
            label="Date"
            type="date"
            value={date}
            onValue={setDate}
          />
          <MoneyField
            id="income-gross"
            label="Guaranteed fee (£)"
            value={gross}
            onValue={setGross}
          />
          <MoneyField
            id="income-net"
            label="Guaranteed net (£)"
            value={net}
            onValue={setNet}
          />
          <div className="col-span-2 flex justify-end gap-2">
            <Button variant="outline" onClick={() => setOpen(false)}>
              Cancel
            </Button>
            <Button onClick={() => void save()}>Add</Button>
          </div>
        </Card>
      )}
      {sorted.map((i) => {
        const f = incomeFigures(i);
        return (
          <Card
            key={i.id}
            className="flex justify-between p-2 text-sm"
            data-testid="income-row"
          >
            <span>
              {String(i.description ?? "")} {String(i.date ?? "")}
            </span>
            <span>
              {formatGbp(f.guaranteedGross)} · net {formatGbp(f.guaranteedNet)}
            </span>
          </Card>
        );
      })}
    </div>
  );
}
