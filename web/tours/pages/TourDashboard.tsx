import { PagePlaceholder } from "../../app/kit";

export default function TourDashboard() {
  return <PagePlaceholder name="TourDashboard" />;
}
