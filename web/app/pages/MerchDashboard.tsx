import { PagePlaceholder } from "../routing/PagePlaceholder";

export default function MerchDashboard() {
  return <PagePlaceholder name="MerchDashboard" />;
}
