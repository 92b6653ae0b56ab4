import { PagePlaceholder } from "../routing/PagePlaceholder";

export default function OnTheRoadDashboard() {
  return <PagePlaceholder name="OnTheRoadDashboard" />;
}
