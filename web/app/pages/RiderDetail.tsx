import { PagePlaceholder } from "../routing/PagePlaceholder";

export default function RiderDetail() {
  return <PagePlaceholder name="RiderDetail" />;
}
