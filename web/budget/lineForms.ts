// What the section forms save: salary lines with their per-diem and airfare lines, and
// category lines with VAT. Numbers arrive as typed text; a non-numeric figure counts as 0.
import { addMoney, mulMoney, num, applyVat } from "../money";

type Row = Record<string, unknown>;

export interface SalaryForm {
  crew_name: string;
  role: string;
  show_day_rate: string;
  number_of_show_days: string;
  travel_day_rate: string;
  number_of_travel_days: string;
  per_diem_rate: string;
  notes: string;
}

export function salaryRecord(f: SalaryForm, order: number) {
  const show = num(f.show_day_rate);
  const showDays = num(f.number_of_show_days);
  const travel = num(f.travel_day_rate);
  const travelDays = num(f.number_of_travel_days);
  return {
    crew_name: f.crew_name.trim(),
    role: f.role.trim() || null,
    notes: f.notes.trim() || null,
    show_day_rate: show,
    travel_day_rate: travel,
    number_of_show_days: showDays,
    number_of_travel_days: travelDays,
    per_diem_rate: num(f.per_diem_rate),
    total_cost: addMoney(
      mulMoney(show, showDays),
      mulMoney(travel, travelDays),
    ),
    order,
  };
}

export const perDiemDescription = (crew: string) => `Per Diems - ${crew}`;
export const airfareDescription = (crew: string) => `Airfare - ${crew}`;

export function perDiemFigures(salary: {
  per_diem_rate: number;
  number_of_show_days: number;
  number_of_travel_days: number;
}) {
  const days = salary.number_of_show_days + salary.number_of_travel_days;
  return {
    quantity: days,
    unit_cost: salary.per_diem_rate,
    total_cost: mulMoney(salary.per_diem_rate, days),
  };
}

/**
 * The per-diem line a salary save should write: the line under the new name, else (a rename)
 * the line under the old name, which is then renamed instead of a second one being added.
 */
export function findPerDiemLine(
  budgetLines: readonly Row[],
  newName: string,
  oldName: string | null,
): Row | null {
  const under = (name: string) =>
    budgetLines.find(
      (l) =>
        l.category === "per_diems" &&
        l.description === perDiemDescription(name),
    ) ?? null;
  return under(newName) ?? (oldName ? under(oldName) : null);
}

export interface ItemForm {
  description: string;
  quantity: string;
  unit_cost: string;
  date: string;
  vat_treatment: string;
  notes: string;
}

export function itemRecord(f: ItemForm, category: string, order: number) {
  const typedQuantity = num(f.quantity);
  const net = num(f.quantity === "" ? 0 : f.quantity) * num(f.unit_cost);
  const { total_cost, vat_amount } = applyVat(net, f.vat_treatment);
  return {
    category,
    description: f.description.trim(),
    quantity: typedQuantity === 0 ? 1 : typedQuantity,
    unit_cost: num(f.unit_cost),
    vat_treatment: f.vat_treatment || "no_vat",
    date: f.date || null,
    notes: f.notes.trim() || null,
    vat_amount,
    total_cost,
    order,
  };
}

/**
 * Per-diem lines listed crew by crew: for each salary line in order, the unplaced per-diem lines
 * naming its crew member (several in reverse order), then the rest by order.
 */
export function orderPerDiems<T extends Row>(
  perDiems: readonly T[],
  salaries: readonly Row[],
): T[] {
  const left = [...perDiems].sort((a, b) => num(a.order) - num(b.order));
  const out: T[] = [];
  for (const s of [...salaries].sort((a, b) => num(a.order) - num(b.order))) {
    const name = String(s.crew_name ?? "");
    if (!name) continue;
    const mine = left.filter((l) => String(l.description ?? "").includes(name));
    for (const l of mine.reverse()) {
      out.push(l);
      left.splice(left.indexOf(l), 1);
    }
  }
  return [...out, ...left];
}
