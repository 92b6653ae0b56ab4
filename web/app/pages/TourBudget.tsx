import { PagePlaceholder } from "../routing/PagePlaceholder";

export default function TourBudget() {
  return <PagePlaceholder name="TourBudget" />;
}
