import { PagePlaceholder } from "../../app/kit";

export default function TourDetail() {
  return <PagePlaceholder name="TourDetail" />;
}
