import { PagePlaceholder } from "../../app/kit";

export default function BudgetDataRecovery() {
  return <PagePlaceholder name="BudgetDataRecovery" />;
}
