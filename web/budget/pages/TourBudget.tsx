import { PagePlaceholder } from "../../app/kit";

export default function TourBudget() {
  return <PagePlaceholder name="TourBudget" />;
}
