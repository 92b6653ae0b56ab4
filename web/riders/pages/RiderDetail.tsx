import { PagePlaceholder } from "../../app/kit";

export default function RiderDetail() {
  return <PagePlaceholder name="RiderDetail" />;
}
