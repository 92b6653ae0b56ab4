import { PagePlaceholder } from "../routing/PagePlaceholder";

export default function TourDetail() {
  return <PagePlaceholder name="TourDetail" />;
}
