import { PagePlaceholder } from "../routing/PagePlaceholder";

export default function BudgetDataRecovery() {
  return <PagePlaceholder name="BudgetDataRecovery" />;
}
