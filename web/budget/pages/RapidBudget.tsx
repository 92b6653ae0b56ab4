import { PagePlaceholder } from "../../app/kit";

export default function RapidBudget() {
  return <PagePlaceholder name="RapidBudget" />;
}
