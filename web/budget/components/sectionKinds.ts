// What each budget section's frame and cards say and hold, as one table: its title, its "Add"
// button, what it says with no lines, the line type its cards read actuals for, the category of
// the expenses listed under them, and the add form's first values.
import type { LineType } from "../../money";
import type { ItemForm, SalaryForm } from "../lineForms";
import {
  EMPTY_ACCOMMODATION,
  EMPTY_BUS,
  type AccommodationForm,
  type BusForm,
} from "../travelLines";

export interface SectionKind<F> {
  title: string;
  addLabel: string;
  empty: string;
  lineType: LineType;
  expenseCategory: string;
  blank: F;
}

const EMPTY_SALARY: SalaryForm = {
  crew_name: "",
  role: "",
  show_day_rate: "",
  number_of_show_days: "",
  travel_day_rate: "",
  number_of_travel_days: "",
  per_diem_rate: "",
  notes: "",
};

const EMPTY_ITEM: ItemForm = {
  description: "",
  quantity: "1",
  unit_cost: "",
  date: "",
  vat_treatment: "no_vat",
  notes: "",
};

export const SALARIES: SectionKind<SalaryForm> = {
  title: "Salaries",
  addLabel: "Add Crew Member",
  empty: "No crew members added yet",
  lineType: "salary",
  expenseCategory: "salaries",
  blank: EMPTY_SALARY,
};

export const ACCOMMODATION: SectionKind<AccommodationForm> = {
  title: "Accommodation",
  addLabel: "Add Accommodation",
  empty: "No accommodation added yet",
  lineType: "accommodation",
  expenseCategory: "accommodation",
  blank: EMPTY_ACCOMMODATION,
};

export const BUS: SectionKind<BusForm> = {
  title: "Bus and Trucking Expenses",
  addLabel: "Add Expense",
  empty: "No bus expenses added yet",
  lineType: "bus_expense",
  expenseCategory: "bus_expenses",
  blank: EMPTY_BUS,
};

/** A category's section of budget line items. */
export const itemSection = (
  title: string,
  category: string,
): SectionKind<ItemForm> => ({
  title,
  addLabel: "Add Item",
  empty: "No items added yet",
  lineType: "budget_line_item",
  expenseCategory: category,
  blank: EMPTY_ITEM,
});
