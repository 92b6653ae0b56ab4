// What the rapid budget's steps share: the entity tables they read and write, the pound
// figures and the labelled number field.
import { formatMoney, Input, Label } from "../../kit";
import { api } from "../../sync";
import { num } from "../../money";
import type { RapidState } from "../reports/rapidBudget";

export type Row = Record<string, unknown> & { id: string };
export const gbp = (v: unknown) => formatMoney(v);
export const entities = api.entities as unknown as Record<
  string,
  {
    create: (r: Record<string, unknown>) => Promise<Row>;
    list: () => Promise<Row[]>;
    filter: (q: Record<string, unknown>) => Promise<Row[]>;
    delete: (id: string) => Promise<unknown>;
  }
>;

/** The wizard's one record and its partial update, handed to every step. */
export interface RapidStepProps {
  s: RapidState;
  merge: (p: Partial<RapidState>) => void;
}

export function NumberField({
  label,
  value,
  onChange,
  step,
}: {
  label: string;
  value: number | "";
  onChange: (v: number) => void;
  step?: string;
}) {
  const id = `rb-${label.replace(/\W+/g, "-")}`;
  return (
    <div>
      <Label htmlFor={id}>{label}</Label>
      <Input
        id={id}
        type="number"
        step={step}
        value={value}
        onChange={(e) => onChange(num(e.target.value))}
      />
    </div>
  );
}
