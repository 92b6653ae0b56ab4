// The label of a bus or trucking line's type as the documents print it: the custom name for a
// custom type, else the key in words ("total_bus_hire" → "Total Bus Hire").
import type { Row } from "./docData";

export function busTypeLabel(row: Row): string {
  const key = String(row.expense_type ?? "");
  if (key === "custom") return String(row.custom_expense_type || "Custom");
  return key
    .split("_")
    .filter(Boolean)
    .map((w) => w[0]!.toUpperCase() + w.slice(1))
    .join(" ");
}
