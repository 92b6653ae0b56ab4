import { PagePlaceholder } from "../../app/kit";

export default function OnTheRoadDashboard() {
  return <PagePlaceholder name="OnTheRoadDashboard" />;
}
