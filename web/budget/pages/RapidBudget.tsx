import { RapidBudgetWizard } from "../reports/RapidBudgetWizard";

export default function RapidBudget() {
  return <RapidBudgetWizard />;
}
