import { PagePlaceholder } from "../routing/PagePlaceholder";

export default function RapidBudget() {
  return <PagePlaceholder name="RapidBudget" />;
}
