import { PagePlaceholder } from "../routing/PagePlaceholder";

export default function TourDashboard() {
  return <PagePlaceholder name="TourDashboard" />;
}
