import { PagePlaceholder } from "../../app/kit";

export default function MerchDashboard() {
  return <PagePlaceholder name="MerchDashboard" />;
}
